// The steps that take a mesh from its start cube to its optimised volume. The mesh remembers the last one done, so one
// caller can stop after a step and another go on from there.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

enum class MeshingStep { Start = 1, SurfaceVertices, Boundary, VolumeVertices, Conformity, Optimisation, End };

// Runs the steps that are not yet done, up to and with the target, and polls for an interrupt before each. A step that
// fails or is interrupted does not count as done.
[[nodiscard]] int tfe_pipeline_run_steps(tfe_mesh_t& mesh, MeshingStep target);

// Runs up to the volume vertices, which the filter may reject. Turns the mesh's optimisation level to None for good.
[[nodiscard]] int tfe_mesh_run_with_vertex_filter(tfe_mesh_t& mesh, VertexFilter filter, void* data);

// Morphs a finished mesh or optimises its surface, then fills it, makes its hybrid elements conform, optimises and
// compacts it again.
[[nodiscard]] int tfe_pipeline_update_mesh(tfe_mesh_t& mesh);

}  // namespace tfe
