// The start mesh: a cube around the normalised input, filled with lattices of scaffolding points (the armor) so that
// the surface is later inserted among well-shaped tetrahedra. A point that cannot be inserted stays a free vertex.
#pragma once

#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

// Replaces the vertices and tetrahedra by the outer box cut into five, and inserts a lattice on the sides of a box
// between that and the input. The frame must be set.
[[nodiscard]] int tfe_armor_insert_primary(tfe_mesh_t& mesh, int input_vertices);

// Gives the mesh the grid that collects sizes for the secondary armor. `resolution` is its most cells along an axis;
// an input too small to need it gets 0 and no grid.
[[nodiscard]] int tfe_armor_create_secondary_grid(tfe_mesh_t& mesh, int input_vertices, int& resolution);

// Tells that grid, if there is one, of an input point and its size (one value or six), both in input units.
void tfe_armor_set_secondary_size(tfe_mesh_t& mesh, const Vec3& point, std::span<const double> values);

// Inserts the centre of each cell of that grid, sized from the nearest input point, and frees the grid.
[[nodiscard]] int tfe_armor_insert_secondary(tfe_mesh_t& mesh);

// For a model inside a flow box: stores the model's box (given in input units) as mesh.flow_box and inserts a lattice
// over its surroundings, no finer than `coarsest_size`, the largest size that a point of the surface asks for (input
// units; 0 sets no bound), and clear of a symmetry side and of the sides of the input's box. A box without extent
// gives kFailure.
[[nodiscard]] int tfe_armor_insert_third(tfe_mesh_t& mesh, const Box& model_box, double coarsest_size);

// Frees the edge and triangle hashes that the box triangles needed.
void tfe_armor_drop_mesh_hashes(tfe_mesh_t& mesh);

}  // namespace tfe
