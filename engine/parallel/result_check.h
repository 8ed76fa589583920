// The last look at the leaves, before they become results.
#pragma once

#include "parallel/thread_pool.h"

namespace tfe {

// Fails, with a message, when a tetrahedron is flat or inverted, or a corner of a pyramid, prism or hexahedron is, in
// exact arithmetic, at the coordinates that the leaves hold; the operators judge volumes in plain doubles and in the
// frame, and around details as small as the rounding of the input either can be wrong, and the way back can undo what
// they saw. Where complex_enforce_face_conformity is on, it also fails when a quadrangle of an element or of the
// boundary does not meet the element beside it face to face. Each leaf is checked on a worker.
[[nodiscard]] int tfe_parallel_check_orientation(Session& session, Leaves leaves, tfe_pool_t& pool);

}  // namespace tfe
