// Gaps: thin slabs between two input surfaces that face each other closer than the gap distance. Their tetrahedra
// take class 4, which holds them on the other side, so that the wrapped surface bridges a gap instead of lining it.
#pragma once

#include "wrapping/exact_wrap.h"

namespace tfe {

// Gives class 4 to the tetrahedra crossed by rays between facing input triangles. Draws tetrahedron stamps.
[[nodiscard]] int tfe_wrap_classify_gaps(tfe_mesh_t& mesh, tfe_wrap_t& wrap);

// How the release of gap tetrahedra around a vertex is decided, by the stage of the search.
enum class GapRelease { Never = 0, AtSpikes = 1, AtSpikesAndFolds = 2 };

// Improves the mesh and the wrapped surface around v, a vertex of the wrapped surface off the input surface whose ball
// is in exact.ball, and releases the ball's gap tetrahedra (class 4 to 3) where they make a spike. `changes` counts
// what was gained or released.
[[nodiscard]] int tfe_wrap_reclassify_gaps(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, GapRelease release, int& changes);

}  // namespace tfe
