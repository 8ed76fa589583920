// Keeps the hashes, the incidence lists and the surface grid, whichever exist, in step with the surface. Register an
// entity once its vertices are written; unlink it before they change or it is deleted.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// With edge-to-tetrahedron lists this searches for the edge among the tetrahedra, which draws stamps.
[[nodiscard]] int tfe_mesh_register_edge(tfe_mesh_t& mesh, int e);
[[nodiscard]] int tfe_mesh_register_face(tfe_mesh_t& mesh, int f);

void tfe_mesh_unlink_edge(tfe_mesh_t& mesh, int e);
void tfe_mesh_unlink_face(tfe_mesh_t& mesh, int f);

// The structures that hold entity ids and are built anew after a renumbering.
struct Lookups {
  bool vertex_edges = false;
  bool edge_faces = false;
  bool edge_tetras = false;
  bool surface_grid = false;
};

constexpr Lookups kAllLookups{.vertex_edges = true, .edge_faces = true, .edge_tetras = true, .surface_grid = true};

// Frees the chosen ones, and tells which of them existed.
Lookups tfe_mesh_release_lookups(tfe_mesh_t& mesh, const Lookups& chosen);
[[nodiscard]] int tfe_mesh_build_lookups(tfe_mesh_t& mesh, const Lookups& chosen);

}  // namespace tfe
