// The tags of a mesh: its tag system, the tags of constrained domains, and the tag of an entity that absorbs another.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Creates the mesh's tag system from all the tags in use. Does nothing when there is one.
[[nodiscard]] int tfe_tags_build_tag_system(tfe_mesh_t& mesh);

// These need the tag system, as does any merge of two different tags.
[[nodiscard]] int tfe_tags_new_base_tag(tfe_mesh_t& mesh, int& tag);
[[nodiscard]] int tfe_tags_composite_of_pair(tfe_mesh_t& mesh, int first, int second, int& tag);

// Gives each constrained domain a tag, and writes the domain on the sides of the triangles that its constraint names;
// a later domain overwrites an earlier one. Needs the side domains and the tag system.
[[nodiscard]] int tfe_mesh_create_constraint_tags(tfe_mesh_t& mesh);

// The first entity's tag comes to stand for both: the other tag when one is 0, else their composite.
[[nodiscard]] int tfe_mesh_merge_vertex_tags(tfe_mesh_t& mesh, int target, int other);
[[nodiscard]] int tfe_mesh_merge_edge_pair_tags(tfe_mesh_t& mesh, int target, int other);
[[nodiscard]] int tfe_mesh_merge_face_tags(tfe_mesh_t& mesh, int target, int other);

// The same for an entity that collapses onto a vertex, when the run propagates tags on collapse.
[[nodiscard]] int tfe_mesh_merge_edge_tag_into_vertex(tfe_mesh_t& mesh, int v, int e);
[[nodiscard]] int tfe_mesh_merge_face_tag_into_vertex(tfe_mesh_t& mesh, int v, int f);

}  // namespace tfe
