#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

struct NearestVertex {
  int vertex = 0;  // 0 when the mesh has no tetrahedron
  double squared_distance = kInfinity;
};

// The nearest vertex met on a walk from `start` (0 for none) towards the point. When `exhaustive` it is the nearest of
// all that have a tetrahedron, at a cost linear in the mesh unless the point is a vertex. Draws fresh tetrahedron and
// vertex stamps, and fails without their arrays.
[[nodiscard]] int tfe_locate_nearest_vertex(tfe_mesh_t& mesh, const Vec3& point, int start, bool exhaustive,
                                            NearestVertex& nearest);

}  // namespace tfe
