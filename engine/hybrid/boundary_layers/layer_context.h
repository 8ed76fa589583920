// The state of one boundary-layer run: the topology records, the wires and the actions made once from the surface, and
// the layer under construction. It lives for one call of the generator.
#pragma once

#include "hybrid/boundary_layers/actions.h"
#include "hybrid/boundary_layers/layer_heights.h"
#include "hybrid/boundary_layers/surface_topology.h"
#include "hybrid/boundary_layers/wires.h"

namespace tfe {

// Keys of an edge, in either order, followed by a triangle in any order.
using tfe_edge_triangle_map_t = TupleMap<TupleSet<std::array<int, 5>, match::EdgeAndTriangle<match::AnyOrder>>, int>;

struct tfe_bl_t {
  List<Owned<tfe_bl_vtopo_t>> topology;
  tfe_intmap_t vertex_map;  // surface vertex to its record's position in `topology`, from 0

  List<Owned<tfe_bl_wire_t>> wires;
  tfe_edge_triangle_map_t wire_of_edge;  // a wire edge with either of its triangles, to the wire's position from 1

  List<Owned<tfe_bl_action_t>> actions;
  tfe_triplemap_t prism_map;       // a prism action's triangle to its position from 1
  tfe_triplemap_t hexa_map;        // the triangle of either prism of a hexahedral action to its position from 1
  tfe_pairmap_t imprint_edge_map;  // the edge of an imprint_edge to its position from 1
  tfe_edge_triangle_map_t
      imprint_quad_map;  // the edge and unlayered triangle of an imprint_quad, to its position from 0

  tfe_intset_t no_layer_tags;  // tags of which no triangle has a height in the first layer
  tfe_bl_heights_t heights;    // of the current layer
  int layer = 0;               // under construction, from 1; also the priority of its elements
  int state = 1;
};

// Null when memory runs out.
Owned<tfe_bl_t> tfe_bl_ctx_new(const tfe_mesh_t& mesh);

// The record of a surface vertex, null for none.
inline const tfe_bl_vtopo_t* tfe_bl_topology_of(const tfe_bl_t& bl, int vertex) {
  const int* position = bl.vertex_map.find(vertex);
  return position == nullptr ? nullptr : bl.topology[*position].get();
}

// Whether the tag carries no layer.
inline bool tfe_bl_is_unlayered_tag(const tfe_bl_t& bl, int tag) { return bl.no_layer_tags.contains(tag); }

}  // namespace tfe
