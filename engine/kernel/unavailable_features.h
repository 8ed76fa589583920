// The entry points of the features that this version does not have. An entry returns kOk when the mesh gives it nothing
// to do. Otherwise it sends an error that names the feature and returns kFailure.
#pragma once

#include "kernel/mesh/mesh.h"

struct VyrIMshMesh;
struct VyrPolyBody;

namespace tfe {

// The face of a created box that lies on a symmetry plane, made to conform with the model that the plane cuts.
[[nodiscard]] int tfe_box_insert_on_symmetry_plane(tfe_mesh_t& mesh);

// Boundary layers and the cartesian core, which take the place of tetrahedra that are marked `base_mark`.
[[nodiscard]] int tfe_bl_compute_surface_metrics(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_bl_insert_layers(tfe_mesh_t& mesh, int base_mark, int transient_mark, int done_mark);
[[nodiscard]] int tfe_cartesian_insert_core(tfe_mesh_t& mesh, int base_mark);

// The conformity of hybrid elements and quadrangles with the tetrahedra around them. Nothing to do without such
// elements.
[[nodiscard]] int tfe_conform_clean_inside_complexes(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_quadconf_enforce(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_conform_enforce(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_complex_drop_uninserted(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_surface_complex_drop_uninserted(tfe_mesh_t& mesh);

// All of the above in their order, for a mesh that covers the whole domain.
[[nodiscard]] int tfe_conform_hybrid_elements(tfe_mesh_t& mesh);

// Views of a kept mesh through the host's mesh interface.
[[nodiscard]] int tfe_adapter_new_all(tfe_mesh_t& mesh, VyrIMshMesh*& view);
[[nodiscard]] int tfe_adapter_new_domain_constraint(tfe_mesh_t& mesh, int constraint, VyrIMshMesh*& view);
[[nodiscard]] int tfe_adapter_new_edge(tfe_mesh_t& mesh, int tag, VyrIMshMesh*& view);
[[nodiscard]] int tfe_adapter_new_face(tfe_mesh_t& mesh, int tag, VyrIMshMesh*& view);
[[nodiscard]] int tfe_adapter_new_vertex(tfe_mesh_t& mesh, int tag, VyrIMshMesh*& view);

// The implicit domains as a polyhedral body. Nothing to do, and a null body, when no domain is implicit.
[[nodiscard]] int tfe_polybody_build_for_domains(tfe_mesh_t& mesh, void* tag_map, VyrPolyBody*& body);

}  // namespace tfe
