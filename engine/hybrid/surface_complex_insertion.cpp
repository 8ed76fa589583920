// Surface complex insertion, in its phases: the edges of the complex walked into the surface by swaps, the pattern of
// triangles looked for, and the surface vertices that stand too close to the complex collapsed away.

#include "hybrid/surface_complex_insertion.h"

#include "kernel/geometry/predicates.h"
#include "kernel/geometry/proximity.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/mesh/timers.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

// Handed to the surface operators by both the edge walk and the removal of close vertices, so that
// swaps and collapses work with the same tolerance.
constexpr double kSciTolerance = 1e-8;

// A walk turns a surface diagonal only where its two triangles are flat, to within the rounding of their normals
// (degrees): across any fold the other diagonal lies beside the surface, cutting into the body or adding to it, and
// what later splits it puts vertices off the surface.
constexpr double kWalkDihedralAngle = 1e-4;

// A surface vertex nearer to a triangle of the pattern than this share of its mean edge is in the way.
constexpr double kCloseShare = 0.1;

// The swaps of one edge walk, and the rounds of walks and removals of one complex. A walk that turns round an
// obstacle would otherwise never end.
constexpr int kMaxWalkSteps = 100;
// A further round starts only after a close vertex was collapsed away, since that gives the walks
// a changed surface to work on; this bounds how often that can repeat.
constexpr int kMaxRounds = 20;

using Pattern = std::array<Triangle, 4>;

// The triangles that can cover the complex: for a quadrangle both pairs along its diagonals.
int pattern_of(std::span<const int> v, Pattern& pattern) {
  if (v.size() == 4) {
    // Entries 0 and 1 split the quadrangle along v[0]-v[2], entries 2 and 3 along v[3]-v[1]. All
    // four keep the turning sense of the vertex loop.
    pattern = {Triangle{v[0], v[1], v[2]}, Triangle{v[2], v[3], v[0]}, Triangle{v[3], v[0], v[1]},
               Triangle{v[1], v[2], v[3]}};
    return 4;
  }
  if (v.size() == 3) {
    pattern[0] = {v[0], v[1], v[2]};
    return 1;
  }
  // Any other number of vertices has no pattern: collect_pattern then finds nothing and is_present
  // answers false.
  return 0;
}

bool all_surface(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return std::ranges::all_of(vertices, [&](int v) { return mesh.vertices.is_surface(v); });
}

// Keeps a triangle of the pattern only when it is a face of some tetrahedron, has three surface
// vertices and is recorded as a mesh triangle. A face inside the volume that merely has the right
// corners drops out. From zero to four triangles may be found; is_present decides whether they
// make a cover.
int collect_pattern(tfe_mesh_t& mesh, tfe_sci_work_t& work) {
  work.found_triangles.clear();
  Pattern pattern;
  const int count = pattern_of(work.vertices, pattern);
  for (int i = 0; i < count; ++i) {
    const Triangle& f = pattern[i];
    int t = 0;
    TFE_TRY(tfe_mesh_find_tetra_of_triangle(mesh, f, false, t));
    if (t == 0 || !all_surface(mesh, f)) continue;
    const int id = tfe_mesh_find_face(mesh, f);
    if (id != 0) TFE_TRY(work.found_triangles.insert(id));
  }
  return kOk;
}

// Accepts only an exact cover. The two triangles found for a quadrangle must share one of its
// diagonals: {v0, v1, v2} and {v3, v0, v1} both belong to the pattern, but they share the side
// v0-v1 and overlap, so they are refused. Three or four found triangles are refused as well.
bool is_present(const tfe_mesh_t& mesh, const tfe_sci_work_t& work) {
  const tfe_intset_t& found = work.found_triangles;
  const std::span<const int> v = work.vertices;
  if (v.size() == 3) {
    if (found.count() != 1) return false;
    const Triangle& f = mesh.triangles.vertices[found.key(1)];
    return std::ranges::all_of(v, [&](int corner) { return holds(f, corner); });
  }
  if (v.size() != 4 || found.count() != 2) return false;
  Edge shared{};
  if (tfe_mesh_triangle_shared_edges(mesh.triangles.vertices[found.key(1)], mesh.triangles.vertices[found.key(2)],
                                     shared) != 1) {
    return false;
  }
  // The shared edge may come in either direction, so 3-8 has to match 8-3.
  const auto same = [](const Edge& a, const Edge& b) { return (a == b) || (a[0] == b[1] && a[1] == b[0]); };
  return same(shared, {v[0], v[2]}) || same(shared, {v[1], v[3]});
}

// Swaps the surface edges that stand between a and b, from a towards b, until (a, b) is a surface edge; `present`
// when it is.
int walk_edge(tfe_mesh_t& mesh, tfe_sci_work_t& work, const Edge& ab, SciStage stage, bool& present) {
  present = false;
  const auto [a, b] = ab;
  work.tried_edges.clear();
  tfe_smo_t& smo = *work.smo;
  int holder = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, ab, false, holder));
  // Each step is one of two kinds, chosen by `holder`. With a-b already in the tetrahedra, it
  // either is a surface edge, which ends the walk, or runs through the volume and has to be
  // removed first. Without it, one surface edge across the way from a to b is swapped. `holder` is
  // looked up again after each step, because a swap may just have made a-b.
  for (int step = 0; step < kMaxWalkSteps; ++step) {
    if (holder != 0) {
      if (mesh.vertices.is_surface(a) && mesh.vertices.is_surface(b) && tfe_mesh_find_edge(mesh, ab) != 0) {
        present = true;
        return kOk;
      }
      // A mark on a-b is lifted while this very edge is removed, and put back whether or not it
      // went. If the edge is still there afterwards, the walk ends with `present` false.
      const bool kept = mesh.modified && mesh.modified->edges.contains(ab);
      if (kept) tfe_mesh_unmark_edge_modified(mesh, ab);
      tfe_smo_reset(smo);
      bool absent = false;
      TFE_TRY(tfe_smo_remove_volume_edge(mesh, smo, a, b, absent));
      if (kept) TFE_TRY(tfe_mesh_mark_edge_modified(mesh, ab));
      if (!absent) return kOk;
    } else {
      bool collected = false;
      work.walk_ball.reset();
      TFE_TRY(tfe_mesh_collect_ball_of(mesh, work.walk_ball, a, collected));
      if (!collected || work.walk_ball.tetras.empty()) return kOk;
      // Vertex numbers begin at 1, so an edge of zeros stands for no candidate.
      Edge candidate{};
      bool chosen = false;
      double best = 0;
      for (const int t : work.walk_ball.tetras) {
        for (int face = 0; face < 4; ++face) {
          const Triangle f = inward_face(mesh.tetras.vertices[t], face);
          if (!holds(f, a) || !all_surface(mesh, f) || tfe_mesh_find_face(mesh, f) == 0) continue;
          Edge opposite{};
          for (const Edge& e : {Edge{f[0], f[1]}, Edge{f[1], f[2]}, Edge{f[0], f[2]}}) {
            if (!holds(e, a)) {
              opposite = e;
              break;
            }
          }
          // Edges that a constraint refused earlier in this walk are passed over, so the next best
          // triangle gets its turn instead of the same swap being asked for again.
          if (work.tried_edges.contains(opposite)) continue;
          const Vec3 pa = mesh.point(a);
          const Vec3 u = tfe_geom_triangle_normal(mesh, f);
          // b is projected onto the plane of the triangle, so that its height above that plane
          // does not weigh. The score is the cosine between the directions from a to the centroid
          // and from a to the projection: with a at the origin, normal (0, 0, 1) and b at (1, 0,
          // 1), the projection is (1, 0, 0), and a centroid at (2/3, 0, 0) scores 1, straight
          // ahead.
          const Vec3 pb = mesh.point(b) - dot(mesh.point(b) - pa, u) * u;
          const Vec3 centroid = (mesh.point(f[0]) + mesh.point(f[1]) + mesh.point(f[2])) / 3.0;
          const double score = dot(normalized(centroid - pa), normalized(pb - pa));
          if (chosen && !(score > best)) continue;
          best = score;
          chosen = true;
          const bool surface_edge = all_surface(mesh, opposite) && tfe_mesh_find_edge(mesh, opposite) != 0;
          // When the far edge of the best triangle is no surface edge, the candidate is emptied
          // rather than left at the edge of a lesser triangle, and the walk ends below.
          candidate = surface_edge ? opposite : Edge{};
        }
      }
      if (candidate[0] == 0) return kOk;
      int t = 0;
      TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, candidate, false, t));
      if (t == 0) return kOk;
      tfe_smo_reset(smo);
      tfe_smo_set_no_volume_repair(smo, stage == SciStage::WithoutRepair);
      tfe_smo_set_protect_complexes(smo, true);
      tfe_smo_set_keep_tag_boundaries(smo, true);
      tfe_smo_set_tolerance(smo, kSciTolerance);
      tfe_smo_set_max_dihedral_angle(smo, kWalkDihedralAngle);
      bool done = false;
      TFE_TRY(tfe_smo_swap_edge(mesh, smo, t, tfe_mesh_tetra_local_edge(mesh.tetras.vertices[t], candidate), done));
      if (!done) {
        // Only a refusal by a constraint lets the walk go on, with this edge set aside. Any other
        // failure ends it with `present` still false, and the caller may then walk from the other
        // end.
        if (smo.status.swap != SmoSwapStatus::Constraint) return kOk;
        TFE_TRY(work.tried_edges.insert(candidate));
      }
    }
    TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, ab, false, holder));
  }
  // The walk is capped: it ends here, not done.
  return kOk;
}

bool is_close(const tfe_mesh_t& mesh, const tfe_sci_work_t& work, int w) {
  Pattern pattern;
  const int count = pattern_of(work.vertices, pattern);
  const Vec3 p = mesh.point(w);
  // A quadrangle is tested against all four triangles, because either diagonal may still become
  // its cut. The limit scales with each triangle: sides of 3, 4 and 5 have a mean of 4, so a
  // vertex nearer than 0.4 is in the way.
  for (int i = 0; i < count; ++i) {
    const auto& [a, b, c] = pattern[i];
    const double d = positive_root(tfe_geom_point_triangle_distance(p, mesh.point(a), mesh.point(b), mesh.point(c)));
    const double mean = (distance(mesh.point(a), mesh.point(b)) + distance(mesh.point(b), mesh.point(c)) +
                         distance(mesh.point(c), mesh.point(a))) /
                        3.0;
    if (d < kCloseShare * mean) return true;
  }
  return false;
}

// Collapses away the free surface vertices that stand too close to the complex; `removed` counts them.
int remove_close_vertices(tfe_mesh_t& mesh, tfe_sci_work_t& work, SciStage stage, int& removed) {
  // Works in two sweeps: the close vertices are gathered from the balls of all the vertices of the
  // complex before the first collapse, since a collapse changes those balls.
  removed = 0;
  work.close_vertices.clear();
  for (const int v : work.vertices) {
    bool collected = false;
    work.close_ball.reset();
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, work.close_ball, v, collected));
    for (const int w : work.close_ball.vertices) {
      // A vertex with a layer root stays however close it is, and so do the vertices of the
      // complex itself.
      if (!mesh.vertices.is_surface(w) || mesh.vertices.layer_root.value_or(w, 0) != 0) continue;
      if (work.vertices.contains(w) || !is_close(mesh, work, w)) continue;
      TFE_TRY(work.close_vertices.insert(w));
    }
  }
  tfe_smo_t& smo = *work.smo;
  for (const int w : work.close_vertices) {
    work.edges.clear();
    // The edge numbers are copied out first, because a collapse alters the edges around w while
    // the loop below still runs.
    for (const int e : tfe_mesh_vertex_edges(mesh, w)) TFE_TRY(work.edges.push(e));
    for (const int e : work.edges) {
      const Edge ends = mesh.edges.vertices[e];
      // Puts w first whichever way the edge is stored: for w = 7, both {7, 3} and {3, 7} give {7,
      // 3}.
      const Edge edge = ends[0] == w ? ends : Edge{w, ends[0]};
      int t = 0;
      TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, edge, false, t));
      if (t == 0) continue;
      tfe_smo_reset(smo);
      tfe_smo_set_no_volume_repair(smo, stage == SciStage::WithoutRepair);
      tfe_smo_set_protect_complexes(smo, true);
      tfe_smo_set_protect_linked_vertices(smo, true);
      tfe_smo_set_keep_tag_boundaries(smo, true);
      tfe_smo_set_check_sharp_angles(smo, true);
      tfe_smo_set_surface_edges_only(smo, true);
      tfe_smo_set_tolerance(smo, kSciTolerance);
      bool done = false;
      TFE_TRY(tfe_smo_collapse_edge(mesh, smo, t, tfe_mesh_tetra_local_edge(mesh.tetras.vertices[t], edge), done));
      // One collapse is enough: w is gone then, and its other edges must not be tried.
      if (done) {
        ++removed;
        break;
      }
    }
  }
  return kOk;
}

// Hands the found triangles to the store, and turns the complex to agree with their orientation.
int record_triangles(tfe_mesh_t& mesh, tfe_sci_work_t& work) {
  work.new_triangles.clear();
  for (const int f : work.found_triangles) TFE_TRY(work.new_triangles.push(f));
  TFE_TRY(tfe_surface_complex_set_triangles(mesh, work.complex, work.new_triangles));
  const std::span<const int> v = tfe_surface_complex_get_vertices(mesh, work.complex);
  const int p = v[0];
  const int q = v[1];
  // The side p-q belongs to exactly one triangle of the cover, and its direction there decides.
  // With vertices 4, 5, 6, 7 and a triangle (5, 4, 7) the side runs from 5 to 4, so the complex is
  // reversed; with (4, 5, 6) it stays as it is.
  for (const int f : tfe_surface_complex_get_triangles(mesh, work.complex)) {
    for (const Edge& side : sides_of(mesh.triangles.vertices[f])) {
      if (side == Edge{p, q}) return kOk;
      if (side == Edge{q, p}) {
        tfe_surface_complex_reverse(mesh, work.complex);
        return kOk;
      }
    }
  }
  return kOk;
}

}  // namespace

Owned<tfe_sci_work_t> tfe_sci_work_new(const tfe_mesh_t&) {
  Owned<tfe_sci_work_t> work = make_owned<tfe_sci_work_t>();
  if (!work) return nullptr;
  work->smo = tfe_smo_new();
  if (!work->smo) return nullptr;
  return work;
}

int tfe_sci_insert_surface_complex(tfe_mesh_t& mesh, tfe_sci_work_t& work, SciStage stage) {
  const int edges = tfe_surface_complex_edge_count(mesh, work.complex);
  for (int round = 0; round < kMaxRounds; ++round) {
    // The sets start empty in each round, so that the edges of the complex are the only ones
    // marked when the walks begin.
    tfe_mesh_clear_modified_sets(mesh);
    for (int i = 0; i < edges; ++i)
      TFE_TRY(tfe_mesh_mark_edge_modified(mesh, tfe_surface_complex_get_edge(mesh, work.complex, i)));
    if (stage != SciStage::Match) {
      for (int i = 0; i < edges; ++i) {
        const Edge edge = tfe_surface_complex_get_edge(mesh, work.complex, i);
        bool present = false;
        TFE_TRY(walk_edge(mesh, work, edge, stage, present));
        // From the other end the walk sees a different ball and may find a way past what stopped
        // the first one.
        if (!present) TFE_TRY(walk_edge(mesh, work, {edge[1], edge[0]}, stage, present));
      }
    }
    TFE_TRY(collect_pattern(mesh, work));
    // The outcome of the walks is not consulted: what counts is whether the triangles of the
    // pattern are there.
    if (is_present(mesh, work)) return record_triangles(mesh, work);
    if (stage == SciStage::Match) return kOk;
    int removed = 0;
    TFE_TRY(remove_close_vertices(mesh, work, stage, removed));
    // Without a removal the next round would meet the same obstacle, so the complex is left
    // without triangles. That is still kOk, not an error.
    if (removed == 0) return kOk;
  }
  return kOk;
}

int tfe_sci_insert_pass(tfe_mesh_t& mesh, tfe_sci_work_t& work, int priority, SciStage stage, double& percentage) {
  percentage = 0;
  if (!tfe_surface_complex_store_exists(mesh)) return kOk;
  const double start = tfe_timer_elapsed_time();
  int attempted = 0;
  int inserted = 0;
  for (int s = 1; s <= tfe_surface_complex_count(mesh); ++s) {
    if (tfe_surface_complex_is_deleted(mesh, s)) continue;
    if (priority != 0 && mesh.surface_complexes.groups[s].priority != priority) continue;
    // A complex that has its triangles is neither tried again nor counted, so a later pass
    // measures only what was left: with six of ten complexes done, three of the other four going
    // in gives 75 %.
    if (tfe_surface_complex_first_triangle(mesh, s) != 0) continue;
    work.vertices.clear();
    work.new_triangles.clear();
    work.found_triangles.clear();
    work.complex = s;
    for (const int v : tfe_surface_complex_get_vertices(mesh, s)) TFE_TRY(work.vertices.push(v));
    // A vertex that is deleted or lies in no tetrahedron gives the walks nothing to start from, so
    // its complex is skipped and stays out of the percentage.
    const bool placed = std::ranges::all_of(
        work.vertices, [&](int v) { return !mesh.vertices.is_deleted(v) && mesh.vertices.tetra[v] != 0; });
    if (!placed) continue;
    TFE_TRY(tfe_sci_insert_surface_complex(mesh, work, stage));
    ++attempted;
    if (tfe_surface_complex_first_triangle(mesh, s) != 0) ++inserted;
  }
  // Also keeps the division below from being 0 / 0.
  if (attempted == 0) return kOk;
  percentage = 100.0 * inserted / attempted;
  tfe_mesh_log(mesh, kVerboseStages, "SCI with s=%d, p=%d : %d/%d inserted %d uninserted %.2lf%% done in %lf seconds\n",
               static_cast<int>(stage), priority, inserted, attempted, attempted - inserted, percentage,
               tfe_timer_elapsed_time() - start);
  return kOk;
}

}  // namespace tfe
