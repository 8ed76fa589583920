// The tests that keep protected faces and edges from falling inside a cavity.

#include "operators/cavity_search.h"
#include "operators/surface_entities.h"

namespace tfe {
namespace {

// Most tetrahedra have too few to hold an edge or a triangle of the surface, and need no closer look.
int surface_corners(const tfe_mesh_t& mesh, int t) {
  int count = 0;
  for (const int v : mesh.tetras.vertices[t]) count += static_cast<int>(mesh.vertices.is_surface(v));
  return count;
}

}  // namespace

bool CavitySearch::keeps_faces(int t) const {
  const bool keep_triangles =
      opts.has(TFE_INS_KEEP_MESH_TRIANGLES) && mesh.triangles.count > 0 && surface_corners(mesh, t) >= 3;
  const bool keep_modified = opts.has(TFE_INS_KEEP_MODIFIED_FACES) && mesh.modified && !mesh.modified->faces.empty();
  if (!keep_triangles && !keep_modified) return true;

  for (int k = 0; k < 4; ++k) {
    if (!in_cavity(mesh.tetras.neighbours[t][k])) continue;
    const Triangle face = outward_face(mesh.tetras.vertices[t], k);
    if (keep_triangles && tfe_mesh_find_surface_triangle(mesh, face) != 0) return false;
    if (keep_modified && mesh.modified->faces.contains(face)) return false;
  }
  return true;
}

bool CavitySearch::keeps_edges(int t) const {
  const bool keep_mesh_edges =
      opts.has(TFE_INS_KEEP_MESH_EDGES) && mesh.edges.count > 0 && surface_corners(mesh, t) >= 2;
  const bool keep_modified = opts.has(TFE_INS_KEEP_MODIFIED_EDGES) && mesh.modified && !mesh.modified->edges.empty();
  if (!keep_mesh_edges && !keep_modified) return true;

  const auto is_protected = [&](const Edge& ends) {
    return (keep_mesh_edges && tfe_topo_find_free_edge(mesh, ends) != 0) ||
           (keep_modified && mesh.modified->edges.contains(ends));
  };

  std::array<bool, 4> inner_face{};
  for (int k = 0; k < 4; ++k) inner_face[k] = in_cavity(mesh.tetras.neighbours[t][k]);
  for (int k = 0; k < 6; ++k) {
    if (!inner_face[kCornersOffEdge[k][0]] || !inner_face[kCornersOffEdge[k][1]]) continue;
    if (is_protected(tetra_edge(mesh.tetras.vertices[t], k)) && surrounds_edge(t, k)) return false;
  }
  return true;
}

bool CavitySearch::surrounds_edge(int t, int edge) const {
  const TetraStore& tetras = mesh.tetras;
  const auto [a, b] = tetra_edge(tetras.vertices[t], edge);
  int current = tetras.neighbours[t][kCornersOffEdge[edge][0]];
  int shared = tetras.vertices[t][kCornersOffEdge[edge][1]];  // the third vertex of the face just crossed

  // No ring is longer than the cavity; the bound only matters where elements are degenerate.
  for (int steps = 0; steps < ws.tets.count() && in_cavity(current); ++steps) {
    const int exit = position_of(tetras.vertices[current], shared);
    if (exit == kNoPosition) return false;
    shared = vertex_off(tetras.vertices[current], Triangle{a, b, shared});
    current = tetras.neighbours[current][exit];
    if (current == t) return true;
  }
  return false;
}

}  // namespace tfe
