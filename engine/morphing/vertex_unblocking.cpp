/*
 * Frees a crack vertex through a cascade of local mesh changes, cheapest and most targeted first,
 * stopping once one of them reports success. The run first copies the triangles that refused the
 * move and derives the direction to the target; the strategies then read both. Each strategy picks
 * an edge or a neighbour near the vertex, asks an operator to collapse, swap or move it, and
 * records success in the shared outcome, which the run tests between strategies. An operator that
 * declines leaves the outcome at zero and the cascade goes on, while a failing status ends it.
 */
#include "morphing/vertex_unblocking.h"

#include <algorithm>

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/ball.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/stamps.h"
#include "kernel/quality/tetra_measures.h"
#include "kernel/search/tetra_search.h"
#include "morphing/end_sliding.h"
#include "morphing/front_operations.h"

namespace tfe {
namespace {

// Distances are compared squared in this code, so the tests use the square of this bound, 1e-16.
constexpr double kCoincidence = 1e-8;
constexpr double kShortEdge = 1e-6;            // needs no direction
constexpr double kAlongMove = 0.939;           // cosine of about 20 degrees
constexpr double kSliverCosine = 0.9925461;    // of about 7 degrees, at the corner opposite a collapsed edge
constexpr double kFlatCosine = 0.9396;         // of about 20 degrees
constexpr double kWideCosine = 0.9;            // of about 25 degrees, at the vertex of a ball triangle
constexpr double kAheadCosine = 0.9;           // between the two edges of a near triangle
constexpr double kCollapseDihedralAngle = 30;  // degrees
constexpr double kSwapDihedralAngle = 15;
constexpr double kAroundDihedralAngle = 45;
constexpr double kCrackDihedralAngle = 110;
constexpr double kRelocationShare = 0.333;  // of the way to the target
// With a best quality of 0.6, a worst of 0.05 asks for a change, since 10 * 0.05 = 0.5 does not
// exceed 0.6; a worst of 0.08 gives 0.8 and is left alone.
constexpr double kQualitySpread = 10;       // between the best and the worst tetrahedron that asks for a change
constexpr int kShellCapacity = 32;

// The tetrahedron in which the triangle is positively oriented, and the signed local edge of (a, b) in it; 0 for none.
int tetra_with_edge(tfe_mesh_t& mesh, const Triangle& face, const Edge& edge, int& local, int& status) {
  // The status goes out by reference so that a result of 0 can mean two things: a failed lookup,
  // or simply no positive tetrahedron or no such edge in it.
  int positive = 0;
  int negative = 0;
  local = 0;
  status = tfe_mesh_triangle_tetras(mesh, face, true, positive, negative);
  if (status != kOk || positive == 0) return 0;
  local = tfe_mesh_tetra_local_edge(mesh.tetras.vertices[positive], edge);
  return local == 0 ? 0 : positive;
}

// One instance serves one vertex and one run. It holds references to the mesh, the context, the
// request and the outcome, which must all outlive it.
class Unblocker {
 public:
  Unblocker(tfe_mesh_t& mesh, tfe_smo_t& smo, const UnblockRequest& request, UnblockOutcome& outcome)
      : mesh_(mesh), smo_(smo), request_(request), ends_(request.ends), v_(request.vertex), outcome_(outcome) {}

  int run();

 private:
  bool freed(int at_least = 1) const { return outcome_.unblocked >= at_least; }
  bool is_end() const { return ends_ != nullptr && ends_->is_end(v_); }

  int collapse(int removed, int kept, double angle, bool& done) {
    int new_id = 0;
    TFE_TRY(tfe_morph_collapse_edge(mesh_, smo_, ends_, removed, kept, angle, done, new_id));
    return kOk;
  }

  // Finding no tetrahedron for the edge is no error: the status is kOk and done stays false, so
  // the strategy moves on to its next candidate. The context is prepared directly before the swap
  // because every strategy brings its own angle and tag rule.
  int swap(const Triangle& face, const Edge& edge, double angle, bool keep_tags, bool& done) {
    done = false;
    int local = 0;
    int status = kOk;
    const int tetra = tetra_with_edge(mesh_, face, edge, local, status);
    if (status != kOk || tetra == 0) return status;
    tfe_morph_prepare_operator(smo_, angle, keep_tags);
    return tfe_smo_swap_edge(mesh_, smo_, tetra, local, done);
  }

  // Swaps an edge of v wherever a tetrahedron holds it.
  int swap_edge_of_v(int w, double angle, bool& done) {
    done = false;
    int tetra = 0;
    TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh_, {v_, w}, true, tetra));
    if (tetra == 0) return kOk;
    tfe_morph_prepare_operator(smo_, angle, true);
    return tfe_smo_swap_edge(mesh_, smo_, tetra, tfe_mesh_tetra_local_edge(mesh_.tetras.vertices[tetra], {v_, w}),
                             done);
  }

  // A triangle of v, still alive, with its other two corners.
  bool live_corners(int f, Edge& corners) const {
    // The range is tested before the deletion flag is read. Lists of triangles are gathered before
    // the swaps that run through them, so an id may be dead, or no longer hold v, by the time its
    // turn comes.
    return f >= 1 && f <= mesh_.triangles.count && !mesh_.triangles.is_deleted(f) &&
           tfe_morph_corners_besides(mesh_.triangles.vertices[f], v_, corners);
  }

  // The triangle around v with the widest angle at v, above the bound; kFailure for one that does not hold v once.
  int widest_triangle(double bound, int& chosen, Edge& corners) {
    // The comparison is on cosines and is strict: the greatest one above the bound is kept, and
    // the first met wins a tie. A greater cosine is a smaller angle, so with a bound of 0.9396 a
    // corner of 15 degrees (0.966) passes and one of 25 degrees (0.906) does not. Triangles whose
    // check fails are passed over, and chosen stays 0 when none qualifies.
    chosen = 0;
    tfe_intlist_t around;
    TFE_TRY(tfe_morph_collect_vertex_triangles(mesh_, v_, around));
    double widest = bound;
    for (const int f : around) {
      Edge others{};
      if (!tfe_morph_corners_besides(mesh_.triangles.vertices[f], v_, others)) return kFailure;
      double cosine = 0;
      if (tfe_morph_face_check(mesh_, v_, others[0], others[1], cosine) != kOk || cosine <= widest) continue;
      widest = cosine;
      chosen = f;
      corners = others;
    }
    return kOk;
  }

  int collapse_scaled(double factor, double threshold);
  // The most generous of the three scaled collapses: it admits edges up to half as long as the
  // longest one.
  int collapse_scaled_late() { return collapse_scaled(0.5, 0.0349); }
  int collapse_pair(int w);
  int collapse_blocking_corners();
  int swap_edges_near(const tfe_intlist_t& triangles);
  int swap_flat_triangles(const tfe_intlist_t& triangles);
  int swap_ball();
  int collapse_short_edges();
  int swap_around();
  int swap_by_angle();
  int relocate_neighbours();
  int relocate_in_shell(int e);
  int collapse_in_cavity();
  int collapse_along_front();

  tfe_mesh_t& mesh_;
  tfe_smo_t& smo_;
  const UnblockRequest& request_;
  const MorphEnds* ends_;
  int v_;
  UnblockOutcome& outcome_;
  // Unit vector from the vertex to the target, set by run before the first strategy reads it.
  Vec3 direction_;
  // Ids taken before the first change to the mesh, so they can go stale; each use has to check
  // that the triangle is still alive.
  tfe_intlist_t blocking_;

  // A strategy of the cascade's last step, which some vertices skip.
  struct LateStrategy {
    int (Unblocker::*run)();
    bool needs_collapses;
    bool needs_inner_vertex;  // of a front with ends, and none of them
  };
  static constexpr std::array<LateStrategy, 6> kOrderA{{
      {&Unblocker::collapse_short_edges, true, false},
      {&Unblocker::swap_around, false, false},
      {&Unblocker::relocate_neighbours, false, true},
      {&Unblocker::collapse_in_cavity, true, true},
      {&Unblocker::swap_by_angle, false, false},
      {&Unblocker::collapse_scaled_late, true, false},
  }};
  static constexpr std::array<LateStrategy, 6> kOrderB{{
      {&Unblocker::swap_by_angle, false, false},
      {&Unblocker::collapse_scaled_late, true, false},
      {&Unblocker::swap_around, false, false},
      {&Unblocker::collapse_short_edges, true, false},
      {&Unblocker::relocate_neighbours, false, true},
      {&Unblocker::collapse_in_cavity, true, true},
  }};
};

// Collapses the shortest edge of v that is much shorter than the longest one and points forward
// along the move. Both scans finish before any collapse, so the edge list is not walked while it
// changes.
int Unblocker::collapse_scaled(double factor, double threshold) {
  const MorphingSpecification* specification = mesh_.params.morphing_specification;
  if (specification == nullptr) return kFailure;
  double shortest = kInfinity;
  double longest = 0;
  for (const int e : tfe_mesh_vertex_edges(mesh_, v_)) {
    const double length = squared_distance(mesh_.point(v_), mesh_.point(tfe_morph_other_end(mesh_, e, v_)));
    shortest = std::min(shortest, length);
    longest = std::max(longest, length);
  }
  // The lengths are squared, so the factor is squared too. With a factor of 0.05 and a longest
  // edge of 2, the bound is 0.0025 * 4 = 0.01, which admits edges shorter than 0.1. A vertex
  // without edges leaves the shortest at infinity and returns here.
  const double bound = square(factor) * longest;
  if (shortest > bound) return kOk;

  int chosen = 0;
  double chosen_length = kInfinity;
  int along = 0;
  double along_cosine = kAlongMove;
  for (const int e : tfe_mesh_vertex_edges(mesh_, v_)) {
    if (tfe_morph_is_front_edge(mesh_, *specification, e)) continue;
    const Vec3 edge = mesh_.point(tfe_morph_other_end(mesh_, e, v_)) - mesh_.point(v_);
    const double length = squared_norm(edge);
    if (length >= bound) continue;
    const double cosine = dot(normalized(edge), direction_);
    // A cosine above 0.0349 is any direction within about 88 degrees of the move, and above 0.5
    // within 60 degrees. Edges under 1e-6 qualify whichever way they point.
    if ((length < square(kShortEdge) || cosine > threshold) && length < chosen_length) {
      chosen = e;
      chosen_length = length;
    }
    if (cosine > along_cosine) {
      along = e;
      along_cosine = cosine;
    }
  }
  if (chosen == 0) chosen = along;
  if (chosen == 0) return kOk;

  const Edge ends = mesh_.edges.vertices[chosen];
  bool done = false;
  TFE_TRY(collapse(ends[0], ends[1], kCollapseDihedralAngle, done));
  if (done) {
    // Only a collapse that removes v changes its id; when v is the end that is kept, the id set by
    // run still holds.
    if (ends[0] == v_) outcome_.new_id = ends[1];
  } else {
    TFE_TRY(collapse(ends[1], ends[0], kCollapseDihedralAngle, done));
    if (done && ends[1] == v_) outcome_.new_id = ends[0];
  }
  outcome_.unblocked = done ? 1 : 0;
  return kOk;
}

// Merges w into v when their edge is the short side of needles on both of its sides. Both must be
// surface vertices joined by an edge, otherwise the call fails rather than declines.
int Unblocker::collapse_pair(int w) {
  if (!mesh_.vertices.is_surface(v_) || !mesh_.vertices.is_surface(w)) return kFailure;
  const int edge = tfe_morph_edge_between(mesh_, v_, w);
  if (edge == 0) return kFailure;
  // A collapse across an edge of the seam's border or of a feature is no pair collapse.
  if (tfe_mesh_edge_faces(mesh_, edge).count() != 2) return kOk;
  for (const int f : tfe_mesh_edge_faces(mesh_, edge)) {
    // Both triangles must pass, each at the corner facing the edge. With long sides of 10 and an
    // edge of 1, the cosine is (100 + 100 - 1) / 200 = 0.995 and passes; an edge of 2 gives 0.98
    // and ends the attempt.
    const int c = vertex_off(mesh_.triangles.vertices[f], Edge{v_, w});
    double cosine = 0;
    if (tfe_morph_face_check(mesh_, c, v_, w, cosine) != kOk || cosine <= kSliverCosine) return kOk;
  }
  bool done = false;
  TFE_TRY(collapse(w, v_, kCollapseDihedralAngle, done));
  outcome_.unblocked = done ? 1 : 0;
  return kOk;
}

int Unblocker::collapse_blocking_corners() {
  for (const int f : blocking_) {
    if (f < 1 || f > mesh_.triangles.count || mesh_.triangles.is_deleted(f)) continue;
    Edge corners{};
    if (!tfe_morph_corners_besides(mesh_.triangles.vertices[f], v_, corners)) return kFailure;
    for (const int w : corners) {
      TFE_TRY(collapse_pair(w));
      if (freed()) return kOk;
    }
  }
  return kOk;
}

// Swaps the edge from v to the corner that lies less along the move. Unlike most strategies it
// does not stop at the first success but goes through the whole list, and the outcome stays at 1
// however many swaps succeed.
int Unblocker::swap_edges_near(const tfe_intlist_t& triangles) {
  bool swapped_any = false;
  for (const int f : triangles) {
    Edge corners{};
    if (!live_corners(f, corners)) continue;
    const auto [a, b] = corners;
    // After a swap, being alive is not enough for a listed triangle: both of its edges at v must
    // still be found in v's list.
    if (swapped_any && (tfe_morph_edge_between(mesh_, v_, a) == 0 || tfe_morph_edge_between(mesh_, v_, b) == 0)) {
      continue;
    }
    const Vec3 va = mesh_.point(a) - mesh_.point(v_);
    const Vec3 vb = mesh_.point(b) - mesh_.point(v_);
    if (squared_norm(va) < square(kCoincidence) || squared_norm(vb) < square(kCoincidence)) continue;
    const Vec3 ea = normalized(va);
    const Vec3 eb = normalized(vb);
    // If a has a cosine of 0.8 with the move and b one of 0.3, a is ahead and the edge (v, b) is
    // swapped. On a tie b counts as ahead.
    const bool a_ahead = dot(ea, direction_) > dot(eb, direction_);
    const int ahead = a_ahead ? a : b;
    const int other = a_ahead ? b : a;

    const Triangle face = mesh_.triangles.vertices[f];
    bool done = false;
    TFE_TRY(swap(face, {v_, other}, kSwapDihedralAngle, true, done));
    if (!done) continue;
    swapped_any = true;
    outcome_.unblocked = 1;
    // When the two edges are nearly parallel, the one ahead is swapped as well, provided the first
    // swap left it in place. A refusal here does not undo the success already recorded.
    if (dot(ea, eb) > kAheadCosine && mesh_.vertices.is_surface(ahead) &&
        tfe_morph_edge_between(mesh_, v_, ahead) != 0) {
      // The first swap replaced the tetrahedron: the edge is found again.
      TFE_TRY(swap_edge_of_v(ahead, kSwapDihedralAngle, done));
    }
  }
  return kOk;
}

int Unblocker::swap_flat_triangles(const tfe_intlist_t& triangles) {
  for (const int f : triangles) {
    Edge corners{};
    if (!live_corners(f, corners)) continue;
    const auto [a, b] = corners;
    double at_b = 0;
    double at_a = 0;
    if (tfe_morph_face_check(mesh_, b, v_, a, at_b) != kOk || tfe_morph_face_check(mesh_, a, v_, b, at_a) != kOk) {
      continue;
    }
    // Angles under about 20 degrees at both a and b leave more than 140 degrees at v, so v lies
    // almost on the edge (a, b). That opposite edge is the one to swap.
    if (at_b <= kFlatCosine || at_a <= kFlatCosine) continue;
    bool done = false;
    TFE_TRY(swap(mesh_.triangles.vertices[f], {a, b}, kSwapDihedralAngle, true, done));
    if (done) {
      outcome_.unblocked = 1;
      return kOk;
    }
  }
  return kOk;
}

int Unblocker::swap_ball() {
  tfe_intlist_t around;
  TFE_TRY(tfe_morph_collect_vertex_triangles(mesh_, v_, around));
  tfe_intlist_t wide;
  for (const int f : around) {
    Edge corners{};
    // The blocking triangles have already had their turn in run. The rest are gathered into a list
    // first, because the swaps change the triangles around v.
    if (blocking_.contains(f) || !live_corners(f, corners)) continue;
    double cosine = 0;
    if (tfe_morph_face_check(mesh_, v_, corners[0], corners[1], cosine) == kOk && cosine > kWideCosine) {
      TFE_TRY(wide.push(f));
    }
  }
  return swap_edges_near(wide);
}

int Unblocker::collapse_short_edges() {
  int f = 0;
  Edge corners{};
  TFE_TRY(widest_triangle(kFlatCosine, f, corners));
  if (f == 0) return kOk;
  const auto [a, b] = corners;
  const Vec3& p = mesh_.point(v_);
  const int nearer = squared_distance(p, mesh_.point(b)) < squared_distance(p, mesh_.point(a)) ? b : a;
  int x = nearer;
  // On an open front, the corner that agrees with v about lying on a non-manifold edge goes first,
  // even if it is the farther one. When both differ from v, a is taken; at an end of the front,
  // distance alone decides.
  if (ends_ != nullptr) {
    const bool on_v = tfe_morph_on_nonmanifold_edge(mesh_, v_);
    if (!is_end() && tfe_morph_on_nonmanifold_edge(mesh_, b) != on_v) {
      x = a;
    } else if (!is_end() && tfe_morph_on_nonmanifold_edge(mesh_, a) != on_v) {
      x = b;
    }
  }
  const int y = x == a ? b : a;
  // In none of the four tries is v the vertex removed, so its id stays valid. The opposite edge is
  // tried last, in both directions.
  const std::array<Edge, 4> tries{{{x, v_}, {y, v_}, {a, b}, {b, a}}};
  for (const auto& [removed, kept] : tries) {
    bool done = false;
    TFE_TRY(collapse(removed, kept, 0, done));
    if (done) {
      outcome_.unblocked = 1;
      return kOk;
    }
  }
  return kOk;
}

int Unblocker::swap_around() {
  int f = 0;
  Edge corners{};
  TFE_TRY(widest_triangle(kFlatCosine, f, corners));
  if (f == 0) return kOk;
  const auto [a, b] = corners;
  // An obtuse angle at b makes (v, a) the longest side, and that one is swapped. With b at the
  // origin, a at (1, 0, 0) and v at (-1, 5, 0), the product is -1, so the edge is (v, a).
  const bool acute_at_b = dot(mesh_.point(a) - mesh_.point(b), mesh_.point(v_) - mesh_.point(b)) > 0;
  bool done = false;
  TFE_TRY(swap(mesh_.triangles.vertices[f], {v_, acute_at_b ? b : a}, kAroundDihedralAngle, false, done));
  outcome_.unblocked = done ? 1 : 0;
  return kOk;
}

// Among the triangles that the move heads into, takes the one whose plane lies closest to the
// direction of the move and swaps its edge opposite v, which stands in the way.
int Unblocker::swap_by_angle() {
  tfe_intlist_t around;
  TFE_TRY(tfe_morph_collect_vertex_triangles(mesh_, v_, around));
  int chosen = 0;
  double flattest = kInfinity;
  for (const int f : around) {
    Edge corners{};
    if (!tfe_morph_corners_besides(mesh_.triangles.vertices[f], v_, corners)) return kFailure;
    if (!tfe_morph_heads_into_corner(mesh_, v_, f, direction_)) continue;
    // Zero when the move lies in the triangle's plane, one when it is perpendicular to it. Of 0.02
    // and 0.3, the triangle with 0.02 is chosen.
    const double across = std::abs(dot(tfe_geom_triangle_normal(mesh_, mesh_.triangles.vertices[f]), direction_));
    if (across < flattest) {
      flattest = across;
      chosen = f;
    }
  }
  if (chosen == 0) return kOk;
  Edge corners{};
  // The result needs no test: the loop above has already accepted this triangle, and nothing has
  // changed since.
  tfe_morph_corners_besides(mesh_.triangles.vertices[chosen], v_, corners);
  bool done = false;
  TFE_TRY(swap(mesh_.triangles.vertices[chosen], corners, 0, true, done));
  outcome_.unblocked = done ? 1 : 0;
  return kOk;
}

int Unblocker::relocate_neighbours() {
  Edge open{};  // the edges with one triangle
  int found = 0;
  for (const int e : tfe_mesh_vertex_edges(mesh_, v_)) {
    if (found == 2) return kOk;
    int triangles = 0;
    for (Incident f = tfe_mesh_edge_faces(mesh_, e); !f.empty() && triangles < 2; ++f) ++triangles;
    if (triangles == 1) open[found++] = e;
  }
  for (int i = 0; i < found; ++i) TFE_TRY(relocate_in_shell(open[i]));
  return kOk;
}

// Pushes volume vertices of the worst tetrahedron around the edge (v, w) a third of the way that v
// wants to go, making room ahead of it. Nothing moves unless that tetrahedron is far worse than
// the best one.
int Unblocker::relocate_in_shell(int e) {
  const int w = tfe_morph_other_end(mesh_, e, v_);
  if (w == 0) return kOk;
  int start = 0;
  Triangle face{};
  for (const int f : tfe_mesh_edge_faces(mesh_, e)) {
    int tetra = 0;
    TFE_TRY(tfe_mesh_find_tetra_of_triangle(mesh_, mesh_.triangles.vertices[f], true, tetra));
    if (tetra == 0) return kOk;
    start = tetra;
    face = mesh_.triangles.vertices[f];
  }
  if (start == 0) return kOk;

  // The shell of (v, w), across faces from the start.
  const std::uint32_t stamp = tfe_mesh_next_tet_stamp(mesh_);
  tfe_intlist_t shell;
  TFE_TRY(shell.push(start));
  mesh_.tetras.stamp[start] = stamp;
  // The list doubles as the queue of the walk and grows while it is read. At 32 tetrahedra the
  // walk stops, and worst and best are judged among those found.
  for (int i = 0; i < shell.count() && shell.count() < kShellCapacity; ++i) {
    for (const int n : mesh_.tetras.neighbours[shell[i]]) {
      if (n == 0 || mesh_.tetras.is_deleted(n) || shell.count() >= kShellCapacity) continue;
      const Tetra& corners = mesh_.tetras.vertices[n];
      // The stamp keeps a tetrahedron from entering twice when the ring closes on itself or is
      // reached from both sides.
      if (holds(corners, v_) && holds(corners, w) && mesh_.tetras.stamp.first_visit(n, stamp)) TFE_TRY(shell.push(n));
    }
  }
  int worst = 0;
  double lowest = kInfinity;
  double highest = -kInfinity;
  for (const int t : shell) {
    const double quality = tfe_quality_tet_shape_cached(mesh_, t);
    if (quality < lowest) {
      lowest = quality;
      worst = t;
    }
    highest = std::max(highest, quality);
  }
  if (worst == 0 || kQualitySpread * lowest > highest) return kOk;

  Edge pushed{};
  int count = 0;
  // The worst tetrahedron holds both v and w, so two corners remain.
  for (const int u : mesh_.tetras.vertices[worst]) {
    if (u != v_ && u != w && count < 2) pushed[count++] = u;
  }
  // Both must be free volume vertices without surface edges; one that is not calls off the whole
  // attempt, so that surfaces are never displaced here.
  for (const int u : pushed) {
    if (mesh_.vertices.kind(u) != VertexKind::Volume || !tfe_mesh_vertex_edges(mesh_, u).empty()) return kOk;
  }
  const Vec3 displacement = kRelocationShare * (request_.target - mesh_.point(v_));
  const Vec3 normal = tfe_geom_triangle_normal(mesh_, face);
  const double side0 = dot(mesh_.point(pushed[0]) - mesh_.point(v_), normal);
  const double side1 = dot(mesh_.point(pushed[1]) - mesh_.point(v_), normal);
  bool moved_any = false;
  // Opposite signs, or a zero, mean that the plane of the triangle separates the two vertices, as
  // with 0.2 and -0.1. Both are then pushed, and each success counts. With 0.2 and 0.1 they share
  // a side, and one move is enough.
  if (side0 * side1 <= 0) {
    for (const int u : pushed) {
      bool moved = false;
      TFE_TRY(tfe_morph_try_displacement(mesh_, u, displacement, moved));
      if (moved) ++outcome_.unblocked;
    }
    return kOk;
  }
  const Vec3 along = normalized(displacement);
  const double c0 = dot(normalized(mesh_.point(pushed[0]) - mesh_.point(v_)), along);
  const double c1 = dot(normalized(mesh_.point(pushed[1]) - mesh_.point(v_)), along);
  const Edge order = c0 > c1 ? pushed : Edge{pushed[1], pushed[0]};
  // The vertex lying more along the move goes first, and the other is tried only if that one
  // refuses. With equal cosines there is a single try.
  for (int i = 0; i < (c0 == c1 ? 1 : 2) && !moved_any; ++i) {
    TFE_TRY(tfe_morph_try_displacement(mesh_, order[i], displacement, moved_any));
  }
  if (moved_any) ++outcome_.unblocked;
  return kOk;
}

// Looks for the worst tetrahedron around v and collapses one of its volume vertices into another
// corner. Surface vertices and v itself are never removed, though either may be the one kept.
int Unblocker::collapse_in_cavity() {
  tfe_ball_t ball;
  ball.state = BALL_OPEN_ALLOWED;  // a crack vertex may lie on the outer surface
  bool collected = false;
  TFE_TRY(tfe_mesh_collect_ball_of(mesh_, ball, v_, collected));
  int worst = 0;
  double lowest = kInfinity;
  double highest = -kInfinity;
  for (const int t : ball.tetras) {
    if (mesh_.tetras.is_deleted(t)) continue;
    const double quality = tfe_quality_tet_shape_cached(mesh_, t);
    if (quality < lowest) {
      lowest = quality;
      worst = t;
    }
    highest = std::max(highest, quality);
  }
  if (worst == 0) return kFailure;
  if (kQualitySpread * lowest > highest) return kOk;

  // A copy, because a collapse may delete the tetrahedron while its corners are still being tried.
  const Tetra corners = mesh_.tetras.vertices[worst];
  for (const int p : corners) {
    if (p == v_ || mesh_.vertices.is_surface(p)) continue;
    for (const int q : corners) {
      if (q == p) continue;
      bool done = false;
      TFE_TRY(collapse(p, q, kCollapseDihedralAngle, done));
      // Once the tetrahedron is gone the copied corners no longer describe an element, so the
      // search ends even without a reported success.
      if (done || mesh_.tetras.is_deleted(worst)) {
        outcome_.unblocked = done ? 1 : outcome_.unblocked;
        return kOk;
      }
    }
  }
  return kOk;
}

// Last resort: merges v into a neighbour on the front, the nearer one first. A vertex without
// front edges is left as it is.
int Unblocker::collapse_along_front() {
  const MorphingSpecification* specification = mesh_.params.morphing_specification;
  if (specification == nullptr) return kFailure;
  std::array<int, 2> others{};
  int count = 0;
  for (const int e : tfe_mesh_vertex_edges(mesh_, v_)) {
    if (count < 2 && tfe_morph_is_front_edge(mesh_, *specification, e))
      others[count++] = tfe_morph_other_end(mesh_, e, v_);
  }
  if (count == 0) return kOk;
  if (count == 2 && squared_distance(mesh_.point(v_), mesh_.point(others[1])) <
                        squared_distance(mesh_.point(v_), mesh_.point(others[0]))) {
    std::swap(others[0], others[1]);
  }
  for (int i = 0; i < count; ++i) {
    bool done = false;
    TFE_TRY(collapse(v_, others[i], kCrackDihedralAngle, done));
    if (done) {
      outcome_.unblocked = 1;
      // The vertex has been merged into its neighbour, so the caller must drop it from the front
      // instead of following an id.
      outcome_.new_id = 0;
      return kOk;
    }
  }
  return kOk;
}

int Unblocker::run() {
  outcome_ = {.unblocked = 0, .new_id = v_};
  // The result list counts from 1. It is copied before any operator receives the same context.
  for (int i = 1; i <= tfe_smo_result_count(smo_); ++i) TFE_TRY(blocking_.push(tfe_smo_result_get(smo_, i)));
  const Vec3 move = request_.target - mesh_.point(v_);
  // A target at the vertex gives no direction to normalise. The run ends with nothing changed and
  // the vertex not counted as freed.
  if (squared_norm(move) < square(kCoincidence)) return kOk;
  direction_ = normalized(move);
  const bool collapses = request_.collapses;

  if (collapses) {
    // Only extreme cases at first: edges under a twentieth of the longest.
    TFE_TRY(collapse_scaled(0.05, 0.0349));
    if (freed()) return kOk;
  }
  outcome_.new_id = v_;
  if (!blocking_.empty()) {
    if (collapses) {
      TFE_TRY(collapse_blocking_corners());
      if (freed()) return kOk;
    }
    TFE_TRY(swap_edges_near(blocking_));
    // Flat triangles are tried only when no edge next to the blocking triangles could be swapped.
    if (!freed()) TFE_TRY(swap_flat_triangles(blocking_));
    if (freed()) return kOk;
  }
  TFE_TRY(swap_ball());
  if (freed()) return kOk;
  if (collapses) {
    // A second pass takes edges up to a fifth of the longest, but only within 60 degrees of the
    // move, against 88 in the first.
    TFE_TRY(collapse_scaled(0.2, 0.5));
    if (freed()) return kOk;
  }

  // The late strategies, in one of two orders by the attempt.
  const bool order_b = request_.attempt == 1 || request_.attempt == 3 || request_.attempt == 5 || request_.attempt == 7;
  const bool inner = ends_ != nullptr && !is_end();
  int status = kOk;
  for (const LateStrategy& strategy : order_b ? kOrderB : kOrderA) {
    if (freed()) break;
    // On a closed front there are no ends, so inner is false and the strategies that need an inner
    // vertex are skipped, as they are for the ends themselves.
    if ((strategy.needs_collapses && !collapses) || (strategy.needs_inner_vertex && !inner)) continue;
    status = (this->*strategy.run)();
    if (status != kOk) break;
  }
  TFE_TRY(status);
  // Leaving the front comes after everything else, and only when the caller has allowed it for
  // this request.
  if (!freed() && request_.near_end) return collapse_along_front();
  return kOk;
}

}  // namespace

// A new object for each call, so no direction or blocking list carries over from an earlier
// vertex.
int tfe_morph_unblock_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, const UnblockRequest& request, UnblockOutcome& outcome) {
  return Unblocker(mesh, smo, request, outcome).run();
}

}  // namespace tfe
