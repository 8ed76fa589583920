/*
 * Remembers, for each edge, the last refusal together with a bitwise copy of its input. A lookup
 * succeeds only if all of that input is unchanged, so a moved vertex needs no explicit
 * invalidation.
 */
#include "operators/refused_removals.h"

namespace tfe {
namespace {

// Past this many, the refusals are dropped and kept anew, so that a long recovery does not hoard memory.
constexpr int kMostRefusals = 1 << 10;

}  // namespace

bool RefusedRemovals::holds(const tfe_mesh_t& mesh, const tfe_shell_t& shell, const tfe_shell_opts_t& opts,
                            const ShellTargets& targets) const {
  const Refusal* kept = refusals_.find({shell.a, shell.b});
  const int n = shell.ring.count();
  // Equal ring sizes also keep the loop below within the stored arrays, since `keep` takes no ring
  // above kMaxRingSize.
  if (kept == nullptr || kept->ring_size != n || !(kept->opts == opts) || !(kept->targets == targets) ||
      kept->volume != mesh.quality.volume || kept->quality != mesh.quality.tetra ||
      !same_bits(kept->points[0], mesh.point(shell.a)) || !same_bits(kept->points[1], mesh.point(shell.b))) {
    return false;
  }
  for (int i = 0; i < n; ++i) {
    // The ring is compared position by position, so the same ring listed from another start is a
    // miss, which costs only a new search.
    if (kept->ring[i] != shell.ring[i] || !same_bits(kept->points[i + 2], mesh.point(shell.ring[i]))) return false;
  }
  return true;
}

void RefusedRemovals::keep(const tfe_mesh_t& mesh, const tfe_shell_t& shell, const tfe_shell_opts_t& opts,
                           const ShellTargets& targets) {
  const int n = shell.ring.count();
  if (n > kMaxRingSize) return;
  if (refusals_.count() >= kMostRefusals) refusals_.clear();

  Refusal refusal{
      .opts = opts, .targets = targets, .volume = mesh.quality.volume, .quality = mesh.quality.tetra, .ring_size = n};
  refusal.points[0] = mesh.point(shell.a);
  refusal.points[1] = mesh.point(shell.b);
  for (int i = 0; i < n; ++i) {
    refusal.ring[i] = shell.ring[i];
    refusal.points[i + 2] = mesh.point(shell.ring[i]);
  }
  // On failure nothing is reported, and the edge is left without an entry.
  if (refusals_.set({shell.a, shell.b}, refusal) != kOk) refusals_.remove({shell.a, shell.b});
}

}  // namespace tfe
