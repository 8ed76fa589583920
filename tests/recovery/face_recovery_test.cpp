/*
 * Tries the operators that bring a missing surface triangle into a tetrahedral mesh, mainly on one
 * flat triangle with points close to it on both sides. The sides of the triangle have to be in the
 * mesh before a face operator can work, so recover_edges runs first and recovers_sheet then calls
 * the operator and checks the mesh after each call. An edge of the surface through the triangle
 * must be reported and left alone, or, in the intersection pass, be split at a vertex that the
 * triangle's pieces share. The last two tests cover the Steiner points put beside a face: where
 * they go, how they let swaps succeed, and how they are removed again.
 */
#include <random>

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/messages.h"
#include "recovery/edge_chain.h"
#include "recovery/edge_swap.h"
#include "recovery/face_insertion.h"
#include "recovery/face_swap.h"
#include "recovery/recovery_fixture.h"
#include "recovery/steiner_points.h"
#include "recovery/triangle_insertion.h"

namespace tfe::test {
namespace {

using FaceOperator = NamedOperator<Triangle>;

constexpr FaceOperator kSwap{"swap", tfe_recover_face_swap};
constexpr FaceOperator kInsertion{"insertion", tfe_recover_face_insert};
constexpr FaceOperator kPatch{"patch", tfe_triins_insert};
constexpr FaceOperator kPatchAtResolution{"patch at resolution", tfe_triins_insert_numres, true};

// The numbers of the mesh, not those of the input, as the operators expect.
constexpr Triangle kSheet = in_mesh(Triangle{1, 2, 3});
constexpr int kSheetTag = 5;

// One triangle in the plane z = 0, with loose points by turns above and below its middle. The nearer they are, the more
// edges pass through it.
HostMesh sheet_in_cloud(int points, double clearance = 0.05, unsigned seed = 1) {
  HostMesh surface{.points = {{-2, -1, 0}, {2, -1, 0}, {0, 2.5, 0}}, .triangles = {{{1, 2, 3}, kSheetTag}}};
  std::mt19937 random(seed);
  const auto draw = [&] { return static_cast<double>(random() % 10000) / 10000; };
  for (int i = 0; i < points; ++i) {
    // Even points go above and odd ones below, at a height from clearance to just under clearance
    // + 0.2, so with a positive clearance none lies in the plane. With x and y within 0.5 of the
    // origin, all of them are over the inside of the triangle.
    surface.points.push_back({draw() - 0.5, draw() - 0.5, (i % 2 == 0 ? 1 : -1) * (clearance + 0.2 * draw())});
  }
  return surface;
}

// The sheet, with an edge of the surface through it.
HostMesh pierced_sheet() {
  // No cloud, so the two ends are input points 4 and 5, and their edge goes through the sheet at
  // (0.25, 0.125, 0).
  HostMesh surface = sheet_in_cloud(0);
  surface.points.insert(surface.points.end(), {{0.25, 0.125, -0.25}, {0.25, 0.125, 0.25}});
  surface.edges = {{{4, 5}, 9}};
  return surface;
}

// A fatal assertion in here ends only this function and the caller goes on, so recovers_sheet
// checks for itself that no edge is missing.
void recover_edges(Recovery& run, RecoveryOperator<Edge> recover = tfe_recover_edge_noncompat) {
  for (int round = 0; round < 20; ++round) {
    // Listed anew in each round, since an edge can resist one attempt and give way to a later one.
    // Once nothing is missing, the remaining rounds do nothing.
    for (const Edge& edge : run.missing_edges()) {
      bool present = false;
      ASSERT_EQ(recover(run.mesh, edge, run.params, run.state, present), kOk);
    }
  }
  // What the edge operators have marked as modified is not passed on to the face operator.
  tfe_mesh_clear_modified_sets(run.mesh);
}

// Calls the operator until it reports the sheet, and checks the mesh and the report after each call.
bool recovers_sheet(Recovery& run, const FaceOperator& face_operator, int calls) {
  // Does nothing more to the edges if they are all present, so the function can be called again on
  // the same run with another operator.
  recover_edges(run);
  EXPECT_TRUE(run.missing_edges().empty());
  EXPECT_FALSE(run.has(kSheet));
  bool present = false;
  for (int call = 0; call < calls && !present; ++call) {
    EXPECT_EQ(face_operator.recover(run.mesh, kSheet, run.params, run.state, present), kOk);
    EXPECT_TRUE(run.is_intact());
    EXPECT_TRUE(!present || run.has(kSheet));
    // An operator must not give up a side of the sheet, or another surface edge, to clear the way.
    EXPECT_TRUE(run.missing_edges().empty());
  }
  return present;
}

// Returns a result instead of asserting, so that a failure names the vertex and shows the line of
// the test that asked.
testing::AssertionResult has_no_stray_vertex(const tfe_mesh_t& mesh) {
  for (const int v : LiveIds(mesh.vertices)) {
    if (mesh.vertices.tetra[v] == 0) return testing::AssertionFailure() << "vertex " << v << " is in no tetrahedron";
  }
  return testing::AssertionSuccess();
}

TEST(FaceRecovery, EachOperatorClearsTheEdgesThroughATriangleOnItsOwn) {
  const struct {
    FaceOperator face_operator;
    int points;
    // Swaps alone get an easy cloud, one point on each side and at least 1 away. The others get
    // many points that come as near as 0.05, with far more edges to clear.
    double clearance;
  } cases[] = {{kSwap, 2, 1}, {kInsertion, 12, 0.05}, {kPatch, 60, 0.05}, {kPatchAtResolution, 60, 0.05}};
  for (const auto& [face_operator, points, clearance] : cases) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(testing::Message() << face_operator.name << ", seed " << seed);
      Recovery run(sheet_in_cloud(points, clearance, seed), {.at_resolution = face_operator.at_resolution});
      EXPECT_TRUE(recovers_sheet(run, face_operator, 20));
      // Still one triangle, and no new surface vertex: outside the intersection pass a patch fills
      // the sheet in without dividing it.
      EXPECT_EQ(run.mesh.triangles.count, 1);
      EXPECT_EQ(tfe_mesh_count_vertices_of_kind(run.mesh, VertexKind::Surface), 3 + points);
      EXPECT_TRUE(has_no_stray_vertex(run.mesh));
    }
  }
}

// Where no swap clears the sheet, the insertion still does: by collapsing the ends of the crossing edges when they are
// free to go, and by re-starring and Steiner points when they are not. Each draw of the cloud takes its own random
// path, so the claim is made over several clouds.
TEST(FaceRecovery, InsertionHasMeansBeyondSwaps) {
  constexpr int kPoints = 12;
  constexpr unsigned kClouds = 8;
  constexpr int kCalls = 30;
  const struct {
    VertexKind kind;
    // Free ends can be collapsed, so half of the clouds must succeed. Fixed ends leave only the
    // harder means, and one success in eight is enough.
    unsigned least_recovered;
  } cases[] = {{VertexKind::Steiner, kClouds / 2}, {VertexKind::Surface, 1}};
  for (const auto& [kind, least_recovered] : cases) {
    unsigned recovered = 0;
    for (unsigned seed = 1; seed <= kClouds; ++seed) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", seed " << seed);
      Recovery run(sheet_in_cloud(kPoints, 0.05, seed));
      // Done while the cloud still counts as surface, so that the edge operators leave its points
      // in place. Their kind is set only afterwards.
      recover_edges(run);
      for (int i = 0; i < kPoints; ++i) run.mesh.vertices.set_kind(vertex_of_point(3 + i), kind);
      run.params.swap.min_quality = 2;
      run.params.shake_probability = 0;
      // At 1, the means under test do not depend on a lucky draw to be tried.
      run.params.steiner_probability = run.params.guided_removal_probability = 1;
      run.params.random_move_repeats = 2.5;
      std::array<Vec3, kPoints> cloud;
      for (int i = 0; i < kPoints; ++i) cloud[i] = run.mesh.point(vertex_of_point(3 + i));

      // Shows on this very mesh that swaps do not clear the sheet, so a success in the next line
      // is due to the insertion's other means.
      EXPECT_FALSE(recovers_sheet(run, kSwap, 3));
      recovered += recovers_sheet(run, kInsertion, kCalls) ? 1 : 0;
      EXPECT_TRUE(has_no_stray_vertex(run.mesh));
      if (kind == VertexKind::Steiner) {
        EXPECT_LT(run.steiner_vertices(), kPoints);  // ends that are free to go are collapsed
      } else {
        // Surface vertices must not move at all, hence the exact comparison with the points saved
        // before the first call.
        for (int i = 0; i < kPoints; ++i) EXPECT_EQ(run.mesh.point(vertex_of_point(3 + i)), cloud[i]) << i;
      }
    }
    EXPECT_GE(recovered, least_recovered) << "kind " << static_cast<int>(kind);
  }
}

TEST(FaceRecovery, AnEdgeOfTheSurfaceThroughATriangleIsReportedOnceAndStays) {
  for (const FaceOperator& face_operator : {kSwap, kInsertion, kPatch, kPatchAtResolution}) {
    SCOPED_TRACE(face_operator.name);
    Recovery run(pierced_sheet(), {.at_resolution = face_operator.at_resolution});
    EXPECT_FALSE(recovers_sheet(run, face_operator, 3));
    // Both partners are flagged, the edge and the triangle, whichever of them was being recovered.
    EXPECT_TRUE(run.mesh.edges.has(1, EdgeFlag::Intersecting));
    EXPECT_TRUE(run.mesh.triangles.has(1, TriangleFlag::Intersecting));

    ASSERT_EQ(run.owner.messages().size(), 1U);
    const HostMessage& message = run.owner.messages()[0];
    EXPECT_EQ(message.number, -kMessageEdgeIntersectsTriangle);
    // The message names the two ends of the edge and the three corners of the triangle; the test
    // does not depend on their order.
    EXPECT_TRUE(std::ranges::is_permutation(message.integers, in_mesh(std::array{4, 5, 1, 2, 3})));
  }
}

TEST(FaceRecovery, InTheIntersectionPassAPatchReplacesThePiercedTriangleAndSplitsTheEdge) {
  for (const FaceOperator& face_operator : {kPatch, kPatchAtResolution}) {
    SCOPED_TRACE(face_operator.name);
    Recovery run(pierced_sheet(), {.at_resolution = face_operator.at_resolution, .intersection_phase = true});
    tfe_mesh_t& mesh = run.mesh;
    recover_edges(run);
    const double area = tfe_geom_triangle_area(mesh, kSheet);

    bool present = false;
    ASSERT_EQ(face_operator.recover(mesh, kSheet, run.params, run.state, present), kOk);
    EXPECT_TRUE(present);
    EXPECT_TRUE(run.is_intact());
    // The sheet is no longer in the mesh as a whole, as checked below, yet nothing is missing,
    // because its pieces have taken its place in the surface.
    EXPECT_TRUE(run.missing_edges().empty() && run.missing_triangles().empty());
    EXPECT_EQ(run.state.missing.triangles.live_count(), 0);
    EXPECT_EQ(tfe_mesh_find_face(mesh, kSheet), 0);

    const int crossing = tfe_mesh_edge_link(mesh, 1);
    ASSERT_NE(crossing, 0);
    EXPECT_LT(distance(mesh.frame.to_input(mesh.point(crossing)), {0.25, 0.125, 0}), 1e-9);
    // The split edge keeps its own record with its old ends, from which both halves can be looked
    // up.
    for (const int end : mesh.edges.vertices[1]) {
      EXPECT_EQ(mesh.edges.tag[tfe_mesh_find_surface_edge(mesh, {end, crossing})], 9);
    }
    double covered = 0;
    for (const int f : LiveIds(mesh.triangles)) {
      const Triangle& piece = mesh.triangles.vertices[f];
      // The pieces form a fan round the new vertex.
      EXPECT_TRUE(holds(piece, crossing));
      EXPECT_EQ(mesh.triangles.tag[f], kSheetTag);
      // A piece is not a triangle of the input, so it carries no input number, only the tag.
      EXPECT_EQ(mesh.triangles.input_id[f], 0);
      // The sheet is wound so that its normal points along +z. A piece turned over would subtract
      // its area, so a ratio of 1 shows that the pieces cover the sheet and keep its orientation.
      covered += tfe_geom_triangle_area(mesh, piece) * tfe_geom_triangle_normal(mesh, piece).z;
    }
    EXPECT_NEAR(covered / area, 1, 1e-12);
  }
}

TEST(FaceRecovery, APatchIsNotStartedOnASideWhoseSplitsLeadInACircle) {
  Recovery run(sheet_in_cloud(2), {.intersection_phase = true});
  const auto [a, b, c] = kSheet;
  // Side ab is said to be split at c, and side ac at b. Following ab leads to ac, and ac leads
  // back to ab, so a search for the final pieces would have no end.
  ASSERT_EQ(tfe_mesh_set_edge_link(run.mesh, tfe_mesh_find_edge(run.mesh, {a, b}), c), kOk);
  ASSERT_EQ(tfe_mesh_set_edge_link(run.mesh, tfe_mesh_find_edge(run.mesh, {a, c}), b), kOk);
  bool present = true;
  // The call must return, with no error and with present set to false.
  ASSERT_EQ(tfe_triins_insert(run.mesh, kSheet, run.params, run.state, present), kOk);
  EXPECT_FALSE(present);
}

TEST(FaceSteinerPoints, LieOnTheNormalOnEitherSideAndLeaveNothingBehindWhenRefused) {
  Recovery run(HostMesh{.points = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, .triangles = {{{1, 2, 3}}}});
  tfe_mesh_t& mesh = run.mesh;
  run.params.steiner_scale = 0;
  const tfe_op_opts_t usual = run.params.steiner_insertion;
  int inserted = -1;
  // No tetrahedron can reach an infinite volume, so both insertions are refused. The count must
  // then be 0 and no vertex may stay behind.
  run.params.steiner_insertion.min_volume = kInfinity;
  ASSERT_EQ(tfe_recover_face_steiner(mesh, kSheet, run.params, run.state, inserted), kOk);
  EXPECT_EQ(inserted, 0);
  EXPECT_EQ(run.steiner_vertices(), 0);

  run.params.steiner_insertion = usual;
  ASSERT_EQ(tfe_recover_face_steiner(mesh, kSheet, run.params, run.state, inserted), kOk);
  ASSERT_EQ(inserted, 2);
  EXPECT_TRUE(run.is_intact());
  // Half of sqrt(2/3) times the radius sqrt(2/3) from the centre.
  const Vec3 centre = Vec3{1, 1, 1} / 3;
  // The centre is 1/sqrt(3) long and lies along the normal, so dividing it by sqrt(3) gives a step
  // of 1/3 in that direction.
  const Vec3 offset = centre / std::sqrt(3.0);
  // The order is fixed: the point on the side the normal points to is added first, the one behind
  // the face second.
  EXPECT_LT(distance(mesh.frame.to_input(mesh.point(mesh.vertices.count - 1)), centre + offset), 1e-12);
  EXPECT_LT(distance(mesh.frame.to_input(mesh.point(mesh.vertices.count)), centre - offset), 1e-12);
}

TEST(FaceSteinerPoints, LetSwapsRecoverATwistedPrismAndGoAgainButForOneInside) {
  Recovery run(prism(3, 1, 0.1));
  // Swaps add no vertex, so the Steiner vertices counted later come from tfe_recover_face_steiner
  // alone.
  const auto swap_all = [&] {
    recover_edges(run, tfe_recover_edge_swap);
    for (const Triangle& triangle : run.missing_triangles()) {
      bool present = false;
      ASSERT_EQ(tfe_recover_face_swap(run.mesh, triangle, run.params, run.state, present), kOk);
    }
  };
  swap_all();
  // If swaps were enough on their own, the rest of the test would show nothing.
  ASSERT_FALSE(run.missing_triangles().empty());

  // Each round adds points beside the faces still missing, moves the Steiner vertices to better
  // places and lets the swaps try again.
  for (int round = 0; round < 20 && !run.missing_triangles().empty(); ++round) {
    for (const Triangle& triangle : run.missing_triangles()) {
      int inserted = 0;
      ASSERT_EQ(tfe_recover_face_steiner(run.mesh, triangle, run.params, run.state, inserted), kOk);
      ASSERT_TRUE(run.is_intact());
    }
    ASSERT_EQ(tfe_recover_relocate_steiner(run.mesh, run.params, run.state), kOk);
    ASSERT_TRUE(run.is_intact());
    swap_all();
  }
  ASSERT_TRUE(holds_its_surface(run.mesh));

  const int added = run.steiner_vertices();
  run.params.steiner_move_probability = 3;
  ASSERT_EQ(tfe_recover_steiner_move(run.mesh, run.params, run.state), kOk);
  EXPECT_TRUE(run.is_intact());
  // Taking vertices away must not cost any part of the surface that they helped to recover.
  EXPECT_TRUE(holds_its_surface(run.mesh));
  EXPECT_TRUE(has_no_stray_vertex(run.mesh));
  EXPECT_LT(run.steiner_vertices(), added);
  // This prism cannot do without a vertex inside, so at least one has to stay however often
  // removal is tried.
  EXPECT_GE(run.steiner_vertices(), 1);
}

}  // namespace
}  // namespace tfe::test
