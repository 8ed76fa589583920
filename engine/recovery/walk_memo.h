// Answers of the walks that recovery asks for again and again while the mesh around them stays as it was. Each answer
// keeps the tetrahedra that its walk read, with their corners and neighbours: while every one of them is as it was, the
// walk would read the same and so give the same answer, which is then given without it.
#pragma once

#include "kernel/mesh/ball.h"

namespace tfe {

class WalkMemo {
 public:
  // Fills the three lists of the ball of v with the answer kept for it, when that holds, as tfe_mesh_collect_ball_of
  // from v's incident tetrahedron would, and sets `recalled`. Only the lists and the state bits are written: no stamp
  // is taken, so that tfe_ball_has_vertex does not tell of this ball.
  [[nodiscard]] int recall_ball(const tfe_mesh_t& mesh, int v, tfe_ball_t& ball, bool& recalled) const;

  // Keeps a closed ball just collected from its centre's incident tetrahedron, with no colour and no limit. A lack of
  // memory only loses it.
  void keep_ball(const tfe_mesh_t& mesh, const tfe_ball_t& ball);

  // What tfe_mesh_find_tetra_of_edge without `global` finds.
  [[nodiscard]] int find_tetra_of_edge(tfe_mesh_t& mesh, const Edge& edge, int& tetra);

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

  bool reads_the_same(const tfe_mesh_t& mesh, const Reads& reads, int start) const;
  [[nodiscard]] int keep_reads(const tfe_mesh_t& mesh, std::span<const int> tetras, Reads& reads);

  List<ReadTetra> reads_;
  List<int> vertices_;
  List<int> vertex_tetras_;
  TupleMap<tfe_intset_t, KeptBall> balls_;                // by centre
  TupleMap<tfe_ordered_pairset_t, KeptSearch> searches_;  // by edge, from its first end
  tfe_intlist_t search_reads_;
};

}  // namespace tfe
