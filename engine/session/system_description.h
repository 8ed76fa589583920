// The operating system, as the start banner names it.
#pragma once

#include "os/system_version.h"
#include "session/bounded_text.h"

namespace tfe {

BoundedText tfe_sysinfo_windows_version(const os::VersionRecord& record);

// The running system: from its version record, else its own name and release, else empty.
BoundedText tfe_sysinfo_description();

}  // namespace tfe
