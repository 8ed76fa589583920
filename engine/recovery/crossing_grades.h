// How surely two entities cross, from 0 for a clear miss to 1 for a certain crossing.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// An edge and a triangle. With one vertex in common they cross when the other end lies in the triangle.
double tfe_recover_edge_face_intersection(const tfe_mesh_t& mesh, const Edge& edge, const Triangle& triangle);

// The same grades, kept with the coordinates that they came from: a face attempt grades the edges round its sides again
// at every pass, mostly while none of them has moved.
class EdgeFaceGrades {
 public:
  double grade(const tfe_mesh_t& mesh, const Edge& edge, const Triangle& triangle);

 private:
  using Key = std::array<int, 5>;  // the edge, then the triangle
  struct Kept {
    std::array<Vec3, 5> points;
    double grade = 0;
  };

  TupleMap<TupleSet<Key>, Kept> kept_;
};

// Whether that is certain however the two are ordered, so that rounding cannot be the cause.
bool tfe_recover_edge_crosses_face(const tfe_mesh_t& mesh, const Edge& edge, const Triangle& triangle);

// Two edges. With one vertex in common they cross when they overlap along a line.
double tfe_recover_segments_meet_grade(const tfe_mesh_t& mesh, const Edge& first, const Edge& second);

// Whether that is certain in both directions of both edges.
bool tfe_recover_edges_cross(const tfe_mesh_t& mesh, const Edge& first, const Edge& second);

// 1 when the segments (p0, p1) and (p2, p3) are coplanar and meet, else 0. The points are in the mesh's frame.
double tfe_recover_point_on_triangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3);

}  // namespace tfe
