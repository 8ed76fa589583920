/*
 * Marks the tetrahedra of narrow gaps by casting rays from input triangles, and later improves the
 * mesh around one vertex of the wrapped surface and may release the gap tetrahedra there. Marking
 * writes into the context's classes, while the later step reads and changes the working classes of
 * the exact wrap. That step tries to move the centre, smooths its neighbours if the centre stayed,
 * then removes and splits edges, and compares the total gain with the best reduction that the move
 * had in sight. The steps share the ball in exact.ball, which is collected again after edges
 * change, and use lists[3] and lists[4] as scratch.
 */
#include "wrapping/gap_detection.h"

#include <algorithm>

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/messages.h"
#include "operators/edge_removal.h"
#include "operators/edge_split.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_move.h"
#include "operators/vertex_smoothing.h"
#include "wrapping/ray_walk.h"

namespace tfe {
namespace {

// Compared with the length of a cross product, which is twice the area: a right triangle with legs
// of 0.0005 gives 2.5e-7 and counts as degenerate.
constexpr double kDegenerateDoubledArea = 1e-6;
constexpr double kBetweenPlanesTolerance = 1e-6;
constexpr int kSampleSteps = 10;  // the samples of a face lie on a grid of tenths

// The local changes of the release keep the surface and every volume positive.
constexpr double kLeastVolume = 1e-8;
constexpr tfe_op_opts_t kGapMoveOptions{.flags = TFE_BALL_KEEP_EVERYTHING, .min_volume = kLeastVolume};
constexpr tfe_shell_opts_t kGapShellOptions{.min_volume = kLeastVolume, .flags = SHELL_KEEP_CONSTRAINTS};
constexpr tfe_op_opts_t kGapInsertOptions{.flags = TFE_INS_KEEP_EVERYTHING, .min_volume = kLeastVolume};

// Fractions of the way to a neighbour, longest first. The first one that pays is the only one
// tried on the mesh for that neighbour.
constexpr std::array<double, 4> kMoveSteps{0.2, 0.02, 0.002, 0.0002};
constexpr double kLeastRelativeReduction = 1e-4;
constexpr StepSearch kMoveSearch{.retries = 6, .shortest = 0.001, .longest = 1.0};
constexpr double kNeighbourMoveShortest = 0.001;
constexpr double kNeighbourMoveLongest = 0.5;
constexpr int kNeighbourMoveCount = 71;

constexpr double kUnitLength = 0.999;
// The cosine of about 135 degrees.
constexpr double kOpposedDirections = -0.707;
// The cosine of about 101.5 degrees, so normals that are merely at right angles do not count as
// folded.
constexpr double kFoldedNormals = -0.2;
constexpr double kReleaseShare = 0.1;

// A size of zero or less in the options means that the distance comes from the mesh's resolution.
double gap_distance(const tfe_mesh_t& mesh, const tfe_wrap_t& wrap) {
  const double d = wrap.mode == WrapMode::External ? wrap.options.gap_size : wrap.options.internal_gap_size;
  return d > 0 ? d : tfe_wrap_resolution(mesh);
}

// The unit normal of face k of t pointing into t, and whether the face is too small to have one.
bool inward_normal(const tfe_mesh_t& mesh, int t, int face, Vec3& normal) {
  const Triangle f = tfe_wrap_positive_face(mesh, t, face);
  const Vec3 product = cross(mesh.point(f[1]) - mesh.point(f[0]), mesh.point(f[2]) - mesh.point(f[0]));
  // On this path the normal is left as it was, so a caller must test the result before using it.
  if (norm(product) < kDegenerateDoubledArea) return false;
  normal = tfe_geom_triangle_normal(mesh, f);
  return true;
}

// Whether all four corners of s lie on the inner side of both planes, each given by a point and a
// unit normal pointing into the gap. With planes z = 0 facing up and z = 1 facing down, a corner
// at z = 1.2 has distance -0.2 to the second plane and excludes the tetrahedron.
bool between_planes(const tfe_mesh_t& mesh, int s, const Vec3& a, const Vec3& n, const Vec3& a2, const Vec3& n2) {
  return std::ranges::all_of(mesh.tetras.vertices[s], [&](int q) {
    const Vec3& p = mesh.point(q);
    return dot(p - a, n) >= -kBetweenPlanesTolerance && dot(p - a2, n2) >= -kBetweenPlanesTolerance;
  });
}

// For the log alone. A tetrahedron is classified once, since class 4 is passed over afterwards,
// but it can be rejected again by each further ray, so the last number counts events.
struct GapCounts {
  int classified = 0;
  int degenerate = 0;
  int rejected = 0;
};

// Casts rays from sample points of one input face into t, along the face's normal and no farther
// than the distance. When a ray reaches a facing triangle, the tetrahedra it walked through take
// class 4 if they fit between the planes of the two faces.
int cast_face(tfe_mesh_t& mesh, tfe_wrap_t& wrap, int t, int face, double distance, tfe_intlist_t& walked,
              GapCounts& counts) {
  Vec3 n;
  if (!inward_normal(mesh, t, face, n)) {
    ++counts.degenerate;
    return kOk;
  }
  const Triangle f = tfe_wrap_positive_face(mesh, t, face);
  const Vec3& a = mesh.point(f[0]);
  const RayWalkOptions options{.passes = wrap.transparency ? &tfe_wrap_face_is_transparent : nullptr};
  for (int i = 1; i < kSampleSteps; ++i) {
    for (int j = 1; i + j < kSampleSteps; ++j) {
      // The weights are tenths that add up to 1 and are all at least 0.1, so the 36 samples lie
      // strictly inside the face. For i = 2 and j = 3 they are 0.2, 0.3 and 0.5.
      const double wa = 0.1 * i;
      const double wb = 0.1 * j;
      const Vec3 origin = wa * mesh.point(f[0]) + wb * mesh.point(f[1]) + (1 - (wa + wb)) * mesh.point(f[2]);
      RayHit hit;
      TFE_TRY(tfe_walk_ray(mesh, t, face, origin, n, distance, options, hit, &walked));
      const int h = hit.tetra;
      // A hit counts only when its cosine is within the option's limit and the ray does not end in
      // an anchor tetrahedron.
      if (!hit.found() || hit.cosine > wrap.options.gap_hit_angle_cos || wrap.class_of(h) == kClassAnchor) continue;
      Vec3 n2;
      if (!inward_normal(mesh, h, hit.face, n2)) {
        ++counts.degenerate;
        continue;
      }
      const Vec3& a2 = mesh.point(tfe_wrap_positive_face(mesh, h, hit.face)[0]);
      for (int k = walked.count() - 1; k >= 0; --k) {
        const int s = walked[k];
        const int c = wrap.class_of(s);
        // Anchor and barred tetrahedra keep their class even when they lie in the middle of a gap.
        if (c == kClassAnchor || c == kClassGap || c == kClassBarred) continue;
        // The two end tetrahedra are taken without the test: they carry the facing triangles, but
        // their fourth corner may lie beyond the opposite plane.
        if (s == t || s == h || between_planes(mesh, s, a, n, a2, n2)) {
          wrap.class_of(s) = kClassGap;
          ++counts.classified;
        } else {
          ++counts.rejected;
        }
      }
    }
  }
  return kOk;
}

}  // namespace

int tfe_wrap_classify_gaps(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  const double distance = gap_distance(mesh, wrap);
  tfe_intlist_t walked;
  TFE_TRY(walked.reserve(mesh.tetras.count / 10 + 111));
  GapCounts counts;
  for (int t = 1, count = mesh.tetras.count; t <= count; ++t) {
    if (mesh.tetras.is_deleted(t) || wrap.class_of(t) == kClassAnchor) continue;
    for (int face = 0; face < 4; ++face) {
      const int f = tfe_wrap_tetra_face_triangle(mesh, t, face);
      // Rays start only from faces that carry an input triangle, and not from transparent ones
      // while transparency is on. A triangle with tetrahedra on both sides is visited from each,
      // so both directions are cast.
      if (f == 0 || (wrap.transparency && tfe_wrap_face_is_transparent(mesh, f))) continue;
      TFE_TRY(cast_face(mesh, wrap, t, face, distance, walked, counts));
    }
  }
  tfe_mesh_log(mesh, kVerboseStages,
               "  classified %d tetrahedra involved in gaps (%d triangles and %d tetra f-events)\n", counts.classified,
               counts.degenerate, counts.rejected);
  return kOk;
}

namespace {

// The release's view of the ball of v.
struct GapSite {
  tfe_mesh_t& mesh;
  tfe_wrap_exact_t& exact;
  int v;
  int changes = 0;
  // The largest reduction that a trial position of the centre promised, kept even when the mesh
  // refused the move. The release rules compare it with what was really gained.
  double best_reduction = 0;
};

bool is_seed(const tfe_wrap_exact_t& exact, int t) { return tfe_wrap_exact_on_seed_side(exact, t); }

// The weighted area of the wrap faces at the centre of the ball, with the centre placed at `at`.
double cost_at(GapSite& site, const Vec3& at) {
  tfe_mesh_t& mesh = site.mesh;
  double sum = 0;
  for (const int u : site.exact.ball.tetras) {
    // Each wrap face is seen from the side that is not the seed's, so it enters the sum once.
    if (is_seed(site.exact, u)) continue;
    const Tetra& corners = mesh.tetras.vertices[u];
    for (int face = 0; face < 4; ++face) {
      // The face opposite the centre does not contain it, and its area cannot change with the
      // position.
      if (corners[face] == site.v) continue;
      const int n = mesh.tetras.neighbours[u][face];
      if (n == 0 || !is_seed(site.exact, n)) continue;
      const Triangle f = outward_face(corners, face);
      std::array<Vec3, 3> p{mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2])};
      for (int i = 0; i < 3; ++i) p[i] = f[i] == site.v ? at : p[i];
      sum += tfe_geom_triangle_area(p[0], p[1], p[2]) * tfe_wrap_exact_face_weight(mesh, site.exact, u, face);
    }
  }
  return sum;
}

double cost(GapSite& site) { return cost_at(site, site.mesh.point(site.v)); }

// Needed after every change of the edges at v, since the ball's lists then name tetrahedra that
// may no longer exist.
int recollect(GapSite& site, bool& collected) {
  return tfe_mesh_collect_ball_of(site.mesh, site.exact.ball, site.v, collected);
}

// Whether w borders both sides within the ball.
bool on_both_sides(GapSite& site, int w) {
  bool seed = false;
  bool other = false;
  for (const int u : site.exact.ball.tetras) {
    if (!holds(site.mesh.tetras.vertices[u], w)) continue;
    (is_seed(site.exact, u) ? seed : other) = true;
  }
  return seed && other;
}

// Moves the centre toward a neighbour on the wrapped surface when that shrinks the weighted area.
// At most one move is made: the loop ends with the first that the mesh accepts.
int move_centre(GapSite& site, bool& moved) {
  moved = false;
  tfe_mesh_t& mesh = site.mesh;
  tfe_ball_t& ball = site.exact.ball;
  const double before = cost(site);
  const Vec3 v = mesh.point(site.v);
  for (int i = 0; i < ball.vertices.count() && !moved; ++i) {
    const int w = ball.vertices[i];
    if (!tfe_wrap_exact_on_surface(site.exact, w) || !on_both_sides(site, w)) continue;
    for (const double alpha : kMoveSteps) {
      const Vec3 target = v + alpha * (mesh.point(w) - v);
      const double reduction = before - cost_at(site, target);
      // A cost of 50 must fall by more than 0.005 for the step to count. With a cost of 0 no step
      // can pass.
      if (!(reduction > kLeastRelativeReduction * before)) continue;
      // Noted before the move is tried, because a promising step that the mesh refuses is what
      // later speaks for a release.
      site.best_reduction = std::max(site.best_reduction, reduction);
      TFE_TRY(tfe_op_move_vertex_toward(mesh, ball, target, kGapMoveOptions, kMoveSearch, moved));
      break;
    }
  }
  if (moved) {
    ++site.changes;
    // The move changed the areas of the faces at the centre, and cached values would otherwise
    // enter later objectives.
    for (const int u : ball.tetras) tfe_wrap_exact_invalidate_faces(mesh, site.exact, u);
  }
  return kOk;
}

// Makes room around the centre when it could not move itself. The neighbours get a ball of their
// own, so the centre's ball in exact.ball stays in place.
int smooth_neighbours(GapSite& site) {
  tfe_mesh_t& mesh = site.mesh;
  tfe_intlist_t& around = site.exact.lists[3];
  TFE_TRY(around.assign(std::span<const int>(site.exact.ball.vertices)));
  tfe_ball_t other;
  for (const int u : around) {
    // Vertices on the input or on the wrapped surface stay put, so this step leaves the area of
    // the wrap faces as it is.
    if (mesh.vertices.is_surface(u) || tfe_wrap_exact_on_surface(site.exact, u)) continue;
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, other, u, collected));
    if (!collected) continue;
    bool moved = false;
    TFE_TRY(tfe_op_smooth_vertex(mesh, other, kGapMoveOptions, moved));
    if (!moved) {
      TFE_TRY(tfe_op_move_vertex_to_neighbours(mesh, other, kNeighbourMoveShortest, kNeighbourMoveLongest,
                                               kNeighbourMoveCount, kGapMoveOptions, moved));
    }
    if (!moved) continue;
    ++site.changes;
    for (const int t : other.tetras) tfe_wrap_exact_invalidate_faces(mesh, site.exact, t);
  }
  return kOk;
}

// The edges at v in ball tetrahedra whose class is settled, that are not edges of the input surface.
int remeshable_edges(GapSite& site, tfe_intlist_t& ends, tfe_intlist_t& hints) {
  tfe_mesh_t& mesh = site.mesh;
  ends.clear();
  hints.clear();
  for (const int s : site.exact.ball.tetras) {
    // A tetrahedron flipped since the last commit is skipped, since its two states disagree and a
    // replacement could not take one class for both.
    if (site.exact.working.classes[s] != site.exact.committed.classes[s]) continue;
    for (const int w : mesh.tetras.vertices[s]) {
      if (w == site.v || ends.contains(w) || tfe_mesh_find_surface_edge(mesh, {site.v, w}) != 0) continue;
      TFE_TRY(ends.push(w));
      // The two lists run in parallel: hints[i] is a ball tetrahedron that holds the edge from v
      // to ends[i].
      TFE_TRY(hints.push(s));
    }
  }
  return kOk;
}

// The class that all the listed tetrahedra have in both states, or 0.
int settled_class(const tfe_wrap_exact_t& exact, std::span<const int> tetras) {
  // Nothing listed gives no class. Working classes 3, 3, 4 give 0, and so do 3, 3 when one of them
  // is still 2 in the committed state.
  if (tetras.empty()) return kClassNone;
  const int c = tfe_wrap_class_or_none(exact.working.classes, tetras[0]);
  const bool one = std::ranges::all_of(tetras, [&](int t) {
    return tfe_wrap_class_or_none(exact.working.classes, t) == c &&
           tfe_wrap_class_or_none(exact.committed.classes, t) == c;
  });
  return one ? c : kClassNone;
}

// Gives tetrahedra made by remeshing the class of those they replace. It goes into both states
// because a restart brings back classes but not the old mesh. The arrays must grow first, as the
// new ids can lie past their end.
int settle_new_tetras(GapSite& site, std::span<const int> tetras, int wrap_class) {
  TFE_TRY(tfe_wrap_exact_sync_arrays(site.mesh, site.exact));
  for (const int t : tetras) {
    tfe_wrap_exact_set_both_classes(site.exact, t, wrap_class);
    tfe_wrap_exact_invalidate_faces(site.mesh, site.exact, t);
  }
  ++site.changes;
  return kOk;
}

int remove_edges(GapSite& site) {
  tfe_mesh_t& mesh = site.mesh;
  tfe_shell_t& shell = site.exact.shell;
  tfe_intlist_t& ends = site.exact.lists[3];
  tfe_intlist_t& hints = site.exact.lists[4];
  TFE_TRY(remeshable_edges(site, ends, hints));
  for (int i = 0; i < ends.count(); ++i) {
    shell.reset();
    bool built = false;
    // The ends were listed before the first removal, which may have changed the edges since. The
    // shell is therefore built from the two vertices, and its classes are read from the present
    // tetrahedra.
    TFE_TRY(tfe_shell_build(mesh, shell, site.v, ends[i], 0, built));
    if (!built) continue;
    const int c = settled_class(site.exact, shell.tetras);
    if (c == kClassNone) continue;
    bool removed = false;
    TFE_TRY(tfe_shell_remove_edge(mesh, shell, kGapShellOptions, removed));
    if (!removed) continue;
    TFE_TRY(settle_new_tetras(site, shell.tetras, c));
    bool collected = false;
    TFE_TRY(recollect(site, collected));
    if (!collected) return kOk;
  }
  return kOk;
}

// Deletes a reserved vertex that no tetrahedron uses. An id of 0 means that none is reserved, and
// a vertex with a tetrahedron is part of the mesh and stays.
void discard_vertex(tfe_mesh_t& mesh, int v) {
  if (v == 0 || mesh.vertices.tetra.value_or(v, 0) != 0) return;
  tfe_mesh_delete_vertex(mesh, v);
}

int split_edges(GapSite& site) {
  tfe_mesh_t& mesh = site.mesh;
  tfe_shell_t& shell = site.exact.shell;
  tfe_insert_ws_t& insertion = site.exact.insertion;
  tfe_intlist_t& ends = site.exact.lists[3];
  tfe_intlist_t& hints = site.exact.lists[4];
  TFE_TRY(remeshable_edges(site, ends, hints));
  int reserved = 0;
  // Only edges between vertices that were there before the search are split. Each visit would otherwise halve again
  // the edges that the last one made, and the mesh would grow without end around every vertex that the search revisits.
  const auto made_in_search = [&](int u) { return u >= site.exact.first_new_vertex; };
  if (made_in_search(site.v)) return kOk;
  for (int i = 0; i < ends.count(); ++i) {
    const int w = ends[i];
    if (made_in_search(w)) continue;
    // One vertex serves as the candidate for edge after edge: it is placed anew at each midpoint
    // until a split takes it, and only then is another one made.
    if (reserved == 0) {
      reserved = tfe_mesh_new_vertex(mesh, VertexKind::Steiner);
      if (reserved == 0) return kNoMemory;
      mesh.vertices.tetra.set_if_exists(reserved, 0);
    }
    mesh.vertices.point[reserved] = 0.5 * (mesh.point(site.v) + mesh.point(w));
    shell.reset();
    bool built = false;
    TFE_TRY(tfe_shell_build(mesh, shell, site.v, w, 0, built));
    const int c = built ? settled_class(site.exact, shell.tetras) : kClassNone;
    // The midpoint of an edge lies inside the circumsphere of every tetrahedron of its shell, so the cavity of a
    // mixed shell is mixed too and the kernel's insertion would be refused: its search is not run.
    if (built && c == kClassNone) continue;
    bool done = false;
    if (c != kClassNone) {
      TFE_TRY(tfe_shell_split_edge(mesh, shell, reserved, kGapShellOptions, done));
      if (done) TFE_TRY(settle_new_tetras(site, shell.new_tetras, c));
    } else {
      // Without a shell, the general insertion looks for a cavity around the midpoint, starting at
      // the tetrahedron noted for this edge. It is committed only if the whole cavity has one
      // settled class.
      insertion.reset();
      insertion.vertex = reserved;
      insertion.start_tet = hints[i];
      bool found = false;
      TFE_TRY(tfe_insert_find_cavity(mesh, insertion, kGapInsertOptions, found));
      const int cavity_class = found ? settled_class(site.exact, insertion.tets) : kClassNone;
      if (cavity_class != kClassNone) {
        TFE_TRY(tfe_insert_commit(mesh, insertion, done));
        if (done) TFE_TRY(settle_new_tetras(site, insertion.new_tets, cavity_class));
      }
    }
    if (!done) continue;
    // The vertex now belongs to the mesh, so it must be neither moved to the next midpoint nor
    // discarded at the end.
    reserved = 0;
    bool collected = false;
    TFE_TRY(recollect(site, collected));
    if (!collected) break;
  }
  discard_vertex(mesh, reserved);
  return kOk;
}

// The unit normals of the wrap faces at v seen from the other side, each against the first.
double least_normal_agreement(GapSite& site) {
  // With fewer than two wrap faces the result stays 1, meaning no fold. Normals (0, 0, 1) and
  // (0.8, 0, -0.6) give -0.6.
  tfe_mesh_t& mesh = site.mesh;
  std::optional<Vec3> first;
  double least = 1;
  for (const int u : site.exact.ball.tetras) {
    if (is_seed(site.exact, u)) continue;
    for (int face = 0; face < 4; ++face) {
      const int n = mesh.tetras.neighbours[u][face];
      if (mesh.tetras.vertices[u][face] == site.v || n == 0 || !is_seed(site.exact, n)) continue;
      const Vec3 normal = tfe_geom_triangle_normal(mesh, outward_face(mesh.tetras.vertices[u], face));
      if (!first) {
        first = normal;
      } else {
        least = std::min(least, dot(*first, normal));
      }
    }
  }
  return least;
}

// Whether two link vertices on both sides lie in nearly opposite directions from v: the tip of a spike.
bool is_spike(GapSite& site) {
  tfe_mesh_t& mesh = site.mesh;
  List<Vec3> directions;
  for (const int w : site.exact.ball.vertices) {
    if (!tfe_wrap_exact_on_surface(site.exact, w) || !on_both_sides(site, w)) continue;
    const Vec3 d = mesh.point(w) - mesh.point(site.v);
    const double length = norm(d);
    if (!(length > 0)) continue;
    const Vec3 unit = d / length;
    // The negated comparison also drops a direction that division by a tiny length has turned into
    // something that is not a number.
    if (!(norm(unit) > kUnitLength)) continue;
    for (const Vec3& other : directions) {
      // Directions (1, 0, 0) and (-0.8, 0.6, 0) have the product -0.8 and make a spike, while two
      // at right angles do not.
      if (dot(other, unit) < kOpposedDirections) return true;
    }
    if (directions.push(unit) != kOk) return false;
  }
  return false;
}

// Class 4 and class 3 lie on the same side, so the surface does not move here; the tetrahedra
// merely become free to flip. Only the working state changes, and the stamp makes the search visit
// v again.
int release_gaps(GapSite& site) {
  int released = 0;
  for (const int u : site.exact.ball.tetras) {
    if (site.exact.working.classes[u] != kClassGap) continue;
    tfe_wrap_exact_set_class(site.exact, u, kClassOtherSide);
    ++released;
  }
  tfe_wrap_exact_stamp_for_next(site.exact, site.v);
  return released;
}

}  // namespace

int tfe_wrap_reclassify_gaps(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, GapRelease release, int& changes) {
  changes = 0;
  GapSite site{.mesh = mesh, .exact = exact, .v = exact.ball.centre};
  const double before = cost(site);
  // Read before the remeshing, together with the cost, so that both describe the ball as the
  // caller passed it.
  const bool had_gaps =
      std::ranges::any_of(exact.ball.tetras, [&](int t) { return exact.working.classes[t] == kClassGap; });

  bool moved = false;
  TFE_TRY(move_centre(site, moved));
  if (!moved) TFE_TRY(smooth_neighbours(site));
  TFE_TRY(remove_edges(site));
  TFE_TRY(split_edges(site));
  bool collected = false;
  TFE_TRY(recollect(site, collected));
  if (!collected) return kOk;

  const double gain = before - cost(site);
  // Mesh changes that brought no gain leave the count at 0, so the caller does not take them for
  // progress.
  if (gain > 0) {
    changes = site.changes;
    exact.pending_gain += gain;
    tfe_wrap_exact_stamp_for_next(exact, site.v);
  }
  if (!had_gaps) return kOk;

  // With a best reduction of 5, a gain of 0.4 is weak, being less than 0.5, and a gain of 0.6 is
  // not. If no step promised anything, a gain of 0 is not weak either.
  const bool weak_gain = kReleaseShare * site.best_reduction > gain;
  int released = 0;
  std::optional<double> agreement;  // of the wrap faces' normals, when a rule measured it
  // The legacy rule depends on the normals alone: it looks neither at the gain nor at the stage of
  // the search.
  if (exact.options.legacy_spikes) {
    agreement = least_normal_agreement(site);
    if (*agreement < 0) released = release_gaps(site);
  } else if (release != GapRelease::Never && weak_gain && is_spike(site)) {
    released = release_gaps(site);
  }
  // The fold rule is a second chance, in the one stage that allows it, for a ball that the rule
  // above left alone.
  if (released == 0 && release == GapRelease::AtSpikesAndFolds && weak_gain) {
    agreement = least_normal_agreement(site);
    if (*agreement < kFoldedNormals) released = release_gaps(site);
  }
  if (released > 0) {
    changes = released;
    if (agreement) {
      tfe_mesh_log(mesh, kVerboseTrace, "    reclassified %d tetrahedra involved in gaps (%e)\n", released, *agreement);
    } else {
      tfe_mesh_log(mesh, kVerboseTrace, "    reclassified %d tetrahedra involved in gaps\n", released);
    }
  }
  // Setting a class returns no status, so a change that could not be noted shows only in the
  // journal's flag.
  return exact.journal.out_of_memory ? kNoMemory : kOk;
}

}  // namespace tfe
