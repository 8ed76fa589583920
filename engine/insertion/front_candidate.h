#pragma once

#include "kernel/mesh/mesh.h"
#include "sizing/point_size.h"

namespace tfe {

// Finds the point on the normal's side of a face whose three edges to the face come close to length 1 in the size
// field, and the size there. False when a vertex of the face or the point has no size, or the host's size function
// fails. Needs what tfe_size_at_point needs.
bool tfe_frontal_candidate_point(tfe_mesh_t& mesh, const Triangle& face, Vec3& point, tfe_point_size_t& size);

}  // namespace tfe
