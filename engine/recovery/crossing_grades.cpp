/*
 * Grades how nearly an edge meets a triangle or another edge, first by the vertices they share and
 * then by their coordinates. Rounding can make a result depend on the order of the points, so the
 * yes-or-no tests repeat the grading in several orders and accept only a full grade in each.
 * EdgeFaceGrades spares repeated work by keeping grades as long as the coordinates behind them are
 * unchanged.
 */
#include "recovery/crossing_grades.h"

#include "kernel/mesh/element_geometry.h"
#include "operators/segment_crossing.h"

namespace tfe {
namespace {

// An absolute tolerance, not scaled by the lengths involved. It bounds a cosine difference, an
// orientation and the side tests alike.
constexpr double kRounding = 1e-12;

Edge turned(const Edge& edge) { return {edge[1], edge[0]}; }

// For two edges that leave `apex` toward x and y.
double overlap_grade(const Vec3& x, const Vec3& apex, const Vec3& y) {
  struct Band {
    double opening;
    double grade;
  };
  // The bounds must ascend, since the first one above the opening decides. An angle of 0.0001
  // gives an opening of about 5e-9 and so 0.95; an angle of 0.001 gives about 5e-7 and so 0.5.
  constexpr std::array<Band, 3> kBands{{{kRounding, 1.0}, {1e-8, 0.95}, {1e-6, 0.5}}};

  const double opening = 1 - tfe_geom_angle_cos(x, apex, y);
  for (const Band& band : kBands) {
    if (opening < band.opening) return band.grade;
  }
  return 0;
}

// The unit normal of the plane of four coplanar points; none when they lie on a line.
std::optional<Vec3> common_normal(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
  constexpr double kAmpleArea = 1000;
  constexpr double kNoArea = 1e-8;
  const std::array<std::array<Vec3, 3>, 4> triangles{{{p0, p1, p2}, {p0, p1, p3}, {p2, p3, p0}, {p2, p3, p1}}};

  // The largest of the four triangles gives the normal least disturbed by rounding. An ample one
  // ends the search early, and if none exceeds the least area the result stays empty.
  std::optional<Vec3> normal;
  double largest = kNoArea;
  for (const auto& [a, b, c] : triangles) {
    const double area = tfe_geom_triangle_double_area(a, b, c);
    if (area <= largest) continue;
    largest = area;
    normal = tfe_geom_triangle_normal(a, b, c);
    if (area > kAmpleArea) break;
  }
  return normal;
}

// Whether x and y lie clearly on one side of the plane through a, b and `lifted`.
bool on_one_side(const Vec3& a, const Vec3& b, const Vec3& lifted, const Vec3& x, const Vec3& y) {
  const Vec3 normal = cross(b - a, lifted - a);
  const double side_x = dot(normal, x - a);
  const double side_y = dot(normal, y - a);
  // A point within rounding of the plane is on neither side, so segments that merely touch are not
  // told apart by this test.
  return std::max(side_x, side_y) < -kRounding || std::min(side_x, side_y) > kRounding;
}

}  // namespace

double tfe_recover_edge_face_intersection(const tfe_mesh_t& mesh, const Edge& edge, const Triangle& triangle) {
  const bool has_first = holds(triangle, edge[0]);
  const bool has_second = holds(triangle, edge[1]);
  if (has_first && has_second) return 0;
  // The shared vertex touches the triangle anyway, so only the other end is measured.
  if (has_first || has_second) return tfe_geom_coplanar_point_measure(mesh, has_first ? edge[1] : edge[0], triangle);
  return tfe_geom_segment_cross_triangle(mesh.point(edge[0]), mesh.point(edge[1]), mesh.point(triangle[0]),
                                         mesh.point(triangle[1]), mesh.point(triangle[2]));
}

double EdgeFaceGrades::grade(const tfe_mesh_t& mesh, const Edge& edge, const Triangle& triangle) {
  // Past this many, the grades are dropped and kept anew, so that a long recovery does not hoard memory.
  constexpr int kMostKept = 1 << 12;

  const Key key{edge[0], edge[1], triangle[0], triangle[1], triangle[2]};
  std::array<Vec3, 5> points;
  for (std::size_t i = 0; i < key.size(); ++i) points[i] = mesh.point(key[i]);
  const Kept* kept = kept_.find(key);
  // Comparing the coordinates, not just the ids, makes an entry useless as soon as one of the five
  // vertices has moved. The key keeps the order of the vertices, so a turned edge has an entry of
  // its own.
  if (kept != nullptr && same_bits(kept->points, points)) return kept->grade;

  const double grade = tfe_recover_edge_face_intersection(mesh, edge, triangle);
  if (kept_.count() >= kMostKept) kept_.clear();
  // A failure to store costs only the saved work: the entry is dropped, so that no unfinished one
  // can be found later, and the grade is still returned.
  if (kept_.set(key, {.points = points, .grade = grade}) != kOk) kept_.remove(key);
  return grade;
}

bool tfe_recover_edge_crosses_face(const tfe_mesh_t& mesh, const Edge& edge, const Triangle& triangle) {
  const std::array orders{triangle, reversed(triangle), Triangle{triangle[1], triangle[2], triangle[0]}};
  return std::all_of(orders.begin(), orders.end(), [&](const Triangle& order) {
    return tfe_recover_edge_face_intersection(mesh, edge, order) >= 1 &&
           tfe_recover_edge_face_intersection(mesh, turned(edge), order) >= 1;
  });
}

double tfe_recover_segments_meet_grade(const tfe_mesh_t& mesh, const Edge& first, const Edge& second) {
  if (match::AnyOrder::same(first, second)) return 0;
  for (const Edge& leg : {first, turned(first)}) {
    if (!holds(second, leg[0])) continue;
    // With first {5, 8} and second {9, 5} the shared vertex is 5, and the angle at 5 between 8 and
    // 9 is graded.
    const int far_end = second[0] == leg[0] ? second[1] : second[0];
    return overlap_grade(mesh.point(leg[1]), mesh.point(leg[0]), mesh.point(far_end));
  }
  return tfe_recover_point_on_triangle(mesh.point(first[0]), mesh.point(first[1]), mesh.point(second[0]),
                                       mesh.point(second[1]));
}

bool tfe_recover_edges_cross(const tfe_mesh_t& mesh, const Edge& first, const Edge& second) {
  const auto meets_first = [&](const Edge& edge) {
    return tfe_recover_segments_meet_grade(mesh, first, edge) >= 1 &&
           tfe_recover_segments_meet_grade(mesh, turned(first), edge) >= 1;
  };
  return meets_first(second) && meets_first(turned(second));
}

double tfe_recover_point_on_triangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
  constexpr double kClearGap = 1e-4;
  if (gap_between(box_around(p0, p1), box_around(p2, p3)) > kClearGap) return 0;
  if (std::abs(tfe_geom_orient3d(p0, p1, p2, p3)) >= kRounding) return 0;

  const std::optional<Vec3> normal = common_normal(p0, p1, p2, p3);
  if (!normal) return dot(p1 - p2, p0 - p2) <= 0 || dot(p0 - p3, p1 - p3) <= 0 ? 1 : 0;

  // A point off the plane turns the side tests within it into orientations in space.
  const double lengths =
      distance(p0, p1) + distance(p2, p3) + distance(p0, p2) + distance(p0, p3) + distance(p1, p2) + distance(p1, p3);
  // The mean of the six distances sets the height, so the lifted point stays in proportion to the
  // segments.
  const Vec3 lifted = (p0 + p1 + p2 + p3) / 4 + lengths / 6 * *normal;
  // Segments in one plane miss each other when both ends of one lie clearly to one side of the
  // other's line, so either finding is enough for 0.
  return on_one_side(p0, p1, lifted, p2, p3) || on_one_side(p2, p3, lifted, p0, p1) ? 0 : 1;
}

}  // namespace tfe
