// The entry points of the features that this version does not have. An entry returns kOk when the mesh gives it nothing
// to do. Otherwise it sends an error that names the feature and returns kFailure.
#pragma once

#include "kernel/mesh/mesh.h"

struct VyrIMshMesh;
struct VyrPolyBody;

namespace tfe {

// The face of a created box that lies on a symmetry plane, made to conform with the model that the plane cuts.
[[nodiscard]] int tfe_box_insert_on_symmetry_plane(tfe_mesh_t& mesh);

// Morphing, and what the output of a morphed mesh tells the next pass.
[[nodiscard]] int tfe_morph_apply(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_morph_map_output_vertex_ids(tfe_mesh_t& mesh, const LabelArray& output_numbers);
[[nodiscard]] int tfe_morph_set_linear_vertex_count(tfe_mesh_t& mesh, int count);

// Views of a kept mesh through the host's mesh interface.
[[nodiscard]] int tfe_adapter_new_all(tfe_mesh_t& mesh, VyrIMshMesh*& view);
[[nodiscard]] int tfe_adapter_new_domain_constraint(tfe_mesh_t& mesh, int constraint, VyrIMshMesh*& view);
[[nodiscard]] int tfe_adapter_new_edge(tfe_mesh_t& mesh, int tag, VyrIMshMesh*& view);
[[nodiscard]] int tfe_adapter_new_face(tfe_mesh_t& mesh, int tag, VyrIMshMesh*& view);
[[nodiscard]] int tfe_adapter_new_vertex(tfe_mesh_t& mesh, int tag, VyrIMshMesh*& view);

// The implicit domains as a polyhedral body. Nothing to do, and a null body, when no domain is implicit.
[[nodiscard]] int tfe_polybody_build_for_domains(tfe_mesh_t& mesh, void* tag_map, VyrPolyBody*& body);

}  // namespace tfe
