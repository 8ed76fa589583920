#pragma once

#include "wrapping/wrap_context.h"

namespace tfe {

// Gives the inside of an internal wrap its domains: the wrapped domain itself when the inside is one piece, else a
// composite domain for each piece, whose child is the wrapped domain.
[[nodiscard]] int tfe_wrap_assign_tags(tfe_mesh_t& mesh, const tfe_wrap_t& wrap);

}  // namespace tfe
