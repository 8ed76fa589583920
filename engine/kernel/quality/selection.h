// Which measures a mesh rates its elements by. Nothing restores an earlier choice: each step installs what it needs.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Stores the measures. Any change forgets every cached volume and quality.
void tfe_mesh_set_quality_functions(tfe_mesh_t& mesh, const QualityFunctions& functions);

// Empties the measures and the metric functions. The caches stay until the next installation.
void tfe_mesh_clear_quality_functions(tfe_mesh_t& mesh);

// Each installer also sets the metric functions from the parameters.

// The Euclidean shape measure.
void tfe_mesh_install_quality_plain(tfe_mesh_t& mesh);

// Euclidean shape and face angles.
void tfe_mesh_install_quality_plain_generic(tfe_mesh_t& mesh);

// The shape measure, with volumes that respect the numerical resolution.
void tfe_mesh_install_quality_insertion(tfe_mesh_t& mesh);

// Shape and edge lengths by the sizes or metrics of the vertices.
void tfe_mesh_install_quality_by_metric(tfe_mesh_t& mesh);

// What the optimiser uses for the run's settings.
void tfe_mesh_install_quality_default(tfe_mesh_t& mesh);

// The host's callback.
void tfe_mesh_install_quality_user(tfe_mesh_t& mesh);

// Whether the installed volume counts tetrahedra below the numerical resolution as flat.
bool tfe_mesh_uses_checked_volume(const tfe_mesh_t& mesh);

}  // namespace tfe
