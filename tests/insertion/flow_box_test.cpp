// The box around the model, through the C interface: created around a closed model, given by the host, and created
// with a side on the symmetry plane of a half model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "api/host.h"
#include "insertion/normalisation.h"
#include "kernel/geometry/box.h"
#include "kernel/mesh/parameters.h"

namespace tfe::test {
namespace {

constexpr int kModelTag = 1;
constexpr int kBoxTag = 7;
constexpr double kRounding = 1e-9;
// The box is far larger than the model: a coarse filling keeps the runs short.
const Settings kSerialAndCoarse{{"number_of_subdomains", "1"}, {"max_size", "0.5"}};

// The volume between a model's surface and the plane of its cut, through the origin given on that plane; negative when
// the surface is inside out.
double volume_over_cut(const HostMesh& model, const Vec3& origin) {
  double sum = 0;
  for (const Element<3>& triangle : model.triangles) {
    const auto at = [&](int corner) { return model.point(triangle.vertices[corner]) - origin; };
    sum += dot(at(0), cross(at(1), at(2)));
  }
  return sum / 6;
}

// A surface of revolution about the z axis: the profile (radius, height) at parameters 0..1, with `rings` steps along
// it and `segments` round the axis. A profile point at radius 0 is one vertex, and the ends of the profile are put
// exactly on z = 0 when they are meant to lie there.
template <typename Profile>
HostMesh revolved(Profile profile, int rings, int segments) {
  using Key = std::array<int, 2>;
  const auto key = [&](int ring, int segment) {
    const double radius = profile(static_cast<double>(ring) / rings)[0];
    return radius == 0 ? Key{ring, 0} : Key{ring, segment % segments};
  };
  std::vector<std::pair<std::array<Key, 3>, int>> triangles;
  for (int ring = 0; ring < rings; ++ring) {
    for (int s = 0; s < segments; ++s) {
      const Key a = key(ring, s), b = key(ring, s + 1), c = key(ring + 1, s), d = key(ring + 1, s + 1);
      if (c != d) triangles.push_back({{a, c, d}, kModelTag});
      if (a != b) triangles.push_back({{a, d, b}, kModelTag});
    }
  }
  HostMesh surface = welded(triangles, [&](const Key& k) {
    const auto [radius, height] = profile(static_cast<double>(k[0]) / rings);
    const double angle = 2 * std::numbers::pi * k[1] / segments;
    return Vec3{radius * std::cos(angle), radius * std::sin(angle), height};
  });
  return volume_over_cut(surface, {}) < 0 ? inside_out(surface) : surface;
}

// Above z = 0, whose open border is the unit circle in that plane.
HostMesh half_sphere(int rings) {
  return revolved(
      [](double t) {
        const double angle = t * std::numbers::pi / 2;
        return std::array{std::sin(angle), t == 1 ? 0.0 : std::cos(angle)};
      },
      rings, 4 * rings);
}

// The upper half of a ring of radius 2 round a tube of radius 1: its cut is the annulus between radii 1 and 3.
HostMesh half_ring(int rings) {
  return revolved(
      [](double t) {
        const double angle = t * std::numbers::pi;
        return std::array{2 + std::cos(angle), t == 0 || t == 1 ? 0.0 : std::sin(angle)};
      },
      rings, 6 * rings);
}

// The upper half of box(2): its cut, in z = 0.5, is a square whose sides lie on the lattices of wide boxes.
HostMesh half_box() {
  const HostMesh full = box(2);
  std::vector<std::pair<std::array<int, 3>, int>> triangles;
  for (const Element<3>& triangle : full.triangles) {
    const auto above = [&](int v) { return full.point(v).z >= 0.5; };
    if (std::ranges::all_of(triangle.vertices, above)) triangles.push_back({triangle.vertices, kModelTag});
  }
  return welded(triangles, [&](int v) { return full.point(v); });
}

// The unit cube open at z = 0, its corner above the origin pulled out a little, so that the box around it reaches past
// the cut on two sides.
HostMesh open_cube_with_a_corner_out() {
  HostMesh model = box(1);
  std::erase_if(model.triangles, [&](const Element<3>& triangle) {
    return std::ranges::all_of(triangle.vertices, [&](int v) { return model.point(v).z == 0; });
  });
  for (Vec3& p : model.points) {
    if (p == Vec3{0, 0, 1}) p = {0.0037442268768739574, -0.047768503042332017, 1.0406240627139611};
  }
  return tagged(model, kModelTag);
}

// Moves a model whose cut lies on the side z = min of its box onto the given side.
HostMesh onto_side(const HostMesh& model, BoxSymmetry side) {
  const auto map = [side](const Vec3& p) -> Vec3 {
    switch (side) {
      case BoxSymmetry::XMax:
        return {-p.z, p.x, p.y};
      case BoxSymmetry::XMin:
        return {p.z, p.x, p.y};
      case BoxSymmetry::YMax:
        return {p.x, -p.z, p.y};
      case BoxSymmetry::YMin:
        return {p.x, p.z, p.y};
      case BoxSymmetry::ZMax:
        return {p.x, p.y, -p.z};
      default:
        return p;
    }
  };
  const HostMesh moved_model = moved(model, map);
  const bool mirrored = side == BoxSymmetry::XMax || side == BoxSymmetry::YMin || side == BoxSymmetry::ZMax;
  return mirrored ? inside_out(moved_model) : moved_model;
}

// The box that a ratio gives around the model, with the symmetry side left on the model's side.
Box box_around(const HostMesh& model, double ratio) {
  Box box;
  for (const Vec3& p : model.points) box.include(p);
  const double margin = 0.5 * ratio * max_component(box.extent());
  return box.grown({margin, margin, margin});
}

Box with_symmetry_side(Box box, const HostMesh& model, BoxSymmetry side) {
  Box tight;
  for (const Vec3& p : model.points) tight.include(p);
  const int axis = symmetry_axis(side);
  const bool upper = is_upper_side(side);
  (upper ? box.max : box.min)[axis] = (upper ? tight.max : tight.min)[axis];
  return box;
}

double volume_of(const Box& box) {
  const Vec3 e = box.extent();
  return e.x * e.y * e.z;
}

double area_of(const HostMesh& mesh, const Element<3>& triangle) {
  const Vec3& a = mesh.point(triangle.vertices[0]);
  return norm(cross(mesh.point(triangle.vertices[1]) - a, mesh.point(triangle.vertices[2]) - a)) / 2;
}

// The area of the result's box triangles that lie in the plane of a side, and that of the model's cut: the model's
// surface seen along the axis covers exactly what its border encloses.
double box_area_on_side(const HostMesh& result, const Box& box, BoxSymmetry side) {
  const int axis = symmetry_axis(side);
  const double plane = is_upper_side(side) ? box.max[axis] : box.min[axis];
  double area = 0;
  for (const Element<3>& triangle : result.triangles) {
    const auto on_plane = [&](int v) { return std::abs(result.point(v)[axis] - plane) <= kRounding; };
    if (triangle.tag == kBoxTag && std::ranges::all_of(triangle.vertices, on_plane)) area += area_of(result, triangle);
  }
  return area;
}

double cut_area(const HostMesh& model, BoxSymmetry side) {
  const int axis = symmetry_axis(side);
  double area = 0;
  for (const Element<3>& triangle : model.triangles) {
    const Vec3& a = model.point(triangle.vertices[0]);
    area += cross(model.point(triangle.vertices[1]) - a, model.point(triangle.vertices[2]) - a)[axis] / 2;
  }
  return std::abs(area);
}

double face_area(const Box& box, BoxSymmetry side) {
  const int axis = symmetry_axis(side);
  const Vec3 e = box.extent();
  return e.x * e.y * e.z / e[axis];
}

int count_tagged(const HostMesh& mesh, int tag) {
  return static_cast<int>(std::ranges::count_if(mesh.triangles, [&](const Element<3>& t) { return t.tag == tag; }));
}

// A serial run in a box of this ratio, tagged 7, with that side on the symmetry plane.
void ask_for_symmetric_box(const Host& host, double ratio, BoxSymmetry side) {
  constexpr std::array<const char*, 7> kNames{"no", "x_max", "x_min", "y_max", "y_min", "z_max", "z_min"};
  const std::string ratio_text = std::to_string(ratio);
  host.set({{"create_cfd_box", ratio_text.c_str()},
            {"create_cfd_box_symmetry", kNames[static_cast<int>(side)]},
            {"create_cfd_box_tag", "7"}});
  host.set(kSerialAndCoarse);
}

// The space between the model and the box is a domain of its own, beside the model's inside.
bool has_domain_of_volume(const HostMesh& result, double volume) {
  return std::ranges::any_of(volume_by_tag(result),
                             [&](const auto& domain) { return std::abs(domain.second / volume - 1) <= kRounding; });
}

double surface_area(const HostMesh& mesh, int tag) {
  double area = 0;
  for (const Element<3>& triangle : mesh.triangles) {
    if (triangle.tag == tag) area += area_of(mesh, triangle);
  }
  return area;
}

double surface_area(const Box& box) {
  const Vec3 e = box.extent();
  return 2 * (e.x * e.y + e.y * e.z + e.z * e.x);
}

TEST(FlowBox, ACreatedOrGivenBoxIsMeshedUpToTheModel) {
  const HostMesh model = sphere(2);
  const HostMesh host_box = tagged(scaled(box(1), 6, {-3, -3, -3}), 5);
  const struct {
    const char* name;
    HostMesh surface;
    Settings settings;
    Box box;
    int box_tag;
  } cases[] = {
      {"created", model, {{"create_cfd_box", "1"}, {"create_cfd_box_tag", "7"}}, box_around(model, 1), kBoxTag},
      {"created close",
       model,
       {{"create_cfd_box", "0.3"}, {"create_cfd_box_tag", "7"}},
       box_around(model, 0.3),
       kBoxTag},
      {"given", joined(model, host_box), {{"given_cfd_box", "5"}}, Box{{-3, -3, -3}, {3, 3, 3}}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.surface, c.settings);
    host.set(kSerialAndCoarse);
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    EXPECT_TRUE(is_sound(result));
    EXPECT_TRUE(has_domain_of_volume(result, volume_of(c.box) - enclosed_volume(model)));
    EXPECT_EQ(count_tagged(result, kModelTag), std::ssize(model.triangles));
    EXPECT_NEAR(surface_area(result, c.box_tag) / surface_area(c.box), 1, kRounding);
  }
}

// Around a cube of twelve triangles, in a box three times its size: the space between them is filled as the sizes of
// the model and their bounds ask, not by the scaffolding of the start mesh, whose lattice alone would put some
// seventy thousand points there.
TEST(FlowBox, TheFarFieldFollowsTheSizesAndTheirBounds) {
  const HostMesh model = box(1);
  const Box around{{0, 0, 0}, {1, 1, 1}};
  const struct {
    const char* name;
    Settings settings;
    double least_mean;  // of the edges far from the model
    double greatest_mean;
  } cases[] = {
      {"unbounded", {}, 0.4, 2},
      {"max_size", {{"max_size", "0.25"}}, 0.1, 0.3},
      {"min_size", {{"min_size", "1.5"}}, 1.2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(model, {{"create_cfd_box", "2"}, {"number_of_subdomains", "1"}});
    host.set(c.settings);
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    EXPECT_TRUE(is_sound(result));
    const auto far = [&](const Vec3& p) { return gap_between(around, Box{p, p}) > 0.5; };
    const Figures lengths = edge_lengths(result, [&](const Vec3& p, const Vec3& q) { return far(p) && far(q); });
    EXPECT_GT(lengths.mean, c.least_mean);
    EXPECT_LT(lengths.mean, c.greatest_mean);
  }
}

TEST(FlowBox, AHalfModelOnTheSymmetryPlaneIsClosedByTheRestOfThatSide) {
  const struct {
    const char* name;
    HostMesh model;  // on the side
    BoxSymmetry side;
    double ratio;
  } cases[] = {
      {"x max", onto_side(half_sphere(4), BoxSymmetry::XMax), BoxSymmetry::XMax, 1},
      {"x min", onto_side(half_sphere(4), BoxSymmetry::XMin), BoxSymmetry::XMin, 1},
      {"y max", onto_side(half_sphere(4), BoxSymmetry::YMax), BoxSymmetry::YMax, 1},
      {"y min", onto_side(half_sphere(4), BoxSymmetry::YMin), BoxSymmetry::YMin, 1},
      {"z max", onto_side(half_sphere(4), BoxSymmetry::ZMax), BoxSymmetry::ZMax, 1},
      {"z min", half_sphere(4), BoxSymmetry::ZMin, 1},
      // The second lattice is wider than the side, and at 0.25 the first one meets the model's border vertices.
      {"narrow box", half_sphere(4), BoxSymmetry::ZMin, 0.25},
      {"wide box", onto_side(half_sphere(4), BoxSymmetry::YMax), BoxSymmetry::YMax, 4},
      // The cut has a hole, whose part of the side stays.
      {"ring", half_ring(4), BoxSymmetry::ZMin, 1},
      // Lattice points fall on the sides and corners of the cut.
      {"square cut", half_box(), BoxSymmetry::ZMin, 4},
      // A corner of the cut lies inside the side, near its rim: the cut's edges reach across the rim's sides, and the
      // walls of the box stay flat.
      {"corner near the rim", open_cube_with_a_corner_out(), BoxSymmetry::ZMin, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HostMesh& model = c.model;
    Host host(model);
    ask_for_symmetric_box(host, c.ratio, c.side);
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    EXPECT_TRUE(is_sound(result));

    const Box box = with_symmetry_side(box_around(model, c.ratio), model, c.side);
    const int axis = symmetry_axis(c.side);
    const Vec3 on_plane = *std::ranges::max_element(
        model.points, {}, [&](const Vec3& p) { return is_upper_side(c.side) ? p[axis] : -p[axis]; });
    const double expected = volume_of(box) - volume_over_cut(model, on_plane);
    EXPECT_NEAR(volume_of(result) / expected, 1, kRounding);
    EXPECT_EQ(count_tagged(result, kModelTag), std::ssize(model.triangles));
    EXPECT_EQ(count_tagged(result, kModelTag) + count_tagged(result, kBoxTag), std::ssize(result.triangles));
    EXPECT_NEAR(box_area_on_side(result, box, c.side) / (face_area(box, c.side) - cut_area(model, c.side)), 1,
                kRounding);
  }
}

// A closed model touches its symmetry side at one point at most: the side gets the lattices and keeps all of its area.
TEST(FlowBox, ASymmetrySideThatTheModelDoesNotCutStaysWhole) {
  const HostMesh model = sphere(2);
  Host host(model);
  ask_for_symmetric_box(host, 1, BoxSymmetry::ZMax);
  ASSERT_EQ(host.compute(), 0) << host.errors();
  const HostMesh result = host.result();
  EXPECT_TRUE(is_sound(result));
  const Box box = with_symmetry_side(box_around(model, 1), model, BoxSymmetry::ZMax);
  EXPECT_NEAR(box_area_on_side(result, box, BoxSymmetry::ZMax) / face_area(box, BoxSymmetry::ZMax), 1, kRounding);
  EXPECT_NEAR(volume_of(result) / volume_of(box), 1, kRounding);  // the sphere's inside is a domain of its own
}

}  // namespace
}  // namespace tfe::test
