#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

enum class InsertionSite {
  NotFound = -1,   // as for a point outside the mesh; fall back on tfe_locate_point
  Unfinished = 0,  // the search ended with tetrahedra still pending
  Touching = 1,    // the point meets a vertex, an edge or a face
  Inside = 2,      // strictly inside the single tetrahedron
};

// Makes `touched` the tetrahedra that the point touches within the numerical resolution: the seed of its cavity.
// `pending` is scratch. Needs what tfe_locate_point needs.
[[nodiscard]] int tfe_locate_for_insertion(tfe_mesh_t& mesh, const Vec3& point, int start, tfe_intlist_t& pending,
                                           tfe_intlist_t& touched, InsertionSite& site);

}  // namespace tfe
