// The layer of tetrahedra next to the optimised surface, and the lookups and the walk that the stages share.

#include <bit>

#include "kernel/geometry/proximity.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/mean_size.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/stamps.h"
#include "kernel/quality/tetra_measures.h"
#include "kernel/search/tetra_search.h"
#include "operators/edge_removal.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_insertion.h"
#include "surface_optimisation/operator_records.h"
#include "surface_optimisation/optimiser_passes.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

constexpr double kLongEdgeFactorSq = 9.0;  // an edge at least three times the triangle's longest
constexpr double kArmorWalkFactor = 2.0;
constexpr double kArmorHeightFactor = 0.5;
constexpr double kRepairGain = 1.01;
constexpr double kShellSkipQuality = 0.5;
constexpr int kMaxWalkSteps = 10'000;
// A target lying in the plane of a face gives 0, which is below this bound, so the walk may still
// leave through that face.
constexpr double kBeyondFace = 1e-8;

// Starts from the shared repair options and puts this layer's own volume and quality bounds in
// their place.
tfe_shell_opts_t layer_shell_opts(const tfe_so_t& so) {
  tfe_shell_opts_t opts = smo_shell_opts(*so.smo, ShellUse::Repair);
  opts.min_volume = so.tolerance;
  opts.min_quality = so.volume_quality_floor;
  opts.quality_factor = kRepairGain;
  opts.skip_quality = kShellSkipQuality;
  return opts;
}

tfe_op_opts_t armor_insertion_opts(const tfe_so_t& so) {
  tfe_op_opts_t opts = smo_insertion_opts(*so.smo, PointUse::BesideTriangles);
  opts.min_volume = so.tolerance;
  opts.min_quality = so.volume_quality_floor;
  return opts;
}

// The surface triangle on a face seen from its inside: which of its sides the tetrahedron stands on.
struct Side {
  // One local index serves twice: `face` names the face and also the corner opposite it, the apex.
  // A tetra of 0 means that there is nothing on this side.
  int tetra = 0;
  int face = -1;
  int apex = 0;
};

// A missing tetrahedron is not an error here: the call returns kOk with side.tetra 0, also when
// the one found does not have the triangle as a face. Callers must test side.tetra before they use
// the other fields.
int side_of(tfe_mesh_t& mesh, const Triangle& oriented, Side& side) {
  side = {};
  TFE_TRY(tfe_mesh_triangle_tetra_on_side(mesh, oriented, false, side.tetra));
  if (side.tetra == 0) return kOk;
  const Tetra& corners = mesh.tetras.vertices[side.tetra];
  side.face = tfe_so_tetra_local_face(corners, oriented);
  if (side.face < 0) {
    side.tetra = 0;
    return kOk;
  }
  side.apex = corners[side.face];
  return kOk;
}

// What became of one side of a triangle in the armor pass.
enum class ArmorOutcome { NotNeeded, Inserted, Failed };

// Places a temporary point above the triangle, on the side of the tetrahedron, when that tetrahedron reaches far. A
// side without a tetrahedron (a volume input has none outside) is a failure.
int raise_armor_point(tfe_mesh_t& mesh, tfe_so_t& so, const Triangle& oriented, ArmorOutcome& outcome) {
  // Set first, so that the early return for a missing tetrahedron already reports a failure.
  outcome = ArmorOutcome::Failed;
  Side side;
  TFE_TRY(side_of(mesh, oriented, side));
  if (side.tetra == 0) return kOk;

  const double longest = tfe_geom_longest_side(mesh, oriented);
  const Tetra corners = mesh.tetras.vertices[side.tetra];
  bool reaches_far = false;
  // Only the edges that meet at the apex count. Lengths are compared squared: a longest side of 2
  // gives the bound 9 * 4 = 36, so an apex edge of length 6 or more reaches far.
  for (int k = 0; k < 6 && !reaches_far; ++k) {
    const Edge edge = tetra_edge(corners, k);
    reaches_far = (edge[0] == side.apex || edge[1] == side.apex) &&
                  squared_distance(mesh.point(edge[0]), mesh.point(edge[1])) >= kLongEdgeFactorSq * square(longest);
  }
  if (!reaches_far) {
    outcome = ArmorOutcome::NotNeeded;
    return kOk;
  }

  const Vec3 centre = centroid_of(mesh, oriented);
  const Vec3 normal = tfe_geom_triangle_normal(mesh, oriented);
  // The walk starts with the triangle's own face as its entry, so it looks across the volume for
  // other surface within twice the longest side.
  const SoWalkHit hit = tfe_so_walk_to_surface(mesh, side.tetra, side.face, centre, normal, kArmorWalkFactor * longest);
  double height = kArmorHeightFactor * longest;
  // Surface across the gap lowers the point to half the way there. With a longest side of 2 the
  // height is 1, and a hit at distance 1.2 brings it down to 0.6.
  if (hit.tetra != 0) height = std::min(height, kArmorHeightFactor * distance(centre, hit.point));

  const int v = tfe_mesh_new_vertex(mesh, VertexKind::Provisional);
  if (v == 0) return kNoMemory;
  mesh.vertices.point[v] = centre + height * normal;
  TFE_TRY(tfe_mesh_vertex_metric_average(mesh, v, oriented));

  so.forced_tetras.clear();
  TFE_TRY(so.forced_tetras.push(side.tetra));
  tfe_insert_ws_t& ws = so.armor_insertion;
  ws.vertex = v;
  ws.start_tet = side.tetra;
  const tfe_op_opts_t opts = armor_insertion_opts(so);
  bool valid = false;
  // Stays false both when no valid cavity is found and when the commit declines, so the single
  // test below covers the two cases.
  bool inserted = false;
  TFE_TRY(tfe_insert_find_cavity_forced(mesh, ws, so.forced_tetras, opts, valid));
  if (valid) TFE_TRY(tfe_insert_commit(mesh, ws, inserted));
  if (inserted) {
    outcome = ArmorOutcome::Inserted;
  } else {
    // A point that did not go in is taken back at once, so that failed attempts leave nothing behind.
    tfe_so_drop_unused_vertex(mesh, v);
  }
  return kOk;
}

// Removes an edge from the bad tetrahedron to the optimised triangle it stands on.
int remove_an_edge_to(tfe_mesh_t& mesh, tfe_so_t& so, int t, int face, bool& removed) {
  // Tries the three edges between the apex and the triangle's corners and stops at the first
  // success, because the tetrahedron may be gone after it. Edges of the surface mesh are passed
  // over, and a shell that cannot be built just moves the loop on.
  removed = false;
  const Tetra corners = mesh.tetras.vertices[t];
  const int apex = corners[face];
  const tfe_shell_opts_t opts = layer_shell_opts(so);
  for (const int p : outward_face(corners, face)) {
    if (tfe_mesh_find_surface_edge(mesh, {p, apex}) != 0) continue;
    bool built = false;
    TFE_TRY(tfe_shell_build(mesh, so.topology_shell, p, apex, t, built));
    if (!built) continue;
    TFE_TRY(tfe_shell_remove_edge(mesh, so.topology_shell, opts, removed));
    if (removed) return kOk;
  }
  return kOk;
}

// Works in two phases: first it tries to remove the edge to each neighbour found around the
// vertex, then it tries to collapse the vertex itself. The tally slots go in pairs, 0 and 1 for
// removed or not, 2 and 3 for collapsed or not.
int loosen_temporary_point(tfe_mesh_t& mesh, tfe_so_t& so, int v, std::array<int, 4>& tally) {
  const tfe_op_opts_t ball_opts = tfe_so_repair_ball_opts(so);
  const tfe_shell_opts_t shell_opts = layer_shell_opts(so);
  tfe_ball_t& ball = so.armor_ball;
  ball.reset();
  bool collected = false;
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, v, collected));
  if (collected) {
    for (int i = 0; i < ball.vertices.count(); ++i) {
      const int w = ball.vertices[i];
      const int s = ball.vertex_tetras[i];
      // The tetrahedra were noted when the ball was collected, and earlier removals in this loop
      // may have deleted or changed them. One is passed on as the start only if it is live and
      // still holds both ends; otherwise 0 goes in its place.
      const bool holds_edge =
          !mesh.tetras.is_deleted(s) && holds(mesh.tetras.vertices[s], v) && holds(mesh.tetras.vertices[s], w);
      bool built = false;
      bool removed = false;
      TFE_TRY(tfe_shell_build(mesh, so.armor_shell, v, w, holds_edge ? s : 0, built));
      if (built) TFE_TRY(tfe_shell_remove_edge(mesh, so.armor_shell, shell_opts, removed));
      // A shell that could not be built counts as a failed removal too.
      ++tally[removed ? 0 : 1];
    }
  }
  // Collected afresh, since the removals above may have changed the tetrahedra around the vertex.
  ball.reset();
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, v, collected));
  if (!collected) return kOk;
  int merged_into = 0;
  TFE_TRY(tfe_op_collapse_vertex(mesh, ball, ball_opts, merged_into));
  ++tally[merged_into != 0 ? 2 : 3];
  return kOk;
}

}  // namespace

// Gives 0 when the face carries no surface triangle.
int tfe_so_tetra_face_triangle(const tfe_mesh_t& mesh, int tetra, int face) {
  return tfe_mesh_find_surface_triangle(mesh, outward_face(mesh.tetras.vertices[tetra], face));
}

// The corners found form a bit mask, and the lowest clear bit is the corner opposite the face. For
// the tetrahedron (7, 3, 9, 5) and the triangle (9, 7, 5) the mask is 1101 in binary: three bits
// are set and one trailing one is counted, so the face is 1, opposite vertex 3. The order of the
// triangle's corners plays no part.
int tfe_so_tetra_local_face(const Tetra& tetra, const Triangle& triangle) {
  constexpr int kCornersOfAFace = 3;
  const unsigned corners = positions_of(tetra, triangle);
  return std::popcount(corners) == kCornersOfAFace ? std::countr_one(corners) : -1;
}

// The local edge code carries a sign, which is dropped here for callers to whom the direction a to
// b does not matter; 0 still means that the tetrahedron lacks the edge.
int tfe_so_tetra_local_edge_unsigned(const Tetra& tetra, int a, int b) {
  return std::abs(tfe_mesh_tetra_local_edge(tetra, {a, b}));
}

// Not finding the edge is no error: the call returns kOk and leaves the site empty, so callers
// must look at the site.
int tfe_so_find_edge_site(tfe_mesh_t& mesh, int a, int b, SoEdgeSite& site) {
  site = {};
  int t = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, {a, b}, false, t));
  const int code = t == 0 ? 0 : tfe_mesh_tetra_local_edge(mesh.tetras.vertices[t], {a, b});
  if (code != 0) site = {t, code};
  return kOk;
}

// If the averaging fails, the vertex already exists and its id is in `vertex`; if no vertex could
// be made, `vertex` is 0.
int tfe_so_new_surface_vertex(tfe_mesh_t& mesh, const Vec3& point, std::span<const int> size_sources, int& vertex) {
  vertex = tfe_mesh_new_vertex(mesh, VertexKind::Surface);
  if (vertex == 0) return kNoMemory;
  mesh.vertices.point[vertex] = point;
  return tfe_mesh_vertex_metric_average(mesh, vertex, size_sources);
}

// Does nothing for id 0 or for a vertex that a tetrahedron refers to, so it can be called after an
// attempt without knowing how that went.
void tfe_so_drop_unused_vertex(tfe_mesh_t& mesh, int vertex) {
  if (vertex == 0 || mesh.vertices.tetra.value_or(vertex, 0) != 0) return;
  tfe_mesh_delete_vertex(mesh, vertex);
}

SoWalkHit tfe_so_walk_to_surface(tfe_mesh_t& mesh, int tetra, int face, const Vec3& origin, const Vec3& direction,
                                 double distance_along) {
  SoWalkHit hit;
  TetraStore& tetras = mesh.tetras;
  // A hit whose tetra is 0 means that no surface was met. That is also the answer when the
  // neighbours or the stamps are not there, as the walk needs both.
  if (!tetras.neighbours.exists() || !tetras.stamp.exists()) return hit;
  const Vec3 target = origin + distance_along * direction;
  const Vec3 d = target - origin;
  // A new stamp value makes the marks of earlier walks count as unvisited, with no clearing pass.
  const std::uint32_t stamp = tfe_mesh_next_tet_stamp(mesh);
  // Marking the tetrahedron behind the entry face keeps the walk from circling round to the other
  // side of its start.
  if (const int behind = tetras.neighbours[tetra][face]; behind != 0) tetras.stamp[behind] = stamp;

  int t = tetra;
  int entry = face;
  for (int step = 0; step < kMaxWalkSteps; ++step) {
    tetras.stamp[t] = stamp;
    const Tetra& corners = tetras.vertices[t];
    int chosen = -1;
    double best = -kInfinity;
    int candidates = 0;
    for (int j = 0; j < 4; ++j) {
      const int n = tetras.neighbours[t][j];
      // A face without a neighbour stays a candidate, because it may carry the surface triangle
      // that the walk is looking for.
      if (j == entry || (n != 0 && tetras.stamp[n] == stamp)) continue;
      const Triangle f = inward_face(corners, j);
      // Seen through the inward face, the target lies beyond it when the tetrahedron (face, target) is not positive.
      if (tfe_geom_orient3d(mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]), target) >= kBeyondFace) continue;
      ++candidates;
      // The face that the segment from the origin crosses most centrally: its three triple products all positive.
      const Vec3 a = mesh.point(f[0]) - origin;
      const Vec3 b = mesh.point(f[1]) - origin;
      const Vec3 c = mesh.point(f[2]) - origin;
      const double centrality = std::min({dot(d, cross(b, a)), dot(d, cross(c, b)), dot(d, cross(a, c))});
      // The largest minimum wins even when it is negative, so the walk goes on through the least
      // bad face when the segment misses all the candidates.
      if (chosen < 0 || centrality > best) {
        chosen = j;
        best = centrality;
      }
    }
    // Either the target lies in this tetrahedron, so the distance was covered without meeting
    // surface, or the remaining ways out were visited before.
    if (candidates == 0) return hit;
    if (const int f = tfe_so_tetra_face_triangle(mesh, t, chosen); f != 0) {
      const Triangle& corners_of_f = mesh.triangles.vertices[f];
      tfe_geom_point_triangle_distance(origin, mesh.point(corners_of_f[0]), mesh.point(corners_of_f[1]),
                                       mesh.point(corners_of_f[2]), &hit.point);
      hit.tetra = t;
      hit.face = chosen;
      return hit;
    }
    const int next = tetras.neighbours[t][chosen];
    if (next == 0) return hit;
    // The face by which the next tetrahedron is entered is found from its link back to this one.
    entry = position_of(tetras.neighbours[next], t);
    t = next;
  }
  return hit;
}

// Looks at both sides of each optimised triangle whose quality is not above the intermediate
// bound.
int tfe_so_optimise_volume_armor(tfe_mesh_t& mesh, tfe_so_t& so, int& count) {
  count = 0;
  int failed = 0;
  const double start = tfe_so_elapsed_seconds();
  for (const int f : LiveIds(mesh.triangles)) {
    if (!tfe_so_is_optimised(mesh, so, f)) continue;
    const Triangle corners = mesh.triangles.vertices[f];
    if (tfe_geom_triangle_quality(mesh, corners) > so.intermediate_bound()) continue;
    // Swapping the last two corners reverses the orientation, so the same helper serves the other
    // side: (4, 8, 6) is followed by (4, 6, 8).
    for (const Triangle& oriented : {corners, Triangle{corners[0], corners[2], corners[1]}}) {
      TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, f));
      ArmorOutcome outcome = ArmorOutcome::NotNeeded;
      TFE_TRY(raise_armor_point(mesh, so, oriented, outcome));
      // Sides that needed no point enter neither number.
      if (outcome != ArmorOutcome::NotNeeded) ++(outcome == ArmorOutcome::Inserted ? count : failed);
    }
  }
  tfe_mesh_log(mesh, kVerboseStages, "  optimise_volume_armor : %d (%d) in %.2lf seconds\n", count, failed,
               tfe_so_elapsed_seconds() - start);
  return kOk;
}

// Looks for tetrahedra of poor quality that stand on an optimised triangle, and tries to take away
// one of the edges that join the triangle to the apex.
int tfe_so_optimise_volume_topology(tfe_mesh_t& mesh, tfe_so_t& so, int& count) {
  count = 0;
  int failed = 0;
  const double start = tfe_so_elapsed_seconds();
  for (const int t : LiveIds(mesh.tetras)) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, t));
    for (int face = 0; face < 4; ++face) {
      // Checked before each face, since the attempts on an earlier face work on the mesh around
      // this tetrahedron.
      if (mesh.tetras.is_deleted(t)) break;
      const int f = tfe_so_tetra_face_triangle(mesh, t, face);
      if (f == 0 || !tfe_so_is_optimised(mesh, so, f) || tfe_quality_tet_cached(mesh, t) > so.volume_bad_bound()) {
        continue;
      }
      bool removed = false;
      TFE_TRY(remove_an_edge_to(mesh, so, t, face, removed));
      if (removed) {
        ++count;
        break;
      }
      // Failures are counted by face, so a tetrahedron with two optimised faces can add 2.
      ++failed;
    }
  }
  tfe_mesh_log(mesh, kVerboseStages, "  optimise_volume_topology : %d (%d) in %.2lf seconds\n", count, failed,
               tfe_so_elapsed_seconds() - start);
  return kOk;
}

int tfe_so_optimise_volume_armor_connectivity(tfe_mesh_t& mesh, tfe_so_t& so, int& count) {
  count = 0;
  std::array<int, 4> tally{};  // removals, failed removals, collapses, failed collapses
  const double start = tfe_so_elapsed_seconds();
  for (const int v : LiveIds(mesh.vertices)) {
    // The provisional kind marks the points that the armor pass placed; those that no tetrahedron
    // refers to have nothing around them to loosen.
    if (mesh.vertices.kind(v) != VertexKind::Provisional || mesh.vertices.tetra.value_or(v, 0) == 0) continue;
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, v));
    TFE_TRY(loosen_temporary_point(mesh, so, v, tally));
  }
  tfe_mesh_log(mesh, kVerboseStages, "  optimise_volume_armor_connectivity : %d (%d) & %d (%d) in %.2lf seconds\n",
               tally[0], tally[1], tally[2], tally[3], tfe_so_elapsed_seconds() - start);
  return kOk;
}

int tfe_so_optimise_volume_layer(tfe_mesh_t& mesh, tfe_so_t& so) {
  int count = 0;
  // The armor points have to be in before the last pass, which works on them. Each pass sets the
  // count back to 0, and the count is not handed on from here.
  TFE_TRY(tfe_so_optimise_volume_armor(mesh, so, count));
  TFE_TRY(tfe_so_optimise_volume_topology(mesh, so, count));
  return tfe_so_optimise_volume_armor_connectivity(mesh, so, count);
}

}  // namespace tfe
