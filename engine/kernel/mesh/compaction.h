// Closing the holes that deleted entities leave. Every reference that the mesh holds follows; ids held anywhere else
// are stale afterwards, unless they go through the map. Vertices and tetrahedra keep their order, while the holes among
// edges and triangles are filled from the end.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// What a compaction did. When it did not run, `removed` is 0 and the map is left as it was. A record that is used
// again lends the storage of its map.
struct Compaction {
  int removed = 0;
  int old_count = 0;
  IdMap map;
};

// Whether to wait until enough entities are deleted to pay for the work.
enum class Compact { WhenWorthwhile, Now };

// Vertices are never compacted while the insertion grid exists. An edge, triangle or complex that lost a vertex
// is deleted.
[[nodiscard]] int tfe_mesh_compress_vertices(tfe_mesh_t& mesh, Compact when, Compaction* result = nullptr);
[[nodiscard]] int tfe_mesh_compress_edges(tfe_mesh_t& mesh, Compact when, Compaction* result = nullptr);
[[nodiscard]] int tfe_mesh_compress_triangles(tfe_mesh_t& mesh, Compact when, Compaction* result = nullptr);
[[nodiscard]] int tfe_mesh_compress_tetra(tfe_mesh_t& mesh, Compact when, Compaction* result = nullptr);

[[nodiscard]] inline int tfe_mesh_compress_vertices_all(tfe_mesh_t& mesh) {
  return tfe_mesh_compress_vertices(mesh, Compact::Now);
}
[[nodiscard]] inline int tfe_mesh_compress_edges_all(tfe_mesh_t& mesh) {
  return tfe_mesh_compress_edges(mesh, Compact::Now);
}
[[nodiscard]] inline int tfe_mesh_compress_triangles_all(tfe_mesh_t& mesh) {
  return tfe_mesh_compress_triangles(mesh, Compact::Now);
}
[[nodiscard]] inline int tfe_mesh_compress_tetra_all(tfe_mesh_t& mesh) {
  return tfe_mesh_compress_tetra(mesh, Compact::Now);
}

[[nodiscard]] inline int tfe_mesh_compress_vertices_auto(tfe_mesh_t& mesh) {
  return tfe_mesh_compress_vertices(mesh, Compact::WhenWorthwhile);
}
[[nodiscard]] inline int tfe_mesh_compress_tetra_auto(tfe_mesh_t& mesh) {
  return tfe_mesh_compress_tetra(mesh, Compact::WhenWorthwhile);
}

[[nodiscard]] inline int tfe_mesh_compress_vertices_map(tfe_mesh_t& mesh, Compaction& result) {
  return tfe_mesh_compress_vertices(mesh, Compact::WhenWorthwhile, &result);
}
[[nodiscard]] inline int tfe_mesh_compress_edges_map(tfe_mesh_t& mesh, Compaction& result) {
  return tfe_mesh_compress_edges(mesh, Compact::WhenWorthwhile, &result);
}
[[nodiscard]] inline int tfe_mesh_compress_triangles_map(tfe_mesh_t& mesh, Compaction& result) {
  return tfe_mesh_compress_triangles(mesh, Compact::WhenWorthwhile, &result);
}
[[nodiscard]] inline int tfe_mesh_compress_tetra_map(tfe_mesh_t& mesh, Compaction& result) {
  return tfe_mesh_compress_tetra(mesh, Compact::WhenWorthwhile, &result);
}

// Drop the edges or triangles that volume connectivity generated; the others keep their order. Their hash is freed, and
// the incidence lists and the surface grid are left for the caller to rebuild.
[[nodiscard]] int tfe_mesh_remove_generated_edges(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_remove_generated_faces(tfe_mesh_t& mesh);

// Deletes the excluded tetrahedra, their complexes, and the vertices that this leaves without a tetrahedron, unless
// those are required or on the surface.
[[nodiscard]] int tfe_mesh_purge_excluded_tets(tfe_mesh_t& mesh);

// Ends a run: frees the work arrays and hashes, drops unused vertices, compacts and shrinks. Unless the run morphs or
// adapts, it also brings points and sizes back to input units and resets the frame.
[[nodiscard]] int tfe_mesh_compact_and_rescale(tfe_mesh_t& mesh);

}  // namespace tfe
