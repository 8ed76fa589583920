// The front of a patch that is to cover a missing triangle with faces of the mesh.
//
// What is still to cover is bounded by closed loops of vertices. Each step takes the loop edge under the cursor and
// adds the triangle to an apex, which lengthens, shortens, splits or closes the loop. Loops and patch enter the mesh's
// modified sets, so that the operators keep them.
#pragma once

#include "kernel/containers/keyed_table.h"
#include "kernel/containers/linked_list.h"
#include "kernel/geometry/planar.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// The surface edge between the two vertices when recovery has split it, else 0.
int tfe_recover_boundary_edge_between(const tfe_mesh_t& mesh, const Edge& ends);

class tfe_triins_t {
 public:
  tfe_triins_t(tfe_mesh_t& mesh, const Triangle& triangle);

  // Lays the loops along the triangle's sides, through the vertices at which those were split. Not `built` when a piece
  // of a side is not in the mesh, or the outline does not fall into simple loops.
  [[nodiscard]] int build_loops(bool& built);

  // A walk visits each loop's edges once. It goes on rightly after a triangle was added.
  void rewind() { loop_ = node_ = 0; }
  bool next_edge();
  Edge edge() const;

  // Whether the triangle from the cursor's edge to a vertex, or to a point, may join the patch.
  bool check_apex(int apex) const;
  bool check_point(const Vec3& point) const;

  [[nodiscard]] int add_triangle(int apex);

  bool is_registered(int v) const { return vertex_loops_.keys().contains(v); }  // is or was on a loop
  bool on_loop(int v) const { return !vertex_loops_.values_of(v).empty(); }

  double height(const Vec3& point) const { return dot(point - centroid_, normal_); }
  const Vec3& normal() const { return normal_; }
  int front_edges() const { return front_edges_; }
  int split_links() const { return split_links_; }
  double patch_area() const { return patch_area_; }
  const tfe_tripleset_t& patch_triangles() const { return patch_triangles_; }
  const tfe_intlist_t& new_apexes() const { return new_apexes_; }

 private:
  static constexpr int kLoopsPerVertex = 7;

  int trace_side(const Edge& side, tfe_intlist_t& outline, bool& present);
  int separate_loops(const tfe_intlist_t& outline, bool& simple);
  int register_loop(int loop);

  tfe_list_cursor_t cursor() { return {.list = &loops_[loop_], .node = node_}; }
  bool is_inside(const Vec3& point) const;
  bool is_ahead(const Vec3& point) const;
  bool is_visible(const Vec3& point, int apex) const;

  int take_apex_on_loop(int apex);
  int split_loop(int stop);

  tfe_mesh_t& mesh_;
  Triangle triangle_;
  Vec3 centroid_;
  Vec3 normal_;
  std::array<Vec3, 3> corners_;  // moved a little outwards
  PlanarView view_;
  int orientation_ = 0;
  Box box_;

  IdList<tfe_list_t> loops_;
  tfe_keytable_t vertex_loops_{kLoopsPerVertex};
  tfe_pairmap_t edge_uses_;  // 1 for an open edge, 2 for one that is closed
  tfe_tripleset_t patch_triangles_;
  tfe_intlist_t new_apexes_;
  int front_edges_ = 0;
  int split_links_ = 0;
  double patch_area_ = 0;

  int loop_ = 0;
  int node_ = 0;
};

}  // namespace tfe
