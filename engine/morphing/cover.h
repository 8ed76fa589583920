// The covering layer of a morphing pass: one layer of excluded tetrahedra over the outer surface that the seam
// reaches, so that the front's end vertices can slide on it.
#pragma once

#include <array>

#include "kernel/containers/list.h"
#include "kernel/containers/owned.h"
#include "kernel/geometry/vec3.h"
#include "kernel/mesh/mesh.h"
#include "morphing/seam_crack.h"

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

  bool is_exterior(int f) const { return state.has_position(f) && state[f] == CoverState::Exterior; }
};

inline Owned<tfe_cover_t> tfe_cover_new() { return make_owned<tfe_cover_t>(); }

// A triangle is exterior when exactly one of its sides has a tetrahedron; a seam triangle never is. Rebuilds the state
// and the slots for the current triangles, each exterior one holding the tetrahedron beside it. Deleted triangles are
// not exterior. Needs what the tetrahedron searches need.
[[nodiscard]] int tfe_cover_mark_exterior_triangles(tfe_mesh_t& mesh, tfe_cover_t& cover,
                                                    const tfe_intlist_t* seam_triangles);

[[nodiscard]] int tfe_cover_set_border_edges(tfe_cover_t& cover, const tfe_intlist_t& border_edges);
inline void tfe_cover_set_length(tfe_cover_t& cover, double length) { cover.length = length; }

// Marks the exterior triangles again and gives each its unit normal, turned to point into the tetrahedron beside it.
// kFailure when an exterior triangle has lost that tetrahedron.
[[nodiscard]] int tfe_cover_fill(tfe_mesh_t& mesh, tfe_cover_t& cover, const tfe_intlist_t* seam_triangles);

// Extrudes every exterior triangle connected through edges to those at the border edges into a prism 0.7 lengths
// thick, away from the body, and splits each prism into excluded tetrahedra that fit their neighbours. Each exterior
// vertex gets one covering vertex. Builds no layer when there are no border edges, as for an embedded crack. Needs a
// filled record, the edge hash, the vertex-to-edge and edge-to-triangle lists and the tetrahedron neighbours. After a
// failure the entities made so far stay in the mesh.
[[nodiscard]] int tfe_cover_create_exterior_tets(tfe_mesh_t& mesh, tfe_cover_t& cover);

// The whole covering of a pass over the seam's current lists: border edges, filling, length, extrusion.
[[nodiscard]] int tfe_cover_lay(tfe_mesh_t& mesh, tfe_cover_t& cover, const tfe_seam_crack_t& seam, double length);

// Splits the prism (a, b, c, a', b', c'), a' above a and so on, into three tetrahedra, or eight around its centroid
// when the diagonals that its neighbours fixed on its sides go round, and appends them to the mesh as excluded
// tetrahedra linked to the tetrahedra around them. They go into the slots of the record's current triangle.
[[nodiscard]] int tfe_hybsplit_prism(tfe_mesh_t& mesh, tfe_cover_t& cover, const std::array<int, 6>& prism);

}  // namespace tfe
