// The closest point of the background tessellation that plays the same part as a surface vertex: a vertex inside a
// patch goes to the nearest triangle of that patch, one on a curve to the nearest copied edge of the same curve between
// the same patches, a corner to the nearest copied corner with the same curves and patches.
#pragma once

#include "kernel/containers/list.h"
#include "kernel/containers/owned.h"
#include "kernel/containers/tuple_set.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

enum class SoProjection { None = 0, Found = 1, NoCandidate = 2, OnBackground = 3 };

// The query record, reused for every vertex.
struct tfe_so_point_t {
  Vec3 point;
  int vertex = 0;     // the surface vertex that the point stands for, 0 for none
  double radius = 0;  // of the search; 0 asks for twice the longest edge at the vertex
  SoProjection outcome = SoProjection::None;
  tfe_intlist_t curves;  // met at the vertex
  tfe_intlist_t patches;
  tfe_intlist_t candidate_curves;
  tfe_intlist_t candidate_patches;
  tfe_intset_t candidates;  // in the order the trees gave them
  // The tree and the box of the last query. When the caller says so, a search whose box lies within that one takes
  // its candidates again: the points that one move tries lie near one another, each a little nearer the vertex.
  bool reuse = false;  // cleared by a reset
  const tfe_pointgrid_t* gathered_tree = nullptr;
  Box gathered_box;
};

[[nodiscard]] Owned<tfe_so_point_t> tfe_so_query_new(const tfe_mesh_t& mesh);
void tfe_so_point_reset(tfe_so_point_t& point);
void tfe_so_point_set_vertex(const tfe_mesh_t& mesh, tfe_so_point_t& point, int vertex);

// Writes the closest such point to `target` and sets `move` when the vertex should go there. The outcome says why
// not otherwise. kFailure without a background and its trees.
[[nodiscard]] int tfe_so_project_on_background(const tfe_mesh_t& mesh, tfe_so_point_t& point, Vec3& target, bool& move);

}  // namespace tfe
