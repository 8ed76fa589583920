// The per-entity arrays that exist only while a step needs them. Asking for one that exists keeps it. A single array is
// freed by its own release(), and an owned object or map by reset(); the functions here free more than that.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Stamps and marks start at 0. Every call also advances the array's counter by one; see stamps.h for drawing values.
[[nodiscard]] int tfe_mesh_alloc_vertex_stamp(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_edge_stamp(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_face_stamp(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_tetra_stamp(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_edge_mark(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_face_mark(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_tetra_mark(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_tetra_mark2(tfe_mesh_t& mesh);
// The face and edge stamps and marks and the second tetrahedron mark, with which the operators that change surface
// entities keep their books; in that order.
[[nodiscard]] int tfe_mesh_alloc_surface_operator_marks(tfe_mesh_t& mesh);

// These start at 0.
[[nodiscard]] int tfe_mesh_alloc_tetra_flags(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_vertex_layer_index(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_vertex_layer_link(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_vertex_records(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_vertex_scalar_sizes(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_vertex_sizes(tfe_mesh_t& mesh);

// Every call forgets what the cache held.
[[nodiscard]] int tfe_mesh_alloc_tetra_volume_cache(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_tetra_quality_cache(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_alloc_tetra_face_cache(tfe_mesh_t& mesh);

// Every call computes the circumsphere of every live tetrahedron.
[[nodiscard]] int tfe_mesh_alloc_tetra_spheres(tfe_mesh_t& mesh);

// Creates and builds the neighbours, unless they exist.
[[nodiscard]] int tfe_mesh_alloc_tetra_neighbours(tfe_mesh_t& mesh);

// In an anisotropic mesh, makes a metric object of each tensor. Freeing them writes the tensors back.
[[nodiscard]] int tfe_mesh_alloc_vertex_metric_objects(tfe_mesh_t& mesh);
void tfe_mesh_free_vertex_metric_objects(tfe_mesh_t& mesh);

// Fills mesh.input_vertex_map, unless it exists. Of two vertices with one input id, it keeps the later.
[[nodiscard]] int tfe_mesh_build_input_vertex_map(tfe_mesh_t& mesh);

// The domain of each tetrahedron and triangle side; the table of domains stays.
void tfe_mesh_free_domains(tfe_mesh_t& mesh);

// Both hashes and the face cache. The mesh is left without connectivity.
void tfe_mesh_free_hashes(tfe_mesh_t& mesh);

// All stamps, the tetrahedron marks, the incident tetrahedra of the vertices and the face cache.
void tfe_mesh_free_work_arrays(tfe_mesh_t& mesh);

// Those, and the sphere, volume and quality caches.
void tfe_mesh_free_work_arrays_and_caches(tfe_mesh_t& mesh);

// Those, and the neighbours, the hashes and the lists of the triangles and tetrahedra round each edge.
void tfe_mesh_free_connectivity(tfe_mesh_t& mesh);

}  // namespace tfe
