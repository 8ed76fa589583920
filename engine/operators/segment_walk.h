// Follows the straight segment between two vertices through the tetrahedra, one obstacle at a time. Near-degenerate
// cases are settled by chance, so that repeated attempts explore different ways.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

enum class WalkState {
  Stopped,   // it left the mesh, lost the segment, or came into a tetrahedron of `to`
  AtVertex,  // at the start, or the segment runs through `vertex`; the next step starts over at `from`
  CrossingEdge,
  CrossingFace,
  Arrived,  // the two vertices are joined by an edge
};

// Any change to the mesh makes a walk stale.
struct tfe_walk_t {
  int from = 0;
  int to = 0;
  WalkState state = WalkState::Stopped;
  int steps = 0;
  double weight = 1;  // confidence in the last state

  int vertex = 0;  // AtVertex

  Edge edge{};  // CrossingEdge
  int edge_tetra = 0;

  int face_tetra = 0;  // CrossingFace: the walk leaves face_tetra for next_tetra
  int face = 0;        // 0..3, in face_tetra
  int next_tetra = 0;
  int apex_in = 0;   // the vertex of face_tetra off the face
  int apex_out = 0;  // and that of next_tetra
};

constexpr tfe_walk_t tfe_walk_init(int from, int to) {
  return {.from = from, .to = to, .state = WalkState::AtVertex, .vertex = from};
}

// Goes on to the next obstacle; only a crossed face has one beyond it. The first step draws a tetrahedron stamp, and
// fails when the mesh has no stamps or no incident tetrahedra.
[[nodiscard]] int tfe_walk_step(tfe_mesh_t& mesh, tfe_walk_t& walk);

// Whether the 2-3 flip of the crossed face joins the two vertices.
constexpr bool tfe_walk_at_target(const tfe_walk_t& walk) {
  return walk.state == WalkState::CrossingFace && walk.apex_in == walk.from && walk.apex_out == walk.to;
}

}  // namespace tfe
