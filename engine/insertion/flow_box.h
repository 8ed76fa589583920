// The box that `create_cfd_box` puts around the model.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Adds the twelve triangles of the input box, facing outwards, and inserts their corners into the start mesh as
// required surface vertices. A triangle that is then no face of the mesh is left to boundary recovery.
[[nodiscard]] int tfe_box_insert_triangles(tfe_mesh_t& mesh);

// What the box needs before the surface vertices are inserted. A given box is part of the input surface, and a created
// one already has its triangles; only a box face on a symmetry plane is made to conform with the model here.
[[nodiscard]] int tfe_box_insert_around_model(tfe_mesh_t& mesh);

// Runs before the surface vertices are inserted: the above, then it always frees the hashes, the incidence lists of the
// surface and the description maps.
[[nodiscard]] int tfe_box_insert(tfe_mesh_t& mesh);

}  // namespace tfe
