/*
 * Builds the hashes that find edges and triangles by their vertices, in a surface mode and a
 * volume mode. Both builds release the derived lookups, drop what an earlier build generated, hash
 * the triangles and then the edges, and at the end rebuild lookups that existed before. The volume
 * build also creates missing boundary triangles and, after them, missing edges, because the new
 * triangles need edges too.
 */
#include "kernel/mesh/connectivity.h"

#include "kernel/mesh/compaction.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/registration.h"

namespace tfe {
namespace {

// Buckets for each entry that a hash starts with. Most lookups are for faces and edges that are not on the surface, and
// an empty bucket answers those at once.
constexpr int kBucketsPerEntry = 2;

// Resets the mode before the first step that can fail, so a build that returns early is seen as no
// connectivity.
int drop_last_build(tfe_mesh_t& mesh) {
  mesh.connectivity = Connectivity::None;
  mesh.tetras.face_cache_valid = false;
  TFE_TRY(tfe_mesh_remove_generated_edges(mesh));
  return tfe_mesh_remove_generated_faces(mesh);
}

int hash_triangles(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_facehash_create(mesh, kBucketsPerEntry * mesh.triangles.count));
  for (const int f : LiveIds(mesh.triangles)) tfe_facehash_insert(mesh, f);
  return kOk;
}

// The second count only sizes the hash: with 100 edges and 1000 triangles, a volume build asks for
// 2 * (100 + 1500) = 3200 buckets.
int hash_edges(tfe_mesh_t& mesh, int edges_to_come) {
  TFE_TRY(tfe_edgehash_create(mesh, kBucketsPerEntry * (mesh.edges.count + edges_to_come)));
  for (const int e : LiveIds(mesh.edges)) {
    mesh.edges.clear(e, EdgeFlag::BoundsTriangle);
    tfe_edgehash_insert(mesh, e);
  }
  return kOk;
}

// Tells whether the face between two tetrahedra needs a triangle. Domain 0 stands for none: it is
// separated from a real domain, and from another 0 only when one of the two tetrahedra is
// excluded. Real domains are compared by tag, so domains 2 and 5 that both carry tag 7 get no
// triangle between them.
bool separates_domains(const tfe_mesh_t& mesh, int t, int neighbour) {
  if (neighbour == 0) return true;
  const TetraStore& tetras = mesh.tetras;
  if (tetras.is_excluded(t) && tetras.is_excluded(neighbour)) return false;

  const int here = tetras.domain[t];
  const int there = tetras.domain[neighbour];
  if (here == 0 && there == 0) return tetras.is_excluded(t) || tetras.is_excluded(neighbour);
  if (here == 0 || there == 0) return true;
  return here != there && (*mesh.domains)[here].tag != (*mesh.domains)[there].tag;
}

int generate_domain_boundaries(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  for (const int t : LiveIds(mesh.tetras)) {
    for (int face = 0; face < 4; ++face) {
      if (!separates_domains(mesh, t, mesh.tetras.neighbours[t][face])) continue;
      const Triangle corners = inward_face(mesh.tetras.vertices[t], face);
      if (tfe_mesh_find_surface_triangle(mesh, corners) != 0) continue;

      const int f = tfe_mesh_new_face_slot(mesh);
      if (f == 0) return kNoMemory;
      mesh.triangles.vertices[f] = corners;
      mesh.triangles.set(f, TriangleFlag::Generated);
      // An inner face is visited from both of its tetrahedra. The second visit finds this triangle
      // only when its corners are surface vertices and it is in the hash; without both steps it
      // would be generated twice.
      for (const int v : corners) mesh.vertices.set_kind(v, VertexKind::Surface);
      tfe_facehash_insert(mesh, f);
    }
  }
  return kOk;
}

int complete_edges_of(tfe_mesh_t& mesh, int f) {
  EdgeStore& edges = mesh.edges;
  for (const Edge& side : opposite_sides_of(mesh.triangles.vertices[f])) {
    int e = tfe_mesh_find_edge(mesh, side);
    if (e == 0) {
      e = tfe_mesh_new_edge_slot(mesh);
      if (e == 0) return kNoMemory;
      edges.vertices[e] = side;
      edges.set(e, EdgeFlag::Generated);
      tfe_edgehash_insert(mesh, e);
    }
    edges.set(e, EdgeFlag::BoundsTriangle);
    edges.set(e, EdgeFlag::InTetra, mesh.triangles.has(f, TriangleFlag::InTetra));
    // The flag is added here but not taken away, so one required triangle at an edge is enough.
    if (mesh.triangles.is_required(f)) edges.set(e, EdgeFlag::Required);
  }
  return kOk;
}

}  // namespace

int tfe_mesh_build_surface_connectivity(tfe_mesh_t& mesh) {
  // Records which lookups exist while freeing them, since the drop that follows may renumber the
  // ids they hold.
  const Lookups had = tfe_mesh_release_lookups(mesh, kAllLookups);
  TFE_TRY(drop_last_build(mesh));

  TFE_TRY(hash_triangles(mesh));
  TFE_TRY(hash_edges(mesh, 0));
  for (const int f : LiveIds(mesh.triangles)) {
    for (const Edge& side : sides_of(mesh.triangles.vertices[f])) {
      if (const int e = tfe_mesh_find_edge(mesh, side); e != 0) mesh.edges.set(e, EdgeFlag::BoundsTriangle);
    }
  }

  TFE_TRY(tfe_mesh_build_lookups(mesh, {.vertex_edges = had.vertex_edges, .surface_grid = had.surface_grid}));
  mesh.connectivity = Connectivity::Surface;
  return kOk;
}

int tfe_mesh_build_volume_connectivity(tfe_mesh_t& mesh) {
  const Lookups had = tfe_mesh_release_lookups(mesh, kAllLookups);
  TFE_TRY(drop_last_build(mesh));

  TFE_TRY(hash_triangles(mesh));
  // The triangles must be hashed by now, because the generation looks up each face before it adds
  // one.
  if (mesh.tetras.domain.exists() && mesh.vertices.cube_corners == 0) TFE_TRY(generate_domain_boundaries(mesh));

  // A closed surface has three edges for two triangles.
  TFE_TRY(hash_edges(mesh, mesh.triangles.count + mesh.triangles.count / 2));
  for (const int f : LiveIds(mesh.triangles)) TFE_TRY(complete_edges_of(mesh, f));

  TFE_TRY(tfe_mesh_build_lookups(mesh, had));
  mesh.connectivity = Connectivity::Volume;
  return kOk;
}

}  // namespace tfe
