// Complex conformity in cycles: count the complexes that do not conform in two stages, capping their quadrangles at
// the second; replace those that still fail; collapse the points left behind; and again, until all conform.

#include "hybrid/complex_conformity.h"

#include "hybrid/complex_tools.h"
#include "hybrid/conformity_options.h"
#include "hybrid/element_shape.h"
#include "kernel/geometry/predicates.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/mesh/timers.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_move.h"
#include "operators/vertex_smoothing.h"

namespace tfe {
namespace {

// Each cycle deletes what stayed unconform and may add pyramids for the next to examine. A cycle that takes out any
// other element makes progress, as this step makes none but pyramids: where no cap fits, as along a strip of layer
// prisms that converge into a narrow corner, each cycle takes out the next prism of the strip, and the cycles go on
// until the rest conforms. Only cycles that take out pyramids alone count against this bound, which far fewer reach.
constexpr int kMaxIdleCycles = 50;

constexpr int kCapTrials = 10;

// The free inner points that a cap removes from the way of the apex at one height before it gives that height up. The
// count is taken after each round of removals, and each of the heights keeps its own.
constexpr int kMaxRemovalsBeforeCap = 100;
constexpr double kLeastPyramidShape = 1e-8;

// A cap's apex stands at most the shortest side of its quadrangle away. Over the side or the top of a layer element,
// whose quadrangles are far longer than high, the tetrahedra round the apex are as flat as the layer is thin: a fixed
// floor refuses every cap there and takes the layer out again. The cavity is bounded to the tetrahedra at the
// quadrangle, and held to positive volumes only.
constexpr tfe_op_opts_t kCapInsertion = [] {
  tfe_op_opts_t opts = bounded_to_forced(kApexInsertion);
  opts.min_quality = 0;
  return opts;
}();

// Where the tetrahedra at the quadrangle reach far beyond it, as over a layer whose volume was filled at the surface's
// spacing, the apex sees not all of their faces: the cavity may then grow from them by the Delaunay rule.
constexpr tfe_op_opts_t kFreeCapInsertion = [] {
  tfe_op_opts_t opts = kApexInsertion;
  opts.min_quality = 0;
  return opts;
}();

// The move that takes a point back after a removal that did not end searches down to a ten-thousandth of the way.
constexpr double kShortestMoveBack = 0.0001;

enum class Stage { Count = 0, Cap = 1 };

struct NeighbourQuad {
  int complex = 0;
  int face = 0;
  bool operator==(const NeighbourQuad&) const = default;
};

struct ConformityDriver {
  tfe_mesh_t& mesh;
  int colour;
  tfe_intset_t done;  // complexes found conforming
  List<NeighbourQuad> neighbour_quads;
  tfe_intlist_t tetras;  // of the complex at hand
  int centre = 0;
  tfe_conform_ws_t ws;
  tfe_shell_t shell;
  tfe_insert_ws_t insertion;
  tfe_intlist_t forced;
  tfe_intlist_t in_the_way;  // of a cap's apex
  tfe_intlist_t targets;     // of the removal of one of them
  tfe_ball_t ball;
  tfe_intlist_t listed;
};

bool on_boundary(tfe_mesh_t& mesh, const Triangle& triangle, int& surface_triangle) {
  surface_triangle = 0;
  if (!std::ranges::all_of(triangle, [&](int v) { return mesh.vertices.is_surface(v); })) return false;
  surface_triangle = tfe_mesh_find_surface_triangle(mesh, triangle);
  return surface_triangle != 0;
}

bool same_vertex_set(const ComplexFace& a, const ComplexFace& b) {
  return a.count == b.count && std::ranges::all_of(a.vertices(), [&](int v) { return holds(b.ids, v); });
}

int drop_if_outside(tfe_mesh_t& mesh, int v) {
  if (mesh.vertices.tetra[v] == 0) tfe_conform_drop_vertex(mesh, v);
  return kOk;
}

// The tetrahedra round the quadrangle's diagonals that belong to no complex: the cavity of its pyramid's apex.
int collect_cap_tetras(ConformityDriver& d, const std::array<int, 4>& base) {
  tfe_mesh_t& mesh = d.mesh;
  d.forced.clear();
  for (const Edge& diagonal : {Edge{base[0], base[2]}, Edge{base[1], base[3]}}) {
    d.shell.reset();
    bool built = false;
    TFE_TRY(tfe_shell_build(mesh, d.shell, diagonal[0], diagonal[1], 0, built));
    if (!built) continue;
    for (const int t : d.shell.tetras) {
      if (tfe_complex_of_tetra(mesh, t) == 0 && !d.forced.contains(t)) TFE_TRY(d.forced.push(t));
    }
  }
  return kOk;
}

int collect_ball(ConformityDriver& d, int v, bool& collected) {
  d.ball.reset();
  d.ball.state &= ~BALL_OPEN_ALLOWED;
  d.ball.colour = d.colour;
  return tfe_mesh_collect_ball_of(d.mesh, d.ball, v, collected);
}

// An inner point that no complex uses and that no layer grew from: one the volume filled in.
int is_free_inner_point(ConformityDriver& d, int v, bool& free) {
  tfe_mesh_t& mesh = d.mesh;
  const VertexKind kind = mesh.vertices.kind(v);
  free = false;
  if (!is_helper_kind(kind) && (kind != VertexKind::Volume || mesh.vertices.layer_root.value_or(v, 0) != 0)) {
    return kOk;
  }
  bool collected = false;
  TFE_TRY(collect_ball(d, v, collected));
  free = collected && std::ranges::none_of(d.ball.tetras, [&](int t) { return tfe_complex_of_tetra(mesh, t) != 0; });
  return kOk;
}

// A removal that ends undone has moved its point toward its target, where it may stand almost on a wall, making the
// tetrahedra over the wall's triangles flat. It goes back where it was found, or as far back as every tetrahedron it
// makes on the way stays above the worst of those it stands in.
int move_back(ConformityDriver& d, int v, const Vec3& found_at) {
  if (d.mesh.vertices.tetra[v] == 0 || d.mesh.point(v) == found_at) return kOk;
  bool collected = false;
  TFE_TRY(collect_ball(d, v, collected));
  bool moved = false;
  return collected ? tfe_op_move_vertex_search12(d.mesh, d.ball, found_at, kShortestMoveBack, kConformBetterBall, moved)
                   : kOk;
}

// Removes the free inner points on the faces of the cap's cavity that the apex does not see. The volume fills the
// space over the top of a layer from fronts on its quadrangles' triangles, and sizes graded from the layers of the
// neighbouring sides pull its points down to a small share of a side: every tetrahedron on such a quadrangle is then a
// sliver, and no apex at a fraction of the side sees all of its faces.
int remove_points_before_apex(ConformityDriver& d, const std::array<int, 4>& base, int apex, int& removed) {
  tfe_mesh_t& mesh = d.mesh;
  removed = 0;
  d.in_the_way.clear();
  const Vec3 p = mesh.point(apex);
  for (const int t : d.forced) {
    const Tetra& tetra = mesh.tetras.vertices[t];
    for (int k = 0; k < 4; ++k) {
      if (d.forced.contains(mesh.tetras.neighbours[t][k])) continue;
      const Triangle face = inward_face(tetra, k);
      const std::array<Vec3, 3> f{mesh.point(face[0]), mesh.point(face[1]), mesh.point(face[2])};
      if (tfe_geom_orient3d(f[0], f[1], f[2], p) * tfe_geom_orient3d(f[0], f[1], f[2], mesh.point(tetra[k])) > 0) {
        continue;
      }
      for (const int v : face) {
        if (!holds(base, v) && !d.in_the_way.contains(v)) TFE_TRY(d.in_the_way.push(v));
      }
    }
  }
  d.ws.colour = d.colour;
  for (const int v : d.in_the_way) {
    bool free = false;
    TFE_TRY(is_free_inner_point(d, v, free));
    if (!free) continue;
    // Onto its best neighbour, or else moved towards one corner after the other, then towards its other neighbours.
    TFE_TRY(d.targets.assign(base));
    for (const int w : d.ball.vertices) {
      if (!holds(base, w)) TFE_TRY(d.targets.push(w));
    }
    bool done = false;
    TFE_TRY(tfe_conform_remove_vertex(mesh, d.ws, v, 0, done));
    for (int i = 0; !done && i < d.targets.count() && mesh.vertices.tetra[v] != 0; ++i) {
      const Vec3 found_at = mesh.point(v);
      TFE_TRY(tfe_conform_remove_vertex(mesh, d.ws, v, d.targets[i], done));
      if (!done) TFE_TRY(move_back(d, v, found_at));
    }
    removed += done ? 1 : 0;
  }
  return kOk;
}

// Puts the apex in with the cavity of the tetrahedra round the quadrangle's diagonals, and the pyramid on it. With
// `clearing`, the free inner points in the apex's way are removed first.
int place_cap(ConformityDriver& d, const std::array<int, 4>& base, int apex, bool clearing, bool& capped) {
  tfe_mesh_t& mesh = d.mesh;
  capped = false;
  for (int removals = 0;;) {
    TFE_TRY(collect_cap_tetras(d, base));
    if (d.forced.empty()) return kOk;
    bool valid = false;
    for (const tfe_op_opts_t& opts : {kCapInsertion, kFreeCapInsertion}) {
      d.insertion.reset();
      d.insertion.vertex = apex;
      d.insertion.start_tet = mesh.vertices.tetra[base[0]];
      d.insertion.colour = d.colour;
      TFE_TRY(tfe_insert_find_cavity_forced(mesh, d.insertion, d.forced, opts, valid));
      if (valid) break;
    }
    if (valid) break;
    if (!clearing || removals >= kMaxRemovalsBeforeCap) return kOk;
    int removed = 0;
    TFE_TRY(remove_points_before_apex(d, base, apex, removed));
    if (removed == 0) return kOk;
    removals += removed;
  }
  bool committed = false;
  TFE_TRY(tfe_insert_commit(mesh, d.insertion, committed));
  if (!committed) return kOk;
  const std::array<int, 5> vertices{base[0], base[1], base[2], base[3], apex};
  int pyramid = 0;
  TFE_TRY(tfe_complex_add(mesh, ComplexType::Pyramid, vertices, pyramid));
  TFE_TRY(tfe_conform_ws_reset(mesh, d.ws, pyramid));
  TFE_TRY(tfe_conform_apply_strategy(mesh, d.ws, InsertionStrategy::Match, d.colour));
  capped = tfe_complex_is_inserted(mesh, pyramid);
  if (capped) {
    mesh.vertices.set_kind(apex, VertexKind::Volume);
  } else {
    tfe_complex_delete(mesh, pyramid);
  }
  return kOk;
}

// Caps the quadrangle (q0, q1, q2, q3) of c, which faces tetrahedra, with a pyramid on its other side: at heights of a
// tenth to the whole of its shortest side, and when none of them goes in as the mesh stands, at the same heights again
// with the free inner points in the way removed.
int cap_quad_face(ConformityDriver& d, const ComplexFace& q) {
  tfe_mesh_t& mesh = d.mesh;
  const std::array<int, 4> base{q.ids[0], q.ids[3], q.ids[2], q.ids[1]};
  const Quadrangle points{mesh.point(base[0]), mesh.point(base[1]), mesh.point(base[2]), mesh.point(base[3])};
  double shortest = kInfinity;
  for (int i = 0; i < 4; ++i) shortest = std::min(shortest, distance(points[i], points[(i + 1) % 4]));
  const Vec3 normal = tfe_quality_quad_mean_normal(points[0], points[1], points[2], points[3]);
  const Vec3 centroid = (points[0] + points[1] + points[2] + points[3]) / 4;

  for (const bool clearing : {false, true}) {
    for (int k = 1; k <= kCapTrials; ++k) {
      int apex = 0;
      TFE_TRY(tfe_conform_new_vertex(mesh, VertexKind::Provisional, centroid + (shortest / k) * normal, base, apex));
      bool capped = false;
      if (tfe_geom_pyramid_shape(points, mesh.point(apex)) > 0) TFE_TRY(place_cap(d, base, apex, clearing, capped));
      if (capped) return kOk;
      TFE_TRY(drop_if_outside(mesh, apex));
    }
  }
  return kOk;
}

// How many faces of c fail, capping at the second stage the quadrangles that face tetrahedra.
int check_complex_faces(ConformityDriver& d, int c, Stage stage, int& failures) {
  tfe_mesh_t& mesh = d.mesh;
  failures = 0;
  if (!mesh.params.complex_enforce_face_conformity) return kOk;
  TFE_TRY(d.tetras.assign(tfe_complex_tetras(mesh, c)));
  for (const int t : d.tetras) {
    for (int k = 0; k < 4; ++k) {
      if (tfe_complex_is_deleted(mesh, c)) return kOk;
      const int n = mesh.tetras.neighbours[t][k];
      if (n != 0 && tfe_complex_of_tetra(mesh, n) == c) continue;
      const Triangle triangle = inward_face(mesh.tetras.vertices[t], k);
      const int f = tfe_complex_find_face(mesh, c, triangle);
      const ComplexFace face = f == kNoPosition ? ComplexFace{} : tfe_complex_face_vertices(mesh, c, f);
      int surface_triangle = 0;
      if (f != kNoPosition && on_boundary(mesh, triangle, surface_triangle)) {
        const bool in_quadrangle = tfe_surface_complex_of_triangle(mesh, surface_triangle) != 0;
        failures += !in_quadrangle && face.count > 3 ? 1 : 0;
        continue;
      }
      if (n == 0 || mesh.tetras.is_excluded(n)) continue;
      const int other = tfe_complex_of_tetra(mesh, n);
      if (other == 0) {
        if (face.count == 3) continue;
        ++failures;
        if (stage == Stage::Cap && face.count == 4) TFE_TRY(cap_quad_face(d, face));
        continue;
      }
      const int f2 = tfe_complex_find_face(mesh, other, reversed(triangle));
      const bool conforms =
          f != kNoPosition && f2 != kNoPosition && same_vertex_set(face, tfe_complex_face_vertices(mesh, other, f2));
      failures += conforms ? 0 : 1;
    }
  }
  return kOk;
}

// The quadrangles of c's neighbours that touch it, and the one vertex inside it, if it has exactly one.
int collect_neighbour_quads(ConformityDriver& d, int c) {
  tfe_mesh_t& mesh = d.mesh;
  d.neighbour_quads.clear();
  d.centre = 0;
  int inner = 0;
  for (const int t : d.tetras) {
    for (const int v : mesh.tetras.vertices[t]) {
      if (!tfe_complex_has_vertex(mesh, c, v) && v != d.centre) d.centre = v, ++inner;
    }
  }
  if (inner != 1) d.centre = 0;

  for (const int t : d.tetras) {
    for (int k = 0; k < 4; ++k) {
      const int n = mesh.tetras.neighbours[t][k];
      const int other = n == 0 ? 0 : tfe_complex_of_tetra(mesh, n);
      if (other == 0 || other == c) continue;
      const int f = tfe_complex_find_face(mesh, other, outward_face(mesh.tetras.vertices[t], k));
      if (f == kNoPosition || tfe_complex_face_vertices(mesh, other, f).count == 3) continue;
      const NeighbourQuad quad{other, f};
      if (!d.neighbour_quads.contains(quad)) TFE_TRY(d.neighbour_quads.push(quad));
      d.done.remove(other);
    }
  }
  return kOk;
}

int insert_centre(ConformityDriver& d, std::span<const int> vertices) {
  tfe_mesh_t& mesh = d.mesh;
  if (d.centre == 0) {
    TFE_TRY(tfe_conform_new_vertex(mesh, VertexKind::Volume, tfe_conform_centroid(mesh, vertices), vertices, d.centre));
  }
  const tfe_op_opts_t opts = with_flags(kConformInsertion, kConformInsertRobust);
  const std::array<std::span<const int>, 3> seeds{d.tetras, d.tetras, {}};
  const std::array<tfe_op_opts_t, 3> options{bounded_to_forced(opts), opts, opts};
  for (int i = 0; i < 3; ++i) {
    d.insertion.reset();
    d.insertion.vertex = d.centre;
    d.insertion.start_tet = d.tetras.empty() ? 0 : d.tetras[0];
    d.insertion.colour = d.colour;
    bool valid = false;
    TFE_TRY(tfe_insert_find_cavity_forced(mesh, d.insertion, seeds[i], options[i], valid));
    if (!valid) continue;
    bool committed = false;
    return tfe_insert_commit(mesh, d.insertion, committed);
  }
  return kOk;
}

int rebuild_neighbour_pyramids(ConformityDriver& d) {
  tfe_mesh_t& mesh = d.mesh;
  for (const NeighbourQuad& quad : d.neighbour_quads) {
    if (tfe_complex_is_deleted(mesh, quad.complex)) continue;
    const auto [a, b, c, e] = tfe_complex_face_vertices(mesh, quad.complex, quad.face).ids;
    const std::array<int, 5> vertices{a, e, c, b, d.centre};
    const Quadrangle base{mesh.point(a), mesh.point(e), mesh.point(c), mesh.point(b)};
    if (tfe_geom_pyramid_shape(base, mesh.point(d.centre)) < kLeastPyramidShape) continue;
    int pyramid = 0;
    TFE_TRY(tfe_complex_add(mesh, ComplexType::Pyramid, vertices, pyramid));
    TFE_TRY(tfe_conform_ws_reset(mesh, d.ws, pyramid));
    TFE_TRY(tfe_conform_apply_strategy(mesh, d.ws, InsertionStrategy::Match, d.colour));
    if (!tfe_complex_is_inserted(mesh, pyramid)) tfe_complex_delete(mesh, pyramid);
  }
  return kOk;
}

// Deletes c, leaving its tetrahedra, and closes the quadrangles of its neighbours with pyramids around a centre.
int replace_complex(ConformityDriver& d, int c, bool& live_centre) {
  tfe_mesh_t& mesh = d.mesh;
  live_centre = false;
  TFE_TRY(d.tetras.assign(tfe_complex_tetras(mesh, c)));
  TFE_TRY(d.ws.vertices.assign(tfe_complex_vertices(mesh, c)));
  TFE_TRY(collect_neighbour_quads(d, c));
  tfe_complex_delete(mesh, c);
  if (d.neighbour_quads.empty()) return kOk;
  TFE_TRY(d.listed.assign(d.ws.vertices));
  TFE_TRY(insert_centre(d, d.listed));
  if (mesh.vertices.tetra[d.centre] == 0) return kOk;
  live_centre = true;
  return rebuild_neighbour_pyramids(d);
}

int count_stage(ConformityDriver& d, Stage stage, int& complexes, int& faces) {
  tfe_mesh_t& mesh = d.mesh;
  complexes = faces = 0;
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (tfe_complex_is_deleted(mesh, c) || !tfe_complex_is_inserted(mesh, c) || d.done.contains(c)) continue;
    int failures = 0;
    TFE_TRY(check_complex_faces(d, c, stage, failures));
    if (failures > 0 && !tfe_complex_is_deleted(mesh, c)) TFE_TRY(check_complex_faces(d, c, stage, failures));
    if (failures > 0) {
      ++complexes;
      faces += failures;
    } else {
      TFE_TRY(d.done.insert(c));
    }
  }
  return kOk;
}

// Counts in `elements` the complexes taken out that are not pyramids.
int remove_unconform(ConformityDriver& d, int& elements) {
  tfe_mesh_t& mesh = d.mesh;
  elements = 0;
  d.listed.clear();
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (!tfe_complex_is_deleted(mesh, c) && tfe_complex_is_inserted(mesh, c) && !d.done.contains(c)) {
      TFE_TRY(d.listed.push(c));
    }
  }
  tfe_intlist_t taken;
  TFE_TRY(taken.assign(d.listed));
  int replaced = 0;
  for (int i = taken.count() - 1; i >= 0; --i) {
    const int c = taken[i];
    if (tfe_complex_is_deleted(mesh, c) || !mesh.params.complex_enforce_face_conformity) continue;
    elements += tfe_complex_type(mesh, c) != ComplexType::Pyramid ? 1 : 0;
    bool live_centre = false;
    TFE_TRY(replace_complex(d, c, live_centre));
    replaced += live_centre ? 1 : 0;
  }
  tfe_mesh_log(mesh, kVerboseStages, "Complex conformity enforcement (remove) : %d/%d done\n", replaced, taken.count());
  return kOk;
}

// Collapses the points that complex insertion left in the mesh, or smooths them where they must stay.
int collapse_leftover_points(ConformityDriver& d) {
  tfe_mesh_t& mesh = d.mesh;
  const tfe_shell_opts_t shell_opts = conform_shell_options(kConformShellKeep, kGentleTarget, kGentleSkip);
  int counted = 0;
  int collapsed = 0;
  for (int v = 1; v <= mesh.vertices.count; ++v) {
    if (mesh.vertices.is_deleted(v) || mesh.vertices.kind(v) != VertexKind::Provisional ||
        mesh.vertices.tetra[v] == 0) {
      continue;
    }
    ++counted;
    bool collected = false;
    TFE_TRY(collect_ball(d, v, collected));
    if (!collected) continue;
    int merged_into = 0;
    TFE_TRY(tfe_op_collapse_vertex(mesh, d.ball, kConformBall, merged_into));
    if (merged_into == 0) {
      TFE_TRY(d.listed.assign(d.ball.vertices));
      for (const int w : d.listed) {
        bool removed = false;
        TFE_TRY(tfe_conform_remove_edge(mesh, d.shell, d.colour, {v, w}, 0, shell_opts, removed));
      }
      TFE_TRY(collect_ball(d, v, collected));
      if (!collected) continue;
      TFE_TRY(tfe_op_collapse_vertex(mesh, d.ball, kConformBall, merged_into));
    }
    if (merged_into != 0) {
      tfe_conform_drop_vertex(mesh, v);
      ++collapsed;
      continue;
    }
    TFE_TRY(collect_ball(d, v, collected));
    bool moved = false;
    if (collected) TFE_TRY(tfe_op_smooth_vertex(mesh, d.ball, kConformBall, moved));
  }
  tfe_mesh_log(mesh, kVerboseStages, "Complex conformity enforcement (optimise) : %d/%d done\n", collapsed, counted);
  return kOk;
}

int run_cycles(ConformityDriver& d, double start) {
  tfe_mesh_t& mesh = d.mesh;
  for (int idle = 0; idle < kMaxIdleCycles;) {
    TFE_TRY(tfe_mesh_poll_interrupt(mesh));
    int previous = 0;
    for (const Stage stage : {Stage::Count, Stage::Cap}) {
      const double stage_start = tfe_timer_elapsed_time();
      int complexes = 0;
      int faces = 0;
      TFE_TRY(count_stage(d, stage, complexes, faces));
      const double share = stage == Stage::Count || previous == 0 ? 0 : 100.0 - complexes * 100.0 / previous;
      tfe_mesh_log(mesh, kVerboseStages,
                   "Complex conformity enforcement (s=%d) : %d faces %d complexes %.2lf%% done in %lf seconds\n",
                   static_cast<int>(stage), faces, complexes, share, tfe_timer_elapsed_time() - stage_start);
      if (complexes == 0) {
        tfe_mesh_log(mesh, kVerboseStages, "Elapsed time %lf seconds\n", tfe_timer_elapsed_time() - start);
        return kOk;
      }
      previous = complexes;
    }
    int elements = 0;
    TFE_TRY(remove_unconform(d, elements));
    idle += elements == 0 ? 1 : 0;
    TFE_TRY(collapse_leftover_points(d));
  }
  tfe_mesh_send_message(mesh, kMessageNotConformal, "");
  return kOk;
}

}  // namespace

int tfe_conform_enforce_complexes(tfe_mesh_t& mesh, int colour) {
  if (!tfe_complex_store_exists(mesh)) {
    tfe_mesh_clear_protected_sets(mesh);
    return kOk;
  }
  TFE_TRY(tfe_mesh_alloc_tetra_mark(mesh));
  tfe_mesh_reset_protected_sets(mesh);
  tfe_mesh_new_modified_sets(mesh);
  tfe_mesh_log(mesh, kVerboseStages, "Enforcing complex conformity\n");
  ConformityDriver driver{.mesh = mesh, .colour = colour};
  const int status = run_cycles(driver, tfe_timer_elapsed_time());
  tfe_mesh_clear_protected_sets(mesh);
  return status;
}

}  // namespace tfe
