/*
 * Groups the ridge edges in the topology records into wires and makes each wire findable by edge
 * and triangle. The build takes a ridge edge that no wire holds as a seed, walks from both of its
 * ends, then registers the result. Registration has to come before the next edge is looked at,
 * since the lookup in bl.wire_of_edge is what keeps the same chain from being built again from
 * another vertex.
 */
#include "hybrid/boundary_layers/wires.h"

#include "hybrid/boundary_layers/layer_context.h"
#include "kernel/mesh/entity_slots.h"

namespace tfe {
namespace {

// Edges and sides grow in step from here on, so that sides[i] belongs to edges.key(i), both from
// 1.
int start_wire(const Edge& edge, const PatchEdge& at, Owned<tfe_bl_wire_t>& wire) {
  wire = make_owned<tfe_bl_wire_t>();
  if (!wire) return kNoMemory;
  TFE_TRY(wire->edges.append(edge));
  return wire->sides.push({at.first, at.second});
}

}  // namespace

int tfe_bl_wire_prepare(const tfe_mesh_t& mesh, tfe_bl_t& bl) {
  return tfe_bl_unlayered_tags(mesh, bl.heights, bl.no_layer_tags);
}

int tfe_bl_wires_build(tfe_mesh_t& mesh, tfe_bl_t& bl) {
  tfe_tripleset_t fan;
  for (int r = 0; r < bl.topology.count(); ++r) {
    const tfe_bl_vtopo_t& vtopo = *bl.topology[r];
    for (int patch = 1; patch <= vtopo.patches.count(); ++patch) {
      TFE_TRY(tfe_bl_vertex_triangle_fans(vtopo.patches[patch], vtopo.vertex, fan));
      if (fan.empty()) continue;
      for (int j = 1; j <= vtopo.patch_edges[patch].count(); ++j) {
        const PatchEdge at = tfe_bl_topo_fan_info(vtopo, patch, j);
        if (!tfe_bl_edge_is_ridge(mesh, at.first, at.second)) continue;
        // One triangle is enough for the test, because a wire is entered under both triangles of
        // each edge.
        if (tfe_bl_find_edge_wire(bl, at.edge, at.first) != nullptr) continue;

        Owned<tfe_bl_wire_t> wire;
        TFE_TRY(start_wire(at.edge, at, wire));
        TFE_TRY(tfe_bl_wire_walk(mesh, bl, *wire, fan, at.edge[0]));
        // This walk sees the edges of the first, so on a closed chain it adds nothing. Edges are
        // therefore not in chain order: seed {3, 4} may be followed by {3, 2}, {2, 1}, then {4,
        // 5}.
        TFE_TRY(tfe_bl_wire_walk(mesh, bl, *wire, fan, at.edge[1]));
        TFE_TRY(tfe_bl_ctx_add_wire(bl, std::move(wire)));
      }
    }
  }
  return kOk;
}

int tfe_bl_wire_walk(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_wire_t& wire, tfe_tripleset_t& fan, int start) {
  int x = start;
  Triangle current = wire.sides[1].first;
  for (;;) {
    const tfe_bl_vtopo_t* vtopo = tfe_bl_topology_of(bl, x);
    if (vtopo == nullptr) return kOk;
    // Patches count from 1, which leaves 0 for a triangle in no patch at x.
    const int patch = vtopo->patch_of_triangle.value_or(current, 0);
    if (patch == 0) return kOk;
    TFE_TRY(tfe_bl_vertex_triangle_fans(vtopo->patches[patch], x, fan));
    if (fan.empty()) return kOk;

    std::optional<PatchEdge> next;
    for (int j = 1; j <= vtopo->patch_edges[patch].count(); ++j) {
      const PatchEdge at = tfe_bl_topo_fan_info(*vtopo, patch, j);
      // Skipping the wire's own edges rules out the one just arrived by and ends the walk once a
      // loop has closed.
      if (!tfe_bl_edge_is_ridge(mesh, at.first, at.second) || wire.edges.contains(at.edge)) continue;
      if (next) return kOk;  // a branching
      next = at;
    }
    if (!next) return kOk;
    const int y = next->edge[0] == x ? next->edge[1] : next->edge[0];
    TFE_TRY(wire.edges.append({x, y}));
    TFE_TRY(wire.sides.push({next->first, next->second}));
    x = y;
    // This triangle picks the patch at the next vertex, which keeps the walk on one side of the
    // chain.
    current = next->first;
  }
}

int tfe_bl_ctx_add_wire(tfe_bl_t& bl, Owned<tfe_bl_wire_t> wire) {
  const tfe_bl_wire_t& added = *wire;
  TFE_TRY(bl.wires.push(std::move(wire)));
  // Positions count from 1 so that 0 can mean no wire: the first wire is entered as 1 and read
  // back as bl.wires[0].
  const int position = bl.wires.count();
  for (int i = 1; i <= added.count(); ++i) {
    const auto [a, b] = added.edges.key(i);
    for (const Triangle& f : {added.sides[i].first, added.sides[i].second}) {
      TFE_TRY(bl.wire_of_edge.set({a, b, f[0], f[1], f[2]}, position));
    }
  }
  return kOk;
}

tfe_bl_wire_t* tfe_bl_find_edge_wire(const tfe_bl_t& bl, const Edge& edge, const Triangle& triangle) {
  const int position = bl.wire_of_edge.value_or({edge[0], edge[1], triangle[0], triangle[1], triangle[2]}, 0);
  return position == 0 ? nullptr : bl.wires[position - 1].get();
}

bool tfe_bl_wire_is_circular(const tfe_bl_wire_t& wire, const tfe_bl_t& bl) {
  for (const Edge& edge : wire.edges) {
    for (const int v : edge) {
      const tfe_bl_vtopo_t* vtopo = tfe_bl_topology_of(bl, v);
      if (vtopo != nullptr && tfe_bl_topo_is_corner(*vtopo)) return false;
    }
  }
  return true;
}

}  // namespace tfe
