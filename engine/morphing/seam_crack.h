// A seam crack: two lips of boundary triangles on top of each other, on vertices of their own except along the crack
// front, where they meet. A morphing pass locates the lips and pairs them, seals them into one internal surface, moves
// the front, then cuts the mesh open again along that surface.
//
// Coordinates, lengths and tolerances are in the mesh's frame. Every id that the record holds is stale after a
// compaction or a rebuild of the connectivity; only the tags and the captured points carry over.
#pragma once

#include <array>
#include <span>

#include "kernel/constraints/morphing_specification.h"
#include "kernel/containers/owned.h"
#include "kernel/containers/tuple_map.h"
#include "kernel/geometry/vec3.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// The least verbosity at which morphing reports.
constexpr int kVerboseMorphing = 1;

enum class SeamState : int {
  New = -1,
  Closed = 0,   // no open seam in the mesh: location found none, or sealing closed it
  Located = 1,  // the lips are paired and may be sealed
};

// The seam of one morphing pass, from location to rebuilding.
struct tfe_seam_crack_t {
  SeamState state = SeamState::New;
  tfe_intlist_t front_edges;     // in front order once chained
  tfe_intlist_t front_vertices;  // each once; once chained, in front order, and a closed front repeats its first
  tfe_intlist_t seam_triangles;  // of side 1

  // From the tetrahedron beside a side-1 triangle to those beside the side-2 triangles that face it: up to three, the
  // first free map taking a new value and the last one replaced.
  std::array<tfe_intmap_t, 3> tetra_pairs;
  tfe_intmap_t triangle_pairs;  // side-1 triangle to the side-2 triangle that faces it; after rebuilding, to its copy
  tfe_intmap_t vertex_pairs;    // side-1 vertex to its twin, a front vertex to itself; after rebuilding, to its copy
  tfe_intlist_t border_edges;   // of side 1, where the lips stop facing each other
  tfe_intlist_t side2_border_edges;  // the matching edges of side 2, during location only

  List<Vec3> target_points;  // the points of the linear targets' vertices when sealing began, in target order

  double min_front_length = 0;
  double average_front_length = 0;
  Vec3 reference_point;   // a vertex of the first seam triangle
  Vec3 reference_normal;  // that triangle's unit normal, pointing into the tetrahedron of side 1
  double proximity_tolerance = 0;
};

// Null when memory runs out.
inline Owned<tfe_seam_crack_t> tfe_seam_new() { return make_owned<tfe_seam_crack_t>(); }

// Takes the given edges as the crack front, each end point listed once, and stores the two lengths. Derives the
// proximity tolerance: the parameter when it is not negative, twice the gap of an earlier opening, or a hundredth of
// the shortest front edge. Makes every front edge carry a crack-front tag of the specification: when one has none, they
// all get a new tag, unused by any edge, which becomes the specification's only one. kFailure without a specification
// or for an edge id out of range.
[[nodiscard]] int tfe_seam_set_front(tfe_mesh_t& mesh, tfe_seam_crack_t& seam, std::span<const int> front_edges,
                                     double min_front_length, double average_front_length);

// Pairs the two lips triangle by triangle and vertex by vertex from the front outwards, records their border edges,
// tags both sides in the specification and sets the reference plane. The state becomes Located, or Closed when the
// lips at the front are farther apart than the tolerance in some coordinate. Needs the edge hash, the edge-to-triangle
// lists and what the tetrahedron searches need. kFailure for a front that is not the edge of two lips, for lips whose
// pairing does not close up, when one tag is on both sides, or when side 2 does not carry exactly one tag.
[[nodiscard]] int tfe_seam_locate_surfaces(tfe_mesh_t& mesh, tfe_seam_crack_t& seam);

// A tetrahedron that holds the triangle, 0 when none does: from each of its vertices in turn, then through the mesh.
[[nodiscard]] int tfe_seam_triangle_tets(tfe_mesh_t& mesh, const Triangle& face, int& tetra);

}  // namespace tfe
