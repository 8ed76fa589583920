// Hands the contents of a cut sub-domain to its two children.
#pragma once

#include "parallel/sides.h"

namespace tfe {

// A child, and the ids that the parent's entities have in it; 0 for those that it does not get.
struct Heir {
  Side side;
  tfe_subdomain_t& subdomain;
  IdMap vertex_ids;
  IdMap triangle_ids;
  IdMap tetra_ids;

  tfe_mesh_t& mesh() const { return *subdomain.mesh; }
};

using Heirs = std::array<Heir, 2>;

// Each child gets the tetrahedra of its side with all that lies on them. What lies on the interface goes to both, its
// vertices under one input id and among the ids that later insertions leave in place. Needs the parent's hashes.
[[nodiscard]] int tfe_tsplit_distribute_mesh(tfe_subdomain_t& parent, const Sides& sides, Heirs& heirs);

// Each pending point goes to the child of its side, and each pending edge and triangle to the first child that has all
// its vertices. It fails when neither has, for the hole would open the body to the outside.
[[nodiscard]] int tfe_tsplit_distribute_pending(tfe_subdomain_t& parent, const CutZone& zone, Heirs& heirs);

}  // namespace tfe
