// The analysis of the surface before boundary layers grow: heights, the surface metric, topology, wires and actions.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>

#include "api/surfaces.h"
#include "hybrid/boundary_layers/action_builders.h"
#include "hybrid/boundary_layers/action_checks.h"
#include "hybrid/boundary_layers/layer_context.h"
#include "hybrid/boundary_layers/layer_extraction.h"
#include "hybrid/boundary_layers/surface_metric.h"
#include "hybrid/layer_boundary.h"
#include "kernel/domains/domain_table.h"
#include "kernel/geometry/metric.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "parallel/interface_matching.h"
#include "parallel/subdomain_count.h"
#include "pipeline/life_cycle.h"
#include "support/mesh_fixtures.h"

namespace tfe {
namespace {

const auto kLayersOnAllTags = [](tessiva_tfe_size_specification_t* sizes) {
  for (int tag = 1; tag <= 6; ++tag) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 3, 0, tag);
  }
};

int count_kind(const tfe_bl_t& bl, ActionKind kind) {
  return static_cast<int>(std::ranges::count_if(bl.actions, [&](const auto& action) { return action->kind == kind; }));
}

// The host's box(1) whose sides from the tag `first_quadrangle` on are quadrangles, each made of the two triangles of
// its side; the others stay triangles, and come first.
test::HostMesh quadrangle_box(int first_quadrangle = 1) {
  const test::HostMesh triangles = test::box(1);
  test::HostMesh mixed{.points = triangles.points};
  for (std::size_t i = 0; i < triangles.triangles.size(); i += 2) {
    const auto& [a, b, c] = triangles.triangles[i].vertices;
    const int tag = triangles.triangles[i].tag;
    if (tag < first_quadrangle) {
      mixed.triangles.insert(mixed.triangles.end(), {triangles.triangles[i], triangles.triangles[i + 1]});
    } else {
      mixed.quadrangles.push_back({{a, b, c, triangles.triangles[i + 1].vertices[2]}, tag});
    }
  }
  return mixed;
}

// Two unit cubes side by side along x, each side an n x n grid. The side x = 1 of the first, tag 2, is the wall between
// them; the first cube's sides have the tags of box(n), the second's the tags 7 to 11.
test::HostMesh twin_boxes(int n) {
  const test::HostMesh cube = test::box(n);
  using Node = std::array<long, 3>;  // n times the coordinates
  std::vector<std::pair<std::array<Node, 3>, int>> triangles;
  for (const int second : {0, 1}) {
    for (const auto& [corners, tag, required] : cube.triangles) {
      if (second == 1 && tag == 1) continue;  // the wall, which the first cube has
      std::array<Node, 3> nodes{};
      for (int i = 0; i < 3; ++i) {
        const Vec3 p = n * (cube.point(corners[i]) + Vec3{1.0 * second, 0, 0});
        nodes[i] = {std::lround(p.x), std::lround(p.y), std::lround(p.z)};
      }
      triangles.push_back({nodes, second == 0 ? tag : tag + 5});
    }
  }
  return test::welded(triangles, [&](const Node& node) {
    return Vec3{1.0 * node[0], 1.0 * node[1], 1.0 * node[2]} / n;
  });
}

// ---- heights

struct LawRow {
  const char* name;
  SizeConstraint constraint;
  std::array<double, 4> heights;  // of layers 1 to 4, 0 for none
};

SizeConstraint law(SizeLaw kind, LayerHeights heights) {
  return {.law = kind, .location = {.kind = LocationKind::Face, .tag = 1}, .layers = heights};
}

TEST(LayerHeights, EachLawGivesTheHeightsOfItsFormulaOnATriangleWhoseLongestEdgeIs10) {
  const double nan = std::nan("");
  const LawRow rows[] = {
      {"arithmetic", law(SizeLaw::Arithmetic, {1, 0.5, 2, 2, 0, false}), {1, 1.5, 3.5, 5.5}},
      {"arithmetic of 3 layers", law(SizeLaw::Arithmetic, {1, 0.5, 2, 2, 3, false}), {1, 1.5, 3.5, 0}},
      {"geometric, dropped past the first segment at the longest edge",
       law(SizeLaw::Geometric, {1, 2, 3, 2, 0, false}),
       {1, 2, 6, 0}},
      {"geometric kept within its first segment", law(SizeLaw::Geometric, {4, 3, 1, 4, 0, false}), {4, 12, 36, 108}},
      {"uniform of 2 layers", law(SizeLaw::Uniform, {.first_height = 0.5, .max_layers = 2}), {0.5, 0.5, 0, 0}},
      {"uniform without layers", law(SizeLaw::Uniform, {.first_height = 0.5, .max_layers = 0}), {0, 0, 0, 0}},
      {"relative to the longest edge",
       law(SizeLaw::Uniform, {.first_height = 0.01, .max_layers = 1, .relative = true}),
       {0.1, 0, 0, 0}},
      {"a NaN height", law(SizeLaw::Uniform, {.first_height = nan, .max_layers = 4}), {0, 0, 0, 0}},
      {"a negative height", law(SizeLaw::Uniform, {.first_height = -1, .max_layers = 4}), {0, 0, 0, 0}},
      {"a NaN ratio", law(SizeLaw::Geometric, {1, nan, 2, 3, 0, false}), {1, 0, 0, 0}},
  };
  for (const LawRow& row : rows) {
    SCOPED_TRACE(row.name);
    test::TestMesh owner;
    tfe_mesh_t& mesh = *owner;
    const int f = test::add_triangle(mesh, {test::add_vertex(mesh, {0, 0, 0}), test::add_vertex(mesh, {10, 0, 0}),
                                            test::add_vertex(mesh, {5, 1, 0})});
    for (int k = 1; k <= 4; ++k) {
      tfe_bl_heights_t store;
      ASSERT_EQ(tfe_bl_heights_new(mesh, store), kOk);
      tfe_bl_layer_height(mesh, store, f, kFrontSide, k, row.constraint);
      EXPECT_NEAR(store.front[f].height, row.heights[k - 1], 1e-12) << "layer " << k;
      EXPECT_EQ(store.front[f].set, row.heights[k - 1] > 0) << "layer " << k;
      EXPECT_FALSE(store.back[f].set);
    }
  }
}

TEST(LayerHeights, TheSmallestHeightOfASideWinsAndTheLookupTakesTheSmallerSideInAnyOrder) {
  test::TestMesh owner;
  tfe_mesh_t& mesh = *owner;
  const Triangle corners{test::add_vertex(mesh, {0, 0, 0}), test::add_vertex(mesh, {10, 0, 0}),
                         test::add_vertex(mesh, {5, 1, 0})};
  const int f = test::add_triangle(mesh, corners);
  ASSERT_EQ(tfe_facehash_create(mesh, 1), kOk);
  tfe_facehash_insert(mesh, f);

  tfe_bl_heights_t store;
  ASSERT_EQ(tfe_bl_heights_new(mesh, store), kOk);
  tfe_bl_layer_height(mesh, store, f, kFrontSide, 1, law(SizeLaw::Uniform, {.first_height = 2, .max_layers = 1}));
  tfe_bl_layer_height(mesh, store, f, kFrontSide, 1, law(SizeLaw::Uniform, {.first_height = 3, .max_layers = 1}));
  tfe_bl_layer_height(mesh, store, f, kBackSide, 1, law(SizeLaw::Uniform, {.first_height = 1.5, .max_layers = 1}));
  EXPECT_EQ(store.front[f].height, 2);
  for (const Triangle& order : {corners, Triangle{corners[0], corners[2], corners[1]}}) {
    EXPECT_EQ(tfe_bl_triangle_height(mesh, store, order).height, 1.5);
  }
  EXPECT_EQ(tfe_bl_triangle_height(mesh, store, {corners[0], corners[1], 99}).height, 0);
}

TEST(LayerHeights, AFaceTagWritesBothSidesAndAnOrientedFaceOnlyItsOwn) {
  Boundary boundary(test::box(2), [](tessiva_tfe_size_specification_t* sizes) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 3, 0, 1);
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes, 0.02, 3, 0, 2, -1);
  });
  const tfe_mesh_t& mesh = boundary.mesh();
  tfe_bl_heights_t store;
  ASSERT_EQ(tfe_bl_heights_new(mesh, store), kOk);
  ASSERT_EQ(tfe_bl_compute_heights(mesh, store, 1), kOk);
  const double scale = mesh.frame.scale;
  for (const int f : LiveIds(mesh.triangles)) {
    const int tag = mesh.triangles.tag[f];
    EXPECT_EQ(store.front[f].set, tag == 1) << f;
    EXPECT_EQ(store.back[f].set, tag == 1 || tag == 2) << f;
    if (tag == 1) {
      EXPECT_DOUBLE_EQ(store.front[f].height, 0.01 * scale);
    } else if (tag == 2) {
      EXPECT_DOUBLE_EQ(store.back[f].height, 0.02 * scale);
    }
  }
}

// Each law's legacy form is refused, and the face forms before it have given their heights.
TEST(LayerHeights, ALegacyDomainIsRefusedAfterTheConstraintsBeforeIt) {
  using Sizes = tessiva_tfe_size_specification_t*;
  const std::function<void(Sizes)> laws[] = {
      [](Sizes sizes) {
        tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 3, 0, 1);
        tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_legacy_domain(sizes, 0.01, 3, 0, 1, 1,
                                                                                              1);
      },
      [](Sizes sizes) {
        tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_face(sizes, 0.01, 0.001, 0.002, 2, 3,
                                                                                        0, 1);
        tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_legacy_domain(
            sizes, 0.01, 0.001, 0.002, 2, 3, 0, 1, 1, 1);
      },
      [](Sizes sizes) {
        tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_face(sizes, 0.01, 1.2, 1.1, 2, 3, 0,
                                                                                       1);
        tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_legacy_domain(sizes, 0.01, 1.2, 1.1,
                                                                                                2, 3, 0, 1, 1, 1);
      },
  };
  for (const auto& law : laws) {
    Boundary boundary(test::box(1), law);
    const tfe_mesh_t& mesh = boundary.mesh();
    tfe_bl_heights_t store;
    ASSERT_EQ(tfe_bl_heights_new(mesh, store), kOk);
    EXPECT_EQ(tfe_bl_compute_heights(mesh, store, 1), kFailure);
    for (const int f : LiveIds(mesh.triangles)) {
      EXPECT_EQ(store.front[f].set, mesh.triangles.tag[f] == 1);
      if (store.front[f].set) {
        EXPECT_DOUBLE_EQ(store.front[f].height, 0.01 * mesh.frame.scale);
      }
    }
  }
}

// The halves of the host's quadrangles follow its triangles among the input faces: quadrangle k is not face k.
TEST(LayerHeights, AQuadrangleNamedByItsNumberGetsTheHeightOnBothItsTriangles) {
  const int second_quadrangle = 2;
  for (const int first_quadrangle_side : {1, 4}) {
    SCOPED_TRACE(first_quadrangle_side);
    const test::HostMesh surface = quadrangle_box(first_quadrangle_side);
    Boundary boundary(surface, [&](tessiva_tfe_size_specification_t* sizes) {
      tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_on_face(sizes, 0.01, 3, 0, 3000,
                                                                                   second_quadrangle, 1);
    });
    const tfe_mesh_t& mesh = boundary.mesh();
    tfe_bl_heights_t store;
    ASSERT_EQ(tfe_bl_heights_new(mesh, store), kOk);
    ASSERT_EQ(tfe_bl_compute_heights(mesh, store, 1), kOk);
    int layered = 0;
    for (const int f : LiveIds(mesh.triangles)) {
      if (!store.front[f].set) continue;
      ++layered;
      EXPECT_EQ(mesh.triangles.tag[f], surface.quadrangles[second_quadrangle - 1].tag);
    }
    EXPECT_EQ(layered, 2);
  }
}

// The domain of the cavity of a nested sphere keeps answering to its constraint after the components are matched, so
// the inner sphere gets its layer on the side that faces the cavity.
TEST(LayerHeights, ADomainConstraintReachesTheBoundaryOfItsDomainAfterTheComponentsAreMatched) {
  Boundary boundary(test::nested(2), [](tessiva_tfe_size_specification_t* sizes) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_domain(sizes, 0.01, 3, 0, 1);
  });
  test::TestHost context_owner;
  const Owned<tessiva_tfe_domain_specification_t> domains(tessiva_tfe_domain_specification_new(context_owner.context),
                                                          {&tessiva_tfe_domain_specification_delete});
  const int cavity_tag = 2;
  const int in_front = 1;
  ASSERT_EQ(tessiva_tfe_domain_specification_add_explicit_constraint(domains.get(), &cavity_tag, &in_front, 1, 1, 0),
            0);
  const tfe_mesh_t& mesh = boundary.mesh(domains.get());

  tfe_bl_heights_t store;
  ASSERT_EQ(tfe_bl_heights_new(mesh, store), kOk);
  ASSERT_EQ(tfe_bl_compute_heights(mesh, store, 1), kOk);
  for (const int f : LiveIds(mesh.triangles)) {
    const bool inner = mesh.triangles.tag[f] == 2;
    const Triangle& corners = mesh.triangles.vertices[f];
    const Vec3 normal = tfe_geom_triangle_normal(mesh, corners);
    const bool front_faces_centre = dot(normal, centroid_of(mesh, corners) - mesh.frame.from_input(Vec3{})) < 0;
    EXPECT_EQ(store.front[f].set, inner && front_faces_centre) << f;
    EXPECT_EQ(store.back[f].set, inner && !front_faces_centre) << f;
  }
}

// ---- topology, wires and the surface metric

TEST(SurfaceTopology, EveryVertexOfABoxHasTwoSidesAndRidgeVerticesTheHeightFactorOfARightAngle) {
  Boundary boundary(test::box(2), kLayersOnAllTags);
  const Owned<tfe_bl_t> bl = boundary.analyse();
  const tfe_mesh_t& mesh = boundary.mesh();

  TopologyCounts counts;
  ASSERT_EQ(tfe_bl_topology_counts(mesh, *bl, counts), kOk);
  EXPECT_EQ(counts.points, 26);
  EXPECT_EQ(counts.ves, 52);
  EXPECT_EQ(counts.corners, 8);
  EXPECT_EQ(counts.ridge_edges, 24);
  EXPECT_EQ(counts.nonmanifold_edges, 0);

  for (const auto& vtopo : bl->topology) {
    ASSERT_EQ(vtopo->patches.count(), 2);
    ASSERT_EQ(vtopo->ves.count(), 2);
    const double expected = vtopo->ridge_edges.empty() ? 1.0 : std::numbers::sqrt2;
    for (const auto& ve : vtopo->ves) {
      EXPECT_NEAR(ve->height_factor, expected, 1e-9) << vtopo->vertex;
      EXPECT_EQ(ve->has(VeFlag::OnRidgeInFan), !vtopo->ridge_edges.empty());
      EXPECT_NEAR(norm(ve->normal), 1, 1e-9);
    }
    // The two sides look opposite ways.
    EXPECT_NEAR(dot(vtopo->ves[0]->normal, vtopo->ves[1]->normal), -1, 1e-9);
  }
}

// Where the wall between two cubes meets their common bottom, three sheets share each edge of the wall's border: the
// volume round a vertex there is three regions, each bounded by a closed fan, folded in the cubes and flat outside.
TEST(SurfaceTopology, AVertexWhereThreeSheetsMeetHasASideInEachRegion) {
  Boundary boundary(twin_boxes(2), [](tessiva_tfe_size_specification_t* sizes) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 3, 0, 2);
  });
  const Owned<tfe_bl_t> bl = boundary.analyse();
  const tfe_mesh_t& mesh = boundary.mesh();
  int checked = 0;
  for (const auto& vtopo : bl->topology) {
    if (distance(mesh.frame.to_input(mesh.point(vtopo->vertex)), {1, 0.5, 0}) > 1e-9) continue;
    ++checked;
    EXPECT_EQ(vtopo->nonmanifold_edges.count(), 2);
    EXPECT_TRUE(vtopo->ridge_edges.empty());
    ASSERT_EQ(vtopo->patches.count(), 3);
    ASSERT_EQ(vtopo->ves.count(), 3);

    // Each side by the direction it looks in, with the height factor its fold asks for.
    const std::vector<std::pair<Vec3, double>> expected{{Vec3{0, 0, -1}, 1.0},
                                                        {Vec3{-1, 0, 1} / std::numbers::sqrt2, std::numbers::sqrt2},
                                                        {Vec3{1, 0, 1} / std::numbers::sqrt2, std::numbers::sqrt2}};
    for (const auto& [direction, factor] : expected) {
      const auto side =
          std::ranges::find_if(vtopo->ves, [&](const auto& ve) { return dot(ve->normal, direction) > 0.999; });
      ASSERT_NE(side, vtopo->ves.end()) << direction.x << ' ' << direction.z;
      EXPECT_NEAR((*side)->height_factor, factor, 1e-9);
    }
  }
  EXPECT_EQ(checked, 1);
}

TEST(SurfaceTopology, RidgesFoldOrBendBeyondTheRidgeAngle) {
  test::TestMesh owner;
  tfe_mesh_t& mesh = *owner;
  mesh.params.boundary_layer.ridge_angle = 30;
  const int a = test::add_vertex(mesh, {0, 0, 0});
  const int b = test::add_vertex(mesh, {1, 0, 0});
  const int left = test::add_vertex(mesh, {0.5, 1, 0});
  const auto apex = [&](double degrees) {
    const double radians = degrees * std::numbers::pi / 180;
    return test::add_vertex(mesh, {0.5, -std::cos(radians), std::sin(radians)});
  };
  const Triangle base{a, b, left};
  EXPECT_FALSE(tfe_bl_edge_is_ridge(mesh, base, {b, a, apex(0)}));   // coplanar, on either side
  EXPECT_FALSE(tfe_bl_edge_is_ridge(mesh, base, {b, a, apex(20)}));  // a bend below the ridge angle
  EXPECT_TRUE(tfe_bl_edge_is_ridge(mesh, base, {b, a, apex(45)}));
  EXPECT_TRUE(tfe_bl_edge_is_ridge(mesh, base, {b, a, apex(170)}));         // folded back, its plane nearly the same
  EXPECT_FALSE(tfe_bl_edge_is_ridge(mesh, base, {a, apex(45), apex(90)}));  // shares no edge with the first
}

TEST(SurfaceTopology, AFanThatIsNotClosedIsLeftEmpty) {
  tfe_tripleset_t triangles;
  tfe_tripleset_t fan;
  for (const Triangle& f : {Triangle{1, 2, 3}, Triangle{1, 3, 4}, Triangle{1, 4, 5}})
    ASSERT_EQ(triangles.append(f), kOk);
  ASSERT_EQ(tfe_bl_vertex_triangle_fans(triangles, 1, fan), kOk);
  EXPECT_TRUE(fan.empty());

  // Closed once the last triangle comes back to the first; its winding is taken from the first.
  ASSERT_EQ(triangles.append({1, 2, 5}), kOk);
  ASSERT_EQ(tfe_bl_vertex_triangle_fans(triangles, 1, fan), kOk);
  ASSERT_EQ(fan.count(), 4);
  EXPECT_EQ(fan.key(fan.find({1, 2, 5})), (Triangle{1, 5, 2}));
}

TEST(SurfaceTopology, AnExtrusionWithoutDirectionHasNoPosition) {
  test::TestMesh owner;
  tfe_mesh_t& mesh = *owner;
  tfe_bl_ve_t ve{.bottom = test::add_vertex(mesh, {1, 2, 3})};
  ve.height_factor = 2;
  EXPECT_FALSE(tfe_bl_ve_position(mesh, ve, 1).has_value());
  ve.direction = {0, 0, 4};
  EXPECT_EQ(tfe_bl_ve_position(mesh, ve, 1), (Vec3{1, 2, 5}));
}

TEST(Wires, TheTwelveEdgesOfABoxAreTwelveWiresBetweenCorners) {
  Boundary boundary(test::box(2), kLayersOnAllTags);
  const Owned<tfe_bl_t> bl = boundary.analyse();
  const tfe_mesh_t& mesh = boundary.mesh();
  ASSERT_EQ(bl->wires.count(), 12);
  for (const auto& wire : bl->wires) {
    EXPECT_EQ(wire->count(), 2);
    EXPECT_FALSE(tfe_bl_wire_is_circular(*wire, *bl));
    for (int i = 1; i <= wire->count(); ++i) {
      const WireEdge at = tfe_bl_wire_find_edge(*wire, i);
      EXPECT_TRUE(tfe_bl_edge_is_ridge(mesh, at.sides.first, at.sides.second));
      EXPECT_EQ(tfe_bl_find_edge_wire(*bl, at.edge, at.sides.second), wire.get());
    }
  }
  EXPECT_TRUE(bl->no_layer_tags.empty());
}

// The outer edge of two cubes side by side runs on through the vertex where the wall between them meets it: the side
// outside is a closed fan there, with only that edge's two halves as ridges, so one wire follows it from end to end.
TEST(Wires, AWireRunsOnThroughAVertexWhereTheSurfaceBranches) {
  Boundary boundary(twin_boxes(2), [](tessiva_tfe_size_specification_t* sizes) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 3, 0, 2);
  });
  const Owned<tfe_bl_t> bl = boundary.analyse();
  const tfe_mesh_t& mesh = boundary.mesh();
  const auto on_outer_edge = [&](int v) {
    const Vec3 p = mesh.frame.to_input(mesh.point(v));
    return std::abs(p.y) < 1e-9 && std::abs(p.z) < 1e-9;
  };
  int found = 0;
  for (const auto& wire : bl->wires) {
    const Edge first = wire->edges.key(1);
    if (!on_outer_edge(first[0]) || !on_outer_edge(first[1])) continue;
    ++found;
    EXPECT_EQ(wire->count(), 4);
    for (const Edge& edge : wire->edges) EXPECT_TRUE(on_outer_edge(edge[0]) && on_outer_edge(edge[1]));
  }
  EXPECT_EQ(found, 1);
}

TEST(Wires, ASphereHasNoRidgeAndATagWithoutLayersIsNamed) {
  Boundary boundary(test::box(1), [](tessiva_tfe_size_specification_t* sizes) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 3, 0, 1);
  });
  const Owned<tfe_bl_t> bl = boundary.analyse();
  EXPECT_EQ(bl->no_layer_tags.count(), 5);
  EXPECT_FALSE(bl->no_layer_tags.contains(1));

  Boundary round(test::sphere(3), [](tessiva_tfe_size_specification_t* sizes) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 3, 0, 1);
  });
  const Owned<tfe_bl_t> smooth = round.analyse();
  EXPECT_TRUE(smooth->wires.empty());
  for (const auto& vtopo : smooth->topology) {
    EXPECT_TRUE(vtopo->ridge_edges.empty());
    for (const auto& ve : vtopo->ves) EXPECT_EQ(ve->height_factor, 1.0);
  }
}

// The smallest size of a metric, and its direction.
std::pair<double, Vec3> finest(const tfe_mesh_t& mesh, int v) {
  tfe_metric_t metric;
  tfe_metric_set_tensor(metric, mesh.vertices.tensor[v]);
  const MetricAxes axes = tfe_metric_get_directions_sizes(metric);
  return {axes.sizes[0], axes.directions[0]};
}

TEST(SurfaceMetric, OnASphereTheFirstHeightStandsAcrossTheSurface) {
  const double height = 0.001;
  Boundary boundary(test::sphere(3), [&](tessiva_tfe_size_specification_t* sizes) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, height, 3, 0, 1);
  });
  tfe_mesh_t& mesh = boundary.mesh();
  ASSERT_EQ(tfe_bl_compute_surface_metrics(mesh), kOk);
  for (const int v : LiveIds(mesh.vertices)) {
    if (!mesh.vertices.is_surface(v)) continue;
    const auto [size, direction] = finest(mesh, v);
    EXPECT_NEAR(size, height * mesh.frame.scale, 1e-9 * mesh.frame.scale) << v;
    const Vec3 radial = normalized(mesh.frame.to_input(mesh.point(v)));
    EXPECT_GT(std::abs(dot(direction, radial)), 0.99) << v;
  }
}

struct RidgeMetricRow {
  const char* name;
  test::Settings settings;
  bool branches = false;
  int bare_side = 0;  // the tag left without layers, 0 for none
};

// The size along a unit direction of a metric given by its tensor.
double size_along(const Tensor& tensor, const Vec3& direction) {
  tfe_metric_t metric;
  tfe_metric_set_tensor(metric, tensor);
  return tfe_metric_size_along(metric, direction);
}

// Along a ridge line the size is half the span of the vertex's two neighbours on it. Across the ridge it stays below
// the surface edge, unless the layers may branch there: then it stays near the height, so that they can turn.
// Multinormal layers may branch on any ridge; an imprint, with or without a side left bare to draw the layers on,
// leaves the sizes as they are. Along the surface neither is finer than the surface's own metric.
TEST(SurfaceMetric, ARidgeVertexTakesHalfTheSpanOfItsRidgeNeighboursAlongTheRidge) {
  const double height = 0.01;
  const test::Settings imprinting{{"boundary_layer_imprinting", "yes"}};
  const RidgeMetricRow rows[] = {
      {"plain", {}},
      {"multinormal", {{"boundary_layer_multinormal", "yes"}}, true},
      {"imprinting, layers on every side", imprinting},
      {"cross imprinting, layers on every side", {{"boundary_layer_cross_imprinting", "yes"}}},
      {"imprinting, one side bare", imprinting, false, 1},
      {"cross imprinting, one side bare", {{"boundary_layer_cross_imprinting", "yes"}}, false, 1},
      {"plain, one side bare", {}, false, 1},
  };
  for (const RidgeMetricRow& row : rows) {
    SCOPED_TRACE(row.name);
    Boundary boundary(
        test::box(2),
        [&](tessiva_tfe_size_specification_t* sizes) {
          for (int tag = 1; tag <= 6; ++tag) {
            if (tag == row.bare_side) continue;
            tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, height, 3, 0, tag);
          }
        },
        row.settings);
    tfe_mesh_t& mesh = boundary.mesh();
    const double scale = mesh.frame.scale;
    std::vector<std::pair<int, std::array<double, 3>>> ridge_vertices;  // and their sizes, increasing
    for (const int v : LiveIds(mesh.vertices)) {
      if (!mesh.vertices.is_surface(v)) continue;
      const Vec3 p = mesh.frame.to_input(mesh.point(v));
      const std::array<bool, 3> on_side{p.x == 0 || p.x == 1, p.y == 0 || p.y == 1, p.z == 0 || p.z == 1};
      if (std::ranges::count(on_side, true) != 2) continue;
      const int axis = static_cast<int>(std::ranges::find(on_side, false) - on_side.begin());
      Vec3 along{};
      along[axis] = 1;
      Vec3 normal{};
      for (int other = 0; other < 3; ++other) normal[other] = other == axis ? 0 : (p[other] == 0 ? -1 : 1);
      const Vec3 across = normalized(cross(normal, along));
      const Tensor& surface = mesh.vertices.tensor[v];
      std::array<double, 3> sizes{
          height * scale, std::max(0.5 * scale, size_along(surface, along)),
          row.branches ? 1.1 * height * scale : std::max(0.45 * scale, size_along(surface, across))};
      std::ranges::sort(sizes);
      ridge_vertices.emplace_back(v, sizes);
    }
    ASSERT_EQ(ridge_vertices.size(), 12U);

    ASSERT_EQ(tfe_bl_compute_surface_metrics(mesh), kOk);
    for (const auto& [v, sizes] : ridge_vertices) {
      tfe_metric_t metric;
      tfe_metric_set_tensor(metric, mesh.vertices.tensor[v]);
      const MetricAxes axes = tfe_metric_get_directions_sizes(metric);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(axes.sizes[i], sizes[i], 1e-9 * scale) << i;
    }
  }
}

// On a cylinder of full-length strips every vertex lies on a rim, whose neighbours on it lie a 24th of a turn away
// while the strips are four radii long: across the rim the size follows the surface's own metric, not the rim's
// spacing.
TEST(SurfaceMetric, AlongTheSurfaceTheSizeIsNoFinerThanTheSurfaceAsks) {
  Boundary boundary(test::prism(24, 4, 0), [](tessiva_tfe_size_specification_t* sizes) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 3, 0, 1);
  });
  tfe_mesh_t& mesh = boundary.mesh();
  ASSERT_EQ(tfe_bl_compute_surface_metrics(mesh), kOk);
  int vertices = 0;
  for (const int v : LiveIds(mesh.vertices)) {
    if (!mesh.vertices.is_surface(v)) continue;
    ++vertices;
    tfe_metric_t metric;
    tfe_metric_set_tensor(metric, mesh.vertices.tensor[v]);
    EXPECT_NEAR(tfe_metric_min_size(metric), 0.01 * mesh.frame.scale, 1e-9 * mesh.frame.scale) << v;
    EXPECT_GT(tfe_metric_max_size(metric), mesh.frame.scale) << v;  // a rim edge is some 0.26
  }
  EXPECT_EQ(vertices, 48);
}

// The border of the wall between two cubes, where three sheets meet, has no closed fan: its vertices keep their sizes
// but for what the layered wall round them allows. Each of their own axes is clamped to the wall's metric, so their
// size across the wall comes within a factor sqrt(3) of the height, whatever those axes are.
TEST(SurfaceMetric, AVertexWithoutAClosedFanIsBoundByItsLayeredNeighbours) {
  const double height = 0.01;
  Boundary boundary(twin_boxes(4), [&](tessiva_tfe_size_specification_t* sizes) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, height, 3, 0, 2);
  });
  tfe_mesh_t& mesh = boundary.mesh();
  const double h = height * mesh.frame.scale;
  const auto across_wall = [&](int v) { return 1 / std::sqrt(mesh.vertices.tensor[v][0]); };  // along x
  std::vector<int> border;
  for (const int v : LiveIds(mesh.vertices)) {
    const Vec3 p = mesh.frame.to_input(mesh.point(v));
    if (!mesh.vertices.is_surface(v) || std::abs(p.x - 1) > 1e-9) continue;
    if (std::abs(p.z) < 1e-9 || std::abs(p.z - 1) < 1e-9 || std::abs(p.y) < 1e-9 || std::abs(p.y - 1) < 1e-9) {
      border.push_back(v);
      ASSERT_GT(across_wall(v), 10 * h);
    }
  }
  ASSERT_EQ(border.size(), 16U);

  ASSERT_EQ(tfe_bl_compute_surface_metrics(mesh), kOk);
  for (const int v : border) {
    EXPECT_LE(across_wall(v), std::sqrt(3.0) * h) << v;
    EXPECT_GE(finest(mesh, v).first, h * (1 - 1e-9)) << v;
  }
}

TEST(SurfaceMetric, WithoutLayerConstraintsNothingChanges) {
  Boundary boundary(test::box(1), [](tessiva_tfe_size_specification_t*) {});
  tfe_mesh_t& mesh = boundary.mesh();
  std::vector<Tensor> before;
  for (const int v : LiveIds(mesh.vertices)) before.push_back(mesh.vertices.tensor[v]);
  ASSERT_EQ(tfe_bl_compute_surface_metrics(mesh), kOk);
  std::size_t i = 0;
  for (const int v : LiveIds(mesh.vertices)) EXPECT_EQ(mesh.vertices.tensor[v], before[i++]);
}

// ---- actions

TEST(Actions, EveryLayeredTriangleGetsAPrismOnEachSideBoundToItsExtrusions) {
  Boundary boundary(test::box(2), kLayersOnAllTags);
  const Owned<tfe_bl_t> bl = boundary.analyse();
  const tfe_mesh_t& mesh = boundary.mesh();
  ASSERT_EQ(count_kind(*bl, ActionKind::Prism), 2 * 48);
  EXPECT_EQ(count_kind(*bl, ActionKind::Hexa), 0);

  for (const auto& action : bl->actions) {
    EXPECT_FALSE(tfe_bl_action_is_valid(mesh, *action)) << "no extrusion is bound yet";
    ASSERT_EQ(tfe_bl_selecter_collect(*bl, *action), kOk);
    for (const tfe_bl_ve_t* ve : action->slots()) ASSERT_NE(ve, nullptr);
  }
  // Before the first layer starts, the extrusions have no bottom; the reset gives them their vertex.
  for (const auto& action : bl->actions) EXPECT_FALSE(tfe_bl_action_is_valid(mesh, *action));
  for (const auto& vtopo : bl->topology) {
    for (const auto& ve : vtopo->ves) ve->bottom = ve->vertex;
  }
  for (const auto& action : bl->actions) {
    EXPECT_TRUE(tfe_bl_action_is_valid(mesh, *action));
    // The extrusions of a prism leave its triangle on the side that it is wound towards.
    const Vec3 normal = tfe_geom_triangle_normal(mesh, action->triangle);
    for (const tfe_bl_ve_t* ve : action->slots()) EXPECT_GT(dot(ve->normal, normal), 0.5);
  }
}

TEST(Actions, APrismOfUniformHeightsIsComputedAndThoseRoundItJudgeIt) {
  Boundary boundary(test::box(2), kLayersOnAllTags);
  const Owned<tfe_bl_t> bl = boundary.analyse();
  const tfe_mesh_t& mesh = boundary.mesh();
  for (const auto& action : bl->actions) ASSERT_EQ(tfe_bl_selecter_collect(*bl, *action), kOk);
  for (const auto& vtopo : bl->topology) {
    for (const auto& ve : vtopo->ves) ve->bottom = ve->vertex;
  }

  tfe_bl_action_t& prism = *bl->actions[0];
  ActionQuality quality;
  ASSERT_EQ(tfe_bl_action_quality(mesh, prism, quality), kOk);
  EXPECT_FALSE(quality.computed) << "no extrusion has a height yet";

  for (const auto& vtopo : bl->topology) {
    for (const auto& ve : vtopo->ves) ve->height = 0.01 * mesh.frame.scale;
  }
  ASSERT_EQ(tfe_bl_action_quality(mesh, prism, quality), kOk);
  ASSERT_TRUE(quality.computed);
  EXPECT_GT(quality.quality, 0);
  WorstAround around;
  ASSERT_EQ(tfe_bl_action_check(mesh, prism, around), kOk);
  ASSERT_TRUE(around.computed);
  EXPECT_LE(around.worst, quality.quality);
  EXPECT_GT(around.worst, 0);

  // Turning one extrusion inwards inverts the prisms that use it, and only those.
  tfe_bl_ve_t& turned = *prism.ves[0];
  turned.direction = -turned.direction;
  ASSERT_EQ(tfe_bl_action_check(mesh, prism, around), kOk);
  EXPECT_LE(around.worst, 0);
  WorstAround unmoved;
  ASSERT_EQ(tfe_bl_action_check(mesh, prism, unmoved, {.without = &turned}), kOk);
  ASSERT_TRUE(unmoved.computed);
  EXPECT_GT(unmoved.worst, 0);
}

// The smoothing pulls the directions of a prism together by the inverse of its edge ratio; a prism with an edge of no
// length has none, and its directions stay as they are.
TEST(Actions, APrismWithAnEdgeOfNoLengthLeavesItsDirectionsUnsmoothed) {
  Boundary boundary(test::box(2), kLayersOnAllTags);
  const Owned<tfe_bl_t> bl = boundary.analyse();
  const tfe_mesh_t& mesh = boundary.mesh();
  for (const auto& action : bl->actions) ASSERT_EQ(tfe_bl_selecter_collect(*bl, *action), kOk);
  for (const auto& vtopo : bl->topology) {
    for (const auto& ve : vtopo->ves) {
      ve->bottom = ve->vertex;
      ve->height = 0.01 * mesh.frame.scale;
    }
  }
  // A prism with a corner inside a side of the box, which the smoothing may move.
  const auto inside_a_side = [&](const tfe_bl_ve_t* ve) {
    const tfe_bl_vtopo_t* vtopo = tfe_bl_topology_of(*bl, ve->vertex);
    return vtopo != nullptr && vtopo->ridge_edges.empty();
  };
  const auto found = std::ranges::find_if(
      bl->actions, [&](const auto& action) { return inside_a_side(action->ves[0]) && !inside_a_side(action->ves[1]); });
  ASSERT_NE(found, bl->actions.end());
  tfe_bl_action_t& prism = **found;
  tfe_bl_ve_t& moved = *prism.ves[0];
  const Vec3 before = moved.direction;

  const int own_bottom = prism.ves[1]->bottom;
  prism.ves[1]->bottom = prism.ves[2]->bottom;
  bool changed = true;
  ASSERT_EQ(tfe_bl_smooth_prism_action(mesh, prism, *bl, changed), kOk);
  EXPECT_FALSE(changed);
  EXPECT_EQ(moved.direction, before);

  prism.ves[1]->bottom = own_bottom;
  ASSERT_EQ(tfe_bl_smooth_prism_action(mesh, prism, *bl, changed), kOk);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(is_finite(moved.direction));
  EXPECT_NE(moved.direction, before);
}

// On the first layer a prism grows on the side its triangle is wound towards; where no tetrahedron stands there, as
// beyond a boundary whose outside has been purged, it would grow out of the domain, and its repair says so and leaves
// its directions alone.
TEST(Actions, APrismOfTheFirstLayerFacingNoTetrahedronIsOutside) {
  Boundary boundary(test::box(2), kLayersOnAllTags);
  const Owned<tfe_bl_t> bl = boundary.analyse();
  tfe_mesh_t& mesh = boundary.mesh();
  // The outside purged: the outer faces see no tetrahedron.
  for (const int t : LiveIds(mesh.tetras)) {
    if (mesh.tetras.is_excluded(t)) tfe_mesh_delete_tetra(mesh, t);
  }
  ASSERT_EQ(tfe_mesh_build_vertex_tetra(mesh), kOk);
  ASSERT_EQ(tfe_mesh_build_tetra_neighbours(mesh), kOk);
  for (const auto& action : bl->actions) ASSERT_EQ(tfe_bl_selecter_collect(*bl, *action), kOk);
  for (const auto& vtopo : bl->topology) {
    for (const auto& ve : vtopo->ves) {
      ve->bottom = ve->vertex;
      ve->height = 0.01 * mesh.frame.scale;
    }
  }
  bl->layer = 1;
  Vec3 centre{};
  int vertices = 0;
  for (const int v : LiveIds(mesh.vertices)) centre += mesh.point(v), ++vertices;
  centre = centre / vertices;
  int outside_count = 0;
  for (const auto& action : bl->actions) {
    const Triangle& corners = action->triangle;
    const Vec3 middle = (mesh.point(corners[0]) + mesh.point(corners[1]) + mesh.point(corners[2])) / 3;
    const bool points_out = dot(tfe_geom_triangle_normal(mesh, corners), middle - centre) > 0;
    std::vector<Vec3> before;
    for (const tfe_bl_ve_t* ve : action->slots()) before.push_back(ve->direction);
    bool outside = false;
    ASSERT_EQ(tfe_bl_repair_prism_direction(mesh, *action, bl.get(), outside), kOk);
    EXPECT_EQ(outside, points_out);
    if (!outside) continue;
    ++outside_count;
    std::size_t i = 0;
    for (const tfe_bl_ve_t* ve : action->slots()) EXPECT_EQ(ve->direction, before[i++]);
  }
  EXPECT_EQ(outside_count, 48);
}

TEST(Actions, AQuadrangleGivesOneHexahedronOnEachSideAndNoPrism) {
  Boundary boundary(quadrangle_box(), [](tessiva_tfe_size_specification_t* sizes) {
    for (int tag = 1; tag <= 6; ++tag) {
      tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 3, 0, tag);
    }
  });
  const Owned<tfe_bl_t> bl = boundary.analyse();
  const tfe_mesh_t& mesh = boundary.mesh();
  EXPECT_EQ(count_kind(*bl, ActionKind::Prism), 0);
  ASSERT_EQ(count_kind(*bl, ActionKind::Hexa), 12);
  for (const auto& hexa : bl->actions) {
    const Triangle& first = hexa->sub_actions[0]->triangle;
    const Triangle& second = hexa->sub_actions[1]->triangle;
    // Wound alike: the normals of the two halves agree.
    EXPECT_GT(dot(tfe_geom_triangle_normal(mesh, first), tfe_geom_triangle_normal(mesh, second)), 0.99);
    EXPECT_NE(bl->hexa_map.find(first), nullptr);
    EXPECT_NE(bl->hexa_map.find(second), nullptr);
  }
}

// At the free border of a sheet a vertex has no topology record, so no extrusion: the selecter binds what there is,
// and the hexahedra on that corner stay invalid, their slot for it empty, while the others are sound.
TEST(Actions, AHexahedronOnACornerWithoutARecordStaysInvalid) {
  Boundary boundary(quadrangle_box(), kLayersOnAllTags);
  const Owned<tfe_bl_t> bl = boundary.analyse();
  const tfe_mesh_t& mesh = boundary.mesh();
  const int corner = bl->actions[0]->sub_actions[0]->triangle[0];
  ASSERT_NE(bl->vertex_map.remove(corner), 0);
  ASSERT_EQ(tfe_bl_selecter(mesh, *bl), kOk);
  for (const auto& vtopo : bl->topology) {
    for (const auto& ve : vtopo->ves) ve->bottom = ve->vertex;
  }
  int invalid = 0;
  for (const auto& hexa : bl->actions) {
    const bool on_corner = std::ranges::any_of(
        hexa->sub_actions, [&](const auto& prism) { return std::ranges::count(prism->triangle, corner) > 0; });
    EXPECT_EQ(tfe_bl_action_is_valid(mesh, *hexa), !on_corner);
    EXPECT_EQ(std::ranges::count(hexa->ves, nullptr), on_corner ? 1 : 0);
    invalid += on_corner ? 1 : 0;
  }
  EXPECT_EQ(invalid, 6);  // three sides meet at a corner of the box, each with a hexahedron on either side
}

// Three layers on both sides of the box's side x = 0, tag 1.
void layers_on_side_one(tessiva_tfe_size_specification_t* sizes) {
  tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, 0.01, 3, 0, 1);
}

TEST(Actions, ALayeredSideOfABoxImprintsItsEdgesAndCornersOnTheUnlayeredSides) {
  Boundary boundary(test::box(2), layers_on_side_one, {{"boundary_layer_imprinting", "yes"}});
  const Owned<tfe_bl_t> bl = boundary.analyse();
  const tfe_mesh_t& mesh = boundary.mesh();

  // Side x = 0 meets the others along 4 box edges of 2 segments each, and turns at its 4 corners.
  EXPECT_EQ(count_kind(*bl, ActionKind::ImprintQuad), 8);
  EXPECT_EQ(count_kind(*bl, ActionKind::ImprintEdge), 4);
  EXPECT_EQ(count_kind(*bl, ActionKind::Prism), 2 * 8);
  for (const auto& action : bl->actions) {
    if (action->kind == ActionKind::ImprintQuad) {
      EXPECT_EQ(mesh.triangles.tag[tfe_mesh_find_face(mesh, action->layered)], 1);
      EXPECT_NE(action->tag, 1);
    } else if (action->kind == ActionKind::ImprintEdge) {
      EXPECT_EQ(mesh.frame.to_input(mesh.point(action->vertex)).x, 0);
      EXPECT_NE(action->wire, nullptr);
      EXPECT_TRUE(holds(action->edge, action->vertex));
    }
  }
}

// An action that was not extracted takes back only the extracted elements that share a side, two extrusions, with it:
// the quadrangle imprinted beside a prism is that prism's side, and goes with it, and elements that share a corner
// alone stay.
TEST(Actions, AnActionNotExtractedWithdrawsTheElementsThatShareASideWithItAndNoOthers) {
  Boundary boundary(test::box(2), layers_on_side_one, {{"boundary_layer_imprinting", "yes"}});
  const Owned<tfe_bl_t> bl = boundary.analyse();
  tfe_mesh_t& mesh = boundary.mesh();
  ASSERT_EQ(tfe_bl_selecter(mesh, *bl), kOk);
  tfe_bl_layer_reset(mesh, *bl, 0);
  const auto extractable = [&](const tfe_bl_action_t& action) {
    return (action.kind == ActionKind::Prism || action.kind == ActionKind::ImprintQuad) &&
           tfe_bl_action_is_valid(mesh, action);
  };
  const auto shared = [](const tfe_bl_action_t& a, const tfe_bl_action_t& b) {
    return std::ranges::count_if(a.slots(), [&](const tfe_bl_ve_t* ve) {
      return ve != nullptr && std::ranges::find(b.slots(), ve) != b.slots().end();
    });
  };
  // The quadrangle is the side of a prism that shares a side with the action.
  const auto side_of_a_side = [&](const tfe_bl_action_t& action, const tfe_bl_action_t& quad) {
    return quad.kind == ActionKind::ImprintQuad && std::ranges::any_of(bl->actions, [&](const auto& prism) {
             return prism.get() != &action && extractable(*prism) && prism->kind == ActionKind::Prism &&
                    shared(action, *prism) >= 2 && shared(*prism, quad) >= 2;
           });
  };
  // By the kinds of the two actions: sides, corners alone, and quadrangles beside a prism that went, that were met.
  std::map<std::pair<ActionKind, ActionKind>, std::array<int, 3>> met;
  for (const auto& failed : bl->actions) {
    if (!extractable(*failed)) continue;
    for (const auto& action : bl->actions) {
      action->flags = 0;
      action->set(ActionFlag::Extracted);
    }
    failed->clear(ActionFlag::Extracted);
    tfe_bl_withdraw_extracted_neighbours(mesh, *failed, WithdrawalReach::Sides);
    for (const auto& other : bl->actions) {
      if (other == failed || !extractable(*other)) continue;
      const bool side = shared(*failed, *other) >= 2;
      const bool beside_a_side = !side && side_of_a_side(*failed, *other);
      EXPECT_EQ(other->has(ActionFlag::Stopped), side || beside_a_side);
      if (shared(*failed, *other) > 0) ++met[{failed->kind, other->kind}][side ? 0 : beside_a_side ? 2 : 1];
    }
  }
  using enum ActionKind;
  for (const auto& pair : {std::pair{Prism, ImprintQuad}, std::pair{ImprintQuad, Prism}}) {
    EXPECT_GT(met[pair][0], 0);
    EXPECT_GT(met[pair][1], 0);
  }
  EXPECT_GT((met[{Prism, ImprintQuad}][2]), 0);
  EXPECT_GT((met[{ImprintQuad, ImprintQuad}][1]), 0);
}

// ---- through the C interface

int element_count(const tessiva_mesh_t* mesh, int (*get)(const tessiva_mesh_t*, int*)) {
  int count = 0;
  get(mesh, &count);
  return count;
}

struct PlacementRow {
  const char* name;
  test::HostMesh surface;
  std::function<void(tessiva_tfe_size_specification_t*)> add;
  bool domain_inside_first_tag;  // a domain specification of one constraint: the inside of the faces of tag 1
  int prisms;
  int hexahedra;
};

// The places a host names reach the mesher: the domain by its constraint's position, a quadrangle by its number among
// the quadrangles, not among the faces. An outward surface takes its layers on side -1. The quadrangle has only
// triangles round it: unlayered quadrangles beside it would make its hexahedron recede.
TEST(LayerPlacement, TheHostsNamesReachTheirFaces) {
  constexpr int kInside = -1;
  const test::HostMesh sphere = test::sphere(4);
  const std::vector<PlacementRow> rows{
      {"at a domain", sphere,
       [](tessiva_tfe_size_specification_t* sizes) {
         tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_domain(sizes, 0.01, 2, 0, 1);
       },
       true, 2 * static_cast<int>(sphere.triangles.size()), 0},
      {"on a quadrangle after the triangles", quadrangle_box(6),
       [&](tessiva_tfe_size_specification_t* sizes) {
         tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_on_face(sizes, 0.02, 1, 0, 3000, 1,
                                                                                      kInside);
       },
       false, 0, 1},
  };
  for (const PlacementRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The elements are counted as the layers grew them, before their faces are made conforming.
    test::Host host(row.surface,
                    {{"metric", "anisotropic"}, {"optimisation", "no"}, {"complex_enforce_face_conformity", "no"}});
    const Owned<tessiva_tfe_size_specification_t> sizes(tessiva_tfe_size_specification_new(host.context),
                                                        {&tessiva_tfe_size_specification_delete});
    row.add(sizes.get());
    tessiva_tfe_session_set_size_specification(host.session, sizes.get());
    const Owned<tessiva_tfe_domain_specification_t> domains(tessiva_tfe_domain_specification_new(host.context),
                                                            {&tessiva_tfe_domain_specification_delete});
    if (row.domain_inside_first_tag) {
      const int tag = 1;
      ASSERT_EQ(tessiva_tfe_domain_specification_add_explicit_constraint(domains.get(), &tag, &kInside, 1, 0, 0), 0);
      tessiva_tfe_session_set_domain_specification(host.session, domains.get());
    }
    ASSERT_EQ(host.compute(), 0) << host.errors();
    EXPECT_EQ(element_count(host.mesh(), tessiva_mesh_get_prism_count), row.prisms);
    EXPECT_EQ(element_count(host.mesh(), tessiva_mesh_get_hexahedron_count), row.hexahedra);
  }
}

}  // namespace
}  // namespace tfe
