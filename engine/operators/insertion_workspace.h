#pragma once

#include <cstdint>

#include "kernel/mesh/mesh.h"
#include "operators/cavity_boundary.h"

namespace tfe {

// Why a cavity was refused. Many refusals (quality, edge length, size, topology, nothing to gain) name no reason.
enum class CavityStatus {
  None = 0,
  PointOutside = 1,
  SeedColour = 2,
  SeedEnclosesEdge = 3,  // a protected edge would fall inside the cavity
  SeedEnclosesFace = 4,
  SeedLocked = 5,
  SeedDomain = 6,
  SeedExcluded = 7,
  SeedInComplex = 8,
  ForcedColour = 9,
  ForcedEnclosesEdge = 10,
  ForcedEnclosesFace = 11,
  ForcedLocked = 12,
  ForcedDomain = 13,
  ForcedExcluded = 14,
  ForcedInComplex = 15,
  TooManyFaceTests = 16,
  NotStarShaped = 17,  // the repair could not mend an invisible face or free a swallowed vertex
  Disconnected = 18,
};

// The state of one insertion at a time. Keep one for a whole series: once it has grown, an insertion allocates nothing.
struct tfe_insert_ws_t {
  // Set by the caller.
  int vertex = 0;                // to insert; one that already has a tetrahedron is re-starred
  int start_tet = 0;             // where point location starts, 0 for no hint
  double reference = 0;          // scaled by the options' volume_factor: the squared size at the vertex
  int colour = 0;                // unless 0, the mark of all cavity tetrahedra and of the new ones
  int colour2 = 0;               // unless 0, the second mark of the new tetrahedra
  bool metric_mode = false;      // grow by the in-sphere test in the metric; anisotropic meshes only
  bool collect = false;          // fill swallowed_vertices, removed_edges and removed_triangles
  bool record_failures = false;  // fill failed_faces

  // Left by the search for a cavity. After a refusal only `status` and `failed_faces` mean anything.
  CavityStatus status = CavityStatus::None;
  tfe_intlist_t tets;  // the cavity, seeds first
  int seed_count = 0;
  int cavity_size = 0;
  int boundary_faces = 0;
  int boundary_edges = 0;
  int boundary_vertices = 0;
  tfe_intset_t swallowed_vertices;     // surface vertices strictly inside the cavity
  tfe_intset_t removed_edges;          // ids of the mesh edges that vanish with it
  tfe_intset_t removed_triangles;      // ids of the mesh triangles that do
  tfe_ordered_pairset_t failed_faces;  // (tetrahedron, face 0..3) at which the repair gave up
  std::uint32_t tet_stamp = 0;         // on the cavity's tetrahedra
  std::uint32_t vertex_stamp = 0;      // on the vertices of its boundary
  tfe_insert_edge_cache_t edge_cache;
  tfe_intlist_t aux;

  // Left by the commit: one tetrahedron for each boundary face.
  tfe_intlist_t new_tets;

  // Empties the results and clears the modes, the colours and the start tetrahedron. Keeps the storage.
  void reset();
};

// Queries on the last accepted cavity. They hold until the next stamp is drawn on the mesh, also after the commit.

// Whether v lies on the cavity's boundary, so that the insertion joins it to the vertex.
inline bool tfe_insert_vertex_in_star(const tfe_mesh_t& mesh, const tfe_insert_ws_t& ws, int v) {
  return mesh.vertices.stamp.exists() && mesh.vertices.stamp[v] >= ws.vertex_stamp;
}

// Whether (a, b) is an edge of the cavity's boundary.
bool tfe_insert_edge_in_star(const tfe_mesh_t& mesh, const tfe_insert_ws_t& ws, int a, int b);

// Whether (a, b, c), in any order, is a face of the cavity's boundary.
bool tfe_insert_face_in_star(const tfe_mesh_t& mesh, const tfe_insert_ws_t& ws, int a, int b, int c);

// Whether t belongs to the cavity.
inline bool tfe_insert_tet_in_star(const tfe_mesh_t& mesh, const tfe_insert_ws_t& ws, int t) {
  return mesh.tetras.stamp[t] >= ws.tet_stamp;
}

}  // namespace tfe
