// The ball of a vertex: the tetrahedra around it, and the vertices that they bring.
#pragma once

#include <cstdint>

#include "kernel/mesh/mesh.h"

namespace tfe {

// Set by the caller.
constexpr std::uint32_t BALL_OPEN_ALLOWED = 0x1;
constexpr std::uint32_t BALL_COLLECT_BLOCKING = 0x8;  // a move lists in `blocking` what made it invalid

// Set by the collection.
constexpr std::uint32_t BALL_OPEN = 0x2;      // it reached the outside, or another colour
constexpr std::uint32_t BALL_COMPLETE = 0x4;  // it is closed, or holds the far end of every mesh edge at the centre

// A workspace for many balls in turn. It allocates on demand and keeps its storage.
struct tfe_ball_t {
  int centre = 0;
  int start_tetra = 0;  // holds the centre; 0 for the centre's incident tetrahedron
  int colour = 0;       // the mark of the tetrahedra that belong; 0 for any
  int max_tetra = 0;    // a tetrahedron of higher id stops the collection; 0 for no limit
  int tetra_mark = 0;   // these three are for the operators
  int face_mark = 0;
  int edge_mark = 0;
  std::uint32_t state = 0;

  tfe_intlist_t tetras;         // in the order found
  tfe_intlist_t vertices;       // all but the centre
  tfe_intlist_t vertex_tetras;  // for each of those, a tetrahedron that holds its edge with the centre
  std::uint32_t tetra_stamp = 0;
  std::uint32_t vertex_stamp = 0;

  // Scratch of the operators.
  tfe_intlist_t blocking;
  tfe_intlist_t scratch;
  tfe_intlist_t complex_vertices;
  List<double> qualities;
  List<double> volumes;
  tfe_intset_t faces;
  tfe_pairset_t near_edges;
  tfe_tripleset_t near_faces;

  bool has(std::uint32_t any_of) const { return (state & any_of) != 0; }

  // Empties the lists and clears the query. The sets and the caller's two state bits stay.
  void reset() {
    centre = start_tetra = colour = max_tetra = tetra_mark = face_mark = edge_mark = 0;
    state &= ~(BALL_OPEN | BALL_COMPLETE);
    for (tfe_intlist_t* list : {&tetras, &vertices, &vertex_tetras, &blocking, &scratch, &complex_vertices}) {
      list->clear();
    }
    qualities.clear();
    volumes.clear();
  }
};

// Collects the ball of ball.centre under a fresh tetrahedron stamp and a fresh vertex stamp; both stamp arrays and the
// neighbours must exist. `collected` is false when the walk stopped early, which is no error.
[[nodiscard]] int tfe_mesh_collect_ball(tfe_mesh_t& mesh, tfe_ball_t& ball, bool& collected);

// The same for the ball of v, from a tetrahedron that holds it or from its incident one.
[[nodiscard]] inline int tfe_mesh_collect_ball_of(tfe_mesh_t& mesh, tfe_ball_t& ball, int v, bool& collected,
                                                  int start_tetra = 0) {
  ball.centre = v;
  ball.start_tetra = start_tetra;
  return tfe_mesh_collect_ball(mesh, ball, collected);
}

// Whether v is the centre or a vertex of the ball. Good until the next vertex stamp is used.
inline bool tfe_ball_has_vertex(const tfe_mesh_t& mesh, const tfe_ball_t& ball, int v) {
  return mesh.vertices.stamp[v] == ball.vertex_stamp;
}

// Fills the list with the tetrahedra around v, or leaves it empty when the ball is open. kFailure without tetrahedron
// stamps or when v has no tetrahedron.
[[nodiscard]] int tfe_mesh_collect_interior_ball(tfe_mesh_t& mesh, int v, tfe_intlist_t& tetras);

}  // namespace tfe
