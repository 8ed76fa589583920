// A mesh as the output sees it: an element is a tetrahedron or the complex that owns it, a boundary face is a triangle
// or the surface complex that owns it. Each is counted once, through its first simplex.
#pragma once

#include "kernel/mesh/complexes.h"
#include "kernel/mesh/surface_complexes.h"

namespace tfe {

inline int tfe_mesh_element_first_tetra(const tfe_mesh_t& mesh, int t) {
  const int c = tfe_complex_of_tetra(mesh, t);
  return c == 0 ? t : tfe_complex_first_tetra(mesh, c);
}

inline bool tfe_mesh_leads_element(const tfe_mesh_t& mesh, int t) { return tfe_mesh_element_first_tetra(mesh, t) == t; }

inline ElementKind tfe_mesh_element_kind(const tfe_mesh_t& mesh, int t) {
  const int c = tfe_complex_of_tetra(mesh, t);
  return c == 0 ? ElementKind::Tetrahedron : tfe_complex_output_type(mesh, c);
}

// Good until the mesh changes.
inline std::span<const int> tfe_mesh_element_vertices(const tfe_mesh_t& mesh, int t) {
  const int c = tfe_complex_of_tetra(mesh, t);
  return c == 0 ? std::span<const int>(mesh.tetras.vertices[t]) : tfe_complex_vertices(mesh, c);
}

// 0 for a tetrahedron without a domain.
inline int tfe_mesh_tetra_domain_tag(const tfe_mesh_t& mesh, int t) {
  const int domain = mesh.tetras.domain_of(t);
  return mesh.domains && mesh.domains->has_position(domain) ? (*mesh.domains)[domain].tag : 0;
}

inline int tfe_mesh_surface_element_first(const tfe_mesh_t& mesh, int f) {
  const int s = tfe_surface_complex_of_triangle(mesh, f);
  return s == 0 ? f : tfe_surface_complex_first_triangle(mesh, s);
}

inline bool tfe_mesh_leads_face(const tfe_mesh_t& mesh, int f) { return tfe_mesh_surface_element_first(mesh, f) == f; }

inline ElementKind tfe_mesh_surface_element_kind(const tfe_mesh_t& mesh, int f) {
  const int s = tfe_surface_complex_of_triangle(mesh, f);
  return s == 0 ? ElementKind::Triangle : tfe_surface_complex_type_code(mesh, s);
}

// Good until the mesh changes.
inline std::span<const int> tfe_mesh_surface_element_vertices(const tfe_mesh_t& mesh, int f) {
  const int s = tfe_surface_complex_of_triangle(mesh, f);
  return s == 0 ? std::span<const int>(mesh.triangles.vertices[f]) : tfe_surface_complex_get_vertices(mesh, s);
}

}  // namespace tfe
