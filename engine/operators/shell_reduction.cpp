/*
 * Removes an edge whose ring is too large or resists plain removal, by thinning the ring with 2-3
 * flips first. Flipping a face that holds the edge turns its two tetrahedra into three, one of
 * which keeps the edge, so the ring loses one. The budgeted path relies on flips alone, while the
 * guided path also nudges free vertices downhill on a volume deficit. In both, a flip makes the
 * shell stale: it is marked incomplete and must be rebuilt before its ring is read again.
 */
#include "operators/shell_reduction.h"

#include "kernel/mesh/ball.h"
#include "kernel/mesh/random.h"
#include "kernel/quality/tetra_measures.h"
#include "operators/bipyramid.h"
#include "operators/edge_removal.h"
#include "operators/face_flip.h"
#include "operators/vertex_move.h"

namespace tfe {
namespace {

constexpr double kBudgetMargin = 0.001;  // a budget equal to the ring still leaves each tetrahedron to chance

constexpr int kMaxGuidedFlips = 111;
constexpr int kNudgesPerVertex = 4;
constexpr int kPassesPerNudge = 8;
constexpr double kNudgeStep = 0.005;  // of the vertex's distance to the apexes

int first_ring_position(tfe_mesh_t& mesh, const tfe_shell_t& shell, const tfe_shell_opts_t& opts) {
  return opts.starts_at_random() ? tfe_rand_among(mesh, shell.tetras.count()) : 0;
}

// Calls attempt(t, face, changed) on the faces between the ring tetrahedra, each from the side of the lower id, until
// one changes the mesh. Each tetrahedron takes part with the given probability.
template <typename Attempt>
int try_inner_faces(tfe_mesh_t& mesh, const tfe_shell_t& shell, int first, double probability, bool& changed,
                    Attempt attempt) {
  changed = false;
  const int count = shell.tetras.count();
  for (int i = 0; i < count; ++i) {
    if (!tfe_rand_accept(mesh, probability)) continue;
    const int t = shell.tetras[(first + i) % count];
    for (int face = 0; face < 4; ++face) {
      const int opposite = mesh.tetras.vertices[t][face];
      // A face opposite a or b lies on the outside of the shell. An inner face is shared by two
      // ring tetrahedra and taken from the lower id only, so it goes untried when chance skips
      // that one. The id test also drops faces without a neighbour, whose entry is 0.
      if (opposite == shell.a || opposite == shell.b || mesh.tetras.neighbours[t][face] < t) continue;
      TFE_TRY(attempt(t, face, changed));
      if (changed) return kOk;
    }
  }
  return kOk;
}

int rebuild(tfe_mesh_t& mesh, tfe_shell_t& shell) {
  bool built = false;
  return tfe_shell_build(mesh, shell, shell.a, shell.b, 0, built);
}

// The half-space that a vertex must stay in; all of space without a barrier.
class BarrierSide {
 public:
  // A start in the plane counts as above. The barrier is held by reference and must outlive this
  // object; barrier_ is declared before above_, whose initial value is computed through it.
  BarrierSide(const std::optional<std::array<Vec3, 3>>& barrier, const Vec3& start)
      : barrier_(barrier), above_(barrier && height(start) >= 0) {}

  bool holds(const Vec3& p) const { return !barrier_ || (above_ ? height(p) > 0 : height(p) < 0); }

 private:
  // A triple product of which only the sign is used. With a at the origin, b = (1, 0, 0) and c =
  // (0, 1, 0), the point (0, 0, 1) gets 1.
  double height(const Vec3& p) const {
    const auto& [a, b, c] = *barrier_;
    return dot(cross(p - a, b - a), c - a);
  }

  const std::optional<std::array<Vec3, 3>>& barrier_;
  bool above_;
};

// Moves the free vertices of a bipyramid downhill on a volume deficit.
class Nudger {
 public:
  using Deficit = double (*)(const BipyramidPoints& points, double floor);

  Nudger(tfe_mesh_t& mesh, const std::optional<std::array<Vec3, 3>>& barrier) : mesh_(mesh), barrier_(barrier) {}

  // Nudges the vertices in turn, and calls attempt(changed) after each move that leaves no deficit.
  template <typename Attempt>
  int run(const Bipyramid& vertices, Deficit deficit, const tfe_op_opts_t& opts, bool& changed, Attempt attempt) {
    // A round without any move ends the search. The caller must pass changed in as false, since it
    // is not cleared here, and moves stay in the mesh even when no attempt succeeds.
    bool any_moved = true;
    for (int round = 0; round < kNudgesPerVertex && any_moved; ++round) {
      any_moved = false;
      for (int corner = 0; corner < std::ssize(vertices); ++corner) {
        bool moved = false;
        TFE_TRY(nudge(vertices, corner, deficit, opts, moved));
        any_moved = any_moved || moved;
        if (!moved || deficit(points_of(mesh_, vertices), opts.min_volume) > 0) continue;
        TFE_TRY(attempt(changed));
        if (changed) return kOk;
      }
    }
    return kOk;
  }

 private:
  // An apex goes by the distance between the apexes, a corner of the triangle by its mean distance
  // to them: 2 and 4 give 0.0025 * 6 = 0.015.
  static double step_for(const BipyramidPoints& p, int corner) {
    if (corner >= kApexBehind) return kNudgeStep * distance(p[kApexBehind], p[kApexAhead]);
    return kNudgeStep / 2 * (distance(p[corner], p[kApexBehind]) + distance(p[corner], p[kApexAhead]));
  }

  // Tries the position on the collected ball without writing it to the mesh; one tetrahedron below
  // the floor refuses it.
  bool ball_allows(const Vec3& position, double floor) const {
    const auto at = [&](int v) { return v == ball_.centre ? position : mesh_.point(v); };
    return std::ranges::all_of(ball_.tetras, [&](int t) {
      const Tetra& corners = mesh_.tetras.vertices[t];
      return tfe_geom_orient3d(at(corners[0]), at(corners[1]), at(corners[2]), at(corners[3])) >= floor;
    });
  }

  // A pattern search for the centre of the collected ball. Nothing when no position lowers the deficit.
  std::optional<Vec3> better_position(BipyramidPoints points, int corner, Deficit deficit, double floor) const {
    const Vec3 start = points[corner];
    const BarrierSide side(barrier_, start);
    const double step = step_for(points, corner);
    double lowest = deficit(points, floor);
    std::optional<Vec3> best;
    // The step keeps its length. Each pass tries all directions from one centre, and its best find
    // is the next centre; after a pass without gain the next would only repeat the same positions.
    for (int pass = 0; pass < kPassesPerNudge; ++pass) {
      const Vec3 centre = best.value_or(start);
      const double before = lowest;
      for (const Vec3& direction : kNudgeDirections) {
        points[corner] = centre + step * direction;
        const double value = deficit(points, floor);
        if (value < lowest && side.holds(points[corner]) && ball_allows(points[corner], floor)) {
          lowest = value;
          best = points[corner];
        }
      }
      if (!(lowest < before)) break;
    }
    return best;
  }

  int nudge(const Bipyramid& vertices, int corner, Deficit deficit, const tfe_op_opts_t& opts, bool& moved) {
    if (mesh_.vertices.is_surface(vertices[corner])) return kOk;
    ball_.reset();
    ball_.centre = vertices[corner];
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball(mesh_, ball_, collected));
    if (!collected) return kOk;
    const std::optional<Vec3> target = better_position(points_of(mesh_, vertices), corner, deficit, opts.min_volume);
    return target ? tfe_op_move_vertex_to(mesh_, ball_, *target, opts, moved) : kOk;
  }

  tfe_mesh_t& mesh_;
  const std::optional<std::array<Vec3, 3>>& barrier_;
  tfe_ball_t ball_;
};

tfe_op_opts_t move_options(tfe_mesh_t& mesh, const tfe_shell_t& shell, const tfe_shell_opts_t& opts) {
  double smallest = kInfinity;
  for (const int t : shell.tetras) smallest = std::min(smallest, tfe_quality_tet_shape_cached(mesh, t));
  return nudging_options(opts, nudging_floor(opts, smallest));
}

// Takes one tetrahedron out of the ring: by a flip that is possible as things stand, or else after moves.
int flip_with_nudges(tfe_mesh_t& mesh, const tfe_shell_t& shell, Nudger& nudger, const tfe_shell_opts_t& opts,
                     bool& flipped) {
  const tfe_op_opts_t move_opts = move_options(mesh, shell, opts);
  tfe_shell_opts_t flip_opts = opts;
  // The flip gets the same volume floor as the nudging, and no relative floor on top of it that
  // could refuse a position found without deficit.
  flip_opts.min_volume = move_opts.min_volume;
  flip_opts.volume_factor = 0;
  flip_opts.quality_factor = move_opts.quality_factor;
  const auto flip = [&](int t, int face, bool& made) { return tfe_flip_face23(mesh, t, face, flip_opts, made); };
  const auto nudge_and_flip = [&](int t, int face, bool& made) {
    const Tetra corners = mesh.tetras.vertices[t];
    const Triangle shared = outward_face(corners, face);
    const int far_apex = vertex_off(mesh.tetras.vertices[mesh.tetras.neighbours[t][face]], shared);
    return nudger.run({shared[0], shared[1], shared[2], corners[face], far_apex}, flip23_deficit, move_opts, made,
                      [&](bool& result) { return flip(t, face, result); });
  };

  const int first = first_ring_position(mesh, shell, opts);
  TFE_TRY(try_inner_faces(mesh, shell, first, 1, flipped, flip));
  return flipped ? kOk : try_inner_faces(mesh, shell, first, 1, flipped, nudge_and_flip);
}

int remove_with_nudges(tfe_mesh_t& mesh, tfe_shell_t& shell, Nudger& nudger, const tfe_shell_opts_t& opts, bool& done) {
  const tfe_op_opts_t move_opts = move_options(mesh, shell, opts);
  const int first = first_ring_position(mesh, shell, opts);
  // Needs a closed ring of three. The indices wrap, so a start at 2 gives ring vertices 2, 0, 1
  // and keeps the cyclic order on which the sign of the volumes depends.
  const Bipyramid vertices{shell.ring[first], shell.ring[(first + 1) % 3], shell.ring[(first + 2) % 3], shell.a,
                           shell.b};
  return nudger.run(vertices, flip32_deficit, move_opts, done,
                    [&](bool& removed) { return tfe_shell_remove_edge(mesh, shell, opts, removed); });
}

}  // namespace

int tfe_shell_reduce_and_remove_edge(tfe_mesh_t& mesh, tfe_shell_t& shell, const tfe_shell_opts_t& opts, bool force,
                                     int flip_budget, int& flips, bool& done) {
  flips = 0;
  done = false;
  const auto fits = [&] { return shell.tetras.count() <= opts.max_ring; };
  // force waives only the size test; a budget below 1 still rules out every change, the removal
  // included.
  if ((fits() && !force) || flip_budget < 1) return kOk;

  // Only the removal itself may change the surface.
  tfe_shell_opts_t flip_opts = opts;
  if (opts.has(SHELL_SURFACE_SWAP_OK)) flip_opts.flags |= SHELL_KEEP_SURFACE_EDGE | SHELL_KEEP_SURFACE_TRIANGLE;
  const auto flip = [&](int t, int face, bool& made) {
    return tfe_tet_flip23_tagged(mesh, t, face, shell.colour, shell.tetra_mark, flip_opts, made);
  };

  while (shell.complete && !fits()) {
    const int first = first_ring_position(mesh, shell, opts);
    // A budget of 3 on a ring of 12 gives each tetrahedron a chance of about 0.25. Flips already
    // made are not deducted, so the chance grows as the ring shrinks.
    const double probability = flip_budget / (shell.tetras.count() + kBudgetMargin);
    bool flipped = false;
    TFE_TRY(try_inner_faces(mesh, shell, first, probability, flipped, flip));
    if (!flipped) return kOk;
    shell.complete = false;
    // The removal needs a share of the budget too. With a ring of 8, a max_ring of 6 and a budget
    // of 2, two flips reach 6 but the call ends here, with the edge in place and the shell
    // incomplete; a budget of 3 gets as far as the removal.
    if (++flips == flip_budget) return kOk;
    TFE_TRY(rebuild(mesh, shell));
  }

  TFE_TRY(tfe_shell_remove_edge(mesh, shell, opts, done));
  if (done) ++flips;
  return kOk;
}

int tfe_shell_remove_edge_guided(tfe_mesh_t& mesh, tfe_shell_t& shell,
                                 const std::optional<std::array<Vec3, 3>>& barrier, const tfe_shell_opts_t& opts,
                                 bool& changed, bool& done) {
  changed = done = false;
  Nudger nudger(mesh, barrier);
  for (int flips = 0; shell.complete && shell.tetras.count() > 3; ++flips) {
    bool flipped = false;
    TFE_TRY(flip_with_nudges(mesh, shell, nudger, opts, flipped));
    if (!flipped) return kOk;
    changed = true;
    shell.complete = false;
    if (flips == kMaxGuidedFlips) return kOk;
    TFE_TRY(rebuild(mesh, shell));
    // The smaller ring may allow what the larger one refused, so the plain removal gets a try
    // before any further flip.
    TFE_TRY(tfe_shell_remove_edge(mesh, shell, opts, done));
  }

  // With three tetrahedra left the edge can go by a 3-2 flip, so the vertices are now nudged for
  // that. Only in a closed shell are the three ring vertices read there the whole ring.
  if (shell.complete && !shell.open && shell.tetras.count() == 3) {
    TFE_TRY(remove_with_nudges(mesh, shell, nudger, opts, done));
    changed = changed || done;
  }
  return kOk;
}

}  // namespace tfe
