/*
 * Takes the name from uname and has no version record to give.
 */
#include "os/system_version.h"

#include <sys/utsname.h>

#include <cstdio>

namespace os {

std::optional<VersionRecord> version_record() { return std::nullopt; }

std::optional<SystemName> system_name() {
  utsname system{};
  if (uname(&system) != 0) return std::nullopt;
  SystemName name{};
  // Longer text is cut to 255 characters and still terminated.
  std::snprintf(name.data(), name.size(), "%s %s", system.sysname, system.release);
  return name;
}

}  // namespace os
