// The entry points of the features that this version does not have. An entry returns kOk when the mesh gives it nothing
// to do. Otherwise it sends an error that names the feature and returns kFailure.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Boundary layers, which take the place of tetrahedra that are marked `base_mark`.
[[nodiscard]] int tfe_bl_insert_layers(tfe_mesh_t& mesh, int base_mark, int transient_mark, int done_mark);

// Morphing, and what the output of a morphed mesh tells the next pass.
[[nodiscard]] int tfe_morph_apply(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_morph_map_output_vertex_ids(tfe_mesh_t& mesh, const LabelArray& output_numbers);
[[nodiscard]] int tfe_morph_set_linear_vertex_count(tfe_mesh_t& mesh, int count);

}  // namespace tfe
