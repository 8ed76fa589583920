// Boundary layers grown from the boundary: prisms over triangles, hexahedra over quadrangles, imprints on the surfaces
// beside them, as a host receives them; and the cavity rule that lets the thin tetrahedra of a layer point exist.
#include <gmock/gmock.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "api/host.h"
#include "hybrid/boundary_layers/layer_extraction.h"
#include "hybrid/boundary_layers/layer_generator.h"
#include "hybrid/boundary_layers/layer_points.h"
#include "hybrid/boundary_layers/layer_recovery.h"
#include "hybrid/boundary_layers/layer_work.h"
#include "hybrid/layer_boundary.h"
#include "kernel/geometry/predicates.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/run_context.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/quality/selection.h"
#include "operators/vertex_insertion.h"
#include "parallel/driver.h"
#include "pipeline/steps.h"
#include "session/messages.h"
#include "sizing/point_filter.h"
#include "support/failing_allocator.h"
#include "support/hybrid_validity.h"
#include "support/mesh_validity.h"

namespace tfe {
namespace {

using test::HostMesh;
using test::HostMessage;

constexpr int kOutward = -1;  // the side of an outward surface that faces its inside
constexpr double kRounding = 1e-9;

// The side quadrangles of prisms whose extrusions are not parallel are warped: their volume depends on the diagonal
// taken, by about the warp of each quadrangle, which is of the order of (h / L)^2 of its area times h.
constexpr double kWarpTolerance = 1e-6;

// A pyramid on a warped side quadrangle counts its warp once more, split along its own diagonal.
constexpr double kCapWarpTolerance = 1e-5;

// The optimisation of the imprinted surfaces moves the layer's vertices on them, and warps the prisms along them more.
constexpr double kImprintWarpTolerance = 1e-4;

// ---- the cavity rule of layer points

// The share of the box's face vertices whose layer point, a 25th of the side of a triangle inside, the options let
// in, with the tetrahedra on the vertex's triangles forced into the cavity as the prisms over them ask.
double accepted_share(tfe_mesh_t& mesh, const tfe_op_opts_t& opts) {
  Vec3 lo{kInfinity, kInfinity, kInfinity};
  Vec3 hi = -lo;
  for (const int v : LiveIds(mesh.vertices)) {
    if (!mesh.vertices.is_surface(v)) continue;
    lo = min_per_axis(lo, mesh.point(v));
    hi = max_per_axis(hi, mesh.point(v));
  }
  const Triangle& first = mesh.triangles.vertices[1];
  const double side = std::min(distance(mesh.point(first[0]), mesh.point(first[1])),
                               distance(mesh.point(first[1]), mesh.point(first[2])));
  tfe_insert_ws_t ws;
  tfe_ball_t ball;
  tfe_intlist_t forced;
  int tried = 0;
  int accepted = 0;
  for (int v = 1; v <= mesh.vertices.count; ++v) {
    if (mesh.vertices.is_deleted(v) || !mesh.vertices.is_surface(v) || mesh.vertices.tetra[v] == 0) continue;
    const std::array<double, 3> p = to_array(mesh.point(v));
    std::array<double, 3> inward{};
    int sides = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const bool low = p[axis] == to_array(lo)[axis];
      const bool high = p[axis] == to_array(hi)[axis];
      if (low || high) inward[axis] = low ? 1 : -1, ++sides;
    }
    if (sides != 1) continue;
    bool collected = false;
    EXPECT_EQ(tfe_mesh_collect_ball_of(mesh, ball, v, collected), kOk);
    forced.clear();
    for (const int t : ball.tetras) {
      for (int face = 0; face < 4; ++face) {
        const Triangle f = inward_face(mesh.tetras.vertices[t], face);
        if (holds(f, v) && !mesh.tetras.is_excluded(t) && tfe_mesh_find_surface_triangle(mesh, f) != 0 &&
            !forced.contains(t)) {
          EXPECT_EQ(forced.push(t), kOk);
        }
      }
    }
    const int point = tfe_mesh_new_vertex(mesh, VertexKind::Volume);
    mesh.vertices.point[point] = mesh.point(v) + side / 25 * to_vec3(inward.data());
    ws.reset();
    ws.vertex = point;
    ws.start_tet = mesh.vertices.tetra[v];
    bool ok = false;
    EXPECT_EQ(tfe_insert_find_cavity_forced(mesh, ws, forced, opts, ok), kOk);
    ++tried;
    accepted += ok ? 1 : 0;
    tfe_mesh_delete_vertex(mesh, point);
  }
  return static_cast<double>(accepted) / tried;
}

// Held to the worst tetrahedron that they replace, the thin tetrahedra that a layer point makes over its bottom refuse
// most points; held to positive volumes only, every one goes in.
TEST(LayerPointCavity, AFixedQualityFloorRefusesThinLayersAndThePositiveVolumeRuleDoesNot) {
  Boundary boundary(test::box(4), [](tessiva_tfe_size_specification_t* sizes) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 1, 0, 1);
  });
  tfe_mesh_t& mesh = boundary.mesh();
  tfe_mesh_install_quality_plain(mesh);
  EXPECT_LT(accepted_share(mesh, kLayerInsertionNoLoss), 0.5);
  EXPECT_EQ(accepted_share(mesh, kLayerInsertion), 1.0);
}

// ---- the point of an extrusion

// The mesh and the context as the generator holds them when the points of the first layer go in.
struct FirstLayerPoints {
  static constexpr int kFree = 1;
  static constexpr int kFrozen = 3;

  explicit FirstLayerPoints(Boundary& boundary) : mesh(boundary.mesh()) {
    EXPECT_EQ(tfe_volins_structures_init(mesh), kOk);
    EXPECT_EQ(tfe_mesh_alloc_vertex_metric_objects(mesh), kOk);
    EXPECT_EQ(tfe_mesh_alloc_tetra_mark(mesh), kOk);
    EXPECT_EQ(tfe_surface_complex_store_alloc(mesh), kOk);
    EXPECT_EQ(tfe_complex_store_create(mesh), kOk);
    EXPECT_EQ(tfe_mesh_alloc_vertex_layer_link(mesh), kOk);
    EXPECT_EQ(tfe_mesh_alloc_vertex_layer_index(mesh), kOk);
    bl = boundary.analyse();
    EXPECT_EQ(tfe_bl_selecter(mesh, *bl), kOk);
    work = tfe_bl_work_new(mesh, kFree, kFrozen);
    tfe_bl_color_tets(mesh, kFree, kFrozen);
    bl->layer = 1;
    tfe_bl_layer_reset(mesh, *bl, kFrozen);
    EXPECT_EQ(tfe_bl_assign_layer_heights(mesh, *bl), kOk);
  }

  std::vector<tfe_bl_ve_t*> growing_ves() const {
    std::vector<tfe_bl_ve_t*> ves;
    for (const Owned<tfe_bl_vtopo_t>& vtopo : bl->topology) {
      for (const Owned<tfe_bl_ve_t>& ve : vtopo->ves) {
        if (ve->is_selected() && ve->height > 0) ves.push_back(ve.get());
      }
    }
    return ves;
  }

  tfe_mesh_t& mesh;
  Owned<tfe_bl_t> bl;
  Owned<tfe_bl_work_t> work;
};

// An extrusion whose direction has no length has no point to give: it stops, and no vertex is made for it, while the
// others of the layer go in.
TEST(LayerPoints, AnExtrusionWithoutDirectionStopsAndMakesNoPoint) {
  Boundary boundary(test::box(2), [](tessiva_tfe_size_specification_t* sizes) {
    for (int tag = 1; tag <= 6; ++tag) {
      tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, 0.01, 1, 0, tag,
                                                                                            kOutward);
    }
  });
  FirstLayerPoints layer(boundary);
  const std::vector<tfe_bl_ve_t*> ves = layer.growing_ves();
  ASSERT_GT(ves.size(), 1U);
  tfe_bl_ve_t& blind = *ves.front();
  blind.direction = {};
  const int vertex_count = layer.mesh.vertices.count;

  ASSERT_EQ(tfe_bl_insert_points_pass(layer.mesh, *layer.bl, *layer.work, PointPass::First), kOk);
  EXPECT_EQ(blind.status, VeStatus::Stopped);
  EXPECT_EQ(blind.top, 0);
  EXPECT_GT(layer.mesh.vertices.count, vertex_count);
  for (const int v : LiveIds(layer.mesh.vertices)) ASSERT_TRUE(is_finite(layer.mesh.point(v))) << v;
  EXPECT_TRUE(std::ranges::any_of(ves, [](const tfe_bl_ve_t* ve) { return ve->status == VeStatus::Inserted; }));
}

// The surface operations of the imprints make tetrahedra without a colour, on both sides of the surface that they cut,
// and report none of them: after the pass every tetrahedron has a colour again, and those outside the frozen one.
TEST(LayerPoints, EveryTetrahedronHasAColourAfterThePass) {
  Boundary boundary(test::box(4),
                    [](tessiva_tfe_size_specification_t* sizes) {
                      tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(
                          sizes, 0.02, 1, 0, 1, kOutward);
                    },
                    {{"boundary_layer_imprinting", "yes"}});
  FirstLayerPoints layer(boundary);
  const tfe_mesh_t& mesh = layer.mesh;
  const auto inserted = [&](ActionKind kind) {
    return std::ranges::count_if(layer.bl->actions, [&](const Owned<tfe_bl_action_t>& action) {
      return action->kind == kind && tfe_bl_action_is_done(*action);
    });
  };

  ASSERT_EQ(tfe_bl_insert_points_pass(layer.mesh, *layer.bl, *layer.work, PointPass::First), kOk);
  ASSERT_GT(inserted(ActionKind::ImprintQuad), 0);
  ASSERT_GT(inserted(ActionKind::Prism), 0);
  int outside = 0;
  for (const int t : LiveIds(mesh.tetras)) {
    ASSERT_NE(static_cast<int>(mesh.tetras.mark[t]), 0) << t;
    if (!mesh.tetras.is_excluded(t)) continue;
    ++outside;
    ASSERT_EQ(static_cast<int>(mesh.tetras.mark[t]), FirstLayerPoints::kFrozen) << t;
  }
  EXPECT_GT(outside, 0);
}

// The work of a run holds the operator contexts that every layer uses. It is made whole or not at all, and a run that
// cannot make it ends out of memory rather than without its layers.
TEST(LayerWork, AWorkObjectThatCannotBeMadeEndsTheRunOutOfMemory) {
  Boundary boundary(test::box(1), [](tessiva_tfe_size_specification_t* sizes) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 1, 0, 1);
  });
  tfe_mesh_t& mesh = boundary.mesh();
  const auto blocks = test::live_allocations();
  for (int n = 1;; ++n) {
    Owned<tfe_bl_work_t> work;
    bool happened = false;
    {
      const test::FailingAllocation failure(n);
      work = tfe_bl_work_new(mesh, FirstLayerPoints::kFree, FirstLayerPoints::kFrozen);
      happened = failure.happened();
    }
    if (!happened) {
      EXPECT_NE(work, nullptr);
      EXPECT_GT(n, 1) << "the work object does not use the test's allocator";
      break;
    }
    EXPECT_EQ(work, nullptr) << n;
    EXPECT_EQ(test::live_allocations(), blocks) << n;
  }
  const test::FailingAllocation failure(1);
  EXPECT_EQ(tfe_bl_insert_layers(mesh, FirstLayerPoints::kFree, 2, FirstLayerPoints::kFrozen), kNoMemory);
}

// ---- as a host receives them

using Constraint = std::function<void(tessiva_tfe_size_specification_t*)>;

struct LayeredHost {
  test::Host host;
  Owned<tessiva_tfe_size_specification_t> sizes;

  LayeredHost(const HostMesh& surface, Constraint add, test::Settings settings)
      : host(surface, settings),
        sizes(tessiva_tfe_size_specification_new(host.context), {&tessiva_tfe_size_specification_delete}) {
    add(sizes.get());
    tessiva_tfe_session_set_size_specification(host.session, sizes.get());
  }
};

// A uniform layer of `layers` at `height` on the tag, towards the inside of an outward surface.
Constraint uniform_layer(double height, int layers, int tag) {
  return [=](tessiva_tfe_size_specification_t* sizes) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, height, layers, 0, tag,
                                                                                          kOutward);
  };
}

// The same on each of the tags 1 to `tags`.
Constraint uniform_layers_on_tags(double height, int layers, int tags) {
  return [=](tessiva_tfe_size_specification_t* sizes) {
    for (int tag = 1; tag <= tags; ++tag) uniform_layer(height, layers, tag)(sizes);
  };
}

const test::Settings kLayerSettings{{"metric", "anisotropic"}, {"optimisation", "no"}};

int count_of(const tessiva_mesh_t* mesh, int (*get)(const tessiva_mesh_t*, int*)) {
  int count = 0;
  get(mesh, &count);
  return count;
}

Vec3 point_of(const tessiva_mesh_t* mesh, int v) {
  std::array<double, 3> xyz{};
  tessiva_mesh_get_vertex_coordinates(mesh, v, xyz.data());
  return to_vec3(xyz.data());
}

// The lengths of the edges that join a prism's ends, each prism's vertices, and its bottom and top centroids.
struct Prisms {
  std::multiset<double> heights;  // rounded to 1e-9
  std::vector<std::array<Vec3, 6>> corners;
};

Prisms prisms_of(const tessiva_mesh_t* mesh) {
  Prisms prisms;
  for (int k = 1; k <= count_of(mesh, tessiva_mesh_get_prism_count); ++k) {
    std::array<int, 6> ids{};
    tessiva_mesh_get_prism_vertices(mesh, k, ids.data());
    std::array<Vec3, 6>& p = prisms.corners.emplace_back();
    for (int i = 0; i < 6; ++i) p[i] = point_of(mesh, ids[i]);
    for (int i = 0; i < 3; ++i) prisms.heights.insert(std::round(distance(p[i], p[i + 3]) / kRounding) * kRounding);
  }
  return prisms;
}

std::set<double> distinct(const std::multiset<double>& values) { return {values.begin(), values.end()}; }

// The quadrangles of the boundary that are no side of a prism: a layer imprinted them, and none stands behind them.
int quadrangles_without_a_prism(const tessiva_mesh_t* mesh) {
  std::vector<std::set<int>> prisms;
  for (int k = 1; k <= count_of(mesh, tessiva_mesh_get_prism_count); ++k) {
    std::array<int, 6> ids{};
    tessiva_mesh_get_prism_vertices(mesh, k, ids.data());
    prisms.emplace_back(ids.begin(), ids.end());
  }
  int alone = 0;
  for (int q = 1; q <= count_of(mesh, tessiva_mesh_get_quadrangle_count); ++q) {
    std::array<int, 4> ids{};
    tessiva_mesh_get_quadrangle_vertices(mesh, q, ids.data());
    const bool on_a_prism = std::ranges::any_of(prisms, [&](const std::set<int>& prism) {
      return std::ranges::all_of(ids, [&](int v) { return prism.contains(v); });
    });
    if (!on_a_prism) ++alone;
  }
  return alone;
}

bool warned_not_conformal(const test::Host& host) {
  return std::ranges::any_of(host.inbox.messages,
                             [](const auto& message) { return message.number == 9'000'000 + kMessageNotConformal; });
}

std::vector<HostMessage> receded_warnings(const test::Host& host) {
  std::vector<HostMessage> warnings;
  for (const auto& message : host.inbox.messages) {
    if (message.number == 9'000'000 + kMessageLayersReceded) warnings.push_back(message);
  }
  return warnings;
}

// Whether each prism stands inside the solid, its top further in than its bottom.
template <typename Depth>
bool inside(const Prisms& prisms, Depth depth) {
  return std::ranges::all_of(prisms.corners, [&](const std::array<Vec3, 6>& p) {
    const Vec3 bottom = (p[0] + p[1] + p[2]) / 3.0;
    const Vec3 top = (p[3] + p[4] + p[5]) / 3.0;
    return std::ranges::all_of(p, [&](const Vec3& q) { return depth(q) >= -kRounding; }) && depth(top) > depth(bottom);
  });
}

double sphere_depth(const Vec3& p) { return 1 - norm(p); }
double box_depth(const Vec3& p) { return std::min({p.x, p.y, p.z, 1 - p.x, 1 - p.y, 1 - p.z}); }

// A cube of two by two by two cells with one corner cell cut away, as a machined part: convex and concave 90-degree
// ridges, convex corners, and a concave corner where three concave ridges meet.
HostMesh notched_cube(int n) {
  std::set<std::array<int, 3>> block;
  for (int x = 0; x < 2; ++x) {
    for (int y = 0; y < 2; ++y) {
      for (int z = 0; z < 2; ++z) {
        if (x + y + z < 3) block.insert({x, y, z});
      }
    }
  }
  return test::cell_block(block, n);
}

double notched_cube_depth(const Vec3& p) {
  const double notch = std::max({0.5 - p.x, 0.5 - p.y, 0.5 - p.z});
  return std::min(box_depth(p), notch);
}

// How much the volume of the prisms may depend on the diagonals taken across their warped sides: the sum, over their
// side quadrangles, of the volume of the tetrahedron of each quadrangle's corners.
double side_warp(const tessiva_mesh_t* mesh) {
  constexpr std::array<std::array<int, 4>, 3> kSides{{{0, 3, 4, 1}, {1, 4, 5, 2}, {2, 5, 3, 0}}};
  double warp = 0;
  for (int k = 1; k <= count_of(mesh, tessiva_mesh_get_prism_count); ++k) {
    std::array<int, 6> ids{};
    tessiva_mesh_get_prism_vertices(mesh, k, ids.data());
    for (const auto& [a, b, c, d] : kSides) {
      const double six = tfe_geom_orient3d(point_of(mesh, ids[a]), point_of(mesh, ids[b]), point_of(mesh, ids[c]),
                                           point_of(mesh, ids[d]));
      warp += std::abs(six) / 6;
    }
  }
  return warp;
}

// A hollow cylinder of n full-length strips a side, between the radii `inner` and 1 and from z = 0 to 2, as CAD
// exports it. Its ring at z = 2 joins the vertex I0 of the inner edge to the chord O-1 O1 of the outer edge, which
// runs cos(2 pi / n) - inner from it: a narrow triangle whose corners the mantles draw together as the layers grow.
HostMesh hollow_cylinder(int n, double inner) {
  HostMesh surface;
  constexpr double kLength = 2;
  // The vertex of ring r (0 outer, 1 inner) at end e (0 at z = 0) and angle step j, counted from 1.
  const auto id = [n](int r, int e, int j) { return 1 + ((j % n + n) % n) + n * (r + 2 * e); };
  for (int e = 0; e < 2; ++e) {
    for (const double radius : {1.0, inner}) {
      for (int j = 0; j < n; ++j) {
        const double angle = 2 * std::numbers::pi * j / n;
        surface.points.push_back({radius * std::cos(angle), radius * std::sin(angle), e * kLength});
      }
    }
  }
  const auto add = [&](int a, int b, int c) { surface.triangles.push_back({.vertices = {a, b, c}, .tag = 1}); };
  for (int j = 0; j < n; ++j) {
    add(id(0, 0, j), id(0, 0, j + 1), id(0, 1, j + 1));  // the outer mantle, facing out
    add(id(0, 0, j), id(0, 1, j + 1), id(0, 1, j));
    add(id(1, 0, j), id(1, 1, j + 1), id(1, 0, j + 1));  // the inner mantle, facing the axis
    add(id(1, 0, j), id(1, 1, j), id(1, 1, j + 1));
    add(id(0, 0, j), id(1, 0, j + 1), id(0, 0, j + 1));  // the ring at z = 0, facing down
    add(id(0, 0, j), id(1, 0, j), id(1, 0, j + 1));
  }
  // The ring at z = 2, facing up: its steps from 1 to n - 2 in pairs, and the six corners round I0 in four.
  for (int j = 1; j < n - 1; ++j) {
    add(id(0, 1, j), id(0, 1, j + 1), id(1, 1, j + 1));
    add(id(0, 1, j), id(1, 1, j + 1), id(1, 1, j));
  }
  add(id(0, 1, -1), id(0, 1, 0), id(0, 1, 1));
  add(id(0, 1, -1), id(0, 1, 1), id(1, 1, 0));  // the narrow one
  add(id(0, 1, 1), id(1, 1, 1), id(1, 1, 0));
  add(id(0, 1, -1), id(1, 1, 0), id(1, 1, -1));
  return surface;
}

struct UniformRow {
  const char* name;
  HostMesh surface;
  int tags;
  double (*depth)(const Vec3&);
  std::set<double> heights;  // of a face vertex, then of a ridge
};

// A uniform layer of three on each tag, towards the inside: three prisms on every triangle, at the layer's height
// along every extrusion and at sqrt(2) of it at a 90-degree ridge; every triangle of the boundary kept.
TEST(BoundaryLayerGrowth, UniformLayersGiveThreePrismsOnEveryTriangleAtTheirHeight) {
  constexpr double kHeight = 0.01;
  const std::vector<UniformRow> rows{
      {"sphere", test::sphere(6), 1, sphere_depth, {kHeight}},
      {"box", test::box(4), 6, box_depth, {kHeight, std::round(kHeight * std::sqrt(2.0) / kRounding) * kRounding}},
      {"notched cube",
       notched_cube(3),
       6,
       notched_cube_depth,
       {kHeight, std::round(kHeight * std::sqrt(2.0) / kRounding) * kRounding}},
  };
  for (const UniformRow& row : rows) {
    SCOPED_TRACE(row.name);
    LayeredHost layered(
        row.surface,
        [&](tessiva_tfe_size_specification_t* sizes) {
          for (int tag = 1; tag <= row.tags; ++tag) {
            tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, kHeight, 3, 0,
                                                                                                  tag, kOutward);
          }
        },
        kLayerSettings);
    ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
    const tessiva_mesh_t* mesh = layered.host.mesh();
    EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(row.surface), side_warp(mesh) + kRounding));
    EXPECT_FALSE(warned_not_conformal(layered.host));
    EXPECT_TRUE(receded_warnings(layered.host).empty());

    const Prisms prisms = prisms_of(mesh);
    EXPECT_EQ(prisms.corners.size(), 3 * row.surface.triangles.size());
    EXPECT_EQ(distinct(prisms.heights), row.heights);
    EXPECT_TRUE(inside(prisms, row.depth));

    std::set<Triangle> input;
    for (const auto& triangle : row.surface.triangles) input.insert(test::lowest_first(triangle.vertices));
    std::set<Triangle> output;
    for (const auto& triangle : layered.host.result().triangles) output.insert(test::lowest_first(triangle.vertices));
    EXPECT_EQ(output, input);
  }
}

// The narrow triangle of the ring is wider than a layer, but the mantles draw its corners 0.0187 closer together in
// each layer, a little more than its width. Holding back one corner saves the first layer; on the second, whichever
// corner is held back alone, it turns over. Held back together, as far as the mantles bear, every triangle keeps its
// three layers.
TEST(BoundaryLayerGrowth, ANarrowTriangleBetweenTwoRimsKeepsItsLayers) {
  const HostMesh surface = hollow_cylinder(12, std::cos(std::numbers::pi / 6) - 0.018);
  LayeredHost layered(surface, uniform_layer(0.01, 3, 1), kLayerSettings);
  ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
  const tessiva_mesh_t* mesh = layered.host.mesh();
  EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(surface), side_warp(mesh) + kRounding));
  EXPECT_EQ(count_of(mesh, tessiva_mesh_get_prism_count), 3 * static_cast<int>(surface.triangles.size()));
  EXPECT_TRUE(receded_warnings(layered.host).empty());
}

// On a surface this fine, each layer deletes enough tetrahedra that they are compacted before the next: the prisms
// that carry their location over from one layer to the next follow the new numbers, and all of them still stand.
TEST(BoundaryLayerGrowth, LayersStayWholeWhenTheTetrahedraAreCompactedBetweenThem) {
  const HostMesh surface = test::sphere(16);
  LayeredHost layered(surface, uniform_layer(0.035, 3, 1), {{"metric", "anisotropic"}});
  ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
  const tessiva_mesh_t* mesh = layered.host.mesh();
  EXPECT_EQ(count_of(mesh, tessiva_mesh_get_prism_count), 3 * static_cast<int>(surface.triangles.size()));
  EXPECT_EQ(count_of(mesh, tessiva_mesh_get_pyramid_count), 0);
  EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(surface), side_warp(mesh) + kRounding));
}

// Thin layers cost about what the surface costs without them: beyond the layers the volume is filled at the spacing of
// the surface, not at the layers' height.
TEST(BoundaryLayerGrowth, BeyondThinLayersTheVolumeTakesTheSpacingOfTheSurface) {
  constexpr int kLayers = 3;
  constexpr int kMostTimesPlain = 3;
  const HostMesh surface = test::sphere(6);
  LayeredHost plain(surface, [](tessiva_tfe_size_specification_t*) {}, {{"metric", "anisotropic"}});
  ASSERT_EQ(plain.host.compute(), 0) << plain.host.errors();
  LayeredHost layered(surface, uniform_layer(0.002, kLayers, 1), {{"metric", "anisotropic"}});
  ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
  const tessiva_mesh_t* mesh = layered.host.mesh();
  EXPECT_EQ(count_of(mesh, tessiva_mesh_get_prism_count), kLayers * static_cast<int>(surface.triangles.size()));
  EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(surface), side_warp(mesh) + kRounding));
  EXPECT_LE(count_of(mesh, tessiva_mesh_get_tetrahedron_count),
            kMostTimesPlain * count_of(plain.host.mesh(), tessiva_mesh_get_tetrahedron_count));
}

struct LawRow {
  const char* name;
  Constraint add;
  std::set<double> heights;
};

// Each mandatory layer of a growing law has the height of its formula; a relative height is a share of the longest
// edge of the triangle.
TEST(BoundaryLayerGrowth, LawsGiveTheHeightsOfTheirFormulas) {
  const std::vector<LawRow> rows{
      {"geometric",
       [](tessiva_tfe_size_specification_t* sizes) {
         tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_oriented_face(sizes, 0.005, 1.5, 1.5,
                                                                                                 3, 3, 0, 1, kOutward);
       },
       {0.005, 0.0075, 0.01125}},
      {"arithmetic",
       [](tessiva_tfe_size_specification_t* sizes) {
         tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_oriented_face(
             sizes, 0.005, 0.002, 0.002, 3, 3, 0, 1, kOutward);
       },
       {0.005, 0.007, 0.009}},
      {"arithmetic on each input triangle",
       [](tessiva_tfe_size_specification_t* sizes) {
         const auto triangles = static_cast<int>(test::sphere(6).triangles.size());
         for (int t = 1; t <= triangles; ++t) {
           tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_on_face(
               sizes, 0.005, 0.002, 0.002, 3, 3, 0, TESSIVA_SEED_TRIANGLE, t, kOutward);
         }
       },
       {0.005, 0.007, 0.009}},
  };
  for (const LawRow& row : rows) {
    SCOPED_TRACE(row.name);
    LayeredHost layered(test::sphere(6), row.add, kLayerSettings);
    ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
    std::set<double> heights;
    for (const double h : distinct(prisms_of(layered.host.mesh()).heights)) heights.insert(std::round(h * 1e6) / 1e6);
    EXPECT_EQ(heights, row.heights);
  }
}

// The box's triangles all have the same longest edge, a side's diagonal.
TEST(BoundaryLayerGrowth, ARelativeHeightMultipliesTheLongestEdge) {
  LayeredHost layered(
      test::box(4),
      [](tessiva_tfe_size_specification_t* sizes) {
        for (int tag = 1; tag <= 6; ++tag) {
          tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, 0.05, 1, 1, tag,
                                                                                                kOutward);
        }
      },
      kLayerSettings);
  ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
  const std::set<double> heights = distinct(prisms_of(layered.host.mesh()).heights);
  ASSERT_FALSE(heights.empty());
  EXPECT_NEAR(*heights.begin(), 0.05 * 0.25 * std::sqrt(2.0), kRounding);
}

// Layers on both sides of the inner sphere of two nested ones: towards the cavity and towards the shell between them.
TEST(BoundaryLayerGrowth, LayersOnTwoTagsAndOnBothSidesAreValid) {
  const HostMesh surface = test::nested(4);
  LayeredHost layered(
      surface,
      [](tessiva_tfe_size_specification_t* sizes) {
        tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 2, 0, 1);
        tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 2, 0, 2);
      },
      {{"metric", "anisotropic"}});
  ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
  const tessiva_mesh_t* mesh = layered.host.mesh();
  EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(test::sphere(4)), kWarpTolerance));
  EXPECT_GT(count_of(mesh, tessiva_mesh_get_prism_count), 0);
}

// A run split into sub-domains grows its layers in the part that covers the whole domain: they are those of a single
// one.
TEST(BoundaryLayerGrowth, ASplitRunGrowsTheLayersOverTheWholeDomain) {
  const HostMesh surface = test::sphere(4);
  LayeredHost layered(surface, uniform_layer(0.01, 2, 1), {{"metric", "anisotropic"}, {"number_of_subdomains", "2"}});
  ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
  const tessiva_mesh_t* mesh = layered.host.mesh();
  EXPECT_EQ(count_of(mesh, tessiva_mesh_get_prism_count), 2 * static_cast<int>(surface.triangles.size()));
  EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(surface), side_warp(mesh) + kRounding));
}

struct FlowRow {
  const char* name;
  std::vector<int> tags;  // that carry the layer
  double (*depth)(const Vec3&);
};

// How far a point lies inside the box round the notched cube, and how far outside the cube.
double flow_box_depth(const Vec3& p) { return 2 * box_depth((p + Vec3{0.5, 0.5, 0.5}) / 2); }
double off_model_depth(const Vec3& p) { return -notched_cube_depth(p); }

// External flow: the notched cube inside a box twice its size. A layer of three on the box towards the cube, or on the
// cube's ridges and corners out towards the box, stands on every triangle of its tags and in the space between them;
// the cube's inside is meshed too.
TEST(BoundaryLayerGrowth, ExternalFlowLayersOnTheBoxOrOnTheModelStandOnEveryTriangle) {
  const HostMesh box = test::scaled(test::box(2), 2, {-0.5, -0.5, -0.5});
  const HostMesh surface = test::joined(box, test::tagged(test::inside_out(notched_cube(2)), 7));
  const std::vector<FlowRow> rows{{"on the box", {1, 2, 3, 4, 5, 6}, flow_box_depth},
                                  {"on the model", {7}, off_model_depth}};
  for (const FlowRow& row : rows) {
    SCOPED_TRACE(row.name);
    LayeredHost layered(
        surface,
        [&](tessiva_tfe_size_specification_t* sizes) {
          for (const int tag : row.tags) {
            tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, 0.02, 3, 0,
                                                                                                  tag, kOutward);
          }
        },
        kLayerSettings);
    ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
    const tessiva_mesh_t* mesh = layered.host.mesh();
    EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(box), side_warp(mesh) + kRounding));
    const auto layered_triangles = std::ranges::count_if(
        surface.triangles, [&](const auto& triangle) { return std::ranges::count(row.tags, triangle.tag) > 0; });
    EXPECT_EQ(count_of(mesh, tessiva_mesh_get_prism_count), 3 * layered_triangles);
    EXPECT_TRUE(inside(prisms_of(mesh), row.depth));
  }
}

// The box with the triangles of each pair that `merged` picks joined into the quadrangle they split.
HostMesh with_quadrangles(const HostMesh& box, const std::function<bool(std::size_t)>& merged) {
  HostMesh surface{.points = box.points};
  for (std::size_t i = 0; i < box.triangles.size(); i += 2) {
    const auto& [a, b, c] = box.triangles[i].vertices;
    if (merged(i)) {
      surface.quadrangles.push_back({{a, b, c, box.triangles[i + 1].vertices[2]}, box.triangles[i].tag});
    } else {
      surface.triangles.push_back(box.triangles[i]);
      surface.triangles.push_back(box.triangles[i + 1]);
    }
  }
  return surface;
}

// Every quadrangle under a layer carries a hexahedron in each layer, with the conformity that the output needs: the
// top of the last one faces tetrahedra and gets a pyramid, its sides meet hexahedra or prisms. The volume fills the
// space over a thin layer with points close to its top, which the pyramids must first clear.
TEST(BoundaryLayerGrowth, QuadranglesUnderALayerGiveHexahedra) {
  constexpr int kLayers = 3;
  const HostMesh box = test::box(3);
  // The first triangle with no corner on an edge of the box starts the pair in the middle of a side.
  const auto inside_one_side = [&](int v) {
    const Vec3& p = box.point(v);
    return std::ranges::count_if(std::array{p.x, p.y, p.z}, [](double x) { return x == 0 || x == 1; }) == 1;
  };
  const auto middle =
      static_cast<std::size_t>(std::ranges::find_if(box.triangles,
                                                    [&](const auto& triangle) {
                                                      return std::ranges::all_of(triangle.vertices, inside_one_side);
                                                    }) -
                               box.triangles.begin());
  const struct {
    const char* name;
    HostMesh surface;
  } rows[] = {
      {"a box of quadrangles", with_quadrangles(box, [](std::size_t) { return true; })},
      {"one quadrangle among triangles", with_quadrangles(box, [&](std::size_t i) { return i == middle; })},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LayeredHost layered(
        row.surface,
        [](tessiva_tfe_size_specification_t* sizes) {
          for (int tag = 1; tag <= 6; ++tag) {
            tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, 0.01, kLayers,
                                                                                                  0, tag, kOutward);
          }
        },
        kLayerSettings);
    ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
    const tessiva_mesh_t* mesh = layered.host.mesh();
    const auto quadrangles = static_cast<int>(row.surface.quadrangles.size());
    ASSERT_GT(quadrangles, 0);
    EXPECT_EQ(count_of(mesh, tessiva_mesh_get_hexahedron_count), kLayers * quadrangles);
    EXPECT_EQ(count_of(mesh, tessiva_mesh_get_prism_count), kLayers * static_cast<int>(row.surface.triangles.size()));
    EXPECT_EQ(count_of(mesh, tessiva_mesh_get_pyramid_count), quadrangles);
    EXPECT_EQ(layered.host.result().quadrangles.size(), row.surface.quadrangles.size());
    EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(box), kCapWarpTolerance));
    EXPECT_FALSE(warned_not_conformal(layered.host));
  }
}

// A layer on one side of the box only: the sides of its prisms along the box's edges face tetrahedra, and pyramids
// cap them, though those quadrangles are fifty times longer than high; every prism of the side stays.
TEST(BoundaryLayerGrowth, PyramidsCapTheExposedSidesOfAThinLayer) {
  const HostMesh surface = test::box(2);
  LayeredHost layered(
      surface,
      [](tessiva_tfe_size_specification_t* sizes) {
        tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, 0.02, 3, 0, 1,
                                                                                              kOutward);
      },
      kLayerSettings);
  ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
  const tessiva_mesh_t* mesh = layered.host.mesh();
  const auto on_side = std::ranges::count_if(surface.triangles, [](const auto& triangle) { return triangle.tag == 1; });
  EXPECT_EQ(count_of(mesh, tessiva_mesh_get_prism_count), 3 * on_side);
  EXPECT_GT(count_of(mesh, tessiva_mesh_get_pyramid_count), 0);
  EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(surface), kCapWarpTolerance));
}

// The volume inside the boundary of a result, its quadrangles split along a diagonal.
double enclosed_by_result(HostMesh result) {
  for (const auto& [q, tag, required] : result.quadrangles) {
    result.triangles.push_back({{q[0], q[1], q[2]}, tag});
    result.triangles.push_back({{q[0], q[2], q[3]}, tag});
  }
  return test::enclosed_volume(result);
}

// A layer on one side of the box only, imprinted on the five others: they get the layer's vertices and quadrangles, one
// on every edge of the border in every layer, and the boundary is no longer the input's. A layer higher than those
// edges is imprinted too, as its prisms stand there: the quadrangles are as tall against their width as the prisms'
// sides.
TEST(BoundaryLayerGrowth, ImprintingDrawsTheLayerOnTheSurfacesBesideIt) {
  const struct {
    const char* name;
    int n;  // segments along an edge of the box
    double height;
    int layers;
  } rows[] = {{"thin layers", 4, 0.02, 2}, {"a layer higher than the edges of its border", 8, 0.2, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const HostMesh surface = test::box(row.n);
    LayeredHost layered(surface, uniform_layer(row.height, row.layers, 1),
                        {{"metric", "anisotropic"}, {"boundary_layer_imprinting", "yes"}});
    ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
    const tessiva_mesh_t* mesh = layered.host.mesh();
    const HostMesh result = layered.host.result();
    EXPECT_TRUE(test::is_valid_hybrid(mesh, enclosed_by_result(result), kImprintWarpTolerance));
    EXPECT_NEAR(enclosed_by_result(result), test::enclosed_volume(surface), kRounding);
    const int layered_triangles = static_cast<int>(
        std::ranges::count_if(surface.triangles, [](const auto& triangle) { return triangle.tag == 1; }));
    // A few at the corners, where the layer turns onto two sides at once, may recede, and take the quadrangles on
    // their sides along.
    EXPECT_GE(count_of(mesh, tessiva_mesh_get_prism_count), row.layers * (layered_triangles - 4));
    EXPECT_GE(result.quadrangles.size(), static_cast<std::size_t>(4 * (row.n - 1) * row.layers));
    EXPECT_EQ(quadrangles_without_a_prism(mesh), 0);
  }
}

// A plate thinner than its layer, with one corner lifted, keeps none of it. Imprinting drew the layer on the plate's
// other sides and took it back with the layer: those sides are the input's again, and stay so, with the volume theirs.
TEST(BoundaryLayerGrowth, ImprintsAllTakenBackLeaveTheSurfacesBesideTheLayerAsTheyWere) {
  HostMesh plate;
  plate.points = {{-0.01076785494189752, 0.012890845765693049, 0.017029620209766339},
                  {0, 1, 0.0001},
                  {0, 1, 0},
                  {0, 0, 0},
                  {1, 0, 0},
                  {1, 1, 0},
                  {1, 1, 0.0001},
                  {1, 0, 0.0001}};
  const std::vector<std::pair<std::array<int, 3>, int>> triangles{
      {{1, 2, 3}, 1}, {{1, 3, 4}, 1}, {{5, 6, 7}, 2}, {{5, 7, 8}, 2}, {{5, 8, 1}, 3}, {{5, 1, 4}, 3},
      {{3, 2, 7}, 4}, {{3, 7, 6}, 4}, {{3, 6, 5}, 5}, {{3, 5, 4}, 5}, {{1, 8, 7}, 6}, {{1, 7, 2}, 6}};
  for (const auto& [vertices, tag] : triangles) plate.triangles.push_back({.vertices = vertices, .tag = tag});
  LayeredHost layered(plate, uniform_layer(0.0707, 2, 1),
                      {{"metric", "anisotropic"}, {"boundary_layer_imprinting", "yes"}});
  ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
  const tessiva_mesh_t* mesh = layered.host.mesh();
  const HostMesh result = layered.host.result();
  ASSERT_EQ(count_of(mesh, tessiva_mesh_get_prism_count), 0);
  ASSERT_TRUE(result.quadrangles.empty());
  const double volume = test::enclosed_volume(plate);
  EXPECT_TRUE(test::is_valid_hybrid(mesh, volume, kImprintWarpTolerance));
  EXPECT_NEAR(enclosed_by_result(result), volume, kRounding * volume);
}

// Layered on every side, the L-shaped block gives imprinting nothing to draw the layers on, and the mesh must be that
// of the same run without it, not one filled at the layer height along the ridges. With its top bare, imprinting draws
// the layers there, and must still not fill the volume at the layer height, nor refine the bare top to it.
TEST(BoundaryLayerGrowth, ImprintingCostsLittleMoreThanLayersAlone) {
  const HostMesh block = test::cell_block({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1);  // its top sides have tag 6
  const struct {
    const char* name;
    int bare_tag;  // 0 for none
    double height;
  } rows[] = {{"every side layered", 0, 0.015}, {"the top bare", 6, 0.015}, {"the top bare, thin layers", 6, 0.0015}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::array<int, 2> tetrahedra{};
    for (const bool imprinting : {false, true}) {
      SCOPED_TRACE(imprinting ? "imprinting" : "layers alone");
      LayeredHost layered(block,
                          [&](tessiva_tfe_size_specification_t* sizes) {
                            for (int tag = 1; tag <= 6; ++tag) {
                              if (tag != row.bare_tag) uniform_layer(row.height, 3, tag)(sizes);
                            }
                          },
                          {{"metric", "anisotropic"}, {"boundary_layer_imprinting", imprinting ? "yes" : "no"}});
      ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
      const tessiva_mesh_t* mesh = layered.host.mesh();
      const double enclosed = enclosed_by_result(layered.host.result());
      EXPECT_TRUE(test::is_valid_hybrid(mesh, enclosed, kImprintWarpTolerance));
      EXPECT_NEAR(enclosed, test::enclosed_volume(block), kRounding);
      tetrahedra[imprinting] = count_of(mesh, tessiva_mesh_get_tetrahedron_count);
    }
    EXPECT_GT(tetrahedra[0], 0);
    if (row.bare_tag == 0) {
      EXPECT_EQ(tetrahedra[1], tetrahedra[0]);
    } else {
      EXPECT_LE(tetrahedra[1], 2 * tetrahedra[0]);
    }
  }
}

// Each triangle tagged by the axis nearest its outward normal: 1 to 6 for -x, +x, -y, +y, -z and +z.
HostMesh tagged_by_axis(HostMesh surface) {
  for (auto& triangle : surface.triangles) {
    const auto at = [&](int corner) { return surface.point(triangle.vertices[corner]); };
    const Vec3 n = cross(at(1) - at(0), at(2) - at(0));
    const std::array<double, 3> along{n.x, n.y, n.z};
    int axis = 0;
    for (int i = 1; i < 3; ++i) {
      if (std::abs(along[i]) > std::abs(along[axis])) axis = i;
    }
    triangle.tag = 1 + 2 * axis + (along[axis] > 0 ? 1 : 0);
  }
  return surface;
}

// A tube lying along y, of 24 strips a mantle, with layers a thousandth of its diagonal high on all but its top: the
// strips that face up are a bare tag whose facets meet at 15 degrees, and imprinting draws the layers on them.
// Reshaping that tag moves its vertices on the input; one that left the line where two facets meet would tilt its
// triangles through the wall or out of it.
TEST(BoundaryLayerGrowth, ImprintingKeepsTheBendsOfTheSurfaceBesideTheLayers) {
  const HostMesh tube = tagged_by_axis(test::moved(hollow_cylinder(24, 0.75), [](const Vec3& p) {
    return Vec3{p.x, p.z, -p.y};
  }));
  LayeredHost layered(tube,
                      [](tessiva_tfe_size_specification_t* sizes) {
                        for (int tag = 1; tag <= 5; ++tag) uniform_layer(0.0035, 3, tag)(sizes);
                      },
                      {{"metric", "anisotropic"}, {"boundary_layer_imprinting", "yes"}});
  ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
  const tessiva_mesh_t* mesh = layered.host.mesh();
  const HostMesh result = layered.host.result();
  ASSERT_FALSE(result.quadrangles.empty());
  const double volume = test::enclosed_volume(tube);
  EXPECT_TRUE(test::is_valid_hybrid(mesh, volume, kImprintWarpTolerance));
  EXPECT_NEAR(enclosed_by_result(result), volume, kImprintWarpTolerance * volume);
}

// The vertices of the output that no element uses.
int free_vertices(const tessiva_mesh_t* mesh) {
  std::vector<bool> used(count_of(mesh, tessiva_mesh_get_vertex_count) + 1, false);
  const auto mark = [&](int (*count)(const tessiva_mesh_t*, int*), auto get, auto corners) {
    for (int k = 1; k <= count_of(mesh, count); ++k) {
      decltype(corners) ids{};
      get(mesh, k, ids.data());
      for (const int v : ids) used.at(v) = true;
    }
  };
  mark(tessiva_mesh_get_tetrahedron_count, tessiva_mesh_get_tetrahedron_vertices, std::array<int, 4>{});
  mark(tessiva_mesh_get_pyramid_count, tessiva_mesh_get_pyramid_vertices, std::array<int, 5>{});
  mark(tessiva_mesh_get_prism_count, tessiva_mesh_get_prism_vertices, std::array<int, 6>{});
  mark(tessiva_mesh_get_hexahedron_count, tessiva_mesh_get_hexahedron_vertices, std::array<int, 8>{});
  return static_cast<int>(std::ranges::count(used.begin() + 1, used.end(), false));
}

// The sides beside the layer are required, so no imprint point can split them: those points go again, and the output
// holds no vertex that no element uses.
TEST(BoundaryLayerGrowth, ImprintPointsThatCannotGoInLeaveNoFreeVertex) {
  HostMesh surface = test::box(4);
  for (auto& triangle : surface.triangles) triangle.required = triangle.tag != 1;
  LayeredHost layered(surface, uniform_layer(0.02, 2, 1),
                      {{"metric", "anisotropic"}, {"boundary_layer_imprinting", "yes"}});
  ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
  const tessiva_mesh_t* mesh = layered.host.mesh();
  EXPECT_EQ(free_vertices(mesh), 0);
  EXPECT_EQ(layered.host.result().triangles.size(), surface.triangles.size());
  EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(surface), kImprintWarpTolerance));
}

// How many extrusions the two actions share.
int shared_extrusions(const tfe_bl_action_t& a, const tfe_bl_action_t& b) {
  return static_cast<int>(std::ranges::count_if(a.slots(), [&](const tfe_bl_ve_t* ve) {
    return ve != nullptr && std::ranges::find(b.slots(), ve) != b.slots().end();
  }));
}

// An imprint point is a vertex of the surface beside the layer, which stays whether an element holds it or not. When
// every element at one fails, the prisms that share a side with them go, as anywhere the layers end; those that share
// only a corner stand, since nothing need recede there.
TEST(LayerExtraction, AnImprintPointThatNoElementHoldsTakesBackOnlyItsSideNeighbours) {
  Boundary boundary(test::box(4), uniform_layer(0.02, 1, 1), {{"boundary_layer_imprinting", "yes"}});
  FirstLayerPoints layer(boundary);
  tfe_mesh_t& mesh = layer.mesh;
  ASSERT_EQ(tfe_bl_insert_points_pass(mesh, *layer.bl, *layer.work, PointPass::First), kOk);
  ASSERT_EQ(tfe_bl_insert_points_pass(mesh, *layer.bl, *layer.work, PointPass::Retry), kOk);

  // An imprint point on an edge of the layered side between its corners, whose elements are made to fail: its point
  // put back on its bottom leaves every prism and quadrangle there with two corners in one.
  const auto imprints_on_an_edge = [](const tfe_bl_ve_t& ve) {
    const auto quadrangles = std::ranges::count_if(
        ve.actions, [](const tfe_bl_action_t* action) { return action->kind == ActionKind::ImprintQuad; });
    return quadrangles == 2 && std::ranges::none_of(ve.actions, [](const tfe_bl_action_t* action) {
             return action->kind == ActionKind::ImprintEdge;
           });
  };
  tfe_bl_ve_t* imprinted = nullptr;
  for (const Owned<tfe_bl_vtopo_t>& vtopo : layer.bl->topology) {
    for (const Owned<tfe_bl_ve_t>& ve : vtopo->ves) {
      if (imprinted == nullptr && ve->status == VeStatus::Inserted && imprints_on_an_edge(*ve)) imprinted = ve.get();
    }
  }
  ASSERT_NE(imprinted, nullptr);
  ASSERT_TRUE(mesh.vertices.is_surface(imprinted->top));
  imprinted->top = imprinted->bottom;
  ASSERT_EQ(tfe_bl_extract(mesh, *layer.bl, *layer.work), kOk);

  const std::span<tfe_bl_action_t* const> failed(imprinted->actions.begin(), imprinted->actions.end());
  ASSERT_GE(failed.size(), 3U);
  int side_neighbours = 0;
  int corner_neighbours = 0;
  for (const Owned<tfe_bl_action_t>& action : layer.bl->actions) {
    if (action->kind != ActionKind::Prism || !tfe_bl_action_is_valid(mesh, *action)) continue;
    if (std::ranges::find(failed, action.get()) != failed.end()) {
      EXPECT_FALSE(action->has(ActionFlag::Extracted) && !action->has(ActionFlag::Stopped));
      continue;
    }
    int shared = 0;
    for (const tfe_bl_action_t* other : failed) shared = std::max(shared, shared_extrusions(*action, *other));
    if (shared == 2) {
      ++side_neighbours;
      EXPECT_TRUE(action->has(ActionFlag::Stopped));
    } else if (shared == 1) {
      ++corner_neighbours;
      EXPECT_TRUE(action->has(ActionFlag::Extracted) && !action->has(ActionFlag::Stopped));
    }
  }
  EXPECT_GT(side_neighbours, 0);
  EXPECT_GT(corner_neighbours, 0);
}

constexpr int kWall = 7;

// Two cells side by side along x, scaled into 1 x 0.5 x 0.5, and the wall between them kept as an inner surface of
// tag kWall, standing at right angles on the outer sides it meets.
HostMesh walled_block(int n) {
  const std::set<std::array<int, 3>> cells{{0, 0, 0}, {1, 0, 0}};
  HostMesh surface = test::cell_block(cells, n);
  std::map<std::array<double, 3>, int> ids;
  for (int v = 1; v <= surface.vertex_count(); ++v) ids.emplace(to_array(surface.point(v)), v);
  const auto id = [&](int i, int j) {
    const Vec3 p = Vec3{1.0 * n, 1.0 * i, 1.0 * j} / (2 * n);  // as the block places its nodes
    const auto [entry, is_new] = ids.try_emplace(to_array(p), surface.vertex_count() + 1);
    if (is_new) surface.points.push_back(p);
    return entry->second;
  };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const std::array corners{id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)};
      surface.triangles.push_back({{corners[0], corners[1], corners[2]}, kWall});
      surface.triangles.push_back({{corners[0], corners[2], corners[3]}, kWall});
    }
  }
  return surface;
}

// How many prisms have all the corners of the face among their six.
template <std::size_t N>
int prisms_on(const tessiva_mesh_t* mesh, const std::array<int, N>& face) {
  int on = 0;
  for (int k = 1; k <= count_of(mesh, tessiva_mesh_get_prism_count); ++k) {
    std::array<int, 6> ids{};
    tessiva_mesh_get_prism_vertices(mesh, k, ids.data());
    on += std::ranges::all_of(face, [&](int v) { return std::ranges::find(ids, v) != ids.end(); }) ? 1 : 0;
  }
  return on;
}

// A layer on the side that an inner wall stands on, imprinted on the wall from both of its sides. The points that the
// two sides' imprints would place at one spot of the wall are one with snapping on: the second side takes the point
// that the first drew, so the wall carries quadrangles shared by a prism on either side. With snapping off each side
// draws a point of its own: no quadrangle of the wall can be made of them, and the prisms along it stay out.
TEST(BoundaryLayerGrowth, SnappingLetsTheLayersOnBothSidesOfAWallShareTheirImprintOnIt) {
  constexpr int kLayers = 2;
  const HostMesh surface = walled_block(2);
  const auto under_layer =
      std::ranges::count_if(surface.triangles, [](const auto& triangle) { return triangle.tag == 3; });
  std::map<std::string, int> prisms;
  for (const char* snapping : {"yes", "no"}) {
    SCOPED_TRACE(snapping);
    LayeredHost layered(
        surface,
        [](tessiva_tfe_size_specification_t* sizes) {
          tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, 0.02, kLayers, 0,
                                                                                                3, kOutward);
        },
        {{"metric", "anisotropic"}, {"boundary_layer_imprinting", "yes"}, {"boundary_layer_snapping", snapping}});
    ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
    const tessiva_mesh_t* mesh = layered.host.mesh();
    prisms[snapping] = count_of(mesh, tessiva_mesh_get_prism_count);
    EXPECT_LE(prisms[snapping], kLayers * under_layer);

    int on_wall = 0;
    for (const auto& [q, tag, required] : layered.host.result().quadrangles) {
      if (tag != kWall) continue;
      ++on_wall;
      EXPECT_EQ(prisms_on(mesh, q), 2);
    }
    if (std::string_view(snapping) == "yes") {
      EXPECT_GT(on_wall, 0);
    } else {
      EXPECT_EQ(on_wall, 0);
      // A quadrangle of an inner wall lies between two elements, which the check takes for a fault: it has none here.
      EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(test::cell_block({{0, 0, 0}, {1, 0, 0}}, 2)),
                                        kImprintWarpTolerance));
    }
  }
  EXPECT_GT(prisms["yes"], prisms["no"]);
}

// Before each layer goes in, its actions smooth their extrusion directions unless boundary_layer_smoothing is off;
// the actions are counted either way, and either way the layers are valid.
TEST(BoundaryLayerGrowth, ActionsSmoothTheirDirectionsOnlyWithSmoothingOn) {
  for (const char* smoothing : {"yes", "no"}) {
    SCOPED_TRACE(smoothing);
    const HostMesh surface = test::box(2);
    LayeredHost layered(surface, uniform_layers_on_tags(0.01, 2, 6),
                        {{"metric", "anisotropic"}, {"verbose", "5"}, {"boundary_layer_smoothing", smoothing}});
    ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
    EXPECT_TRUE(test::is_valid_hybrid(layered.host.mesh(), test::enclosed_volume(surface), kWarpTolerance));

    int smoothed = 0, tried = 0, layers = 0;
    for (const auto& message : layered.host.inbox.messages) {
      for (std::size_t at = message.text.find("optimised "); at != std::string::npos;
           at = message.text.find("optimised ", at + 1)) {
        int done = 0, of = 0;
        char rest[16] = {};
        if (std::sscanf(message.text.c_str() + at, "optimised %d/%d action %15s", &done, &of, rest) == 3 &&
            std::string_view(rest) == "smoothed") {
          smoothed += done, tried += of, ++layers;
        }
      }
    }
    EXPECT_GE(layers, 2);  // and one more that finds no height left
    EXPECT_GT(tried, 0);
    if (std::string_view(smoothing) == "yes") {
      EXPECT_GT(smoothed, 0);
    } else {
      EXPECT_EQ(smoothed, 0);
    }
  }
}

// The same over quadrangles: the layer's hexahedra stand on its side, and the five others get its vertices and
// quadrangles. The input quadrangles that the layer's vertices split come back as triangles.
TEST(BoundaryLayerGrowth, ImprintingOverQuadranglesKeepsTheHexahedraAndDrawsTheLayerBesideThem) {
  constexpr int kLayers = 2;
  const HostMesh surface = with_quadrangles(test::box(3), [](std::size_t) { return true; });
  LayeredHost layered(surface,
                      [](tessiva_tfe_size_specification_t* sizes) {
                        tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(
                            sizes, 0.02, kLayers, 0, 1, kOutward);
                      },
                      {{"metric", "anisotropic"}, {"boundary_layer_imprinting", "yes"}});
  ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
  const tessiva_mesh_t* mesh = layered.host.mesh();
  const HostMesh result = layered.host.result();
  EXPECT_TRUE(test::is_valid_hybrid(mesh, enclosed_by_result(result), kImprintWarpTolerance));
  EXPECT_NEAR(enclosed_by_result(result), enclosed_by_result(surface), kRounding);
  // Every quadrangle of the side keeps at least its first hexahedron, and the first layer draws a quadrangle along each
  // of the twelve edges of the side's border. Drawn quadrangles are told by where they stand, within the layers' height
  // of the side: the optimisation of the imprinted sides removes and moves input vertices, so neither the output's
  // numbers nor the input's points tell them.
  const auto on_layer = std::ranges::count_if(surface.quadrangles, [](const auto& q) { return q.tag == 1; });
  EXPECT_GE(count_of(mesh, tessiva_mesh_get_hexahedron_count), on_layer);
  constexpr double kNearTheSide = 0.1;  // beyond the layers' 0.04, well within a third of the box
  const auto drawn = std::ranges::count_if(result.quadrangles, [&](const auto& q) {
    return q.tag != 1 && std::ranges::all_of(q.vertices, [&](int v) { return result.point(v).x < kNearTheSide; });
  });
  EXPECT_GE(drawn, 12);
  EXPECT_FALSE(warned_not_conformal(layered.host));
}

// An imprint point that falls on the edge between the layered side and the one beside it splits nothing of the layer:
// only the quadrangle beside the layer gives way, and the hexahedra of the layered one keep their extrusions.
TEST(LayerPoints, AnImprintOnTheLayersBorderLeavesTheLayeredQuadrangle) {
  Boundary boundary(with_quadrangles(test::box(3), [](std::size_t) { return true; }),
                    [](tessiva_tfe_size_specification_t* sizes) {
                      tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(
                          sizes, 0.02, 1, 0, 1, kOutward);
                    },
                    {{"boundary_layer_imprinting", "yes"}});
  FirstLayerPoints layer(boundary);
  tfe_mesh_t& mesh = layer.mesh;
  const auto imprint = std::ranges::find_if(layer.bl->actions, [](const Owned<tfe_bl_action_t>& action) {
    return action->kind == ActionKind::ImprintQuad && action->ves[0] != nullptr;
  });
  ASSERT_NE(imprint, layer.bl->actions.end());
  const tfe_bl_action_t& action = **imprint;
  const int layered = tfe_surface_complex_of_triangle(mesh, tfe_mesh_find_surface_triangle(mesh, action.layered));
  ASSERT_NE(layered, 0);
  // The two hexahedra over the layered quadrangle, one on each side.
  const auto extrusions_kept = [&] {
    return std::ranges::all_of(std::array{action.layered, reversed(action.layered)}, [&](const Triangle& side) {
      const int* position = layer.bl->hexa_map.find(side);
      return position != nullptr && tfe_bl_action_is_valid(mesh, *layer.bl->actions[*position - 1]);
    });
  };
  ASSERT_TRUE(extrusions_kept());

  // Aimed along the border, the extrusion's point is the middle of the border's edge.
  tfe_bl_ve_t& ve = *action.ves[0];
  const int other_end = action.edge[0] == ve.vertex ? action.edge[1] : action.edge[0];
  const Vec3 along = mesh.point(other_end) - mesh.point(ve.vertex);
  ve.direction = along;
  ve.height_factor = 1;
  ve.height = norm(along) / 2;
  ASSERT_EQ(
      tfe_bl_insert_ve_point_checked(mesh, *layer.bl, *layer.work, ve, tfe_geom_triangle_normal(mesh, action.layered),
                                     tfe_geom_triangle_normal(mesh, action.unlayered)),
      kOk);
  EXPECT_FALSE(tfe_surface_complex_is_deleted(mesh, layered));
  EXPECT_EQ(tfe_surface_complex_get_triangles(mesh, layered).size(), 2U);
  EXPECT_TRUE(extrusions_kept());
  EXPECT_TRUE(std::ranges::all_of(tfe_surface_complex_get_triangles(mesh, layered),
                                  [&](int f) { return !mesh.triangles.is_deleted(f); }));
}

struct SwitchedOffRow {
  const char* name;
  Constraint add;
  test::Settings settings;
};

// Orthogonal and size-driven generation grow layers only where a constraint gives heights: without one they make no
// prism. A host that disables the boundary-layer inserter, or asks for no internal points, gets none even with one.
TEST(BoundaryLayerGrowth, NoPrismWithoutAConstraintOrWithTheLayersSwitchedOff) {
  const Constraint none = [](tessiva_tfe_size_specification_t*) {};
  const Constraint layer = uniform_layer(0.01, 2, 1);
  const std::vector<SwitchedOffRow> rows{
      {"orthogonal without a constraint", none, {{"element_generation", "orthogonal"}}},
      {"size_driven and anisotropic without a constraint",
       none,
       {{"element_generation", "size_driven"}, {"metric", "anisotropic"}}},
      {"the layer inserter disabled", layer, {{"metric", "anisotropic"}, {"disable_inserter", "boundary_layer"}}},
      {"no internal points", layer, {{"metric", "anisotropic"}, {"internal_points", "no"}}},
  };
  const HostMesh surface = test::sphere(4);
  for (const SwitchedOffRow& row : rows) {
    SCOPED_TRACE(row.name);
    LayeredHost layered(surface, row.add, row.settings);
    ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
    EXPECT_EQ(count_of(layered.host.mesh(), tessiva_mesh_get_prism_count), 0);
    EXPECT_TRUE(test::is_valid_hybrid(layered.host.mesh(), test::enclosed_volume(surface)));
  }
}

struct RefusalRow {
  const char* name;
  Constraint add;
  test::Settings settings;
  int code;  // of the error sent, 0 for any
};

TEST(BoundaryLayerGrowth, RefusesLayersWithoutAnisotropyAndAtALegacyDomain) {
  const std::vector<RefusalRow> rows{
      {"isotropic metric",
       [](tessiva_tfe_size_specification_t* sizes) {
         tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 2, 0, 1);
       },
       {},
       -9'002'010},
      {"legacy domain",
       [](tessiva_tfe_size_specification_t* sizes) {
         tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_legacy_domain(sizes, 0.01, 2, 0, 0, 1,
                                                                                               kOutward);
       },
       {{"metric", "anisotropic"}},
       0},
  };
  for (const RefusalRow& row : rows) {
    SCOPED_TRACE(row.name);
    LayeredHost layered(test::sphere(4), row.add, row.settings);
    EXPECT_EQ(layered.host.compute(), -1);
    if (row.code != 0) {
      EXPECT_TRUE(std::ranges::any_of(layered.host.inbox.messages,
                                      [&](const auto& message) { return message.number == row.code; }));
    }
  }
}

// ---- recession

// The layer points in the mesh that no inserted complex holds.
int free_layer_points(const tfe_mesh_t& mesh) {
  std::set<int> held;
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (tfe_complex_is_deleted(mesh, c) || tfe_complex_first_tetra(mesh, c) == 0) continue;
    for (const int v : tfe_complex_vertices(mesh, c)) held.insert(v);
  }
  int free = 0;
  for (const int v : LiveIds(mesh.vertices)) {
    const int base = mesh.vertices.layer_root.value_or(v, 0);
    const bool layer_point = mesh.vertices.kind(v) == VertexKind::Volume && base != 0 && base != v;
    if (layer_point && mesh.vertices.tetra[v] != 0 && !held.contains(v)) ++free;
  }
  return free;
}

int inserted_complexes(const tfe_mesh_t& mesh) {
  int count = 0;
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    count += !tfe_complex_is_deleted(mesh, c) && tfe_complex_first_tetra(mesh, c) != 0 ? 1 : 0;
  }
  return count;
}

struct RecessionRow {
  const char* name;
  test::HostMesh surface;
  Constraint add;
};

// Layers too thick for the space they have cannot all be built: where they stop, their points go again, so that after
// the volume vertices every layer point is a corner of an element and the mesh is sound.
TEST(BoundaryLayerGrowth, ALayerThatCannotBeBuiltRecedesAndLeavesNoPointBehind) {
  const std::vector<RecessionRow> rows{
      {"thick on a box", test::box(4),
       [](tessiva_tfe_size_specification_t* sizes) {
         for (int tag = 1; tag <= 6; ++tag) {
           tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, 0.12, 3, 0, tag,
                                                                                                 kOutward);
         }
       }},
      {"thick on a sphere", test::sphere(4),
       [](tessiva_tfe_size_specification_t* sizes) {
         tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, 0.25, 3, 0, 1,
                                                                                               kOutward);
       }},
      {"shell of nested spheres", test::nested(4),
       [](tessiva_tfe_size_specification_t* sizes) {
         tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.15, 3, 0, 1);
         tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.15, 3, 0, 2);
       }},
  };
  for (const RecessionRow& row : rows) {
    SCOPED_TRACE(row.name);
    Boundary boundary(row.surface, row.add);
    tfe_mesh_t& mesh = boundary.mesh();
    const test::Snapshot before = test::snapshot_of(mesh);
    ASSERT_EQ(tfe_pipeline_run_steps(mesh, MeshingStep::VolumeVertices), kOk);
    EXPECT_GT(inserted_complexes(mesh), 0);
    EXPECT_EQ(free_layer_points(mesh), 0);
    EXPECT_TRUE(test::is_valid(mesh, before));
  }
}

// Three layers of 0.01 into a sphere of tag 1.
void three_layers_inside(tessiva_tfe_size_specification_t* sizes) {
  tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, 0.01, 3, 0, 1, kOutward);
}

// The complex of the layer below c, made by the same extrusions: its far end is c's near end.
int complex_below(const tfe_mesh_t& mesh, int c) {
  const std::span<const int> upper = tfe_complex_vertices(mesh, c);
  const int priority = mesh.complexes.groups[c].priority;
  for (int b = 1; b <= tfe_complex_count(mesh); ++b) {
    if (tfe_complex_is_deleted(mesh, b) || mesh.complexes.groups[b].priority != priority - 1) continue;
    const std::span<const int> lower = tfe_complex_vertices(mesh, b);
    if (lower.size() == upper.size() &&
        std::ranges::equal(lower.subspan(lower.size() / 2), upper.first(lower.size() / 2))) {
      return b;
    }
  }
  return 0;
}

// A prism of a first layer that loses its tetrahedra after the layers above it went in takes them with it when the
// layers end: no prism is left standing over tetrahedra, and the mesh is sound.
TEST(BoundaryLayerGrowth, APrismThatIsNotRecoveredTakesTheLayersAboveItAlong) {
  Boundary boundary(test::sphere(6), three_layers_inside);
  tfe_mesh_t& mesh = boundary.mesh();
  const test::Snapshot before = test::snapshot_of(mesh);
  struct Tamper {
    tfe_mesh_t* mesh;
    int stripped = 0;  // the first-layer complex whose tetrahedra were taken
  } tamper{&mesh};
  // Polled as each layer starts: once the third layer is in, one first-layer prism under it loses its tetrahedra.
  tfe_mesh_set_interrupt_callback(
      mesh,
      [](int* stop, void* data) {
        *stop = 0;
        Tamper& t = *static_cast<Tamper*>(data);
        tfe_mesh_t& m = *t.mesh;
        for (int c = 1; c <= tfe_complex_count(m) && t.stripped == 0; ++c) {
          if (tfe_complex_is_deleted(m, c) || m.complexes.groups[c].priority != 3) continue;
          if (tfe_complex_first_tetra(m, c) == 0) continue;
          const int middle = complex_below(m, c);
          const int first = middle == 0 ? 0 : complex_below(m, middle);
          if (first == 0 || tfe_complex_first_tetra(m, first) == 0) continue;
          if (tfe_complex_set_tetras(m, first, {}) != kOk) return kFailure;
          t.stripped = first;
        }
        return 0;
      },
      &tamper);
  ASSERT_EQ(tfe_pipeline_run_steps(mesh, MeshingStep::VolumeVertices), kOk);
  ASSERT_NE(tamper.stripped, 0);
  EXPECT_TRUE(test::is_valid(mesh, before));
  EXPECT_EQ(free_layer_points(mesh), 0);
  int upper = 0;
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (tfe_complex_is_deleted(mesh, c) || mesh.complexes.groups[c].priority < 2) continue;
    ++upper;
    const int below = complex_below(mesh, c);
    EXPECT_TRUE(below != 0 && tfe_complex_first_tetra(mesh, below) != 0) << "complex " << c << " stands on tetrahedra";
  }
  EXPECT_GT(upper, 0);
}

// Three layers of 0.01 on the first side of a box.
void three_layers_on_side_one(tessiva_tfe_size_specification_t* sizes) {
  tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 3, 0, 1);
}

// The live layer element with tetrahedra of which the quadrangle s is a side, 0 when none.
int element_beside(const tfe_mesh_t& mesh, int s) {
  const std::span<const int> quad = tfe_surface_complex_get_vertices(mesh, s);
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (tfe_complex_is_deleted(mesh, c) || tfe_complex_first_tetra(mesh, c) == 0) continue;
    const std::span<const int> corners = tfe_complex_vertices(mesh, c);
    if (std::ranges::all_of(quad, [&](int v) { return std::ranges::find(corners, v) != corners.end(); })) return c;
  }
  return 0;
}

// The imprint quadrangles that the layers drew and that are in the mesh.
std::vector<int> standing_imprints(const tfe_mesh_t& mesh) {
  std::vector<int> imprints;
  for (int s = 1; s <= tfe_surface_complex_count(mesh); ++s) {
    if (tfe_surface_complex_is_deleted(mesh, s) || mesh.surface_complexes.groups[s].priority < 1) continue;
    if (tfe_surface_complex_first_triangle(mesh, s) != 0) imprints.push_back(s);
  }
  return imprints;
}

// Takes the tetrahedra of one first-layer prism beside the unlayered sides, once the last layer is in, and again as
// often as the recovery gives them back. The prism is one whose side keeps its corners when it goes, as the prisms
// beside it hold them.
class SideStripper {
 public:
  explicit SideStripper(tfe_mesh_t& mesh) : mesh_(mesh) {}

  // The live complex with the prism's corners, 0 when none: the ids change as the complexes are compacted.
  int prism() const {
    for (int c = 1; c <= tfe_complex_count(mesh_); ++c) {
      if (!tfe_complex_is_deleted(mesh_, c) && std::ranges::equal(tfe_complex_vertices(mesh_, c), corners_)) return c;
    }
    return 0;
  }
  bool chosen() const { return !corners_.empty(); }

  int poll() {
    if (chosen()) {
      const int c = prism();
      return c != 0 && tfe_complex_first_tetra(mesh_, c) != 0 ? tfe_complex_set_tetras(mesh_, c, {}) : kOk;
    }
    if (!any_inserted_at(3)) return kOk;
    for (const int s : standing_imprints(mesh_)) {
      const int c = mesh_.surface_complexes.groups[s].priority == 1 ? element_beside(mesh_, s) : 0;
      if (c == 0 || mesh_.complexes.groups[c].priority != 1) continue;
      if (!std::ranges::all_of(tfe_surface_complex_get_vertices(mesh_, s),
                               [&](int v) { return held_by_another(c, v); })) {
        continue;
      }
      const std::span<const int> corners = tfe_complex_vertices(mesh_, c);
      corners_.assign(corners.begin(), corners.end());
      return tfe_complex_set_tetras(mesh_, c, {});
    }
    return kOk;
  }

 private:
  bool any_inserted_at(int priority) const {
    for (int c = 1; c <= tfe_complex_count(mesh_); ++c) {
      if (tfe_complex_is_deleted(mesh_, c) || mesh_.complexes.groups[c].priority != priority) continue;
      if (tfe_complex_first_tetra(mesh_, c) != 0) return true;
    }
    return false;
  }

  bool held_by_another(int c, int v) const {
    for (int other = 1; other <= tfe_complex_count(mesh_); ++other) {
      if (other == c || tfe_complex_is_deleted(mesh_, other)) continue;
      const std::span<const int> corners = tfe_complex_vertices(mesh_, other);
      if (std::ranges::find(corners, v) != corners.end()) return true;
    }
    return false;
  }

  tfe_mesh_t& mesh_;
  std::vector<int> corners_;
};

// A first-layer prism beside the unlayered sides that is never recovered goes, with the layers above it, and the
// quadrangles imprinted on its sides go too: none stands on the surface with tetrahedra behind it, where a pyramid
// would cap it.
TEST(BoundaryLayerGrowth, APrismThatIsNotRecoveredTakesItsImprintedSidesAlong) {
  Boundary boundary(test::box(4), three_layers_on_side_one, {{"boundary_layer_imprinting", "yes"}});
  tfe_mesh_t& mesh = boundary.mesh();
  SideStripper stripper(mesh);
  tfe_mesh_set_interrupt_callback(
      mesh, [](int* stop, void* data) { return *stop = 0, static_cast<SideStripper*>(data)->poll(); }, &stripper);
  ASSERT_EQ(tfe_pipeline_run_steps(mesh, MeshingStep::VolumeVertices), kOk);
  ASSERT_TRUE(stripper.chosen());
  ASSERT_EQ(stripper.prism(), 0);
  const std::vector<int> imprints = standing_imprints(mesh);
  EXPECT_FALSE(imprints.empty());
  for (const int s : imprints) EXPECT_NE(element_beside(mesh, s), 0) << "quadrangle " << s << " faces tetrahedra";
}

struct Shortfall {
  std::set<LayerStop> reasons;  // any of which may come first
  bool bare;                    // the tag gets no layer at all
};

struct ShortfallRow {
  const char* name;
  double height;
  int thick_tag;  // whose layers are asked far thicker than the box, 0 for none
  std::map<int, Shortfall> warned;
};

// Where the layers stop short of their count, the host hears of it once for each tag, with how many of its triangles
// got fewer layers than asked and the most common reason; the mesh stays valid. Layers too thick for the box recede
// on every face for want of room. A face whose layers are asked far thicker than its triangles are wide gets none, the
// four faces beside it lose the ring of triangles along it as the layers end there, and the opposite face, whose
// layers all stand, hears nothing. A run split into sub-domains tells the same.
// Their sides are much warped: the volume may differ by that much.
TEST(BoundaryLayerGrowth, ALayerThatStopsShortWarnsOncePerTagWithTheCountAndTheReason) {
  const HostMesh surface = test::box(4);
  const int per_face = static_cast<int>(surface.triangles.size()) / 6;
  const std::vector<ShortfallRow> rows{
      {"too thick for the box", 0.12, 0, {}},
      {"one face far too thick", 0.01, 6, {}},
  };
  constexpr double kFarTooThick = 0.5;  // three layers of it are more than the box is wide
  std::vector<ShortfallRow> expected = rows;
  // Stacks this thick crowd each other in front of every face, and turn over where they meet at the corners.
  for (int tag = 1; tag <= 6; ++tag) expected[0].warned[tag] = {{LayerStop::ThinWall, LayerStop::Inverted}, false};
  // The thick face's triangles are narrower than its layers are high; the ring withdrawn beside it takes that reason.
  for (int tag = 1; tag <= 4; ++tag) expected[1].warned[tag] = {{LayerStop::Border, LayerStop::Needle}, false};
  expected[1].warned[6] = {{LayerStop::Needle}, true};
  // The split run grows the layers among fewer points, where the thick face's stack, thicker than the box, meets the
  // far side before its narrowness tells: that reason may come first there.
  std::vector<ShortfallRow> split = expected;
  for (auto& [tag, shortfall] : split[1].warned) shortfall.reasons.insert(LayerStop::ThinWall);
  for (const char* parts : {"1", "2"}) {
    for (const ShortfallRow& row : parts == std::string_view("1") ? expected : split) {
      SCOPED_TRACE(::testing::Message() << row.name << ", sub-domains " << parts);
      LayeredHost layered(surface,
                          [&](tessiva_tfe_size_specification_t* sizes) {
                            for (int tag = 1; tag <= 6; ++tag) {
                              tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(
                                  sizes, tag == row.thick_tag ? kFarTooThick : row.height, 3, 0, tag, kOutward);
                            }
                          },
                          {{"metric", "anisotropic"}, {"number_of_subdomains", parts}});
      ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
      const tessiva_mesh_t* mesh = layered.host.mesh();
      const int prisms = count_of(mesh, tessiva_mesh_get_prism_count);
      EXPECT_GT(prisms, 0);
      EXPECT_LT(prisms, 3 * static_cast<int>(surface.triangles.size()));
      EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(surface), side_warp(mesh) + kRounding));

      std::set<int> warned;
      for (const HostMessage& warning : receded_warnings(layered.host)) {
        ASSERT_EQ(warning.integers.size(), 4U) << warning.text;
        const int tag = warning.integers[0];
        const bool bare = warning.text.starts_with("No boundary layer on tag");
        EXPECT_TRUE(warned.insert(tag).second) << "twice for tag " << tag;
        ASSERT_TRUE(row.warned.contains(tag)) << warning.text;
        EXPECT_EQ(bare, row.warned.at(tag).bare) << warning.text;
        EXPECT_TRUE(row.warned.at(tag).reasons.contains(static_cast<LayerStop>(warning.integers[3]))) << warning.text;
        EXPECT_EQ(warning.integers[2], per_face) << warning.text;
        if (bare) {
          EXPECT_EQ(warning.integers[1], per_face) << warning.text;
        } else {
          EXPECT_THAT(warning.integers[1], ::testing::AllOf(::testing::Gt(0), ::testing::Le(per_face))) << warning.text;
          EXPECT_THAT(warning.text, ::testing::StartsWith("Boundary layers receded on tag"));
        }
      }
      EXPECT_EQ(warned.size(), row.warned.size());
    }
  }
}

// A part whose triangles do not all turn the same way, here one face given inside out: the side asked of that face
// faces out of the part, where no layer can grow. The host hears that reason for its tag, not a turned prism, and the
// faces that turn the right way keep layers.
TEST(BoundaryLayerGrowth, LayersAskedOnTheSideThatFacesOutOfThePartWarnThatItDoes) {
  const HostMesh outward = test::box(4);
  constexpr int kTurned = 6;
  HostMesh surface = outward;
  int per_face = 0;
  for (auto& triangle : surface.triangles) {
    if (triangle.tag != kTurned) continue;
    std::swap(triangle.vertices[1], triangle.vertices[2]);
    ++per_face;
  }
  LayeredHost layered(surface,
                      [](tessiva_tfe_size_specification_t* sizes) {
                        for (int tag = 1; tag <= 6; ++tag) {
                          tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(
                              sizes, 0.01, 3, 0, tag, kOutward);
                        }
                      },
                      {{"metric", "anisotropic"}});
  ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
  const tessiva_mesh_t* mesh = layered.host.mesh();
  EXPECT_GT(count_of(mesh, tessiva_mesh_get_prism_count), 0);
  EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(outward), side_warp(mesh) + kRounding));

  bool heard = false;
  for (const HostMessage& warning : receded_warnings(layered.host)) {
    ASSERT_EQ(warning.integers.size(), 4U) << warning.text;
    const auto reason = static_cast<LayerStop>(warning.integers[3]);
    if (warning.integers[0] != kTurned) {
      EXPECT_NE(reason, LayerStop::Outside) << warning.text;
      continue;
    }
    heard = true;
    EXPECT_EQ(reason, LayerStop::Outside) << warning.text;
    EXPECT_EQ(warning.integers[1], per_face) << warning.text;
    EXPECT_EQ(warning.integers[2], per_face) << warning.text;
    EXPECT_THAT(warning.text, ::testing::StartsWith("No boundary layer on tag 6 :"));
    EXPECT_THAT(warning.text, ::testing::EndsWith("mostly for a side that faces out of the domain\n"));
  }
  EXPECT_TRUE(heard);
}

// The first inserted prism of the layer, and the tag of the triangle under it; 0 when there is none.
std::array<int, 2> prism_of_layer(const tfe_mesh_t& mesh, int layer) {
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (tfe_complex_is_deleted(mesh, c) || tfe_complex_first_tetra(mesh, c) == 0) continue;
    const std::span<const int> vertices = tfe_complex_vertices(mesh, c);
    if (vertices.size() != 6 || mesh.complexes.groups[c].priority != layer) continue;
    Triangle base{};
    for (int i = 0; i < 3; ++i) base[i] = mesh.vertices.layer_root[vertices[i]];
    const int f = tfe_mesh_find_face(mesh, base);
    if (f != 0) return {c, mesh.triangles.tag[f]};
  }
  return {0, 0};
}

// An element that stood when the layers ended but that the conformity step takes out is a layer lost too: the host
// hears of it for the tag of the triangle under it, with that reason, once the hybrid elements are final.
TEST(BoundaryLayerGrowth, APrismTakenOutForConformityWarnsForItsTag) {
  Boundary boundary(test::box(4), [](tessiva_tfe_size_specification_t* sizes) {
    for (int tag = 1; tag <= 6; ++tag) {
      tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, 0.01, 3, 0, tag,
                                                                                            kOutward);
    }
  });
  tfe_mesh_t& mesh = boundary.mesh();
  const test::Snapshot before = test::snapshot_of(mesh);
  ASSERT_EQ(tfe_pipeline_run_steps(mesh, MeshingStep::VolumeVertices), kOk);
  const auto [prism, tag] = prism_of_layer(mesh, 3);
  ASSERT_NE(prism, 0);
  // As the conformity step replaces a complex: its tetrahedra stay, as plain ones.
  tfe_complex_delete(mesh, prism);
  ASSERT_TRUE(receded_warnings(boundary.host()).empty()) << "every layer stood when the layers ended";
  ASSERT_EQ(tfe_pipeline_run_steps(mesh, MeshingStep::Conformity), kOk);
  EXPECT_TRUE(test::is_valid(mesh, before));

  std::set<int> warned;
  for (const HostMessage& warning : receded_warnings(boundary.host())) {
    ASSERT_EQ(warning.integers.size(), 4U) << warning.text;
    EXPECT_TRUE(warned.insert(warning.integers[0]).second) << "twice: " << warning.text;
    EXPECT_GE(warning.integers[1], 1) << warning.text;
    EXPECT_LT(warning.integers[1], warning.integers[2]) << warning.text;
    EXPECT_EQ(static_cast<LayerStop>(warning.integers[3]), LayerStop::Unconformable) << warning.text;
    EXPECT_THAT(warning.text, ::testing::EndsWith("mostly for elements that could not be made conformal\n"));
  }
  EXPECT_TRUE(warned.contains(tag));
}

// The receded-layers warning that the host heard for each tag, which it hears at most once.
std::map<int, std::string> receded_by_tag(const test::Host& host) {
  std::map<int, std::string> warnings;
  for (const HostMessage& warning : receded_warnings(host)) {
    EXPECT_EQ(warning.integers.size(), 4U) << warning.text;
    if (warning.integers.empty()) continue;
    EXPECT_TRUE(warnings.emplace(warning.integers[0], warning.text).second) << "twice: " << warning.text;
  }
  return warnings;
}

// Updates the host's kept run at a size of 0.2 everywhere, finer than the box's own; returns the update's status.
int update_finer(const test::Host& host) {
  const tessiva_size_at_vertex_cb_t finer = [](int, double* size, void*) {
    *size = 0.2;
    return 0;
  };
  tessiva_sizemap_t* sizemap = tessiva_sizemap_new(host.mesh(), TESSIVA_SIZEMAP_ISO_MESH_VERTEX,
                                                   reinterpret_cast<tessiva_size_function_t>(finer), nullptr);
  if (sizemap == nullptr) return kFailure;
  const int set = tessiva_tfe_session_set_sizemap(host.session, sizemap);  // the session keeps its function
  tessiva_sizemap_delete(sizemap);
  return set != 0 ? set : tessiva_tfe_session_update_mesh(host.session);
}

// An update meshes a kept run again, layers and all. The layers that stand stay, and the warning counts against them:
// a run whose layers all stood hears nothing from its update, one whose layers receded hears the same of the same
// tags again, and a run without layers hears nothing. Asking for sub-domains changes nothing, as a kept run has one.
TEST(BoundaryLayerGrowth, AnUpdateWarnsOfTheLayersThatTheMeshLacksAfterIt) {
  const HostMesh surface = test::box(4);
  constexpr double kFarTooThick = 0.5;  // three layers of it are more than the box is wide
  const struct {
    const char* name;
    int layered_tags;
    double last_height;  // of the last layered tag
  } rows[] = {
      {"every layer stands", 5, 0.01},
      {"one face far too thick", 6, kFarTooThick},
      {"no layer", 0, 0},
  };
  for (const char* parts : {"1", "2"}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(::testing::Message() << row.name << ", sub-domains " << parts);
      LayeredHost layered(surface,
                          [&](tessiva_tfe_size_specification_t* sizes) {
                            for (int tag = 1; tag <= row.layered_tags; ++tag) {
                              tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(
                                  sizes, tag == row.layered_tags ? row.last_height : 0.01, 3, 0, tag, kOutward);
                            }
                          },
                          {{"metric", "anisotropic"}, {"adaptation", "yes"}, {"number_of_subdomains", parts}});
      ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
      const int prisms = count_of(layered.host.mesh(), tessiva_mesh_get_prism_count);
      const int tetras = count_of(layered.host.mesh(), tessiva_mesh_get_tetrahedron_count);
      const std::map<int, std::string> computed = receded_by_tag(layered.host);
      EXPECT_EQ(computed.empty(), row.last_height != kFarTooThick);
      layered.host.inbox.messages.clear();

      ASSERT_EQ(update_finer(layered.host), 0) << layered.host.errors();
      const tessiva_mesh_t* mesh = layered.host.mesh();
      EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(surface), side_warp(mesh) + kRounding));
      EXPECT_NE(count_of(mesh, tessiva_mesh_get_tetrahedron_count), tetras) << "the update meshed nothing anew";
      EXPECT_EQ(count_of(mesh, tessiva_mesh_get_prism_count), prisms);
      EXPECT_EQ(receded_by_tag(layered.host), computed);
    }
  }
}

// An update grows layers again where the kept run's receded and its new sizes let them stand, and the sides of what
// it grows face tetrahedra until they are capped, as after the layers of a compute. Here the kept run loses the cap
// on one prism's side, which leaves that side as a newly grown prism's would be: the update makes it meet its
// neighbour face to face again, whether it optimises the surface too or not.
TEST(BoundaryLayerGrowth, AnUpdateMakesTheLayerElementsMeetTheirNeighboursFaceToFace) {
  const HostMesh surface = test::box(4);
  for (const char* volume_only : {"yes", "no"}) {
    SCOPED_TRACE(::testing::Message() << "adaptation_volume_only " << volume_only);
    // The layers end along the bare face, where the side of each last prism has a pyramid on it.
    LayeredHost layered(surface, uniform_layers_on_tags(0.01, 3, 5),
                        {{"metric", "anisotropic"}, {"adaptation", "yes"}, {"adaptation_volume_only", volume_only}});
    ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
    const int prisms = count_of(layered.host.mesh(), tessiva_mesh_get_prism_count);
    tfe_mesh_t& kept = tfe_parallel_kept_mesh(*layered.host.session->kept_run);
    int cap = 0;
    for (int c = 1; c <= tfe_complex_count(kept) && cap == 0; ++c) {
      if (!tfe_complex_is_deleted(kept, c) && tfe_complex_type(kept, c) == ComplexType::Pyramid) cap = c;
    }
    ASSERT_NE(cap, 0);
    tfe_complex_delete(kept, cap);  // its tetrahedra stay, as plain ones

    ASSERT_EQ(update_finer(layered.host), 0) << layered.host.errors();
    const tessiva_mesh_t* mesh = layered.host.mesh();
    EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(surface), side_warp(mesh) + kCapWarpTolerance));
    EXPECT_EQ(count_of(mesh, tessiva_mesh_get_prism_count), prisms);
  }
}

// A cube of side 2 with one corner cell cut away, in as few triangles as a CAD export gives it: its L-shaped top is
// split along its diagonal by a triangle whose third corner, the notch's, lies a rounding error off that line, at
// `notch` in the plane of the top.
HostMesh coarse_notched_cube(const std::array<double, 2>& notch) {
  HostMesh surface;
  surface.points = {{1, 1, -1},
                    {1, -1, -1},
                    {-1, -1, -1},
                    {-1, 1, -1},
                    {0, 1, 0},
                    {1, 1, 0},
                    {-1, 1, 1},
                    {0, 1, 1},
                    {1, 0, 0},
                    {1, 0, 1},
                    {1, -1, 1},
                    {-1, -1, 1},
                    {notch[0], notch[1], 1},
                    {0, 0, 0}};
  const std::vector<std::array<int, 3>> triangles{
      {1, 2, 3},    {3, 4, 1},   {5, 6, 1},   {4, 7, 8},   {5, 1, 4},  {4, 8, 5},  {2, 1, 6},   {9, 10, 11},
      {2, 6, 9},    {9, 11, 2},  {2, 11, 12}, {12, 3, 2},  {3, 12, 7}, {7, 4, 3},  {13, 8, 7},  {7, 12, 11},
      {11, 10, 13}, {7, 11, 13}, {5, 8, 13},  {13, 14, 5}, {14, 9, 6}, {6, 5, 14}, {13, 10, 9}, {9, 14, 13}};
  for (const auto& vertices : triangles) surface.triangles.push_back({.vertices = vertices, .tag = 1});
  return surface;
}

// The prisms stacked on a surface triangle: the first holds its three corners, each next one the three corners of the
// last one's top. Each prism counts once, in `stacked`.
int stack_on(const tessiva_mesh_t* mesh, const std::array<int, 3>& triangle, std::set<int>& stacked) {
  std::array<int, 3> base = triangle;
  int layers = 0;
  for (bool found = true; found;) {
    found = false;
    for (int k = 1; k <= count_of(mesh, tessiva_mesh_get_prism_count) && !found; ++k) {
      std::array<int, 6> ids{};
      tessiva_mesh_get_prism_vertices(mesh, k, ids.data());
      const auto in_base = [&](int v) { return holds(base, v); };
      if (stacked.contains(k) || std::ranges::count_if(ids, in_base) != 3) continue;
      std::array<int, 3> top{};
      std::ranges::copy_if(ids, top.begin(), [&](int v) { return !in_base(v); });
      stacked.insert(k);
      base = top;
      found = true;
      ++layers;
    }
  }
  return layers;
}

// A triangle that cannot carry a prism, here one of no width, gets no layer. Its neighbour across its longest side
// loses its layers, for its side quadrangle would face the tetrahedra left there. The two across its short sides meet
// that one across it, where nothing is left between them: they grow every layer, as those that share only a corner do,
// their side quadrangles facing the tetrahedra over the neighbour that went, which complex conformity caps with
// pyramids or, where none fits, takes the prism out. Every prism stands on the surface or on a prism of the layer
// below. The notch's corner extrudes under the neighbour that goes, and lands on its top where the layers are even:
// that neighbour must leave the room before the corner's point goes in, or the layers of every triangle round the
// corner fail with it.
TEST(BoundaryLayerGrowth, ATriangleWithoutWidthTakesTheLayersOfItsNeighbourAcrossItsLongestSideAlone) {
  const std::array<int, 3> flat{7, 11, 13};
  const std::array<int, 3> across_the_longest_side{7, 12, 11};
  constexpr double kHeight = 0.0035;  // a thousandth of the diagonal
  constexpr int kLayers = 3;
  const std::vector<std::pair<const char*, std::array<double, 2>>> notches{
      {"corner off the diagonal along it and across it", {0, 1e-6}},
      {"corner off the diagonal straight across it", {1e-7, 1e-7}}};
  for (const auto& [name, notch] : notches) {
    for (const bool conforming : {false, true}) {
      SCOPED_TRACE(::testing::Message() << name << (conforming ? ", made conforming" : ", as the layers grew"));
      const HostMesh surface = coarse_notched_cube(notch);
      test::Settings settings = kLayerSettings;
      if (!conforming) settings.emplace_back("complex_enforce_face_conformity", "no");
      LayeredHost layered(surface, uniform_layer(kHeight, kLayers, 1), settings);
      ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
      const tessiva_mesh_t* mesh = layered.host.mesh();
      if (conforming) {
        EXPECT_TRUE(test::is_valid_hybrid(mesh, test::enclosed_volume(surface), side_warp(mesh) + kCapWarpTolerance));
      }
      std::set<int> stacked;
      int corner_neighbours = 0;
      for (const auto& triangle : surface.triangles) {
        const auto shared = std::ranges::count_if(triangle.vertices, [&](int v) { return holds(flat, v); });
        SCOPED_TRACE(::testing::Message() << "triangle " << triangle.vertices[0] << " " << triangle.vertices[1] << " "
                                          << triangle.vertices[2]);
        const int layers = stack_on(mesh, triangle.vertices, stacked);
        if (shared == 3 || triangle.vertices == across_the_longest_side) {
          EXPECT_EQ(layers, 0);
        } else if (shared == 2) {
          EXPECT_EQ(layers, kLayers);
        } else if (shared == 1) {
          ++corner_neighbours;
          if (!conforming) {
            EXPECT_EQ(layers, kLayers);
          }
        }
      }
      EXPECT_EQ(corner_neighbours, 10);
      EXPECT_EQ(static_cast<int>(stacked.size()), count_of(mesh, tessiva_mesh_get_prism_count));
    }
  }
}

// A unit cube whose top is split along its diagonal by a triangle whose third corner lies 0.004 off that line: narrower
// than the numerical resolution (a hundredth of the shortest edge, 0.007) but wider than the layers are high. It
// carries prisms of its own, so the one across its longest side keeps its room, and every triangle holds every layer.
TEST(BoundaryLayerGrowth, ATriangleNarrowerThanTheResolutionButWiderThanItsLayersTakesNoLayersFromItsNeighbours) {
  const double off = 0.004 / std::sqrt(2.0);
  HostMesh surface;
  surface.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                    {0, 1, 0}, {0, 0, 1}, {1, 0, 1},
                    {1, 1, 1}, {0, 1, 1}, {0.5 + off, 0.5 + off, 1}};
  const std::vector<std::array<int, 3>> triangles{{1, 3, 2}, {1, 4, 3}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7},
                                                  {2, 7, 6}, {3, 4, 8}, {3, 8, 7}, {4, 1, 5}, {4, 5, 8},
                                                  {5, 6, 8}, {6, 9, 8}, {6, 7, 9}, {9, 7, 8}};
  for (const auto& vertices : triangles) surface.triangles.push_back({.vertices = vertices, .tag = 1});
  constexpr int kLayers = 3;
  LayeredHost layered(surface, uniform_layer(0.0017, kLayers, 1), kLayerSettings);
  ASSERT_EQ(layered.host.compute(), 0) << layered.host.errors();
  const tessiva_mesh_t* mesh = layered.host.mesh();
  std::set<int> stacked;
  for (const auto& triangle : surface.triangles) {
    SCOPED_TRACE(::testing::Message() << "triangle " << triangle.vertices[0] << " " << triangle.vertices[1] << " "
                                      << triangle.vertices[2]);
    EXPECT_EQ(stack_on(mesh, triangle.vertices, stacked), kLayers);
  }
}

// ---- interrupts

bool has_layer_point(const tfe_mesh_t& mesh) {
  if (!mesh.vertices.layer_root.exists()) return false;
  for (const int v : LiveIds(mesh.vertices)) {
    if (mesh.vertices.kind(v) == VertexKind::Volume && mesh.vertices.layer_root[v] != 0) return true;
  }
  return false;
}

struct InterruptRow {
  const char* name;
  bool (*stop)(const tfe_mesh_t& mesh);  // asked at every poll
};

// The host stops the run between two insertion passes of the first layer, and between two layers: the compute ends
// with the interrupt's code, and the mesh it leaves is sound and fills the boundary it had.
TEST(BoundaryLayerGrowth, AnInterruptEndsTheLayersBetweenPassesAndBetweenLayersInASoundMesh) {
  const std::vector<InterruptRow> rows{
      {"between passes", [](const tfe_mesh_t& mesh) { return has_layer_point(mesh) && tfe_complex_count(mesh) == 0; }},
      {"between layers", [](const tfe_mesh_t& mesh) { return tfe_complex_count(mesh) > 0; }},
  };
  for (const InterruptRow& row : rows) {
    SCOPED_TRACE(row.name);
    Boundary boundary(test::sphere(6), three_layers_inside);
    tfe_mesh_t& mesh = boundary.mesh();
    const test::Snapshot before = test::snapshot_of(mesh);
    struct Poll {
      const tfe_mesh_t* mesh;
      const InterruptRow* row;
      int stops = 0;
    } poll{&mesh, &row};
    tfe_mesh_set_interrupt_callback(
        mesh,
        [](int* stop, void* data) {
          Poll& p = *static_cast<Poll*>(data);
          *stop = p.row->stop(*p.mesh) ? 1 : 0;
          p.stops += *stop;
          return 0;
        },
        &poll);
    EXPECT_EQ(tfe_pipeline_run_steps(mesh, MeshingStep::VolumeVertices), TESSIVA_STATUS_INTERRUPTED);
    EXPECT_EQ(poll.stops, 1);
    EXPECT_TRUE(has_layer_point(mesh));
    EXPECT_TRUE(test::is_valid(mesh, before));
  }
}
}  // namespace
}  // namespace tfe
