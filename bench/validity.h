#pragma once

#include <tessiva/mesh.h>

#include "surfaces.h"

// Whether the elements of every kind are sound at their corners in exact arithmetic (mesh_soundness.h), meet face to
// face, and are bounded by exactly the triangles of the surface, which may also part domains. It takes no memory for a
// surface that bounds one domain, so it works at any size and does not show in the peak.
bool fills(const tessiva_mesh_t* mesh, const Surface& surface);
