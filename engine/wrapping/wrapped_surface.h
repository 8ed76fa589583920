// The triangles of the wrapped surface, between the two sides of a classified wrap, and the tags of gap-filling
// patches.
#pragma once

#include "wrapping/wrap_context.h"

namespace tfe {

// Creates a triangle, with the gap-filling tag, on each face between the two sides that is not one already; its side
// towards the seed side takes the wrapped domain (0 in the external wrap). In the inner wraps, existing triangles on
// that border and inside the seed side take the domain too. kFailure without side domains.
[[nodiscard]] int tfe_wrap_create_surface(tfe_mesh_t& mesh, const tfe_wrap_t& wrap);

// Gives each connected patch of gap-filling triangles the tag of an input surface of an implicit domain that it folds
// back onto, at more than 160 degrees between normals.
[[nodiscard]] int tfe_wrap_finalize_surfaces(tfe_mesh_t& mesh);

}  // namespace tfe
