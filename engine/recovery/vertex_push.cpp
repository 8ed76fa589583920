#include "recovery/vertex_push.h"

#include "operators/vertex_move.h"

namespace tfe {
namespace {

constexpr int kRegionPerSeedAndLayer = 11;
constexpr int kLargestRegion = 71;
constexpr int kLevelsWithoutGrowth = 3;
constexpr double kStepShare = 0.1;  // of the target distance

struct Push {
  tfe_mesh_t& mesh;
  tfe_ball_t& ball;
  tfe_intset_t& region;
  int region_limit;
  double target_distance;

  tfe_op_opts_t opts{.flags = TFE_BALL_KEEP_REQUIRED_VERTEX, .min_volume = 1e-8, .quality_factor = 1.0};
  StepSearch search{.retries = 5, .shortest = 1e-6, .longest = 1.0};
  double total = 0;
  double on_boundary = 0;
  bool moved_in_level = false;
  bool reached = false;
};

int widen_region(Push& push) {
  for (const int t : push.ball.tetras) {
    for (const int v : push.mesh.tetras.vertices[t]) TFE_TRY(push.region.insert(v));
  }
  return kOk;
}

int nudge(Push& push, const Vec3& direction, bool may_widen) {
  tfe_mesh_t& mesh = push.mesh;
  const int v = push.ball.centre;
  const Vec3 before = mesh.point(v);
  const Vec3 target = before + direction * kStepShare * push.target_distance;
  bool moved = false;
  TFE_TRY(tfe_op_move_vertex_toward(mesh, push.ball, target, push.opts, push.search, moved));
  if (!moved) return may_widen && push.region.count() < push.region_limit ? widen_region(push) : kOk;

  const double length = distance(before, mesh.point(v));
  push.moved_in_level = true;
  push.total += length;
  if (mesh.vertices.is_surface(v) || (mesh.modified && mesh.modified->vertices.contains(v))) {
    push.on_boundary += length;
    push.reached = push.on_boundary >= push.target_distance;
  }
  return kOk;
}

int nudge_all_round(Push& push, bool may_widen) {
  constexpr std::array kOffsets{-1.0, 0.0, 1.0};
  for (const double x : kOffsets) {
    for (const double y : kOffsets) {
      for (const double z : kOffsets) {
        if (!push.reached && Vec3{x, y, z} != Vec3{}) TFE_TRY(nudge(push, {x, y, z}, may_widen));
      }
    }
  }
  return kOk;
}

// After a level without effect: ask for a strict gain, and look for it with shorter steps.
void refine_search(Push& push) {
  constexpr double kStrictGain = 1.000001;
  constexpr double kShrink = 0.1;
  constexpr StepSearch kFinest{.shortest = 1e-12, .longest = 0.0001};
  push.opts.volume_factor = push.opts.quality_factor = kStrictGain;
  push.search.shortest = std::max(kFinest.shortest, push.search.shortest * kShrink);
  push.search.longest = std::max(kFinest.longest, push.search.longest * kShrink);
}

}  // namespace

int tfe_recover_search_position(tfe_mesh_t& mesh, tfe_recovery_t& state, std::span<const int> seeds, int layers,
                                double target_distance, double& displacement) {
  displacement = 0;
  const int limit = std::min(kRegionPerSeedAndLayer * static_cast<int>(seeds.size()) * layers, kLargestRegion);
  Push push{mesh, state.region_ball, state.region, limit, target_distance};
  push.region.clear();
  for (const int v : seeds) TFE_TRY(push.region.insert(v));

  for (int level = 0; level < layers + kLevelsWithoutGrowth && !push.reached; ++level) {
    const int size = push.region.count();
    push.moved_in_level = false;
    for (int entry = size; entry >= 1 && !push.reached; --entry) {
      bool collected = false;
      TFE_TRY(tfe_mesh_collect_ball_of(mesh, push.ball, push.region.key(entry), collected));
      if (!collected) return kOk;
      TFE_TRY(nudge_all_round(push, level < layers));
    }
    if (push.moved_in_level || push.region.count() > size) continue;
    if (push.on_boundary != 0) break;
    refine_search(push);
  }
  displacement = push.total;
  return kOk;
}

}  // namespace tfe
