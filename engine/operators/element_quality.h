// The quality of the element that a tetrahedron stands for: its complex when it has one, or else itself.
#pragma once

#include <span>

#include "kernel/mesh/complexes.h"
#include "kernel/quality/tetra_measures.h"

namespace tfe {

// Above every quality: where the search for a worst one starts.
constexpr double kAboveAnyQuality = 2.0;

// Through the caches, which it fills.
inline double tfe_op_element_quality(tfe_mesh_t& mesh, int t) {
  const int complex = tfe_complex_of_tetra(mesh, t);
  return complex == 0 ? tfe_quality_tet_cached(mesh, t) : tfe_complex_quality_cached(mesh, complex);
}

// The worst of these tetrahedra's elements; kAboveAnyQuality when there is none.
inline double tfe_op_worst_element_quality(tfe_mesh_t& mesh, std::span<const int> tetras) {
  double worst = kAboveAnyQuality;
  for (const int t : tetras) worst = std::min(worst, tfe_op_element_quality(mesh, t));
  return worst;
}

}  // namespace tfe
