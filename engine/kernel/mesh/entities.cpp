/*
 * Creates and deletes mesh entities while keeping the hashes, incidence lists and generated edges
 * in step with them. Adding reserves room first, then appends a slot, writes the vertices and
 * registers the entity. Deleting runs the other way: it unregisters while the vertices can still
 * be read, then flags the slot and releases it. Changes to triangles also invalidate the face
 * cache of the tetrahedra.
 */
#include "kernel/mesh/entities.h"

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/registration.h"
#include "kernel/mesh/surface_complexes.h"

namespace tfe {
namespace {

// Writes the kind to the vertex and, when split records are kept, to its record as well, so that
// the two agree for a new vertex.
void give_kind(VertexStore& vertices, int v, VertexKind kind) {
  vertices.set_kind(v, kind);
  if (vertices.split_record.exists()) vertices.split_record[v].kind = kind;
}

// There must be room for three edges.
int generate_missing_edges(tfe_mesh_t& mesh, const Triangle& corners) {
  // Sides that already have an edge are left as they are, flags included; only a new edge is
  // marked as generated and as bounding a triangle.
  for (const Edge& side : sides_of(corners)) {
    if (tfe_mesh_find_edge(mesh, side) != 0) continue;
    const int e = append_slot(mesh.edges);
    mesh.edges.vertices[e] = side;
    mesh.edges.set(e, EdgeFlag::Generated);
    mesh.edges.set(e, EdgeFlag::BoundsTriangle);
    TFE_TRY(tfe_mesh_register_edge(mesh, e));
  }
  return kOk;
}

// Without the lists of triangles there is no telling, and the edge counts as used.
bool is_unused_generated_edge(const tfe_mesh_t& mesh, int e) {
  return mesh.edges.has(e, EdgeFlag::Generated) && tfe_mesh_edge_link(mesh, e) == 0 &&
         tfe_mesh_has_edge_face_lists(mesh) && tfe_mesh_edge_faces(mesh, e).empty();
}

}  // namespace

int tfe_mesh_new_vertex(tfe_mesh_t& mesh, VertexKind kind) {
  if (tfe_mesh_reserve_vertices(mesh, 1) != kOk) return 0;
  const int v = append_slot(mesh.vertices);
  give_kind(mesh.vertices, v, kind);
  return v;
}

int tfe_mesh_new_edge_slot(tfe_mesh_t& mesh) {
  return tfe_mesh_reserve_edges(mesh, 1) == kOk ? append_slot(mesh.edges) : 0;
}

int tfe_mesh_new_face_slot(tfe_mesh_t& mesh) {
  return tfe_mesh_reserve_faces(mesh, 1) == kOk ? append_slot(mesh.triangles) : 0;
}

// Needs a slot that is still reserved. Each call uses up one and moves on to the next id, so
// successive vertices get consecutive ids.
int tfe_mesh_add_scaled_vertex(tfe_mesh_t& mesh, const Vec3& point, double scalar_size) {
  assert(mesh.reserved.vertices > 0);
  --mesh.reserved.vertices;
  const int v = mesh.reserved.next_vertex++;

  VertexStore& vertices = mesh.vertices;
  clear_slot(vertices, v);
  vertices.point[v] = mesh.frame.from_input(point);
  // A size is a length, so only the scale of the frame applies: with a scale of 0.5, an input size
  // of 4 is stored as 2.
  vertices.scalar_size[v] = scalar_size * mesh.frame.scale;
  give_kind(vertices, v, VertexKind::Surface);
  vertices.set(v, VertexFlag::Input);
  return v;
}

int tfe_mesh_add_edge(tfe_mesh_t& mesh, Edge ends, int& edge) {
  // Cleared first, so that every early return hands back 0.
  edge = 0;
  TFE_TRY(tfe_mesh_reserve_edges(mesh, 1));
  const int e = append_slot(mesh.edges);
  mesh.edges.vertices[e] = ends;
  TFE_TRY(tfe_mesh_register_edge(mesh, e));
  edge = e;
  return kOk;
}

int tfe_mesh_add_face(tfe_mesh_t& mesh, Triangle corners, int& triangle) {
  triangle = 0;
  TFE_TRY(tfe_mesh_reserve_faces(mesh, 1));
  // Room for three edges is the most one triangle can need. It is reserved before the triangle is
  // appended, so running out of memory here adds nothing.
  TFE_TRY(tfe_mesh_reserve_edges(mesh, 3));
  const int f = append_slot(mesh.triangles);
  mesh.triangles.vertices[f] = corners;
  mesh.tetras.face_cache_valid = false;

  if (mesh.connectivity == Connectivity::Volume) TFE_TRY(generate_missing_edges(mesh, corners));
  // Without connectivity the triangle is only stored; the next build hashes it with the other live
  // ones.
  if (mesh.connectivity != Connectivity::None) TFE_TRY(tfe_mesh_register_face(mesh, f));
  triangle = f;
  return kOk;
}

void tfe_mesh_delete_edge(tfe_mesh_t& mesh, int edge) {
  tfe_mesh_unlink_edge(mesh, edge);
  mesh.edges.set(edge, EdgeFlag::Deleted);
  release_slot(mesh.edges, edge);
}

void tfe_mesh_delete_face(tfe_mesh_t& mesh, int triangle) {
  tfe_surface_complex_delete_of_triangle(mesh, triangle);
  // The triangle has to leave the lists round its edges before its sides are tested. Otherwise
  // each side would still count it as a user, and no generated edge would be deleted.
  tfe_mesh_unlink_face(mesh, triangle);
  for (const Edge& side : sides_of(mesh.triangles.vertices[triangle])) {
    const int e = tfe_mesh_find_surface_edge(mesh, side);
    if (e != 0 && is_unused_generated_edge(mesh, e)) tfe_mesh_delete_edge(mesh, e);
  }
  mesh.tetras.face_cache_valid = false;
  mesh.triangles.set(triangle, TriangleFlag::Deleted);
  release_slot(mesh.triangles, triangle);
}

void tfe_mesh_set_vertex_kind(tfe_mesh_t& mesh, VertexKind kind) {
  // Vertices with any other kind keep it.
  for (const int v : LiveIds(mesh.vertices)) {
    if (mesh.vertices.kind(v) == VertexKind::Provisional) mesh.vertices.set_kind(v, kind);
  }
}

int tfe_mesh_count_vertices_of_kind(const tfe_mesh_t& mesh, VertexKind kind) {
  int count = 0;
  for (const int v : LiveIds(mesh.vertices)) count += mesh.vertices.kind(v) == kind ? 1 : 0;
  return count;
}

}  // namespace tfe
