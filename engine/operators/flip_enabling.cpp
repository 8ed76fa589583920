/*
 * Lowers the volume deficit of a 2-3 flip by shifting the five vertices of the two tetrahedra one
 * at a time, and tries the flip once the deficit is gone. Each sweep lists the nudges that would
 * lower the deficit and makes the best one that the mesh accepts. Moves change positions but no
 * connectivity, so t, its face index and the collected balls stay valid throughout.
 */
#include "operators/flip_enabling.h"

#include "kernel/containers/heap_sort.h"
#include "kernel/mesh/ball.h"
#include "kernel/mesh/random.h"
#include "kernel/quality/tetra_measures.h"
#include "operators/bipyramid.h"
#include "operators/face_flip.h"
#include "operators/segment_crossing.h"
#include "operators/surface_entities.h"
#include "operators/vertex_move.h"

namespace tfe {
namespace {

constexpr int kVertexCount = std::tuple_size_v<Bipyramid>;
constexpr int kMaxSweeps = 210;
constexpr double kFirstStep = 0.01;  // of the distance between the apexes
// The step gets a chance to double at sweeps 21, 42 and so on up to 210, ten in all, so it can
// reach at most 0.01 * 1024 = 10.24 times the starting distance between the apexes.
constexpr int kSweepsPerDoubling = 21;
constexpr double kDoublingProbability = 0.5;

struct Relocation {
  int corner;
  Vec3 position;
  double deficit;
};

using Relocations = std::array<Relocation, kVertexCount * kNudgeDirections.size()>;

// `deficit` has to match the current positions: it starts from the mesh and then takes the value
// foreseen for each accepted move.
struct Descent {
  Bipyramid vertices;
  tfe_op_opts_t move_opts;  // its min_volume is the floor
  std::array<bool, kVertexCount> movable{};
  std::array<tfe_ball_t, kVertexCount> balls{};  // each collected when its vertex is first moved
  double deficit = 0;
  double step = 0;
};

// The steps that would lower the deficit, the best first.
std::span<const Relocation> find_relocations(const tfe_mesh_t& mesh, const Descent& descent, int first_corner,
                                             Relocations& storage) {
  std::size_t count = 0;
  for (int i = 0; i < kVertexCount; ++i) {
    const int corner = (first_corner + i) % kVertexCount;
    if (!descent.movable[corner]) continue;
    // Built afresh for each corner, so that the last nudge of the corner before does not carry
    // over; each candidate moves one vertex only.
    BipyramidPoints points = points_of(mesh, descent.vertices);
    const Vec3 origin = points[corner];
    for (const Vec3& direction : kNudgeDirections) {
      points[corner] = origin + descent.step * direction;
      const double deficit = flip23_deficit(points, descent.move_opts.min_volume);
      if (deficit < descent.deficit) storage[count++] = {corner, points[corner], deficit};
    }
  }
  const std::span<Relocation> found(storage.data(), count);
  tfe_heap_sort(found, [](const Relocation& relocation) { return relocation.deficit; });
  return found;
}

int make_first_possible(tfe_mesh_t& mesh, Descent& descent, std::span<const Relocation> relocations, bool& moved) {
  for (const Relocation& relocation : relocations) {
    tfe_ball_t& ball = descent.balls[relocation.corner];
    bool& movable = descent.movable[relocation.corner];
    // Centre 0 means not collected yet. Collecting can also clear `movable`, which rules the
    // corner out for the rest of the descent.
    if (ball.centre == 0) {
      ball.centre = descent.vertices[relocation.corner];
      TFE_TRY(tfe_mesh_collect_ball(mesh, ball, movable));
    }
    if (!movable) continue;
    TFE_TRY(tfe_op_move_vertex_to(mesh, ball, relocation.position, descent.move_opts, moved));
    if (moved) {
      descent.deficit = relocation.deficit;
      break;
    }
  }
  return kOk;
}

int descend(tfe_mesh_t& mesh, Descent& descent, const std::optional<std::array<Vec3, 2>>& segment) {
  const auto crossing_grade = [&] {
    if (!segment) return 0.0;
    const BipyramidPoints p = points_of(mesh, descent.vertices);
    return tfe_geom_segment_cross_triangle((*segment)[0], (*segment)[1], p[0], p[1], p[2]);
  };
  const double first_grade = crossing_grade();

  Relocations storage;
  for (int sweep = 1; sweep <= kMaxSweeps && descent.deficit > 0; ++sweep) {
    if (sweep % kSweepsPerDoubling == 0 && tfe_rand_accept(mesh, kDoublingProbability)) descent.step *= 2;
    const int first_corner = tfe_rand_below(mesh, kVertexCount);
    // Looked at after the previous move, so a move that weakened the crossing stays. Without a
    // segment both grades are 0 and this never ends the loop.
    if (crossing_grade() < first_grade) break;

    bool moved = false;
    TFE_TRY(make_first_possible(mesh, descent, find_relocations(mesh, descent, first_corner, storage), moved));
    if (!moved) break;
  }
  return kOk;
}

}  // namespace

int tfe_flip_face_with_moves(tfe_mesh_t& mesh, int t, int face, const std::optional<std::array<Vec3, 2>>& segment,
                             const tfe_shell_opts_t& opts, bool& flippable, bool& flipped) {
  flippable = flipped = false;
  const int n = mesh.tetras.neighbours[t][face];
  if (n == 0) return kOk;
  const Triangle shared = inward_face(mesh.tetras.vertices[t], face);
  if (opts.has(SHELL_KEEP_SURFACE_TRIANGLE) && tfe_shell_find_free_triangle(mesh, shared) != 0) return kOk;

  const double smallest = std::min(tfe_quality_tet_shape_cached(mesh, t), tfe_quality_tet_shape_cached(mesh, n));
  const double floor = nudging_floor(opts, smallest);
  const int p = mesh.tetras.vertices[t][face];
  const int q = vertex_off(mesh.tetras.vertices[n], shared);
  // The face comes first, as crossing_grade reads points 0 to 2.
  Descent descent{.vertices = {shared[0], shared[1], shared[2], q, p}, .move_opts = nudging_options(opts, floor)};
  descent.move_opts.volume_factor = opts.volume_factor;
  for (int i = 0; i < kVertexCount; ++i) descent.movable[i] = !mesh.vertices.is_surface(descent.vertices[i]);
  descent.deficit = flip23_deficit(points_of(mesh, descent.vertices), floor);
  descent.step = kFirstStep * distance(mesh.point(p), mesh.point(q));

  // With no deficit at the start this moves nothing, and the flip is tried at once.
  TFE_TRY(descend(mesh, descent, segment));
  if (descent.deficit > 0) return kOk;
  // The flip's other tests can still refuse it, which leaves `flippable` true and `flipped` false.
  TFE_TRY(tfe_flip_face23(mesh, t, face, opts, flipped));
  flippable = true;
  return kOk;
}

}  // namespace tfe
