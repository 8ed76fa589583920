#pragma once

#include "session/session.h"

namespace tfe {

// Brings the session's parameters into their ranges before a compute, and forces one sub-domain for what needs the
// whole domain in one mesh. Fails, with a message, for boundary layers under an isotropic metric.
[[nodiscard]] int tfe_session_check_parameters(Session& session);

}  // namespace tfe
