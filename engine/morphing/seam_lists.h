// The seam's lists, rebuilt from the tags after sealing or any other renumbering: the side-1 triangles carry the surf1
// tags and the front edges the crack-front tags of the morphing specification.
#pragma once

#include "morphing/seam_crack.h"

namespace tfe {

// Each empties its list and refills it in id order, passing over deleted entities. The border edges are those,
// front edges excepted, that bound one or three seam triangles; they need the edge hash. kFailure without the
// specification's tags, or for the border edges without seam triangles.
[[nodiscard]] int tfe_seam_collect_seam_triangles(tfe_mesh_t& mesh, tfe_seam_crack_t& seam);
[[nodiscard]] int tfe_seam_collect_front_edges(tfe_mesh_t& mesh, tfe_seam_crack_t& seam);
[[nodiscard]] int tfe_seam_collect_border_edges(tfe_mesh_t& mesh, tfe_seam_crack_t& seam);

// Orders the front edges along the captured target points, one edge between each point and the next, and lists the
// front vertices as the chain of their ends. kFailure when a pair of points has no front edge, or when there are not
// one more points than front edges.
[[nodiscard]] int tfe_seam_chain_front(tfe_mesh_t& mesh, tfe_seam_crack_t& seam);

// Points the targets at the chained front vertices: every target, or with mid-edge targets every other one. kFailure
// when the targets fit neither the open nor the closed front.
[[nodiscard]] int tfe_seam_renumber_targets(tfe_mesh_t& mesh, tfe_seam_crack_t& seam);

// All five above, in their order; stops at the first failure and leaves what was rebuilt.
[[nodiscard]] int tfe_seam_refresh(tfe_mesh_t& mesh, tfe_seam_crack_t& seam);

}  // namespace tfe
