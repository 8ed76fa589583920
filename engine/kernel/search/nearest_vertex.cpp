/*
 * Measures squared distances from a point to the corners of the tetrahedra along a walk, which
 * ends when no unvisited neighbour lies towards the point or close enough to matter. Tetrahedron
 * stamps keep the walk from entering one twice, and vertex stamps spare a shared corner a second
 * measurement. An exhaustive call then goes over the vertex store itself, unless the walk has met
 * a vertex at distance zero.
 */
#include "kernel/search/nearest_vertex.h"

#include "kernel/mesh/stamps.h"
#include "kernel/search/point_location.h"

namespace tfe {
namespace {

void measure(const tfe_mesh_t& mesh, const Vec3& point, int v, NearestVertex& nearest) {
  const double squared = squared_distance(mesh.point(v), point);
  if (squared < nearest.squared_distance) nearest = {v, squared};
}

// The unvisited neighbour towards the point, or else one near enough to hold a better vertex; 0 when there is neither.
int next_tetra(const tfe_mesh_t& mesh, const Vec3& point, int t, std::uint32_t visited, double best) {
  int near_enough = 0;
  for (int i = 0; i < 4; ++i) {
    const int neighbour = mesh.tetras.neighbours[t][i];
    if (neighbour == 0 || mesh.tetras.stamp[neighbour] == visited) continue;

    const Triangle face = inward_face(mesh.tetras.vertices[t], i);
    const Vec3& a = mesh.point(face[0]);
    const double height = dot(point - a, normalized(cross(mesh.point(face[1]) - a, mesh.point(face[2]) - a)));
    // The height counts positive on the inner side, so zero or less puts the point on or beyond
    // this face, and this neighbour is taken at once.
    if (height <= 0) return neighbour;
    // With a height of 2 and a best squared distance of 5 the neighbour is kept, as 4 <= 5; with a
    // best of 3 it is not.
    if (near_enough == 0 && square(height) <= best) near_enough = neighbour;
  }
  return near_enough;
}

}  // namespace

int tfe_locate_nearest_vertex(tfe_mesh_t& mesh, const Vec3& point, int start, bool exhaustive, NearestVertex& nearest) {
  nearest = {};
  VertexStore& vertices = mesh.vertices;
  if (!mesh.tetras.stamp.exists() || !vertices.stamp.exists()) return kFailure;
  int t = start == 0 ? tfe_locate_walk(mesh, point, 0) : live_start(mesh, start);
  if (t == 0) return kOk;

  const std::uint32_t measured = tfe_mesh_next_vertex_stamp(mesh);
  const std::uint32_t visited = tfe_mesh_next_tet_stamp(mesh);
  for (; t != 0; t = next_tetra(mesh, point, t, visited, nearest.squared_distance)) {
    mesh.tetras.stamp[t] = visited;
    for (const int v : mesh.tetras.vertices[t]) {
      if (std::exchange(vertices.stamp[v], measured) != measured) measure(mesh, point, v, nearest);
    }
    if (nearest.squared_distance == 0) return kOk;
  }

  if (!exhaustive) return kOk;
  // Measuring a vertex of the walk again does no harm, as only a strictly smaller distance
  // replaces the best.
  for (int v = 1; v <= vertices.count; ++v) {
    if (!vertices.is_deleted(v) && vertices.tetra.value_or(v, 0) != 0) measure(mesh, point, v, nearest);
  }
  return kOk;
}

}  // namespace tfe
