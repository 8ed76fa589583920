// Raises the shape of bad surface triangles, and mends places where a triangle faces another sheet of the surface
// across a sliver tetrahedron.

#include "kernel/domains/tags.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/run_context.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/quality/tetra_measures.h"
#include "kernel/search/tetra_search.h"
#include "operators/vertex_collapse.h"
#include "surface_optimisation/background.h"
#include "surface_optimisation/drift_check.h"
#include "surface_optimisation/operator_records.h"
#include "surface_optimisation/optimiser_passes.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

constexpr double kQualityGain = 1.01;
constexpr double kSwapDihedralAngle = 1.0;
// Limits the walk towards a facing sheet to a tenth of the triangle's longest side: with a longest
// side of 2 the walk gets 0.2.
constexpr double kCrossWalkFactor = 0.1;
constexpr double kCrossQualityFactor = 1.01;
// One threshold for each row of modes in tfe_so_enhance_quality, indexed by the row number, so the
// two arrays must keep the same length.
constexpr std::array<double, 3> kLoopThresholds{5, 5, 2};

int tag_of(const tfe_mesh_t& mesh, int f) { return mesh.triangles.tag[f]; }

// The common modes of the four quality passes, which run per triangle; `insertion` sets fewer feature checks.
void apply_quality_modes(tfe_so_t& so, tfe_smo_t& smo, int a, int b, int tag, bool insertion) {
  // Call this after tfe_so_prepare_operator, whose reset would wipe these settings.
  tfe_smo_set_min_quality_gain(smo, kQualityGain);
  // A minimum edge length of 0 means that the context sets none, and the operator keeps its own
  // value.
  if (so.min_edge_length != 0) tfe_smo_set_min_edge_length_sq(smo, so.min_edge_length_sq);
  if (a != 0) tfe_smo_set_no_volume_repair(smo, true);
  if (b != 0) {
    tfe_smo_set_tag_filter(smo, 0, tag);
    // Replaces any angle set by the caller before this call; in the other branch the caller's
    // angle stands.
    tfe_smo_set_max_dihedral_angle(smo, 0);
  } else {
    if (!insertion) tfe_smo_set_keep_tag_boundaries(smo, true);
    tfe_smo_set_check_sharp_angles(smo, true);
    tfe_smo_set_surface_edges_only(smo, true);
  }
}

// Runs `treat` on every worked-on triangle of quality at most the third bound, or only on gap-filling ones in mode b.
template <typename Treat>
int over_bad_triangles(tfe_mesh_t& mesh, tfe_so_t& so, int b, SoTally& tally, Treat treat) {
  for (const int f : LiveIds(mesh.triangles)) {
    if (!tfe_so_is_worked_on(mesh, so, f)) continue;
    if (b != 0 && !tfe_mesh_is_gap_filling_tag(mesh, tag_of(mesh, f))) continue;
    // The quality is measured when the loop reaches the triangle, so one that an earlier change in
    // the same pass has already raised above the bound is left alone.
    if (tfe_geom_triangle_quality(mesh, mesh.triangles.vertices[f]) > so.intermediate_bound()) continue;
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, f));
    TFE_TRY(treat(f, tally));
  }
  return kOk;
}

// One pass over the bad triangles: `treat` works on each, and the pass is timed, counted and reported under `name`.
template <typename Treat>
int quality_pass(tfe_mesh_t& mesh, tfe_so_t& so, const char* name, int a, int b, int& count, Treat treat) {
  const auto over = [&](SoTally& tally) { return over_bad_triangles(mesh, so, b, tally, treat); };
  // The addresses of a and b serve only the closing log line, which is printed before this call
  // returns. `count` gets the successes; the failures appear in the log alone.
  return tfe_so_tallied_pass(mesh, so, name, count, over, &a, &b);
}

// Runs `treat` on both orientations of every worked-on triangle, as long as the triangle lives.
template <typename Treat>
int over_both_orientations(tfe_mesh_t& mesh, tfe_so_t& so, SoTally& tally, Treat treat) {
  for (const int f : LiveIds(mesh.triangles)) {
    if (!tfe_so_is_worked_on(mesh, so, f)) continue;
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, f));
    // A copy, because `treat` may change the mesh while the second orientation still needs the
    // original corners.
    const Triangle corners = mesh.triangles.vertices[f];
    // Swapping the last two corners turns the triangle over: (4, 7, 9) becomes (4, 9, 7), and the
    // search then looks at the tetrahedron on its other side.
    for (const Triangle& oriented : {corners, Triangle{corners[0], corners[2], corners[1]}}) {
      // Work on the first orientation may have deleted the triangle, and then there is no second
      // side to treat.
      if (mesh.triangles.is_deleted(f)) break;
      TFE_TRY(treat(corners, oriented, tally));
    }
  }
  return kOk;
}

Edge shortest_side(const tfe_mesh_t& mesh, const Triangle& f) {
  Edge shortest{};
  double least = kInfinity;
  for (const Edge& side : opposite_sides_of(f)) {
    // Squared lengths give the same order as lengths. The strict comparison below keeps the first
    // of equally short sides.
    const double length = squared_distance(mesh.point(side[0]), mesh.point(side[1]));
    if (length < least) {
      least = length;
      shortest = side;
    }
  }
  return shortest;
}

void cross_settings(tfe_so_t& so, tfe_smo_t& smo, int a, int) {
  // Sets the bound one per cent above the sliver bound: a sliver bound of 0.1 would give 0.101.
  tfe_smo_set_min_triangle_quality(smo, so.sliver_bound() * kCrossQualityFactor);
  tfe_smo_set_max_dihedral_angle(smo, 0);
  if (a != 0) tfe_smo_set_no_volume_repair(smo, true);
}

// A side of a triangle whose tetrahedron is a sliver that touches another sheet of the surface close by.
struct PinchedSide {
  // 0 means that no pinched side was found; apex and hit have a meaning only when this is set.
  int tetra = 0;
  int apex = 0;
  SoWalkHit hit;
};

int find_pinched_side(tfe_mesh_t& mesh, const tfe_so_t& so, const Triangle& oriented, PinchedSide& side) {
  // Cleared first, so that every early return below leaves tetra at 0, which is what the callers
  // test.
  side = {};
  int t = 0;
  TFE_TRY(tfe_mesh_triangle_tetra_on_side(mesh, oriented, false, t));
  // Only a tetrahedron of complex 0 that is not excluded can count as pinched; a triangle with no
  // tetrahedron on this side has nothing to examine.
  if (t == 0 || mesh.tetras.has(t, TetraFlag::Excluded) || tfe_complex_of_tetra(mesh, t) != 0) return kOk;
  if (tfe_quality_tet_cached(mesh, t) > so.volume_sliver_bound()) return kOk;
  const int face = tfe_so_tetra_local_face(mesh.tetras.vertices[t], oriented);
  if (face < 0) return kOk;
  // Starts in the sliver at the triangle's centroid and follows the normal of this orientation, so
  // that each orientation looks for a sheet on its own side.
  const SoWalkHit hit =
      tfe_so_walk_to_surface(mesh, t, face, centroid_of(mesh, oriented), tfe_geom_triangle_normal(mesh, oriented),
                             kCrossWalkFactor * tfe_geom_longest_side(mesh, oriented));
  if (hit.tetra == 0) return kOk;
  // A local face has the number of the corner opposite to it, so this picks the one vertex of the
  // tetrahedron that is not on the triangle: face 2 of (a, b, c, d) gives c.
  side = {t, mesh.tetras.vertices[t][face], hit};
  return kOk;
}

// Collapses the inner vertices off the pinched side until a surface vertex faces the triangle; false when one stays.
int clear_to_surface(tfe_mesh_t& mesh, tfe_so_t& so, const Triangle& oriented, PinchedSide& side, bool& cleared) {
  cleared = false;
  const tfe_op_opts_t opts = tfe_so_repair_ball_opts(so);
  // Each round either removes the inner apex or returns, so the loop cannot go on with the same
  // vertex. It also ends when the search no longer finds a pinched side.
  while (side.tetra != 0 && !mesh.vertices.is_surface(side.apex)) {
    tfe_ball_t& ball = so.overlap_ball;
    // The ball is shared through the context and still holds what its last user collected.
    ball.reset();
    ball.state &= ~BALL_OPEN_ALLOWED;
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, side.apex, collected, side.tetra));
    if (!collected) return kOk;
    int merged_into = 0;
    TFE_TRY(tfe_op_collapse_vertex(mesh, ball, opts, merged_into));
    if (merged_into == 0) return kOk;
    // The collapse has changed the tetrahedra around the triangle, so the old tetrahedron, apex
    // and hit must not be used again.
    TFE_TRY(find_pinched_side(mesh, so, oriented, side));
  }
  // Also false when the collapses removed the pinch itself: the triangle then has no facing vertex
  // left to be joined to.
  cleared = side.tetra != 0;
  return kOk;
}

int collapse_onto_facing_sheet(tfe_mesh_t& mesh, tfe_so_t& so, const Triangle& corners, const Triangle& oriented,
                               SoTally& tally) {
  PinchedSide side;
  TFE_TRY(find_pinched_side(mesh, so, oriented, side));
  if (side.tetra == 0) return kOk;
  bool cleared = false;
  TFE_TRY(clear_to_surface(mesh, so, oriented, side, cleared));
  if (!cleared) return kOk;
  const Tetra& hit_tetra = mesh.tetras.vertices[side.hit.tetra];
  // The walk may reach the other sheet at a face that does not contain the apex. Joining the
  // triangle to the apex would then not join it to the sheet that was hit, so nothing is tried.
  if (!holds(outward_face(hit_tetra, side.hit.face), side.apex)) return kOk;
  // In the side's tetrahedron, which holds every edge from the triangle to the apex.
  for (const int p : corners) {
    bool done = false;
    // Tries to merge the corner into the apex, then the apex into the corner. The mode 1 makes
    // cross_settings turn volume repair off.
    TFE_TRY(tfe_so_collapse_either_way(mesh, so, {p, side.apex}, cross_settings, 1, 0, done, side.tetra));
    // Counts once per corner tried, not once per triangle: if only the third corner succeeds, the
    // tally grows by two failures and one success.
    tally.add(done);
    if (done) return kOk;
  }
  return kOk;
}

}  // namespace

int tfe_so_enhance_quality_collapse(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count) {
  const auto treat = [&](int f, SoTally& tally) {
    // Only the shortest side is tried, so a triangle adds exactly one success or one failure.
    const Edge side = shortest_side(mesh, mesh.triangles.vertices[f]);
    const int tag = tag_of(mesh, f);
    SoEdgeSite site;
    TFE_TRY(tfe_so_find_edge_site(mesh, side[0], side[1], site));
    bool done = false;
    if (site.tetra != 0) {
      tfe_smo_t& smo = tfe_so_prepare_operator(so);
      // The filter of mode b needs the triangle's tag, which a SoSettings function does not
      // receive; that is why the operator is prepared and called here and not through
      // tfe_so_collapse.
      apply_quality_modes(so, smo, a, b, tag, false);
      const double sharpest = tfe_so_sharpest_near(mesh, {side[0], side[1]});
      TFE_TRY(tfe_smo_collapse_edge(mesh, smo, site.tetra, site.signed_edge, done));
      // side[1] is the end that survives, as the collapse removes the first one.
      if (done) tfe_so_check_drift(mesh, so, "quality collapse", side[1], sharpest);
    }
    tally.add(done);
    return kOk;
  };
  return quality_pass(mesh, so, "enhance_quality_collapse", a, b, count, treat);
}

int tfe_so_enhance_quality_swap(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count) {
  const auto treat = [&](int f, SoTally& tally) {
    // A copy, since the loop over the sides must not depend on mesh arrays that an operator may
    // change.
    const Triangle corners = mesh.triangles.vertices[f];
    const int tag = tag_of(mesh, f);
    for (const Edge& side : opposite_sides_of(corners)) {
      SoEdgeSite site;
      TFE_TRY(tfe_so_find_edge_site(mesh, side[0], side[1], site));
      bool done = false;
      if (site.tetra != 0) {
        tfe_smo_t& smo = tfe_so_prepare_operator(so);
        // Set before the common modes on purpose of order: in mode b these put the angle back to
        // 0, and otherwise the value given here stays.
        tfe_smo_set_max_dihedral_angle(smo, kSwapDihedralAngle);
        apply_quality_modes(so, smo, a, b, tag, false);
        const double sharpest = tfe_so_sharpest_near(mesh, {side[0], side[1]});
        // The sign of the edge tells its direction, which matters to a collapse but not to a swap,
        // so only the edge number is passed.
        TFE_TRY(tfe_smo_swap_edge(mesh, smo, site.tetra, std::abs(site.signed_edge), done));
        if (done) tfe_so_check_drift(mesh, so, "quality swap", side[0], sharpest);
      }
      tally.add(done);
      // After a success the triangle may no longer exist with these corners, so its other sides
      // are not tried.
      if (done) break;
    }
    return kOk;
  };
  return quality_pass(mesh, so, "enhance_quality_swap", a, b, count, treat);
}

int tfe_so_enhance_quality_insert(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count) {
  const auto treat = [&](int f, SoTally& tally) {
    const Triangle corners = mesh.triangles.vertices[f];
    const int tag = tag_of(mesh, f);
    for (const Edge& side : opposite_sides_of(corners)) {
      SoEdgeSite site;
      TFE_TRY(tfe_so_find_edge_site(mesh, side[0], side[1], site));
      bool done = false;
      if (site.tetra != 0) {
        int v = 0;
        // The vertex must exist before the split can use it. It starts at the middle of the side,
        // and each side tried makes a new one.
        TFE_TRY(tfe_so_new_surface_vertex(mesh, 0.5 * (mesh.point(side[0]) + mesh.point(side[1])), side, v));
        tfe_smo_t& smo = tfe_so_prepare_operator(so);
        apply_quality_modes(so, smo, a, b, tag, true);
        const double sharpest = tfe_so_sharpest_near(mesh, {side[0], side[1]});
        TFE_TRY(tfe_smo_split_edge(mesh, smo, v, site.tetra, std::abs(site.signed_edge), done));
        // An edge may cut across a bend of the input that the collapses and swaps allow, and its middle then lies off
        // the input: while the input is at hand the new vertex goes onto it, as every move does. Sharp folds are
        // features of the projection where the quality modes check sharp angles, outside the gap-filling mode.
        if (done && tfe_so_has_background(mesh)) {
          const int sharp_folds = b == 0 ? 1 : 0;
          SoProjection outcome = SoProjection::None;
          bool asked = false;
          bool moved = false;
          // The projection prepares the operators afresh, so the quality modes set above no longer
          // hold after it. Its result is not tallied: a split whose vertex could not be moved
          // still counts as done.
          TFE_TRY(tfe_so_project_vertex(mesh, so, v, sharp_folds, SoOnInput::Projects, outcome, asked, moved));
        }
        // Checked after the projection, so that the vertex is judged where it finally lies.
        if (done) tfe_so_check_drift(mesh, so, "quality split", v, sharpest);
        // A refused split leaves the vertex in no tetrahedron; without this, each failed try would
        // leave one behind in the mesh.
        if (!done) tfe_so_drop_unused_vertex(mesh, v);
      }
      tally.add(done);
      if (done) break;
    }
    return kOk;
  };
  return quality_pass(mesh, so, "enhance_quality_insert", a, b, count, treat);
}

int tfe_so_enhance_quality_move(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count) {
  const auto treat = [&](int f, SoTally& tally) {
    const Triangle corners = mesh.triangles.vertices[f];
    const int tag = tag_of(mesh, f);
    // Unlike the swaps and splits, this does not stop at the first success: every corner still
    // alive gets its try, so one triangle can add three to the tally.
    for (const int v : corners) {
      if (mesh.vertices.is_deleted(v)) continue;
      const int t = mesh.vertices.tetra.value_or(v, 0);
      bool done = false;
      if (t != 0 && !mesh.tetras.is_deleted(t)) {
        tfe_smo_t& smo = tfe_so_prepare_operator(so);
        apply_quality_modes(so, smo, a, b, tag, false);
        const double sharpest = tfe_so_sharpest_near(mesh, {v});
        // The null target lets the operator choose the new place. Corners are numbered from 1
        // here, hence the added one.
        TFE_TRY(tfe_smo_move_vertex(mesh, smo, t, corner_of(mesh.tetras.vertices[t], v) + 1, nullptr, done));
        if (done) tfe_so_check_drift(mesh, so, "quality move", v, sharpest);
      }
      tally.add(done);
    }
    return kOk;
  };
  return quality_pass(mesh, so, "enhance_quality_move", a, b, count, treat);
}

int tfe_so_enhance_quality_cross_pinched(tfe_mesh_t& mesh, tfe_so_t& so, int& count) {
  const auto treat = [&](const Triangle& corners, const Triangle& oriented, SoTally& tally) {
    PinchedSide side;
    TFE_TRY(find_pinched_side(mesh, so, oriented, side));
    if (side.tetra == 0) return kOk;
    for (const Edge& edge : opposite_sides_of(corners)) {
      bool done = false;
      // Collapses one of the triangle's own sides and not an edge across the gap. No tetrahedron
      // is given, because the pinched one lies on one side only and the search finds a site for
      // the edge; the mode 0 leaves volume repair as the context sets it.
      TFE_TRY(tfe_so_collapse_either_way(mesh, so, edge, cross_settings, 0, 0, done));
      tally.add(done);
      if (done) break;
    }
    return kOk;
  };
  const auto over = [&](SoTally& tally) { return over_both_orientations(mesh, so, tally, treat); };
  return tfe_so_tallied_pass(mesh, so, "enhance_quality_cross_pinched", count, over);
}

int tfe_so_enhance_quality_cross_overlap(tfe_mesh_t& mesh, tfe_so_t& so, int& count) {
  const auto treat = [&](const Triangle& corners, const Triangle& oriented, SoTally& tally) {
    return collapse_onto_facing_sheet(mesh, so, corners, oriented, tally);
  };
  const auto over = [&](SoTally& tally) { return over_both_orientations(mesh, so, tally, treat); };
  return tfe_so_tallied_pass(mesh, so, "enhance_quality_cross_overlap", count, over);
}

int tfe_so_enhance_quality_passes(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int move_a) {
  // Each pass overwrites this count and nobody reads it here; the results show in the log lines.
  int count = 0;
  TFE_TRY(tfe_so_enhance_quality_collapse(mesh, so, a, b, count));
  TFE_TRY(tfe_so_enhance_quality_swap(mesh, so, a, b, count));
  TFE_TRY(tfe_so_enhance_quality_insert(mesh, so, a, b, count));
  // The moves take their own first mode, so that volume repair can be off for them while the other
  // three passes allow it.
  return tfe_so_enhance_quality_move(mesh, so, move_a, b, count);
}

int tfe_so_enhance_quality(tfe_mesh_t& mesh, tfe_so_t& so) {
  tfe_mesh_log(mesh, kVerboseStages, "SO - Enhancing quality\n");
  TFE_TRY(tfe_so_begin_iteration(mesh, so));
  TFE_TRY(tfe_so_optimise_volume_layer(mesh, so));

  struct Row {
    int a, b, move_a;
  };
  // The first row forbids volume repair in all four passes, the second allows it except for the
  // moves, and the third allows it throughout but works on gap-filling triangles only.
  constexpr std::array<Row, 3> kRows{{{1, 0, 1}, {0, 0, 1}, {0, 1, 0}}};
  // One counter serves the three loops: only the very first iteration is sure to repeat.
  int iterations = 0;
  for (std::size_t row = 0; row < kRows.size(); ++row) {
    bool repeat = true;
    while (repeat) {
      TFE_TRY(tfe_so_begin_iteration(mesh, so));
      TFE_TRY(tfe_so_enhance_quality_passes(mesh, so, kRows[row].a, kRows[row].b, kRows[row].move_a));
      // Assuming no error, the first row runs at least twice and the others at least once. In the
      // very first iteration the short circuit skips the comparison of the quality classes.
      repeat = ++iterations == 1 || tfe_so_quality_classes_moved(so, kLoopThresholds[row]);
    }
  }
  tfe_so_close_iteration(mesh, so);
  return kOk;
}

}  // namespace tfe
