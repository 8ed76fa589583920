// Turns the points of a front into vertices, without placing two too close together.
#pragma once

#include "insertion/front.h"

namespace tfe {

// Kept from one iteration to the next. A corner is 3 x (position of a face in the front) + (0..2), plus 1.
struct FrontFilterWorkspace {
  IdList<int> first_corner;  // by vertex: the first corner of a pending face there; all 0 between calls
  IdList<int> next_corner;   // by corner: the next at the same vertex
  tfe_intlist_t queue;
};

// Gives each pending face a vertex: the nearest of the insertion octree that is too close to its point, which sets
// FRONT_EXISTING, or else a new free one that enters the octree at once. Faces are decided breadth first over shared
// vertices, so that the points that survive form one pattern.
[[nodiscard]] int tfe_frontal_filter_vertices(tfe_mesh_t& mesh, Front& front, FrontFilterWorkspace& workspace);

// Withdraws a vertex that could not be inserted, so that it keeps no other point away.
void tfe_frontal_octree_remove_vertex(tfe_mesh_t& mesh, int v);

}  // namespace tfe
