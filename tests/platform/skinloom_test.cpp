// The surface mesher on small CAD descriptions made in code: planes, a plane with a hole, parts of cylinders and
// spheres, a closed cylinder with its seam, a sphere with its poles, faces that meet at tangent and sharp edges, and a
// closed box.
#include <gtest/gtest.h>
#include <tessiva/context.h>
#include <tessiva/mesh.h>
#include <tessiva/message.h>
#include <tessiva/sizemap.h>
#include <tessiva/skinloom.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <numbers>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "kernel/geometry/vec3.h"

namespace tessiva::test {
namespace {

using tfe::Vec3;
using Vec2 = std::array<double, 2>;

// A surface of the test: its point and derivatives, its distance from a point, its normal du x dv at a point near it,
// and the parameters of a point on it (u taken within half a turn of a reference, where u is an angle).
struct Surface {
  std::function<void(double u, double v, Vec3& xyz, Vec3& du, Vec3& dv, Vec3& duu, Vec3& duv, Vec3& dvv)> evaluate;
  std::function<double(const Vec3&)> distance;
  std::function<Vec3(const Vec3&)> normal;
  std::function<Vec2(const Vec3&, double u_near)> parameters;
  bool planar = false;
};

// The angle of (x, y) taken within half a turn of a reference.
double angle_near(double x, double y, double reference) {
  double u = std::atan2(y, x);
  while (u < reference - std::numbers::pi) u += 2.0 * std::numbers::pi;
  while (u > reference + std::numbers::pi) u -= 2.0 * std::numbers::pi;
  return u;
}

Surface plane(Vec3 o, Vec3 a, Vec3 b) {
  Surface s;
  s.planar = true;
  s.evaluate = [=](double u, double v, Vec3& x, Vec3& du, Vec3& dv, Vec3& duu, Vec3& duv, Vec3& dvv) {
    for (int k = 0; k < 3; ++k) x[k] = o[k] + u * a[k] + v * b[k], du[k] = a[k], dv[k] = b[k];
    duu = duv = dvv = Vec3{};
  };
  const Vec3 n = cross(a, b);
  s.distance = [=](const Vec3& x) { return std::abs(dot(x - o, n)) / norm(n); };
  s.normal = [=](const Vec3&) { return n; };
  // The axes of the test planes are orthonormal.
  s.parameters = [=](const Vec3& x, double) { return Vec2{dot(x - o, a), dot(x - o, b)}; };
  return s;
}

// Radius r about the z axis; u the angle, v the height.
Surface cylinder(double r) {
  Surface s;
  s.evaluate = [=](double u, double v, Vec3& x, Vec3& du, Vec3& dv, Vec3& duu, Vec3& duv, Vec3& dvv) {
    x = {r * std::cos(u), r * std::sin(u), v};
    du = {-r * std::sin(u), r * std::cos(u), 0.0};
    dv = {0.0, 0.0, 1.0};
    duu = {-r * std::cos(u), -r * std::sin(u), 0.0};
    duv = dvv = Vec3{};
  };
  s.distance = [=](const Vec3& x) { return std::abs(std::hypot(x[0], x[1]) - r); };
  s.normal = [](const Vec3& x) { return Vec3{x[0], x[1], 0.0}; };
  s.parameters = [](const Vec3& x, double u_near) { return Vec2{angle_near(x[0], x[1], u_near), x[2]}; };
  return s;
}

// Radius r about the origin; u the longitude, v the latitude.
Surface sphere(double r) {
  Surface s;
  s.evaluate = [=](double u, double v, Vec3& x, Vec3& du, Vec3& dv, Vec3& duu, Vec3& duv, Vec3& dvv) {
    const double cu = std::cos(u), su = std::sin(u), cv = std::cos(v), sv = std::sin(v);
    x = {r * cv * cu, r * cv * su, r * sv};
    du = {-r * cv * su, r * cv * cu, 0.0};
    dv = {-r * sv * cu, -r * sv * su, r * cv};
    duu = {-r * cv * cu, -r * cv * su, 0.0};
    duv = {r * sv * su, -r * sv * cu, 0.0};
    dvv = {-r * cv * cu, -r * cv * su, -r * sv};
  };
  s.distance = [=](const Vec3& x) { return std::abs(norm(x) - r); };
  s.normal = [](const Vec3& x) { return x; };
  s.parameters = [](const Vec3& x, double u_near) {
    return Vec2{angle_near(x[0], x[1], u_near), std::asin(std::clamp(x[2] / norm(x), -1.0, 1.0))};
  };
  return s;
}

// The saddle z = k (x^2 - y^2), curved both ways with opposite signs; u = x, v = y. Its distance is the first-order
// one, the height over the surface times the cosine of its slope, which the chords of the tests are small enough for.
Surface saddle(double k) {
  Surface s;
  s.evaluate = [=](double u, double v, Vec3& x, Vec3& du, Vec3& dv, Vec3& duu, Vec3& duv, Vec3& dvv) {
    x = {u, v, k * (u * u - v * v)};
    du = {1.0, 0.0, 2.0 * k * u};
    dv = {0.0, 1.0, -2.0 * k * v};
    duu = {0.0, 0.0, 2.0 * k};
    duv = Vec3{};
    dvv = {0.0, 0.0, -2.0 * k};
  };
  const auto normal = [=](const Vec3& x) { return Vec3{-2.0 * k * x[0], 2.0 * k * x[1], 1.0}; };
  s.distance = [=](const Vec3& x) { return std::abs(x[2] - k * (x[0] * x[0] - x[1] * x[1])) / norm(normal(x)); };
  s.normal = normal;
  s.parameters = [](const Vec3& x, double) { return Vec2{x[0], x[1]}; };
  return s;
}

// A p-curve: a segment or a circle of the (u, v) plane.
struct PCurve {
  Vec2 start{}, end{};
  Vec2 centre{};
  double radius = 0.0;   // a circle when positive, run counter-clockwise for t in [0, 2 pi]
  bool swapped = false;  // u and v exchanged
};

int surface_callback(const double* uv, double* xyz, double* du, double* dv, double* duu, double* duv, double* dvv,
                     void* data) {
  Vec3 x, a, b, aa, ab, bb;
  static_cast<const Surface*>(data)->evaluate(uv[0], uv[1], x, a, b, aa, ab, bb);
  const auto put = [](double* out, const Vec3& value) {
    if (out != nullptr) out[0] = value.x, out[1] = value.y, out[2] = value.z;
  };
  put(xyz, x), put(du, a), put(dv, b), put(duu, aa), put(duv, ab), put(dvv, bb);
  return 0;
}

int pcurve_callback(double t, double* uv, double* duv, double* d2uv, void* data) {
  const PCurve& c = *static_cast<const PCurve*>(data);
  if (c.radius > 0.0) {
    uv[0] = c.centre[0] + c.radius * std::cos(t), uv[1] = c.centre[1] + c.radius * std::sin(t);
  } else {
    uv[0] = c.start[0] + t * (c.end[0] - c.start[0]), uv[1] = c.start[1] + t * (c.end[1] - c.start[1]);
  }
  if (c.swapped) std::swap(uv[0], uv[1]);
  if (duv != nullptr) duv[0] = duv[1] = 0.0;
  if (d2uv != nullptr) d2uv[0] = d2uv[1] = 0.0;
  return 0;
}

// Face sizing answered to the mesher: angle, chordal error, min and max size for every face.
struct FaceSizing {
  double angle = 0.0, chord = 0.0, min = 0.0, max = 0.0;
};

int face_size_callback(int, double* angle, double* chord, double* min_size, double* max_size, void* data) {
  const FaceSizing& s = *static_cast<const FaceSizing*>(data);
  *angle = s.angle, *chord = s.chord, *min_size = s.min, *max_size = s.max;
  return 0;
}

struct Mesh {
  std::vector<Vec3> xyz;
  std::vector<std::array<int, 3>> triangles;  // from 0
  std::vector<int> triangle_tags;
  std::vector<std::array<int, 2>> edges;
  std::vector<int> edge_tags;
};

class SurfaceMesher : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = tessiva_context_new();
    ASSERT_NE(context_, nullptr);
    cad_ = tessiva_cad_new(context_);
    session_ = tessiva_skinloom_session_new(context_);
    ASSERT_NE(cad_, nullptr);
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override {
    tessiva_skinloom_session_delete(session_);
    tessiva_sizemap_delete(face_sizes_);
    face_sizes_ = nullptr;
    tessiva_cad_delete(cad_);
    tessiva_context_delete(context_);
  }

  int vertex(const Vec3& xyz) {
    const int id = next_id_++;
    const double at[3] = {xyz.x, xyz.y, xyz.z};
    EXPECT_NE(tessiva_cad_vertex_new(cad_, id, at), nullptr);
    return id;
  }

  tessiva_cad_face_t* face(const Surface& surface, Vec2 u_range, Vec2 v_range) {
    surfaces_.push_back(surface);
    const int id = next_id_++;
    tessiva_cad_face_t* f = tessiva_cad_face_new(cad_, id, surface_callback, &surfaces_.back());
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(tessiva_cad_face_set_tag(f, id), 0);
    EXPECT_EQ(tessiva_cad_face_set_orientation(f, 1), 0);
    EXPECT_EQ(tessiva_cad_face_set_surface_parametric_range(f, u_range.data(), v_range.data()), 0);
    tags_[id] = &surfaces_.back();
    return f;
  }

  void edge(tessiva_cad_face_t* f, int id, const PCurve& curve, double t1, int first, int last) {
    pcurves_.push_back(curve);
    tessiva_cad_edge_t* e = tessiva_cad_edge_new(f, id, 0.0, t1, pcurve_callback, &pcurves_.back());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(tessiva_cad_edge_set_tag(e, id), 0);
    EXPECT_EQ(tessiva_cad_edge_set_orientation(e, 1), 0);
    EXPECT_EQ(tessiva_cad_edge_set_extremities(e, first, last), 0);
  }
  void line(tessiva_cad_face_t* f, int id, Vec2 from, Vec2 to, int first, int last) {
    edge(f, id, PCurve{from, to}, 1.0, first, last);
  }

  void size_faces(const FaceSizing& sizing) {
    sizing_ = sizing;
    face_sizes_ = tessiva_sizemap_new_on_cad(cad_, TESSIVA_SIZEMAP_CAD_FACE,
                                             reinterpret_cast<tessiva_size_function_t>(face_size_callback), &sizing_);
    ASSERT_NE(face_sizes_, nullptr);
    ASSERT_EQ(tessiva_skinloom_set_sizemap(session_, face_sizes_), 0);
  }

  // Meshes the description; the result must be the one given, a mesh whose triangles all have the wanted shape unless
  // said otherwise, or either result of a mesh made for kAnyMesh.
  static constexpr int kAnyMesh = 100;
  Mesh compute(const char* max_size, int expected = TESSIVA_SKINLOOM_MESH_MADE) {
    EXPECT_EQ(tessiva_skinloom_set_cad(session_, cad_), 0);
    EXPECT_EQ(tessiva_skinloom_set_param(session_, "max_size", max_size), 0);
    const int result = tessiva_skinloom_compute_mesh(session_);
    if (expected == kAnyMesh) {
      EXPECT_TRUE(result == TESSIVA_SKINLOOM_MESH_MADE || result == TESSIVA_SKINLOOM_MESH_MADE_WITH_WARNINGS) << result;
    } else {
      EXPECT_EQ(result, expected);
    }
    tessiva_mesh_t* out = nullptr;
    Mesh mesh;
    if (tessiva_skinloom_get_mesh(session_, &out) != 0) return mesh;
    int count = 0;
    tessiva_mesh_get_vertex_count(out, &count);
    mesh.xyz.resize(count);
    for (int i = 0; i < count; ++i) {
      double xyz[3] = {};
      tessiva_mesh_get_vertex_coordinates(out, i + 1, xyz);
      mesh.xyz[i] = {xyz[0], xyz[1], xyz[2]};
    }
    tessiva_mesh_get_triangle_count(out, &count);
    for (int i = 1; i <= count; ++i) {
      std::array<int, 3> v{};
      int tag = 0;
      tessiva_mesh_get_triangle_vertices(out, i, v.data());
      tessiva_mesh_get_triangle_tag(out, i, &tag);
      mesh.triangles.push_back({v[0] - 1, v[1] - 1, v[2] - 1});
      mesh.triangle_tags.push_back(tag);
    }
    tessiva_mesh_get_edge_count(out, &count);
    for (int i = 1; i <= count; ++i) {
      std::array<int, 2> v{};
      int tag = 0;
      tessiva_mesh_get_edge_vertices(out, i, v.data());
      tessiva_mesh_get_edge_tag(out, i, &tag);
      mesh.edges.push_back({v[0] - 1, v[1] - 1});
      mesh.edge_tags.push_back(tag);
    }
    return mesh;
  }

  // Watertight: every edge of a triangle is met once each way, except those of the open boundary, met once and
  // present among the tagged edges of the mesh. The boundary edges are those of the description when closed is set.
  static void expect_watertight(const Mesh& mesh, bool closed) {
    std::map<std::array<int, 2>, int> directed;
    for (const auto& t : mesh.triangles)
      for (int i = 0; i < 3; ++i) ++directed[{t[i], t[(i + 1) % 3]}];
    std::map<std::array<int, 2>, int> mesh_edges;
    for (const auto& e : mesh.edges) ++mesh_edges[{std::min(e[0], e[1]), std::max(e[0], e[1])}];
    std::size_t open = 0;
    for (const auto& [e, count] : directed) {
      EXPECT_EQ(count, 1) << "edge met twice the same way";
      if (directed.count({e[1], e[0]}) == 0) {
        ++open;
        EXPECT_EQ(mesh_edges.count({std::min(e[0], e[1]), std::max(e[0], e[1])}), 1u) << "a hole inside a face";
      }
    }
    if (closed) {
      EXPECT_EQ(open, 0u);
    }
  }

  // Every vertex on its surface, every point of every triangle within the chordal error of it, turned along du x dv
  // in space and counter-clockwise in (u, v), every edge within [min / 1.5, 1.5 max] of the sizes, on planes no angle
  // below 20 degrees, and, in a mesh made without a warning, every triangle of the least quality or better.
  void expect_on_surfaces(const Mesh& mesh, double chord, double max_size, double min_size = 0.0,
                          bool shaped = true) const {
    double smallest_angle = 180.0;
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
      const Surface& surface = *tags_.at(mesh.triangle_tags[i]);
      const auto& t = mesh.triangles[i];
      const Vec3 &a = mesh.xyz[t[0]], &b = mesh.xyz[t[1]], &c = mesh.xyz[t[2]];
      Vec3 centroid;
      for (int k = 0; k < 3; ++k) centroid[k] = (a[k] + b[k] + c[k]) / 3.0;
      for (const Vec3* p : {&a, &b, &c}) EXPECT_LT(surface.distance(*p), 1e-9);
      EXPECT_LT(deviation(surface, a, b, c), chord) << "triangle " << i;
      if (shaped) {
        EXPECT_GE(quality(a, b, c), kLeastQuality) << "triangle " << i;
      }
      EXPECT_GT(dot(cross(b - a, c - a), surface.normal(centroid)), 0.0) << "triangle " << i;
      expect_counter_clockwise_in_plane(surface, a, b, c);
      for (int k = 0; k < 3; ++k) {
        const Vec3 e1 = mesh.xyz[t[(k + 1) % 3]] - mesh.xyz[t[k]], e2 = mesh.xyz[t[(k + 2) % 3]] - mesh.xyz[t[k]];
        EXPECT_LT(norm(e1), 1.5 * max_size);
        EXPECT_GT(norm(e1), min_size / 1.5);
        if (surface.planar)
          smallest_angle =
              std::min(smallest_angle, std::acos(dot(e1, e2) / (norm(e1) * norm(e2))) * 180.0 / std::numbers::pi);
      }
    }
    if (smallest_angle < 180.0) {
      EXPECT_GE(smallest_angle, 20.0);
    }
  }

  // The least shape of a triangle that the mesher leaves without a warning.
  static constexpr double kLeastQuality = 0.3;

  // The greatest distance from its surface of the points of a triangle, sampled on a grid of barycentric coordinates.
  static double deviation(const Surface& surface, const Vec3& a, const Vec3& b, const Vec3& c) {
    constexpr int kSteps = 8;
    double greatest = 0.0;
    for (int i = 0; i <= kSteps; ++i)
      for (int j = 0; i + j <= kSteps; ++j) {
        const double u = double(i) / kSteps, v = double(j) / kSteps, w = 1.0 - u - v;
        greatest = std::max(greatest, surface.distance(u * a + v * b + w * c));
      }
    return greatest;
  }

  // The shape of a triangle: its area over that of the equilateral triangle of the same longest edge and perimeter,
  // 1 when equilateral, 0 when flat.
  static double quality(const Vec3& a, const Vec3& b, const Vec3& c) {
    const double ab = norm(b - a), bc = norm(c - b), ca = norm(a - c);
    const double scale = std::sqrt(3.0) / 12.0 * std::max({ab, bc, ca}) * (ab + bc + ca);
    return scale > 0.0 ? 0.5 * norm(cross(b - a, c - a)) / scale : 0.0;
  }

  // The corners of a triangle turn counter-clockwise in the parameter plane of its surface; a corner at a pole, where
  // u has no value, takes that of another corner.
  static void expect_counter_clockwise_in_plane(const Surface& surface, const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3* corners[3] = {&a, &b, &c};
    const auto at_pole = [](const Vec3& p) { return std::hypot(p[0], p[1]) < 1e-9 * norm(p); };
    int reference = 0;
    while (reference < 2 && !surface.planar && at_pole(*corners[reference])) ++reference;
    const double u_near = surface.parameters(*corners[reference], 0.0)[0];
    Vec2 uv[3];
    for (int k = 0; k < 3; ++k) uv[k] = surface.parameters(*corners[k], u_near);
    for (int k = 0; k < 3; ++k)
      if (!surface.planar && at_pole(*corners[k])) uv[k][0] = uv[(k + 1) % 3][0];
    // At a pole the corner's u is a choice: the triangle stands on the pole's line, and only its side of it counts.
    const double turn = (uv[1][0] - uv[0][0]) * (uv[2][1] - uv[0][1]) - (uv[1][1] - uv[0][1]) * (uv[2][0] - uv[0][0]);
    EXPECT_GE(turn, 0.0) << "a triangle turned over in (u, v)";
  }

 public:
  // Descriptions of the tests, each added to the description of the fixture.
  void unit_square_face() { unit_square(); }

  // The square [0, 1]^2 of the plane z = 0 as the outer loop of a face.
  tessiva_cad_face_t* unit_square() {
    const int v[4] = {vertex({0, 0, 0}), vertex({1, 0, 0}), vertex({1, 1, 0}), vertex({0, 1, 0})};
    tessiva_cad_face_t* f = face(plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {0, 1}, {0, 1});
    const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) line(f, 100 + k, uv[k], uv[(k + 1) % 4], v[k], v[(k + 1) % 4]);
    return f;
  }

  // A unit square with a round hole of radius 0.2.
  void square_with_hole() {
    tessiva_cad_face_t* f = unit_square();
    const int at = vertex({0.7, 0.5, 0.0});
    edge(f, 200, PCurve{{}, {}, {0.5, 0.5}, 0.2}, 2.0 * std::numbers::pi, at, at);
  }

  // Half a cylinder of radius 1 and height 2, trimmed by a round hole in its parameter plane.
  void half_cylinder_with_hole() {
    const double pi = std::numbers::pi;
    const int v[4] = {vertex({1, 0, 0}), vertex({-1, 0, 0}), vertex({-1, 0, 2}), vertex({1, 0, 2})};
    tessiva_cad_face_t* f = face(cylinder(1.0), {0, pi}, {0, 2});
    const Vec2 uv[4] = {{0, 0}, {pi, 0}, {pi, 2}, {0, 2}};
    for (int k = 0; k < 4; ++k) line(f, 100 + k, uv[k], uv[(k + 1) % 4], v[k], v[(k + 1) % 4]);
    const double u = pi / 2.0 + 0.4;
    const int at = vertex({std::cos(u), std::sin(u), 1.0});
    edge(f, 200, PCurve{{}, {}, {pi / 2.0, 1.0}, 0.4}, 2.0 * pi, at, at);
  }

  // A closed cylinder of radius 1 and height 2: one face all round, whose seam at u = 0 it meets on both sides, and
  // two discs that meet it at sharp edges.
  void closed_cylinder() {
    const double turn = 2.0 * std::numbers::pi;
    const int low = vertex({1, 0, 0}), high = vertex({1, 0, 2});
    tessiva_cad_face_t* side = face(cylinder(1.0), {0, turn}, {0, 2});
    tessiva_cad_face_t* bottom = face(plane({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), {-1, 1}, {-1, 1});  // u = y, v = x
    tessiva_cad_face_t* top = face(plane({0, 0, 2}, {1, 0, 0}, {0, 1, 0}), {-1, 1}, {-1, 1});     // u = x, v = y
    edge(side, 11, PCurve{{0, 0}, {1, 0}}, turn, low, low);
    edge(bottom, 11, PCurve{{}, {}, {0, 0}, 1.0, true}, turn, low, low);
    edge(side, 12, PCurve{{0, 2}, {1, 2}}, turn, high, high);
    edge(top, 12, PCurve{{}, {}, {0, 0}, 1.0}, turn, high, high);
    seam(side, 13, {0, 0}, {0, 2}, low, high);
  }

  // A whole sphere of radius 1 in one face: its seam at u = 0 met on both sides, its poles edges that collapse.
  void whole_sphere() {
    const double turn = 2.0 * std::numbers::pi, quarter = std::numbers::pi / 2.0;
    const int south = vertex({0, 0, -1}), north = vertex({0, 0, 1});
    tessiva_cad_face_t* f = face(sphere(1.0), {0, turn}, {-quarter, quarter});
    line(f, 21, {0, -quarter}, {turn, -quarter}, south, south);
    line(f, 22, {turn, quarter}, {0, quarter}, north, north);
    seam(f, 23, {0, -quarter}, {0, quarter}, south, north);
  }

  // The saddle z = (x^2 - y^2) / 4 over the square [-1, 1]^2.
  void saddle_patch() {
    const Surface s = saddle(0.25);
    const Vec2 uv[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    int v[4];
    for (int k = 0; k < 4; ++k) v[k] = vertex({uv[k][0], uv[k][1], 0.0});
    tessiva_cad_face_t* f = face(s, {-1, 1}, {-1, 1});
    for (int k = 0; k < 4; ++k) line(f, 100 + k, uv[k], uv[(k + 1) % 4], v[k], v[(k + 1) % 4]);
  }

  // A quarter of a cylinder of radius 1 and a strip of the plane x = 1 that goes on from it without a bend.
  void tangent_strip() {
    const double quarter = std::numbers::pi / 2.0;
    const int a = vertex({1, 0, 0}), d = vertex({1, 0, 1}), b = vertex({0, 1, 0}), c = vertex({0, 1, 1});
    const int e = vertex({1, -1, 0}), g = vertex({1, -1, 1});
    tessiva_cad_face_t* round = face(cylinder(1.0), {0, quarter}, {0, 1});
    tessiva_cad_face_t* flat = face(plane({1, 0, 0}, {0, 0, 1}, {0, -1, 0}), {0, 1}, {0, 1});  // u = z, v = -y
    line(round, 31, {0, 0}, {0, 1}, a, d);
    line(flat, 31, {0, 0}, {1, 0}, a, d);
    line(round, 32, {0, 0}, {quarter, 0}, a, b);
    line(round, 33, {quarter, 0}, {quarter, 1}, b, c);
    line(round, 34, {quarter, 1}, {0, 1}, c, d);
    line(flat, 35, {1, 0}, {1, 1}, d, g);
    line(flat, 36, {1, 1}, {0, 1}, g, e);
    line(flat, 37, {0, 1}, {0, 0}, e, a);
  }

  // The unit cube, six planes with du x dv outward and twelve shared edges.
  void box() {
    int corner[8];
    for (int k = 0; k < 8; ++k) corner[k] = vertex({double(k & 1), double((k >> 1) & 1), double((k >> 2) & 1)});
    struct Side {
      Vec3 o, a, b;
    };
    const Side sides[6] = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                           {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                           {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}};
    const auto corner_at = [](const Vec3& x) {
      return int(std::lround(x[0])) | (int(std::lround(x[1])) << 1) | (int(std::lround(x[2])) << 2);
    };
    for (const Side& side : sides) {
      tessiva_cad_face_t* f = face(plane(side.o, side.a, side.b), {0, 1}, {0, 1});
      const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (int k = 0; k < 4; ++k) {
        // The edge runs from its lower corner to its higher one on both of its faces, and is named by them.
        Vec2 from = uv[k], to = uv[(k + 1) % 4];
        Vec3 p, q;
        for (int d = 0; d < 3; ++d)
          p[d] = side.o[d] + from[0] * side.a[d] + from[1] * side.b[d],
          q[d] = side.o[d] + to[0] * side.a[d] + to[1] * side.b[d];
        int cp = corner_at(p), cq = corner_at(q);
        if (cp > cq) std::swap(cp, cq), std::swap(from, to);
        line(f, 100 + cp * 8 + cq, from, to, corner[cp], corner[cq]);
      }
    }
  }

  // An edge along which the face meets itself, on both of its sides.
  void seam(tessiva_cad_face_t* f, int id, Vec2 from, Vec2 to, int first, int last) {
    pcurves_.push_back(PCurve{from, to});
    tessiva_cad_edge_t* e = tessiva_cad_edge_new(f, id, 0.0, 1.0, pcurve_callback, &pcurves_.back());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(tessiva_cad_edge_set_tag(e, id), 0);
    EXPECT_EQ(tessiva_cad_edge_set_property(e, TESSIVA_CAD_EDGE_BOTH_SIDES), 0);
    EXPECT_EQ(tessiva_cad_edge_set_extremities(e, first, last), 0);
  }

 protected:
  tessiva_context_t* context_ = nullptr;
  tessiva_cad_t* cad_ = nullptr;
  tessiva_skinloom_session_t* session_ = nullptr;
  tessiva_sizemap_t* face_sizes_ = nullptr;
  FaceSizing sizing_;
  std::deque<Surface> surfaces_;
  std::deque<PCurve> pcurves_;
  std::map<int, const Surface*> tags_;
  int next_id_ = 1;
};

TEST_F(SurfaceMesher, MeshesASquareToItsSizeAndShape) {
  unit_square();
  const Mesh mesh = compute("0.1");
  ASSERT_FALSE(mesh.triangles.empty());
  expect_watertight(mesh, false);
  expect_on_surfaces(mesh, 1e-9, 0.1);
  EXPECT_EQ(mesh.edges.size(), 40u);  // each side of length 1 in ten
  EXPECT_GT(mesh.triangles.size(), 150u);
}

// A size left of a line, the max size elsewhere: a wide band, and a band narrower than a hundredth of the square's
// sides, which the edges across it must resolve as well as the face: every edge within a band is at most 1.5 times
// its size.
TEST_F(SurfaceMesher, FollowsASizeMapAtPoints) {
  struct Band {
    double right, size;  // the band 0 <= x < right, and its size
    const char* max_size;
  };
  static const Band bands[] = {{0.5, 0.04, "0.2"}, {0.005, 0.001, "0.05"}};
  for (const Band& band : bands) {
    SCOPED_TRACE(band.right);
    unit_square();
    const auto size_at = [](const double* xyz, double* size, void* data) {
      const Band& b = *static_cast<const Band*>(data);
      *size = xyz[0] < b.right ? b.size : 0.0;
      return 0;
    };
    tessiva_mesh_t* owner = tessiva_mesh_new_in_memory(context_);
    tessiva_sizemap_t* sizes =
        tessiva_sizemap_new(owner, TESSIVA_SIZEMAP_ISO_POINT, reinterpret_cast<tessiva_size_function_t>(+size_at),
                            const_cast<Band*>(&band));
    ASSERT_NE(sizes, nullptr);
    ASSERT_EQ(tessiva_skinloom_set_sizemap(session_, sizes), 0);
    ASSERT_EQ(tessiva_skinloom_set_param(session_, "gradation", "1.3"), 0);  // a smooth way up from the jump
    const Mesh mesh = compute(band.max_size);
    tessiva_sizemap_delete(sizes);
    tessiva_mesh_delete(owner);
    ASSERT_FALSE(mesh.triangles.empty());
    expect_watertight(mesh, false);
    expect_on_surfaces(mesh, 1e-9, std::stod(band.max_size));
    std::size_t small = 0;
    for (const auto& t : mesh.triangles)
      for (int k = 0; k < 3; ++k) {
        const Vec3 &p = mesh.xyz[t[k]], &q = mesh.xyz[t[(k + 1) % 3]];
        if (p[0] >= 0.9 * band.right || q[0] >= 0.9 * band.right) continue;
        EXPECT_LT(norm(p - q), 1.5 * band.size);
        ++small;
      }
    EXPECT_GT(small, 300u);
    TearDown();
    SetUp();
  }
}

TEST_F(SurfaceMesher, LeavesAHoleWhateverTheDirectionOfItsLoop) {
  tessiva_cad_face_t* f = unit_square();
  // A circle run the same way as the outer loop: nesting decides, not the sign of the loop.
  const int at = vertex({0.7, 0.5, 0.0});
  edge(f, 200, PCurve{{}, {}, {0.5, 0.5}, 0.2}, 2.0 * std::numbers::pi, at, at);
  size_faces({15.0, 0.002, 0.0, 0.0});
  const Mesh mesh = compute("0.1");
  ASSERT_FALSE(mesh.triangles.empty());
  expect_watertight(mesh, false);
  expect_on_surfaces(mesh, 1e-9, 0.1);
  for (const auto& t : mesh.triangles) {
    Vec3 centroid{};
    for (const int v : t)
      for (int k = 0; k < 3; ++k) centroid[k] += mesh.xyz[v][k] / 3.0;
    EXPECT_GT(std::hypot(centroid[0] - 0.5, centroid[1] - 0.5), 0.19);
  }
  const auto on_circle = std::count(mesh.edge_tags.begin(), mesh.edge_tags.end(), 200);
  EXPECT_GE(on_circle, 20);  // held to the chordal error 0.002 on radius 0.2
}

TEST_F(SurfaceMesher, FollowsAnEdgeInsideAFaceWithoutEndingTheFace) {
  tessiva_cad_face_t* f = unit_square();
  const int from = vertex({0.2, 0.5, 0.0}), to = vertex({0.8, 0.5, 0.0});
  pcurves_.push_back(PCurve{{0.2, 0.5}, {0.8, 0.5}});
  tessiva_cad_edge_t* inner = tessiva_cad_edge_new(f, 300, 0.0, 1.0, pcurve_callback, &pcurves_.back());
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(tessiva_cad_edge_set_tag(inner, 300), 0);
  ASSERT_EQ(tessiva_cad_edge_set_property(inner, TESSIVA_CAD_EDGE_BOTH_SIDES), 0);
  ASSERT_EQ(tessiva_cad_edge_set_extremities(inner, from, to), 0);
  const Mesh mesh = compute("0.1");
  ASSERT_FALSE(mesh.triangles.empty());
  expect_watertight(mesh, false);
  expect_on_surfaces(mesh, 1e-9, 0.1);
  double area = 0.0;
  std::map<std::array<int, 2>, int> sides;  // triangles on each side of each edge
  for (const auto& t : mesh.triangles) {
    area += 0.5 * norm(cross(mesh.xyz[t[1]] - mesh.xyz[t[0]], mesh.xyz[t[2]] - mesh.xyz[t[0]]));
    for (int k = 0; k < 3; ++k) ++sides[{std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])}];
  }
  EXPECT_NEAR(area, 1.0, 1e-12);
  for (std::size_t e = 0; e < mesh.edges.size(); ++e)
    if (mesh.edge_tags[e] == 300) {
      EXPECT_EQ((sides[{std::min(mesh.edges[e][0], mesh.edges[e][1]), std::max(mesh.edges[e][0], mesh.edges[e][1])}]),
                2);
    }
}

// Two squares side by side, the first coarse and the second fine: the edge they share is sampled once, for the finer
// of the two, whichever face meets it first.
TEST_F(SurfaceMesher, SamplesASharedEdgeForTheFinerOfItsFaces) {
  const int v[6] = {vertex({0, 0, 0}), vertex({1, 0, 0}), vertex({1, 1, 0}),
                    vertex({0, 1, 0}), vertex({2, 0, 0}), vertex({2, 1, 0})};
  const Surface flat = plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  tessiva_cad_face_t* coarse = face(flat, {0, 1}, {0, 1});
  const int coarse_id = next_id_ - 1;
  line(coarse, 100, {0, 0}, {1, 0}, v[0], v[1]);
  line(coarse, 101, {1, 0}, {1, 1}, v[1], v[2]);
  line(coarse, 102, {1, 1}, {0, 1}, v[2], v[3]);
  line(coarse, 103, {0, 1}, {0, 0}, v[3], v[0]);
  tessiva_cad_face_t* fine = face(flat, {1, 2}, {0, 1});
  line(fine, 104, {1, 0}, {2, 0}, v[1], v[4]);
  line(fine, 105, {2, 0}, {2, 1}, v[4], v[5]);
  line(fine, 106, {2, 1}, {1, 1}, v[5], v[2]);
  line(fine, 101, {1, 0}, {1, 1}, v[1], v[2]);

  constexpr double kCoarse = 0.25, kFine = 0.05;
  std::map<int, double> max_sizes = {{coarse_id, kCoarse}, {next_id_ - 1, kFine}};
  const auto answer = [](int id, double* angle, double* chord, double* min_size, double* max_size, void* data) {
    *angle = *chord = *min_size = 0.0;
    *max_size = static_cast<const std::map<int, double>*>(data)->at(id);
    return 0;
  };
  face_sizes_ = tessiva_sizemap_new_on_cad(cad_, TESSIVA_SIZEMAP_CAD_FACE,
                                           reinterpret_cast<tessiva_size_function_t>(+answer), &max_sizes);
  ASSERT_NE(face_sizes_, nullptr);
  ASSERT_EQ(tessiva_skinloom_set_sizemap(session_, face_sizes_), 0);

  ASSERT_EQ(tessiva_skinloom_set_param(session_, "gradation", "1.5"), 0);
  const Mesh mesh = compute("0");
  ASSERT_FALSE(mesh.triangles.empty());
  expect_watertight(mesh, false);
  int shared_segments = 0;
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    if (mesh.edge_tags[e] != 101) continue;
    ++shared_segments;
    EXPECT_LT(norm(mesh.xyz[mesh.edges[e][1]] - mesh.xyz[mesh.edges[e][0]]), 1.5 * kFine);
  }
  EXPECT_GE(shared_segments, 14);
  for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
    const auto& t = mesh.triangles[i];
    const double limit = 1.5 * max_sizes.at(mesh.triangle_tags[i]);
    for (int k = 0; k < 3; ++k) EXPECT_LT(norm(mesh.xyz[t[(k + 1) % 3]] - mesh.xyz[t[k]]), limit);
  }
}

TEST_F(SurfaceMesher, GrowsSizesByTheGradationAwayFromASmallHole) {
  tessiva_cad_face_t* f = unit_square();
  const int at = vertex({0.55, 0.5, 0.0});
  edge(f, 200, PCurve{{}, {}, {0.5, 0.5}, 0.05}, 2.0 * std::numbers::pi, at, at);
  size_faces({15.0, 0.0, 0.0, 0.0});
  ASSERT_EQ(tessiva_skinloom_set_param(session_, "gradation", "1.2"), 0);
  const Mesh mesh = compute("0.25");
  ASSERT_FALSE(mesh.triangles.empty());
  expect_watertight(mesh, false);
  expect_on_surfaces(mesh, 1e-9, 0.25);
  // Every edge within 1.5 times the graded size at its middle: the size on the hole plus 0.2 times the distance.
  const double hole_size = 0.05 * 15.0 * std::numbers::pi / 180.0;
  const auto distance = [](const Vec3& p) { return std::hypot(p[0] - 0.5, p[1] - 0.5) - 0.05; };
  for (const auto& t : mesh.triangles)
    for (int k = 0; k < 3; ++k) {
      const Vec3 &p = mesh.xyz[t[k]], &q = mesh.xyz[t[(k + 1) % 3]];
      EXPECT_LT(norm(p - q), 1.5 * (hole_size + 0.2 * 0.5 * (distance(p) + distance(q))));
    }
}

TEST_F(SurfaceMesher, FollowsTheChordalErrorOnAHalfCylinder) {
  const int v[4] = {vertex({1, 0, 0}), vertex({-1, 0, 0}), vertex({-1, 0, 2}), vertex({1, 0, 2})};
  tessiva_cad_face_t* f = face(cylinder(1.0), {0, std::numbers::pi}, {0, 2});
  const Vec2 uv[4] = {{0, 0}, {std::numbers::pi, 0}, {std::numbers::pi, 2}, {0, 2}};
  for (int k = 0; k < 4; ++k) line(f, 100 + k, uv[k], uv[(k + 1) % 4], v[k], v[(k + 1) % 4]);
  size_faces({0.0, 0.005, 0.0, 0.0});
  const Mesh mesh = compute("0.5");
  ASSERT_FALSE(mesh.triangles.empty());
  expect_watertight(mesh, false);
  expect_on_surfaces(mesh, 0.005, 0.5);
}

TEST_F(SurfaceMesher, FollowsTheAngleOnAPatchOfSphere) {
  const double a = std::numbers::pi / 2.0;
  Vec3 corner[4];
  const Vec2 uv[4] = {{0, -0.5}, {a, -0.5}, {a, 0.5}, {0, 0.5}};
  const Surface s = sphere(2.0);
  int v[4];
  for (int k = 0; k < 4; ++k) {
    Vec3 du, dv, duu, duv, dvv;
    s.evaluate(uv[k][0], uv[k][1], corner[k], du, dv, duu, duv, dvv);
    v[k] = vertex(corner[k]);
  }
  tessiva_cad_face_t* f = face(s, {0, a}, {-0.5, 0.5});
  for (int k = 0; k < 4; ++k) line(f, 100 + k, uv[k], uv[(k + 1) % 4], v[k], v[(k + 1) % 4]);
  size_faces({10.0, 0.0, 0.0, 0.0});
  const Mesh mesh = compute("1.0");
  ASSERT_FALSE(mesh.triangles.empty());
  expect_watertight(mesh, false);
  // An angle of 10 degrees on radius 2: edges of at most 2 pi / 18, and the normals of the sphere at the ends of each
  // edge no further apart than 1.5 times the angle.
  expect_on_surfaces(mesh, 0.02, 2.0 * std::numbers::pi / 18.0);
  for (const auto& t : mesh.triangles)
    for (int k = 0; k < 3; ++k) {
      const Vec3 &p = mesh.xyz[t[k]], &q = mesh.xyz[t[(k + 1) % 3]];
      EXPECT_LT(std::acos(std::clamp(dot(p, q) / (norm(p) * norm(q)), -1.0, 1.0)), 1.5 * std::numbers::pi / 18.0);
    }
}

TEST_F(SurfaceMesher, SamplesEachEdgeOfABoxOnceForBothOfItsFaces) {
  box();
  const Mesh mesh = compute("0.25");
  EXPECT_EQ(mesh.edges.size(), 12u * 4u);  // each side of length 1 in four
}

// CAD points are vertices of the mesh with their tags: one inside a face, one on the edge between two faces, which
// both faces then share, and one on a corner, which is the corner's vertex already.
TEST_F(SurfaceMesher, MakesVerticesOfCadPointsInFacesAndOnEdges) {
  const int v[6] = {vertex({0, 0, 0}), vertex({0.5, 0, 0}), vertex({1, 0, 0}),
                    vertex({1, 1, 0}), vertex({0.5, 1, 0}), vertex({0, 1, 0})};
  tessiva_cad_face_t* left = face(plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {0, 0.5}, {0, 1});
  tessiva_cad_face_t* right = face(plane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {0.5, 1}, {0, 1});
  line(left, 401, {0, 0}, {0.5, 0}, v[0], v[1]);
  line(left, 400, {0.5, 0}, {0.5, 1}, v[1], v[4]);
  line(left, 402, {0.5, 1}, {0, 1}, v[4], v[5]);
  line(left, 403, {0, 1}, {0, 0}, v[5], v[0]);
  line(right, 404, {0.5, 0}, {1, 0}, v[1], v[2]);
  line(right, 405, {1, 0}, {1, 1}, v[2], v[3]);
  line(right, 406, {1, 1}, {0.5, 1}, v[3], v[4]);
  line(right, 400, {0.5, 0}, {0.5, 1}, v[1], v[4]);
  struct Placed {
    tessiva_cad_face_t* face;
    Vec2 uv;
    int tag;
  };
  const Placed placed[3] = {{left, {0.23, 0.61}, 501}, {right, {0.5, 0.37}, 502}, {right, {1.0, 1.0}, 503}};
  for (const Placed& p : placed) {
    tessiva_cad_point_t* point = tessiva_cad_point_new(p.face, p.tag, p.uv.data());
    ASSERT_NE(point, nullptr);
    ASSERT_EQ(tessiva_cad_point_set_tag(point, p.tag), 0);
  }
  const Mesh mesh = compute("0.1");
  ASSERT_FALSE(mesh.triangles.empty());
  expect_watertight(mesh, false);
  expect_on_surfaces(mesh, 1e-9, 0.1);
  const auto vertex_at = [&](const Vec3& x) {
    for (std::size_t i = 0; i < mesh.xyz.size(); ++i)
      if (norm(mesh.xyz[i] - x) < 1e-12) return static_cast<int>(i);
    return -1;
  };
  const int inside = vertex_at({0.23, 0.61, 0}), on_edge = vertex_at({0.5, 0.37, 0}), corner = vertex_at({1, 1, 0});
  ASSERT_GE(inside, 0);
  ASSERT_GE(on_edge, 0);
  ASSERT_GE(corner, 0);
  EXPECT_EQ(std::count_if(mesh.xyz.begin(), mesh.xyz.end(),
                          [](const Vec3& x) {
                            return norm(x - Vec3{1, 1, 0}) < 1e-12;
                          }),
            1);
  tessiva_mesh_t* out = nullptr;
  ASSERT_EQ(tessiva_skinloom_get_mesh(session_, &out), 0);
  const auto tag_of = [&](int index) {
    int tag = 0;
    tessiva_mesh_get_vertex_tag(out, index + 1, &tag);
    return tag;
  };
  EXPECT_EQ(tag_of(inside), 501);
  EXPECT_EQ(tag_of(on_edge), 502);
  // The point on the edge ends two of its segments, and triangles of both faces meet there.
  EXPECT_EQ(std::count_if(mesh.edges.begin(), mesh.edges.end(),
                          [&](const auto& e) { return e[0] == on_edge || e[1] == on_edge; }),
            2);
  std::set<int> faces_there;
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
    if (std::count(mesh.triangles[t].begin(), mesh.triangles[t].end(), on_edge) != 0)
      faces_there.insert(mesh.triangle_tags[t]);
  EXPECT_EQ(faces_there.size(), 2u);
}

// Around a pole the triangles fan out to a ring at about the size from it, whose length is 2 pi times the size: about
// six triangles, whatever the size. Twice that is allowed; more would be needles.
TEST_F(SurfaceMesher, FansOutAroundThePolesOfASphereAsTheSizeNeeds) {
  for (const char* chord : {"0.005", "0.0005"}) {
    SCOPED_TRACE(chord);
    whole_sphere();
    size_faces({0.0, std::stod(chord), 0.0, 0.0});
    const Mesh mesh = compute("0.5", kAnyMesh);
    ASSERT_FALSE(mesh.triangles.empty());
    expect_watertight(mesh, true);
    std::map<int, int> around;  // triangles at each pole, by the sign of z
    for (const auto& t : mesh.triangles)
      for (const int v : t)
        if (std::hypot(mesh.xyz[v][0], mesh.xyz[v][1]) < 1e-12) ++around[mesh.xyz[v][2] > 0 ? 1 : -1];
    EXPECT_EQ(around.size(), 2u);
    for (const auto& [pole, count] : around) {
      EXPECT_GE(count, 3) << pole;
      EXPECT_LE(count, 12) << pole;
    }
    TearDown();
    SetUp();
  }
}

// A description and the sizes that it is meshed to, with what its mesh must be.
struct ShapeCase {
  const char* name;
  void (SurfaceMesher::*build)();
  FaceSizing sizing;  // angle, chordal error, min and max size of every face
  const char* max_size;
  double chord;  // the distance that a triangle may keep from its surface
  bool closed;
  double area;  // of the surfaces: a hole filled or a face left out changes it by far more than the chords do
  int result = TESSIVA_SKINLOOM_MESH_MADE;
};

std::ostream& operator<<(std::ostream& out, const ShapeCase& c) { return out << c.name; }

class MeshedShape : public SurfaceMesher, public ::testing::WithParamInterface<ShapeCase> {};

// Watertight, on its surfaces within the chordal error, turned the right way in space and in the parameter plane,
// edges within [min / 1.5, 1.5 max], no angle below 20 degrees on a plane; each CAD edge meshed once; the area of the
// surfaces within 2 percent, which the chords of these sizes lose.
TEST_P(MeshedShape, MeetsTheSizeAndShapeOfItsFaces) {
  const ShapeCase& shape = GetParam();
  (this->*shape.build)();
  if (shape.sizing.angle > 0.0 || shape.sizing.chord > 0.0 || shape.sizing.min > 0.0) size_faces(shape.sizing);
  const Mesh mesh = compute(shape.max_size, shape.result);
  ASSERT_FALSE(mesh.triangles.empty());
  expect_watertight(mesh, shape.closed);
  expect_on_surfaces(mesh, shape.chord, std::stod(shape.max_size), shape.sizing.min,
                     shape.result == TESSIVA_SKINLOOM_MESH_MADE);
  std::map<std::array<int, 2>, int> edges;
  for (const auto& e : mesh.edges) EXPECT_EQ((++edges[{std::min(e[0], e[1]), std::max(e[0], e[1])}]), 1);
  double area = 0.0;
  for (const auto& t : mesh.triangles)
    area += 0.5 * norm(cross(mesh.xyz[t[1]] - mesh.xyz[t[0]], mesh.xyz[t[2]] - mesh.xyz[t[0]]));
  EXPECT_NEAR(area, shape.area, 0.02 * shape.area);
}

constexpr double kPi = std::numbers::pi;

INSTANTIATE_TEST_SUITE_P(
    Shapes, MeshedShape,
    ::testing::Values(
        ShapeCase{"Square", &SurfaceMesher::unit_square_face, {}, "0.1", 1e-9, false, 1.0},
        ShapeCase{"SquareWithAHole",
                  &SurfaceMesher::square_with_hole,
                  {15.0, 0.002, 0.0, 0.0},
                  "0.1",
                  1e-9,
                  false,
                  1.0 - kPi * 0.2 * 0.2},
        ShapeCase{"HalfCylinderWithAHole",
                  &SurfaceMesher::half_cylinder_with_hole,
                  {0.0, 0.005, 0.0, 0.0},
                  "0.3",
                  0.005,
                  false,
                  2.0 * kPi - kPi * 0.4 * 0.4},
        ShapeCase{
            "ClosedCylinder", &SurfaceMesher::closed_cylinder, {0.0, 0.01, 0.0, 0.0}, "0.3", 0.01, true, 6.0 * kPi},
        ShapeCase{"ClosedCylinderAtAMinSize",
                  &SurfaceMesher::closed_cylinder,
                  {0.0, 1e-5, 0.2, 0.0},
                  "0.5",
                  0.02,
                  true,
                  6.0 * kPi},
        // Two triangles by the seam near a pole keep an angle below 20 degrees, and are reported.
        ShapeCase{"WholeSphere",
                  &SurfaceMesher::whole_sphere,
                  {0.0, 0.005, 0.0, 0.0},
                  "0.5",
                  0.005,
                  true,
                  4.0 * kPi,
                  TESSIVA_SKINLOOM_MESH_MADE_WITH_WARNINGS},
        // 12 degrees on radius 1: edges up to 1.35 x 0.21, whose triangles bulge by up to 0.014.
        ShapeCase{
            "WholeSphereByAngle", &SurfaceMesher::whole_sphere, {12.0, 0.0, 0.0, 0.0}, "1.0", 0.02, true, 4.0 * kPi},
        ShapeCase{"TangentStrip",
                  &SurfaceMesher::tangent_strip,
                  {0.0, 0.005, 0.0, 0.0},
                  "0.2",
                  0.005,
                  false,
                  kPi / 2.0 + 1.0},
        ShapeCase{"Saddle", &SurfaceMesher::saddle_patch, {0.0, 0.002, 0.0, 0.0}, "0.3", 0.002, false, 4.3161},
        ShapeCase{"Box", &SurfaceMesher::box, {}, "0.25", 1e-9, true, 6.0}),
    [](const ::testing::TestParamInfo<ShapeCase>& shape) { return std::string(shape.param.name); });

// Meshes a description that cannot be meshed: the result is a failure with one message, and there is no mesh.
void expect_refused(tessiva_skinloom_session_t* session, tessiva_cad_t* cad, int expected_message) {
  std::vector<int> numbers;
  const auto collect = [](tessiva_message_t* message, void* data) {
    int number = 0;
    tessiva_message_get_number(message, &number);
    static_cast<std::vector<int>*>(data)->push_back(number);
    return 0;
  };
  ASSERT_EQ(tessiva_skinloom_set_message_callback(session, collect, &numbers), 0);
  ASSERT_EQ(tessiva_skinloom_set_cad(session, cad), 0);
  EXPECT_EQ(tessiva_skinloom_compute_mesh(session), TESSIVA_SKINLOOM_FAILED);
  EXPECT_EQ(numbers, std::vector<int>{expected_message});
  tessiva_mesh_t* mesh = nullptr;
  EXPECT_NE(tessiva_skinloom_get_mesh(session, &mesh), 0);
}

TEST_F(SurfaceMesher, ReportsCrossingLoops) {
  tessiva_cad_face_t* f = unit_square();
  const int below = vertex({0.5, -0.5, 0.0}), inside = vertex({0.5, 0.5, 0.0});
  line(f, 300, {0.5, -0.5}, {0.5, 0.5}, below, inside);
  expect_refused(session_, cad_, -2002);
}

TEST_F(SurfaceMesher, ReportsBoundaryPointsThatMeet) {
  tessiva_cad_face_t* f = unit_square();
  // A second CAD vertex on the corner (1, 0): two boundary points at one place of the plane.
  const int again = vertex({1.0, 0.0, 0.0});
  edge(f, 300, PCurve{{}, {}, {0.9, 0.0}, 0.1}, 2.0 * std::numbers::pi, again, again);
  expect_refused(session_, cad_, -2004);
}

// A full turn of a cylinder whose seam is not marked as met on both sides: its loop stays open in the plane.
TEST_F(SurfaceMesher, ReportsLoopsThatDoNotClose) {
  const double turn = 2.0 * std::numbers::pi;
  const int low = vertex({1, 0, 0}), high = vertex({1, 0, 2});
  tessiva_cad_face_t* side = face(cylinder(1.0), {0, turn}, {0, 2});
  edge(side, 11, PCurve{{0, 0}, {1, 0}}, turn, low, low);
  edge(side, 12, PCurve{{0, 2}, {1, 2}}, turn, high, high);
  line(side, 13, {0, 0}, {0, 2}, low, high);
  expect_refused(session_, cad_, -2005);
}

TEST_F(SurfaceMesher, StopsWhenInterruptedAndKeepsTheEarlierMesh) {
  unit_square();
  const Mesh first = compute("0.2");
  tessiva_mesh_t* kept = nullptr;
  ASSERT_EQ(tessiva_skinloom_get_mesh(session_, &kept), 0);
  const auto stop = [](int* stop_now, void*) {
    *stop_now = 1;
    return 0;
  };
  ASSERT_EQ(tessiva_skinloom_set_interrupt_callback(session_, stop, nullptr), 0);
  EXPECT_EQ(tessiva_skinloom_compute_mesh(session_), TESSIVA_SKINLOOM_INTERRUPTED);
  tessiva_mesh_t* mesh = nullptr;
  ASSERT_EQ(tessiva_skinloom_get_mesh(session_, &mesh), 0);
  EXPECT_EQ(mesh, kept);
  int count = 0;
  EXPECT_EQ(tessiva_mesh_get_triangle_count(mesh, &count), 0);
  EXPECT_EQ(count, static_cast<int>(first.triangles.size()));
}

// A face of many points is refined between polls: the third poll, once the face is under way, ends the run.
TEST_F(SurfaceMesher, StopsWhenInterruptedWhileRefiningAFace) {
  unit_square();
  int polls = 0;
  const auto stop_at_third = [](int* stop_now, void* data) {
    *stop_now = ++*static_cast<int*>(data) >= 3 ? 1 : 0;
    return 0;
  };
  ASSERT_EQ(tessiva_skinloom_set_interrupt_callback(session_, stop_at_third, &polls), 0);
  ASSERT_EQ(tessiva_skinloom_set_cad(session_, cad_), 0);
  ASSERT_EQ(tessiva_skinloom_set_param(session_, "max_size", "0.01"), 0);  // some ten thousand points
  EXPECT_EQ(tessiva_skinloom_compute_mesh(session_), TESSIVA_SKINLOOM_INTERRUPTED);
  EXPECT_EQ(polls, 3);
  tessiva_mesh_t* mesh = nullptr;
  EXPECT_NE(tessiva_skinloom_get_mesh(session_, &mesh), 0);
}

TEST_F(SurfaceMesher, ClosesAHalfCylinderWithPlanesOnCurvedAndStraightEdges) {
  const double pi = std::numbers::pi;
  const int a = vertex({1, 0, 0}), b = vertex({-1, 0, 0}), c = vertex({-1, 0, 2}), d = vertex({1, 0, 2});
  tessiva_cad_face_t* side = face(cylinder(1.0), {0, pi}, {0, 2});
  tessiva_cad_face_t* flat = face(plane({0, 0, 0}, {1, 0, 0}, {0, 0, 1}), {-1, 1}, {0, 2});    // y = 0, u = x, v = z
  tessiva_cad_face_t* bottom = face(plane({0, 0, 0}, {0, 1, 0}, {1, 0, 0}), {0, 1}, {-1, 1});  // z = 0, u = y, v = x
  tessiva_cad_face_t* top = face(plane({0, 0, 2}, {1, 0, 0}, {0, 1, 0}), {-1, 1}, {0, 1});     // z = 2, u = x, v = y
  // Each edge is met on its two faces with the same parameter and ends; the arcs are circles on the caps.
  line(flat, 901, {1, 0}, {-1, 0}, a, b);
  line(bottom, 901, {0, 1}, {0, -1}, a, b);
  line(flat, 902, {1, 2}, {-1, 2}, d, c);
  line(top, 902, {1, 0}, {-1, 0}, d, c);
  line(flat, 903, {1, 0}, {1, 2}, a, d);
  line(side, 903, {0, 0}, {0, 2}, a, d);
  line(flat, 904, {-1, 0}, {-1, 2}, b, c);
  line(side, 904, {pi, 0}, {pi, 2}, b, c);
  edge(side, 905, PCurve{{0, 0}, {1, 0}}, pi, a, b);
  edge(bottom, 905, PCurve{{}, {}, {0, 0}, 1.0, true}, pi, a, b);
  edge(side, 906, PCurve{{0, 2}, {1, 2}}, pi, d, c);
  edge(top, 906, PCurve{{}, {}, {0, 0}, 1.0}, pi, d, c);
  size_faces({0.0, 0.01, 0.0, 0.0});
  const Mesh mesh = compute("0.3");
  ASSERT_FALSE(mesh.triangles.empty());
  expect_watertight(mesh, true);
  expect_on_surfaces(mesh, 0.01, 0.3);
}

TEST(SurfaceMesherSession, RefusesWhatItCannotUse) {
  tessiva_context_t* context = tessiva_context_new();
  tessiva_skinloom_session_t* session = tessiva_skinloom_session_new(context);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(tessiva_skinloom_session_new(nullptr), nullptr);
  EXPECT_NE(tessiva_skinloom_set_param(session, "max_size", "-1"), 0);
  EXPECT_NE(tessiva_skinloom_set_param(session, "max_size", "1,5"), 0);
  EXPECT_NE(tessiva_skinloom_set_param(session, "no_such_parameter", "1"), 0);
  EXPECT_NE(tessiva_skinloom_set_param(session, "tags", "ignore"), 0);
  EXPECT_EQ(tessiva_skinloom_set_param(session, "gradation", "1.500000"), 0);
  EXPECT_NE(tessiva_skinloom_set_cad(session, nullptr), 0);
  EXPECT_NE(tessiva_skinloom_compute_mesh(session), 0);  // no description
  tessiva_mesh_t* mesh = nullptr;
  EXPECT_NE(tessiva_skinloom_get_mesh(session, &mesh), 0);
  tessiva_skinloom_session_delete(session);
  tessiva_context_delete(context);
}

}  // namespace
}  // namespace tessiva::test
