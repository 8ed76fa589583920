// The covering layer of a morphing pass: one layer of excluded tetrahedra over the outer surface that the seam
// reaches, so that the front's end vertices can slide on it.
#pragma once

#include <array>

#include "kernel/containers/list.h"
#include "kernel/containers/owned.h"
#include "kernel/geometry/vec3.h"

namespace tfe {

enum class CoverState : int { Other = -1, Exterior = 1 };

// Per-triangle arrays are indexed by the triangle id, and sized for the triangle count of the last marking.
struct tfe_cover_t {
  static constexpr int kSlotsPerTriangle = 9;  // the tetrahedron beside it, then those of its prism

  double length = 0;           // of the shortest front edge; the layer is 0.7 of it thick
  tfe_intlist_t border_edges;  // a copy of the seam's side-1 border edges
  List<std::array<int, kSlotsPerTriangle>> tetra_slots;
  List<CoverState> state;
  List<Vec3> normals;               // the oriented unit normal of each exterior triangle
  int current_triangle = -1;        // the one being extruded
  std::array<int, 3> neighbours{};  // the exterior triangles across its sides (a, b), (b, c), (c, a)
  bool search_all = true;           // whether lookups may search every tetrahedron; false while the layer is extruded
};

inline Owned<tfe_cover_t> tfe_cover_new() { return make_owned<tfe_cover_t>(); }

}  // namespace tfe
