// The colours by which the generators of volume vertices tell each other what is left to do.
#pragma once

#include <cstdint>

#include "kernel/mesh/mesh.h"

namespace tfe {

struct FillMarks {
  std::uint8_t base = 0;       // still to fill
  std::uint8_t transient = 0;  // touched by the generator that is running
  std::uint8_t done = 0;       // filled, or not to be touched
};

// Leaves every tetrahedron to fill, but the excluded ones.
inline void tfe_volins_reset_marks(tfe_mesh_t& mesh, const FillMarks& marks) {
  TetraStore& tetras = mesh.tetras;
  for (int t = 1; t <= tetras.count; ++t) tetras.mark[t] = tetras.is_excluded(t) ? marks.done : marks.base;
}

// For the reports; 0 of nothing.
constexpr double percentage(int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0; }

}  // namespace tfe
