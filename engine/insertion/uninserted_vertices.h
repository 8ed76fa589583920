#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Whether the vertex is live and yet belongs to no tetrahedron.
inline bool tfe_vertex_is_free(const tfe_mesh_t& mesh, int v) {
  return mesh.vertices.tetra[v] == 0 && !mesh.vertices.is_deleted(v);
}

// The corner nearest to p of a tetrahedron that holds p, with that tetrahedron; both 0 when none is found.
struct NearestCorner {
  int tetra = 0;
  int vertex = 0;
  bool after_retry = false;  // only the plain walk found the tetrahedron
};
[[nodiscard]] int tfe_locate_nearest_corner(tfe_mesh_t& mesh, const Vec3& p, tfe_intlist_t& work, NearestCorner& found);

// Sends an error or a warning for each free vertex that the run needs or was given, and for each error also names the
// vertex that stands in its way. Needs tetrahedron stamps.
[[nodiscard]] int tfe_report_uninserted_vertices(tfe_mesh_t& mesh, int& warnings, int& errors);

}  // namespace tfe
