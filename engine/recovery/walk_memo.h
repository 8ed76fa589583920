// Answers of the walks that recovery asks for again and again while the mesh around them stays as it was. Each answer
// keeps the tetrahedra that its walk read, with their corners and neighbours: while every one of them is as it was, the
// walk would read the same and so give the same answer, which is then given without it.
#pragma once

#include <optional>

#include "kernel/mesh/ball.h"
#include "operators/edge_shell.h"

namespace tfe {

// The vertices of a ball, each with a tetrahedron that holds the edge from the centre to it.
struct BallLinks {
  std::span<const int> vertices;
  std::span<const int> vertex_tetras;
};

class WalkMemo {
 public:
  // The links of the ball of v kept for it, when that holds, as tfe_mesh_collect_ball_of from v's incident tetrahedron
  // would list them. They are read in place, so that they are good until the next keep.
  std::optional<BallLinks> recall_links(const tfe_mesh_t& mesh, int v) const;

  // Keeps a closed ball just collected from its centre's incident tetrahedron, with no colour and no limit. A lack of
  // memory only loses it.
  void keep_ball(const tfe_mesh_t& mesh, const tfe_ball_t& ball);

  // What tfe_mesh_find_tetra_of_edge without `global` finds.
  [[nodiscard]] int find_tetra_of_edge(tfe_mesh_t& mesh, const Edge& edge, int& tetra);

  // Builds the shell of (a, b) as tfe_shell_build does, counters included. Only a closed ring walked from the start
  // that the caller gave, with no colour and no id limit, is kept.
  [[nodiscard]] int build_shell(tfe_mesh_t& mesh, tfe_shell_t& shell, int a, int b, int start_tetra, bool& built);

 private:
  struct ReadTetra {
    int id;
    Tetra corners;
    std::array<int, 4> neighbours;
  };

  // The tetrahedra that an answer read lie in reads_ from `first`, the first being where the walk started.
  struct Reads {
    int first = 0;
    int count = 0;
  };

  struct KeptBall {
    Reads reads;
    int first_vertex;  // in vertices_ and vertex_tetras_
    int vertex_count;
  };

  struct KeptSearch {
    Reads reads;
    int tetra;
  };

  struct KeptShell {
    Reads reads;       // the ring's tetrahedra in ring order
    int first_vertex;  // of the ring in ring_vertices_, as many as the tetrahedra
  };

  bool reads_the_same(const tfe_mesh_t& mesh, const Reads& reads, int start) const;
  [[nodiscard]] int keep_reads(const tfe_mesh_t& mesh, std::span<const int> tetras, Reads& reads);

  List<ReadTetra> reads_;
  List<int> vertices_;
  List<int> vertex_tetras_;
  List<int> ring_vertices_;
  TupleMap<tfe_intset_t, KeptBall> balls_;                    // by centre
  TupleMap<tfe_ordered_pairset_t, KeptSearch> searches_;      // by edge, from its first end
  TupleMap<TupleSet<std::array<int, 3>>, KeptShell> shells_;  // by edge, then start
  tfe_intlist_t search_reads_;
};

}  // namespace tfe
