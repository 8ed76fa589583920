#include "recovery/crossing_grades.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

// The edge (4, 5) against the triangle (1, 2, 3), as its end 5 moves: each kept grade must be a fresh one's.
TEST(EdgeFaceGrades, GiveAFreshGradeOnceAVertexHasMoved) {
  const TestMesh mesh =
      make_mesh({{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}, {200, 200, 500}, {200, 200, -500}}, {{1, 2, 3, 4}});
  const Triangle triangle{1, 2, 3};
  const std::vector<Vec3> ends{
      {200, 200, -500},  // through the triangle
      {200, 200, -500},  // the same again
      {900, 900, -500},  // beside it
      {200, 200, 0},     // on it
      {200, 200, -500},  // through it again
  };
  EdgeFaceGrades grades;
  std::vector<double> seen;
  for (const Vec3& end : ends) {
    mesh->vertices.point[5] = end;
    for (const Edge& edge : {Edge{4, 5}, Edge{5, 4}}) {
      EXPECT_EQ(grades.grade(*mesh, edge, triangle), tfe_recover_edge_face_intersection(*mesh, edge, triangle))
          << end.x << " " << end.z;
    }
    seen.push_back(tfe_recover_edge_face_intersection(*mesh, {4, 5}, triangle));
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_EQ(seen[2], 0);
}

}  // namespace
}  // namespace tfe::test
