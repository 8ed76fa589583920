// One morphing pass: moves the crack front of a kept mesh to the targets of the morphing specification, then repairs
// and re-sizes the mesh around it. The compute runs it after boundary recovery, and each update of the kept run again
// with the host's new targets. Also what the output of a morphed mesh tells the next pass.
//
// Targets are in the host's units. In the first pass of a compute their vertex ids are engine ids; once an output has
// been assembled, they are output ids.
#pragma once

#include <span>

#include "kernel/constraints/morphing_specification.h"
#include "kernel/containers/id_array.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// Seals the seam, lays the covering layer, walks the front to the targets, sizes and optimises the mesh around it,
// drops the covering layer and opens the seam again. The host's targets are left as it gave them. kFailure without a
// specification or targets, with an anisotropic size field, for a target id below 1 or missing from the output map,
// for targets that are not one chain of surface edges, for lips too far apart to seal, and when the edge-length check
// is on and the tagged edges changed in number. A failed pass is not rolled back.
[[nodiscard]] int tfe_morph_apply(tfe_mesh_t& mesh);

// A compute starts from the host's input ids: the map from an earlier output must not apply to them.
void tfe_morph_forget_output_ids(tfe_mesh_t& mesh);

// After an output: maps the output id of every vertex of a crack-front edge back to its engine id, so that the next
// pass can read targets by output id. `output_numbers` is indexed by engine vertex.
[[nodiscard]] int tfe_morph_map_output_vertex_ids(tfe_mesh_t& mesh, const LabelArray& output_numbers);
[[nodiscard]] int tfe_morph_set_linear_vertex_count(tfe_mesh_t& mesh, int count);

// The shortest and the mean length of the listed edges; an entry 0 counts in the mean but has no length. The shortest
// is -1 when no entry names an edge, the mean 0 for an empty list.
void tfe_morph_crack_front_lengths(const tfe_mesh_t& mesh, std::span<const int> edges, double& shortest,
                                   double& average);

// Gives every vertex of a live triangle the mean length of the triangle edges at it. Needs isotropic sizes.
[[nodiscard]] int tfe_morph_vertex_sizes(tfe_mesh_t& mesh);

// The volume connectivity, incidence lists, stamps, incident tetrahedra, description maps and tetrahedron flags that a
// pass works with, each rebuilt or kept.
[[nodiscard]] int tfe_morph_rebuild_topology(tfe_mesh_t& mesh);

// Deletes every vertex that no kept element uses, and every triangle without a tag or with a corner so deleted.
[[nodiscard]] int tfe_morph_flag_orphans(tfe_mesh_t& mesh);

}  // namespace tfe
