// The quality functions that a mesh can install for its hybrid elements (selection.h). Each takes the 5, 6 or 8 vertex
// ids in the order of hybrid_shape.h.
#pragma once

#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

// Euclidean.
double tfe_quality_pyramid_plain(const tfe_mesh_t& mesh, std::span<const int> vertices);
double tfe_quality_prism_plain(const tfe_mesh_t& mesh, std::span<const int> vertices);
double tfe_quality_hexa_plain(const tfe_mesh_t& mesh, std::span<const int> vertices);

// By the mean metric of the vertices; anisotropic meshes only.
double tfe_quality_pyramid_sized(const tfe_mesh_t& mesh, std::span<const int> vertices);
double tfe_quality_prism_sized(const tfe_mesh_t& mesh, std::span<const int> vertices);
double tfe_quality_hexa_sized(const tfe_mesh_t& mesh, std::span<const int> vertices);

// For boundary layers, where thin elements are wanted; anisotropic meshes only.
double tfe_quality_pyramid_bl(const tfe_mesh_t& mesh, std::span<const int> vertices);
double tfe_quality_prism_bl(const tfe_mesh_t& mesh, std::span<const int> vertices);
double tfe_quality_hexa_bl(const tfe_mesh_t& mesh, std::span<const int> vertices);

// In force while the host rates the tetrahedra. It has no callback for these elements.
double tfe_quality_pyramid_user_iso(const tfe_mesh_t& mesh, std::span<const int> vertices);
double tfe_quality_prism_user_iso(const tfe_mesh_t& mesh, std::span<const int> vertices);
double tfe_quality_hexa_user_iso(const tfe_mesh_t& mesh, std::span<const int> vertices);
double tfe_quality_pyramid_user_aniso(const tfe_mesh_t& mesh, std::span<const int> vertices);
double tfe_quality_prism_user_aniso(const tfe_mesh_t& mesh, std::span<const int> vertices);
double tfe_quality_hexa_user_aniso(const tfe_mesh_t& mesh, std::span<const int> vertices);

}  // namespace tfe
