// Wires: the chains of ridge edges of the surface, each followed on one side of it from vertex to vertex. A wire ends
// at a corner, at a branching, where the side stops being a closed fan, or closes on itself.
#pragma once

#include "kernel/containers/tuple_set.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

struct tfe_bl_t;

struct tfe_bl_wire_t {
  struct Sides {
    Triangle first{};  // the two triangles of the edge, wound as in the side that the wire follows
    Triangle second{};
  };

  tfe_pairset_t edges;  // in the order added, each as added
  IdList<Sides> sides;  // by edge

  int count() const { return edges.count(); }
};

// Fills bl.no_layer_tags with the tags of which no live triangle has a height in bl.heights, in the order in which the
// tags first occur.
[[nodiscard]] int tfe_bl_wire_prepare(const tfe_mesh_t& mesh, tfe_bl_t& bl);

// Builds every wire from the topology records: one for each chain of ridges, however many sides see it.
[[nodiscard]] int tfe_bl_wires_build(tfe_mesh_t& mesh, tfe_bl_t& bl);

// Extends the wire from one of its vertices as far as its chain runs unbranched.
[[nodiscard]] int tfe_bl_wire_walk(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_wire_t& wire, tfe_tripleset_t& fan,
                                   int start);

// Takes the wire over and enters each of its edges, with each of its two triangles, in bl.wire_of_edge.
[[nodiscard]] int tfe_bl_ctx_add_wire(tfe_bl_t& bl, Owned<tfe_bl_wire_t> wire);

// The i-th edge of the wire, from 1, and its two triangles.
struct WireEdge {
  Edge edge{};
  tfe_bl_wire_t::Sides sides;
};
inline WireEdge tfe_bl_wire_find_edge(const tfe_bl_wire_t& wire, int i) { return {wire.edges.key(i), wire.sides[i]}; }

// Whether the vertex is an end of an edge of the wire.
inline bool tfe_bl_wire_has_vertex(const tfe_bl_wire_t& wire, int v) {
  for (int i = 1; i <= wire.count(); ++i) {
    if (holds(wire.edges.key(i), v)) return true;
  }
  return false;
}

// The wire that holds the edge with this triangle, in any order of either; null for none.
tfe_bl_wire_t* tfe_bl_find_edge_wire(const tfe_bl_t& bl, const Edge& edge, const Triangle& triangle);

// Whether no vertex of the wire is a corner. True for an empty wire.
bool tfe_bl_wire_is_circular(const tfe_bl_wire_t& wire, const tfe_bl_t& bl);

}  // namespace tfe
