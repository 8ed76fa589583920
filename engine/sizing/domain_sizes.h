// The growth constraints of the size specification, gathered into one record for each volume domain.
#pragma once

#include "kernel/mesh/mesh.h"
#include "sizing/size_bounds.h"

namespace tfe {

// The tightest of the constraints on one domain, in the mesh's frame.
struct tfe_domsize_rec_t {
  double min_size = 0;
  double max_size = kInfinity;
  double gradation = kInfinity;
  double log_gradation = kInfinity;
};

struct tfe_domsize_t {
  TupleMap<tfe_intset_t, tfe_domsize_rec_t> domain_map;  // by domain tag, for the domains that are constrained
  int applied = 0;                                       // constraints that found their domain
};

// Builds mesh.domain_sizes from the size specification, unless it exists. Call it once the tetrahedra have their
// domains and their neighbours.
[[nodiscard]] int tfe_mesh_build_domain_size_map(tfe_mesh_t& mesh);

inline int tfe_domsize_count(const tfe_mesh_t& mesh) { return mesh.domain_sizes ? mesh.domain_sizes->applied : 0; }

// The record of the domain of tetrahedron t; null when no constraint names that domain.
const tfe_domsize_rec_t* tfe_domsize_lookup(const tfe_mesh_t& mesh, int t);

// The law in tetrahedron t: the run's, tightened by that of its domain.
inline SizeBounds tfe_size_bounds_in(const tfe_mesh_t& mesh, int t) {
  const SizeBounds global = tfe_size_global_bounds(mesh);
  const tfe_domsize_rec_t* record = tfe_domsize_count(mesh) > 0 ? tfe_domsize_lookup(mesh, t) : nullptr;
  if (record == nullptr) return global;
  return {.slope = record->log_gradation == kInfinity ? global.slope : record->log_gradation,
          .min = std::max(record->min_size, global.min),
          .max = std::min(record->max_size, global.max)};
}

}  // namespace tfe
