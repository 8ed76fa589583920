// The volume and quality functions that a mesh can install for its tetrahedra (selection.h). Volumes are six-fold.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// In a resilient run, a volume that is positive only within rounding is 0.
double tfe_quality_tetra_volume(const tfe_mesh_t& mesh, const Tetra& tetra);

// While the numerical resolution is enforced, a tetrahedron too thin for it has volume 0.
double tfe_quality_tetra_volume_checked(const tfe_mesh_t& mesh, const Tetra& tetra);

// The shape measure.
double tfe_quality_tetra_plain(const tfe_mesh_t& mesh, const Tetra& tetra, double volume);

// Euclidean shape and face angles.
double tfe_quality_tetra_shape(const tfe_mesh_t& mesh, const Tetra& tetra, double volume);

// Euclidean shape and dihedral angles, for anisotropic meshes with hybrid elements.
double tfe_quality_tetra_aniso_bl(const tfe_mesh_t& mesh, const Tetra& tetra, double volume);

// Shape and edge lengths by the mean size of the vertices, or by their mean metric.
double tfe_quality_tetra_iso_metric(const tfe_mesh_t& mesh, const Tetra& tetra, double volume);
double tfe_quality_tetra_aniso(const tfe_mesh_t& mesh, const Tetra& tetra, double volume);

// The sized shape measure, by the mean size of the vertices.
double tfe_quality_tetra_iso_sized(const tfe_mesh_t& mesh, const Tetra& tetra, double volume);

// The answer of the host's callback. One outside [-1, 1] is reported as an error and the shape measure stands in.
double tfe_quality_tetra_user_iso(const tfe_mesh_t& mesh, const Tetra& tetra, double volume);
double tfe_quality_tetra_user_aniso(const tfe_mesh_t& mesh, const Tetra& tetra, double volume);

}  // namespace tfe
