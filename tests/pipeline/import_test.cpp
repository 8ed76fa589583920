/*
 * Runs small hand-made inputs through Root::import() and checks what arrives in the sub-domain and
 * its mesh. A surface input stays in the pending store after import, and its triangles reach the
 * mesh once tfe_subdomain_transfer_pending has run; a volume input is in the mesh straight away.
 * The tests read vertices back by input id or by an offset past the cube corners, since mesh
 * numbers differ from input numbers for a surface. The later tests cover refused inputs, inputs
 * without sides, flow boxes and failing allocations.
 */
#include <cmath>
#include <functional>

#include "input_fixtures.h"
#include "kernel/mesh/elements.h"
#include "kernel/search/voxel_grid.h"
#include "pipeline/pending_transfer.h"
#include "support/failing_allocator.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

// A pyramid on a square, with a required edge, a required side and three kinds of seed.
Input pyramid() {
  // Point 6 lies inside and belongs to no side, so edge 2 is what brings it in. The quadrangle
  // counts as two triangles later, which makes six in all.
  return {.points = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 1}, {1, 1, 0.5}},
          .edges = {{{4, 1}, 21, 1}, {{6, 5}, 22}},
          .triangles = {{{1, 2, 5}, 11, 1}, {{2, 3, 5}, 12}, {{3, 4, 5}, 13}, {{4, 1, 5}, 14}},
          .quadrangles = {{{1, 4, 3, 2}, 15}},
          .seeds = {
              {31, TESSIVA_SEED_TRIANGLE, 2, -1}, {32, TESSIVA_SEED_NONE, 0, 0}, {33, TESSIVA_SEED_QUADRANGLE, 1, 1}}};
}

// Four tetrahedra round the edge 1-2, of which the last has no tag.
Input fan() {
  // The edge 3-4 and the triangle 2-3-4 both lie on tetrahedron 1. The seed names triangle 99,
  // which does not exist, yet the import succeeds because a volume input takes its domains from
  // the tags.
  return {.points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, -1, 0}},
          .edges = {{{3, 4}, 21}},
          .triangles = {{{2, 3, 4}, 11}},
          .tetrahedra = {{{1, 3, 4, 2}, 9}, {{1, 4, 5, 2}, 9, 1}, {{1, 5, 6, 2}, 7}, {{1, 6, 7, 2}, 0, 1}},
          .seeds = {{31, TESSIVA_SEED_TRIANGLE, 99, 1}}};
}

// Translates mesh vertex numbers back to input ids, so that expectations can be written with the
// numbers of the fixtures.
template <typename Ids>
std::vector<int> input_ids(const tfe_mesh_t& mesh, const Ids& vertices) {
  std::vector<int> ids;
  for (const int v : vertices) ids.push_back(mesh.vertices.input_id[v]);
  return ids;
}

TEST(Import, ASurfaceStaysPendingBehindAValidStartMesh) {
  Root root(pyramid());
  ASSERT_EQ(root.import(), kOk);
  const tfe_subdomain_t& subdomain = *root.subdomain;

  EXPECT_TRUE(is_valid(root.mesh()));
  // The start mesh holds no side yet; the six triangles are counted through the sub-domain below.
  EXPECT_EQ(root.mesh().triangles.count, 0);
  EXPECT_EQ(subdomain.recorded.vertices, root.mesh().vertices.count);
  EXPECT_FALSE(root.session.high_order_requested);
  EXPECT_FALSE(tfe_voxgrid_is_exterior(*root.mesh().voxel_grid, {1, 1, 0.5}));

  ASSERT_EQ(tfe_subdomain_triangle_count(subdomain), 6);
  // Triangle 6 is the second half of the quadrangle (1, 4, 3, 2), cut along the diagonal 1-3. Its
  // second vertex is therefore point 3 at (2, 2, 0) and its third is point 2.
  const Triangle second_half = tfe_subdomain_triangle_vertices(subdomain, 6);
  EXPECT_EQ(tfe_subdomain_vertex_coords(subdomain, second_half[1]), (Vec3{2, 2, 0}));
  EXPECT_EQ(tfe_subdomain_vertex_input_id(subdomain, second_half[2]), 2);
}

TEST(Import, EveryAttributeOfASurfaceReachesTheMesh) {
  Root root(pyramid());
  ASSERT_EQ(root.import(), kOk);
  // The size has to be read before the transfer, which empties the pending store.
  const double size = root.pending().sizes[5];
  ASSERT_EQ(tfe_subdomain_transfer_pending(*root.subdomain), kOk);
  const tfe_mesh_t& mesh = root.mesh();
  EXPECT_TRUE(is_valid(mesh));
  EXPECT_TRUE(root.pending().points.empty());

  for (int index = 1; index <= 6; ++index) {
    // The corners of the enclosing cube take the first vertex numbers, so input point i sits at
    // cube_corners + i.
    const int v = mesh.vertices.cube_corners + index;
    EXPECT_EQ(mesh.vertices.input_id[v], index);
    EXPECT_EQ(mesh.vertices.tag[v], 100 + index);
    // Required elements pass the property on to their vertices: triangle 1 gives it to 1, 2 and 5,
    // edge 1 to 4 and 1. Points 3 and 6 belong to no required element.
    EXPECT_EQ(mesh.vertices.is_required(v), index != 3 && index != 6) << index;
    EXPECT_EQ(mesh.frame.to_input(mesh.point(v)), pyramid().points[index - 1]);
  }
  // Pending sizes are in input units, while the mesh keeps them in the units of its frame.
  EXPECT_EQ(mesh.vertices.size[mesh.vertices.cube_corners + 5], size * mesh.frame.scale);

  EXPECT_EQ(input_ids(mesh, mesh.edges.vertices[2]), (std::vector{6, 5}));
  EXPECT_EQ(mesh.edges.tag[2], 22);
  EXPECT_TRUE(mesh.edges.is_required(1) && !mesh.edges.is_required(2));
  EXPECT_TRUE(mesh.triangles.is_required(1) && !mesh.triangles.is_required(2));
  for (int f = 1; f <= 6; ++f) {
    EXPECT_TRUE(mesh.triangles.has(f, TriangleFlag::Input));
    EXPECT_EQ(mesh.triangles.input_id[f], f);
    // Both halves of the quadrangle carry its tag: for f = 6, 10 + min(6, 5) = 15.
    EXPECT_EQ(mesh.triangles.tag[f], 10 + std::min(f, 5));
  }
  // From either half the whole side can be recovered: triangle 6 leads back to its first half, 5,
  // and to the four corners in input order.
  EXPECT_EQ(tfe_mesh_surface_element_first(mesh, 6), 5);
  EXPECT_EQ(input_ids(mesh, tfe_mesh_surface_element_vertices(mesh, 6)), (std::vector{1, 4, 3, 2}));

  const auto& seeds = mesh.descriptions.records;
  // The seed of kind TESSIVA_SEED_NONE leaves no record, so three seeds become two.
  ASSERT_EQ(seeds.count(), 2);
  // Orientation -1 keeps the order of the side, (2, 3, 5). Orientation 1 reverses it, so the half
  // with corners 1, 4, 3 is recorded as (3, 4, 1).
  EXPECT_EQ(input_ids(mesh, seeds[1].key), (std::vector{2, 3, 5}));
  EXPECT_EQ(input_ids(mesh, seeds[2].key), (std::vector{3, 4, 1}));
  EXPECT_EQ(seeds[2].tag, 33);
  // The record keeps the place of the seed in the input, 3, although it is the second record.
  EXPECT_EQ(seeds[2].input_index, 3);
}

TEST(Import, ExtraVerticesAreDroppedAndTheOthersKeepTheirIndices) {
  // Points 1 and 4 are used as extra vertices and as no corner; a 0 among the extras stands for no
  // vertex. Point 4 at z = -9 would show up in the bounding box if it were counted.
  Root root({.points = {{0.5, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0.5, 0.5, -9}, {0, 1, 0}, {0, 0, 1}},
             .triangles = {{{3, 5, 6}}, {{2, 6, 5}}, {{2, 3, 6}, 0, 0, {1, 0, 0}}, {{2, 5, 3}, 0, 0, {0, 4, 1}}},
             .seeds = {{7, TESSIVA_SEED_TRIANGLE, 1, -1}}});
  ASSERT_EQ(root.import(), kOk);
  EXPECT_TRUE(root.session.high_order_requested);
  EXPECT_EQ(root.pending().points.count(), 4);
  // Dropping two of the six points leaves gaps instead of renumbering: the last id stays 6 and new
  // vertices begin at 7.
  EXPECT_EQ(root.subdomain->ids.of(ElementKind::Vertex).last, 6);
  EXPECT_EQ(root.subdomain->ids.fresh_vertices.first, 7);
  EXPECT_EQ(root.mesh().frame.to_input(root.mesh().input_box.min), Vec3{});

  ASSERT_EQ(tfe_subdomain_transfer_pending(*root.subdomain), kOk);
  const tfe_mesh_t& mesh = root.mesh();
  EXPECT_EQ(input_ids(mesh, mesh.triangles.vertices[1]), (std::vector{3, 5, 6}));
  EXPECT_EQ(mesh.descriptions.records[1].key, mesh.triangles.vertices[1]);
}

TEST(Import, AVolumeGoesStraightIntoTheMeshWithADomainForEachTag) {
  Root root(fan());
  ASSERT_EQ(root.import(), kOk);
  const tfe_mesh_t& mesh = root.mesh();
  EXPECT_TRUE(is_valid(mesh));
  EXPECT_TRUE(root.subdomain->has_domains);
  EXPECT_TRUE(root.pending().points.empty());
  EXPECT_TRUE(root.subdomain->ids.descriptions.empty());

  // Tags 9 and 7 make two domains; the untagged fourth tetrahedron makes none.
  EXPECT_EQ(mesh.domains->count(), 2);
  for (int t = 1; t <= 4; ++t) {
    EXPECT_EQ(tfe_mesh_tetra_domain_tag(mesh, t), fan().tetrahedra[t - 1].tag);
    // Without a tag, tetrahedron 4 is not marked as input, and the required property it was given
    // has no effect either.
    EXPECT_EQ(mesh.tetras.has(t, TetraFlag::Input), t != 4);
    EXPECT_EQ(mesh.tetras.is_required(t), t == 2);
  }
  for (int v = 1; v <= 7; ++v) {
    EXPECT_EQ(mesh.vertices.is_surface(v), v >= 2 && v <= 4) << v;
    // Tetrahedron 2 is the one that is required, so its corners 1, 4, 5 and 2 are the required
    // vertices.
    EXPECT_EQ(mesh.vertices.is_required(v), holds(mesh.tetras.vertices[2], v)) << v;
  }
  EXPECT_TRUE(mesh.edges.has(1, EdgeFlag::InTetra));
  EXPECT_TRUE(mesh.triangles.has(1, TriangleFlag::InTetra));
}

TEST(Import, ABadInputIsNamedAndRefused) {
  constexpr const char* kBogus = "Input mesh contains bogus data";
  struct Case {
    // A function rather than an Input, so that every case spoils a fresh copy.
    Input (*base)();
    std::function<void(Input&)> spoil;
    const char* text;
  };
  // Indices in the messages count from one within the kind of element. A seed on triangle 5 is
  // refused because the host gave four triangles, even though the halves of the quadrangle are
  // numbered 5 and 6 internally.
  const Case cases[] = {
      {pyramid, [](Input& in) { in.triangles[2].vertices[1] = 7; }, "triangle 3 uses vertex 7"},
      {pyramid, [](Input& in) { in.edges[1].vertices[0] = 0; }, "edge 2 uses vertex 0"},
      {pyramid, [](Input& in) { in.quadrangles[0].vertices[3] = -1; }, "quadrangle 1 uses vertex -1"},
      {pyramid, [](Input& in) { in.edges[0].extra = {70}; }, "edge 1 uses vertex 70"},
      {pyramid, [](Input& in) { in.edges[0].extra = {3}; }, "triangle 2 has the corner 3"},
      {pyramid, [](Input& in) { in.seeds[0].index = 5; }, "sub-domain 1 is seeded on triangle 5"},
      {pyramid, [](Input& in) { in.seeds[2].index = 2; }, "sub-domain 3 is seeded on quadrangle 2"},
      {pyramid, [](Input& in) { in.points[2].y = std::nan(""); }, kBogus},
      {pyramid, [](Input& in) { in.points[5].x = -kInfinity; }, kBogus},
      {pyramid,
       [](Input& in) {
         // Six equal points are finite but have no extent.
         in.points.assign(6, {1, 2, 3});
       },
       kBogus},
      {pyramid,
       [](Input& in) {
         // An extra vertex is dropped later, but its coordinates must be finite all the same.
         in.points.push_back({kInfinity, 0, 0});
         in.edges[0].extra = {7};
       },
       kBogus},
      {pyramid, [](Input& in) { in = {}; }, kBogus},
      {fan, [](Input& in) { in.points[6].z = std::nan(""); }, kBogus},
      {fan, [](Input& in) { in.tetrahedra[3].vertices[0] = 8; }, "tetrahedron 4 uses vertex 8"},
      {fan, [](Input& in) { in.tetrahedra[1].vertices[3] = 4; }, "tetrahedron 2 repeats a vertex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    Input input = c.base();
    c.spoil(input);
    Root root(input);
    EXPECT_EQ(root.import(), kFailure);
    // A refused import must leave no half-built sub-domain behind.
    EXPECT_EQ(root.subdomain, nullptr);
    EXPECT_TRUE(root.host.inbox.said(c.text));
    EXPECT_EQ(root.host.inbox.messages.back().number, -9'000'001);
  }
}

TEST(Import, PointsWithoutASideStillGetAFrameAndAVoxel) {
  Root root({.points = {{0, 0, 0}, {1, 0, 0}}});
  ASSERT_EQ(root.import(), kOk);
  // No sides means no resolution to derive, and the grid then still needs one cell per axis.
  EXPECT_EQ(root.mesh().params.scaled_resolution, 0);
  EXPECT_EQ(root.mesh().voxel_grid->cells_per_axis, 1);
}

TEST(Import, AFlowBoxIsToldApartFromTheModelInIt) {
  // A needle, around which the lattice of the start mesh has few points.
  Input model = corner_surface(0.01);
  // The model now spans 1 by 0.01 by 0.01.
  model.points[1].x = 1;

  Root created(model, {{"create_cfd_box", "2"}, {"max_size", "0.5r"}});
  ASSERT_EQ(created.import(), kOk);
  // Six faces of the created box, two triangles each. The model itself is still pending.
  EXPECT_EQ(created.mesh().triangles.count, 12);
  EXPECT_EQ(created.mesh().voxel_grid, nullptr);
  // A relative size refers to the box, not the model: a margin of 1 at either end turns 1 by 0.01
  // by 0.01 into 3 by 2.01 by 2.01.
  EXPECT_DOUBLE_EQ(created.session.params.max_size.absolute, 0.5 * norm({3, 2.01, 2.01}));

  Input nested = model;
  // The new points are 5 to 8 and form a tetrahedron round the needle. Its tags 5 and 6 are those
  // named in given_cfd_box, apart from the model's 11 to 14.
  nested.points.insert(nested.points.end(), {{-1, -1, -1}, {9, -1, -1}, {-1, 9, -1}, {-1, -1, 9}});
  nested.triangles.insert(nested.triangles.end(), {{{6, 7, 8}, 5}, {{5, 8, 7}, 5}, {{5, 6, 8}, 6}, {{5, 7, 6}, 6}});
  Root given(nested, {{"given_cfd_box", "5,6"}});
  ASSERT_EQ(given.import(), kOk);

  for (const Root* root : {&created, &given}) {
    const tfe_mesh_t& mesh = root->mesh();
    // However the box came about, flow_box ends where the model does and input_box starts at the
    // outer box.
    EXPECT_LT(distance(mesh.frame.to_input(mesh.flow_box.max), {1, 0.01, 0.01}), 1e-9);
    EXPECT_LT(distance(mesh.frame.to_input(mesh.input_box.min), {-1, -1, -1}), 1e-9);
  }
}

TEST(Import, AnyAllocationMayFail) {
  for (const Input& input : {pyramid(), fan()}) {
    for (const char* metric : {"isotropic", "anisotropic"}) {
      Root root(input, {{"metric", metric}, {"min_number_of_layers", "2"}, {"verbose", "0"}});
      // Counted after Root is built, so the host's own mesh and session belong to the baseline.
      const std::int64_t live = live_allocations();
      // Lets the n-th allocation and all after it fail, for growing n, until a run gets through
      // without reaching the n-th. The same Root serves every round, so a failed import must leave
      // the session usable.
      for (std::int64_t n = 1;; ++n) {
        const FailingAllocation failure(n, FailingAllocation::Mode::FromThenOn);
        int status = root.import();
        if (status == kOk) status = tfe_subdomain_transfer_pending(*root.subdomain);
        // The sub-domain has to go before counting, or a successful run would look like a leak.
        root.subdomain.reset();
        ASSERT_EQ(live_allocations(), live) << n;
        ASSERT_EQ(status, failure.happened() ? kNoMemory : kOk) << n;
        if (!failure.happened()) break;
      }
    }
  }
}

}  // namespace
}  // namespace tfe::test
