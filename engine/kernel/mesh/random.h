// The engine's only source of chance. Every operator on a mesh shares one stream that is never reseeded, so a run
// repeats itself, and one more or one fewer draw anywhere gives another mesh.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// The next value, in 0..2^31 - 1.
inline int tfe_rand_next(tfe_mesh_t& mesh) {
  mesh.random_state = (1103515245U * mesh.random_state + 12345U) & 0x7FFFFFFFU;
  return static_cast<int>(mesh.random_state);
}

// One of 0..n - 1.
inline int tfe_rand_below(tfe_mesh_t& mesh, int n) { return tfe_rand_next(mesh) % n; }

// The same, but a choice among one or none gives 0 and draws nothing.
inline int tfe_rand_among(tfe_mesh_t& mesh, int n) { return n > 1 ? tfe_rand_below(mesh, n) : 0; }

// In [0, 1).
inline double tfe_rand_uniform(tfe_mesh_t& mesh) {
  constexpr int kSteps = 1000000;
  return tfe_rand_below(mesh, kSteps) / static_cast<double>(kSteps);
}

// In [-1, 1).
inline double tfe_rand_symmetric(tfe_mesh_t& mesh) { return 2 * tfe_rand_uniform(mesh) - 1; }

// True with probability p. A certain outcome draws nothing.
inline bool tfe_rand_accept(tfe_mesh_t& mesh, double p) { return p > 0 && (p >= 1 || tfe_rand_uniform(mesh) <= p); }

// A normal draw by the polar method. A sigma of 0 draws nothing.
inline double tfe_rand_gaussian(tfe_mesh_t& mesh, double mean, double sigma) {
  if (sigma == 0) return mean;
  for (;;) {
    const double x = tfe_rand_symmetric(mesh);
    const double y = tfe_rand_symmetric(mesh);
    const double w = x * x + y * y;
    if (w == 0) return mean;
    if (w < 1) return mean + sigma * x * std::sqrt(2 * (1 / w) * std::log(1 / w));
  }
}

}  // namespace tfe
