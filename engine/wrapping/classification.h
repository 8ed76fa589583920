// The classification of one wrap: seeds, floods, the sources that decide the undecided tetrahedra, the exact wrap,
// and the clean-up of classes; then, when asked, the wrapped surface.
#pragma once

#include "wrapping/wrap_context.h"

namespace tfe {

// Fills wrap.classes for every tetrahedron and runs the later stages. The mesh must be in volume connectivity, with
// tetrahedron stamps, vertex stamps and a tetrahedron for each vertex. kFailure without side domains; kOk with nothing
// done when an inner wrap has no seed.
[[nodiscard]] int tfe_wrap_classify(tfe_mesh_t& mesh, tfe_wrap_t& wrap);

// The stages, in their order.
[[nodiscard]] int tfe_wrap_init_seeds(tfe_mesh_t& mesh, tfe_wrap_t& wrap);
[[nodiscard]] int tfe_wrap_flood_initial(tfe_mesh_t& mesh, tfe_wrap_t& wrap);

// A face-connected group of one side that holds no anchor and touches no input triangle belongs to the other side; in
// the internal wrap, so does any seed-side group without an anchor.
[[nodiscard]] int tfe_wrap_postprocess_classes(tfe_mesh_t& mesh, tfe_wrap_t& wrap);

}  // namespace tfe
