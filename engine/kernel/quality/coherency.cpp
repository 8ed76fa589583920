/*
 * Measures each live tetrahedron in one pass and prints the extremes and counts; without live ones
 * the starting values are printed.
 */
#include "kernel/quality/coherency.h"

#include <cstdio>

#include "kernel/geometry/tensor.h"
#include "kernel/quality/tetra_measures.h"

namespace tfe {

void tfe_mesh_check_coherency(const tfe_mesh_t& mesh) {
  constexpr double kSmallVolume = 1e-8;
  double smallest = kUnbounded;
  double mean = 0;
  int count = 0;
  int small = 0;
  int zero = 0;
  int negative = 0;

  for (int t = 1; t <= mesh.tetras.count; ++t) {
    if (mesh.tetras.is_deleted(t)) continue;
    const double volume = tfe_mesh_volume(mesh, mesh.tetras.vertices[t]);
    // Each volume below the bound is counted once: -1 as negative, 0 as zero, 1e-9 as small.
    if (volume < kSmallVolume) ++(volume < 0 ? negative : volume == 0 ? zero : small);
    smallest = std::min(smallest, volume);
    // Running mean: after volumes 2 and 4, a 6 gives (3 * 2 + 6) / 3 = 4.
    mean = (mean * count + volume) / (count + 1);
    ++count;
  }
  std::printf("TFE COHERENCY :  tetrahedra volume (min, avg, small, negative) = (%e, %e, %d %d %d) (%d)\n", smallest,
              mean, small, zero, negative, count);
}

}  // namespace tfe
