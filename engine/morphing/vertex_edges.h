// The edges of one vertex, read through its vertex-to-edge list.
#pragma once

#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// The other end of an edge of v, 0 when v is not on it.
inline int tfe_morph_other_end(const tfe_mesh_t& mesh, int e, int v) {
  const Edge& ends = mesh.edges.vertices[e];
  return ends[0] == v ? ends[1] : ends[1] == v ? ends[0] : 0;
}

// The edge of v's list that ends at w, 0 for none. Needs the vertex-to-edge lists.
inline int tfe_morph_edge_between(const tfe_mesh_t& mesh, int v, int w) {
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    if (tfe_morph_other_end(mesh, e, v) == w) return e;
  }
  return 0;
}

}  // namespace tfe
