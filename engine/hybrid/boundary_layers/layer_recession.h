// Where a layer cannot be built it recedes: the points that no element of the layers kept go back out of the mesh, so
// that the boundary is not left under a sheet of thin tetrahedra that the volume optimiser can hardly mend.
#pragma once

#include "hybrid/boundary_layers/layer_context.h"
#include "hybrid/boundary_layers/layer_work.h"

namespace tfe {

struct RecessionCounts {
  int removed = 0;  // layer points merged into a neighbour
  int kept = 0;     // layer points that no collapse could take out
};

// Merges into a neighbour every layer point in the mesh that is not a vertex of a live complex. With `inserted_only`,
// a complex counts only once it holds its tetrahedra, and the layers' complexes that do not are deleted first, the
// actions that made them stopped: run so at the end, when no recovery is left to insert them. Needs the
// vertex stamps; changes tetrahedra only in the balls of the points taken out.
[[nodiscard]] int tfe_bl_recede(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, bool inserted_only,
                                RecessionCounts& counts);

// Writes on each triangle whether layers were asked of it, why it kept fewer (the first reason of its actions) and the
// layer elements on it. A triangle that held layer elements by an earlier record, as when an update meshes the kept
// run again, keeps that record. Run at the end of the layers, after the last recession and before the compaction;
// reads the heights of the first layer afresh.
[[nodiscard]] int tfe_bl_record_shortfall(tfe_mesh_t& mesh, const tfe_bl_t& bl);

// Warns once for each tag where some triangle kept fewer layers than were asked of it, with how many and the most
// common reason, and keeps the record, brought to the elements that stand, for a later update to count against. Run
// when the hybrid elements are final: a triangle that lost an element since the record counts as short for want of
// conformity. Does nothing without a record.
[[nodiscard]] int tfe_bl_warn_receded(tfe_mesh_t& mesh);

}  // namespace tfe
