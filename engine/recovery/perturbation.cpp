/*
 * Weakens a crossing between a missing entity and another by shifting vertices at random until a
 * grade of the crossing falls below a target. Each entry point gathers the vertices of both, picks
 * the one perturbed least recently, and draws goals around recorded first positions, toward which
 * the mesh is then forced. The records and the clock in the recovery state outlast a call: they
 * steer which vertex is next and how far it may go, and the restoring sweep takes its goals from
 * them.
 */
#include "recovery/perturbation.h"

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/messages.h"
#include "operators/segment_crossing.h"
#include "recovery/crossing_grades.h"
#include "recovery/forced_move.h"

namespace tfe {
namespace {

// Enough for a triangle and an edge. Two edges fill only four places, and their grade does not
// read the fifth.
constexpr int kMaxVertices = 5;
using Points = std::array<Vec3, kMaxVertices>;

// Two entities that cross, with the missing one's vertices first.
struct Crossing {
  tfe_mesh_t& mesh;
  const tfe_recover_params_t& params;
  tfe_recovery_t& state;
  // A view of an array in the calling function, which has to outlive the crossing.
  std::span<const int> vertices;
  double (*grade)(const Points& points);

  double target = 0;  // a grade below it is a success
  // Filled by choose_vertex(), which therefore has to run before any motion is tried.
  Points first_positions{};
  int chosen = 0;  // the position of the vertex that was perturbed least recently
  double sigma = 0;
};

// The vertices at the positions first..first + count - 1, which move as one body: along an axis, or freely.
struct Motion {
  int first;
  int count = 1;
  std::optional<Vec3> axis;
};

double grade_of_edges(const Points& p) { return tfe_recover_point_on_triangle(p[0], p[1], p[2], p[3]); }
double grade_of_edge_and_triangle(const Points& p) {
  return tfe_geom_segment_cross_triangle(p[0], p[1], p[2], p[3], p[4]);
}
double grade_of_triangle_and_edge(const Points& p) {
  // The grade expects the segment first, but here the triangle is the missing entity and comes
  // first in the list, hence the changed order.
  return tfe_geom_segment_cross_triangle(p[3], p[4], p[0], p[1], p[2]);
}

Points current_positions(const Crossing& crossing) {
  Points points{};
  std::transform(crossing.vertices.begin(), crossing.vertices.end(), points.begin(),
                 [&](int v) { return crossing.mesh.point(v); });
  return points;
}

double sigma_after(int perturbations) {
  constexpr int kFew = 71;
  constexpr int kMany = 211;
  constexpr std::array kSigmas{0.01, 0.1, 1.0};
  // Up to 71 perturbations give 0.01, 72 to 211 give 0.1, and more give 1.0.
  return kSigmas[perturbations <= kFew ? 0 : perturbations <= kMany ? 1 : 2];
}

int choose_vertex(Crossing& crossing) {
  auto& records = crossing.state.first_positions;
  int oldest = kUnlimited;
  for (int i = 0; i < std::ssize(crossing.vertices); ++i) {
    const int v = crossing.vertices[i];
    TFE_TRY(records.add_new(v, {.position = crossing.mesh.point(v)}));
    const tfe_recover_posrec_t& record = *records.find(v);
    crossing.first_positions[i] = record.position;
    // On equal stamps the earlier position stays, which favours the missing entity: stamps of 4,
    // 2, 2 and 7 choose position 1.
    if (record.stamp >= oldest) continue;
    oldest = record.stamp;
    crossing.chosen = i;
    crossing.sigma = sigma_after(record.count);
  }
  // Advanced once per choice, so that the stamps written afterwards are newer than those of
  // earlier calls.
  ++crossing.state.perturbation_clock;
  return kOk;
}

void count_perturbation(Crossing& crossing, const Motion& motion) {
  for (const int v : crossing.vertices.subspan(motion.first, motion.count)) {
    // Dereferenced without a check, as choose_vertex() has made a record for every vertex of the
    // crossing.
    tfe_recover_posrec_t& record = *crossing.state.first_positions.find(v);
    record.stamp = crossing.state.perturbation_clock;
    ++record.count;
  }
}

Vec3 draw_offset(Crossing& crossing, const Motion& motion) {
  constexpr double kMostSigmas = 10;
  const double bound = kMostSigmas * crossing.sigma;
  const auto draw = [&] { return std::clamp(tfe_rand_gaussian(crossing.mesh, 0, crossing.sigma), -bound, bound); };
  // With a sigma of 0.01 each draw lies within -0.1 and 0.1. The braces fix the order of the three
  // draws from left to right, which a call in parentheses would leave open.
  return motion.axis ? draw() * *motion.axis : Vec3{draw(), draw(), draw()};
}

std::optional<Points> draw_better_positions(Crossing& crossing, const Motion& motion) {
  constexpr int kDraws = 71;
  Points points = current_positions(crossing);
  for (int draw = 0; draw < kDraws; ++draw) {
    const Vec3 offset = draw_offset(crossing, motion);
    // One offset serves all vertices of the motion, so they keep the shape of their first
    // positions. The other vertices stay at their current ones. The first draw below the target is
    // taken, not the best of the 71.
    for (int i = motion.first; i < motion.first + motion.count; ++i) points[i] = crossing.first_positions[i] + offset;
    if (crossing.grade(points) < crossing.target) return points;
  }
  return std::nullopt;
}

int try_motion(Crossing& crossing, const Motion& motion, bool& weakened) {
  constexpr int kAttempts = 7;
  weakened = false;
  for (int attempt = 0; attempt < kAttempts && !weakened; ++attempt) {
    const std::optional<Points> goals = draw_better_positions(crossing, motion);
    if (!goals) continue;
    bool any_moved = false;
    for (int i = motion.first; i < motion.first + motion.count; ++i) {
      bool moved = false;
      // The vertices go one after another and may stop short of their goals, so a body can arrive
      // only in part. That is why the grade is taken again from the real positions below.
      TFE_TRY(tfe_recover_force_move(crossing.mesh, crossing.vertices[i], (*goals)[i], Loosening::AlsoSurface,
                                     crossing.params, crossing.state, moved));
      any_moved = any_moved || moved;
    }
    // If no vertex moved at all, the attempts end as a success. If some moved but the grade is
    // still not below the target, they stay there and new goals are drawn.
    weakened = !any_moved || crossing.grade(current_positions(crossing)) < crossing.target;
  }
  return kOk;
}

int perturb_one_vertex(Crossing& crossing, bool& weakened) {
  TFE_TRY(choose_vertex(crossing));
  const Motion motion{crossing.chosen};
  // Counted before the attempt, so a failure also passes the turn to another vertex and brings a
  // larger sigma closer.
  count_perturbation(crossing, motion);
  return try_motion(crossing, motion, weakened);
}

}  // namespace

int tfe_recover_perturb_near_edge(tfe_mesh_t& mesh, int missing_edge, int crossed_edge,
                                  const tfe_recover_params_t& params, tfe_recovery_t& state, bool& weakened) {
  const auto vertices = joined(mesh.edges.vertices[missing_edge], mesh.edges.vertices[crossed_edge]);
  Crossing crossing{mesh, params, state, vertices, grade_of_edges};
  crossing.target = 1;
  return perturb_one_vertex(crossing, weakened);
}

int tfe_recover_perturb_near_edge_alt(tfe_mesh_t& mesh, int missing_edge, int crossed_triangle,
                                      const tfe_recover_params_t& params, tfe_recovery_t& state, bool& weakened) {
  const auto vertices = joined(mesh.edges.vertices[missing_edge], mesh.triangles.vertices[crossed_triangle]);
  Crossing crossing{mesh, params, state, vertices, grade_of_edge_and_triangle};
  // The present grade is the target, so only a strictly weaker crossing counts as a success.
  crossing.target = crossing.grade(current_positions(crossing));
  return perturb_one_vertex(crossing, weakened);
}

int tfe_recover_perturb_near_face(tfe_mesh_t& mesh, int missing_triangle, int crossing_edge,
                                  const tfe_recover_params_t& params, tfe_recovery_t& state, bool& weakened) {
  const auto vertices = joined(mesh.triangles.vertices[missing_triangle], mesh.edges.vertices[crossing_edge]);
  Crossing crossing{mesh, params, state, vertices, grade_of_triangle_and_edge};
  crossing.target = crossing.grade(current_positions(crossing));
  TFE_TRY(choose_vertex(crossing));

  const Points& p = crossing.first_positions;
  const Motion whole_triangle{.first = 0, .count = 3, .axis = tfe_geom_triangle_normal(p[0], p[1], p[2])};
  const Motion whole_edge{.first = 3, .count = 2};
  // First the chosen vertex alone, then the whole entity it belongs to: position 1 shifts the
  // triangle along its normal, position 4 shifts the edge in any direction.
  for (const Motion& motion : {Motion{crossing.chosen}, crossing.chosen < 3 ? whole_triangle : whole_edge}) {
    TFE_TRY(try_motion(crossing, motion, weakened));
    if (!weakened) continue;
    // Here only a motion that succeeded is counted, for each vertex it includes.
    count_perturbation(crossing, motion);
    break;
  }
  return kOk;
}

int tfe_recover_restore_perturbed(tfe_mesh_t& mesh, const tfe_recover_params_t& params, tfe_recovery_t& state) {
  constexpr int kSweeps = 11;
  const auto& records = state.first_positions;
  bool progress = true;
  // A vertex that returns can make room for another, so the sweeps repeat until one moves nothing,
  // 11 at most.
  for (int sweep = 0; sweep < kSweeps && progress; ++sweep) {
    progress = false;
    for (int entry = 1; entry <= records.count(); ++entry) {
      TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, entry));
      bool moved = false;
      // Unlike the perturbing moves, which pass AlsoSurface, the way back loosens the interior
      // only.
      TFE_TRY(tfe_recover_force_move(mesh, records.key(entry), records.value(entry).position, Loosening::InteriorOnly,
                                     params, state, moved));
      progress = progress || moved;
    }
  }
  return kOk;
}

}  // namespace tfe
