/*
 * Runs the same surface through a `TestMesher` and through the C interface, and demands the same
 * mesh and, in several tests, the same sizes, compared with `==` and no tolerance. `CoreHost` sets
 * up the mesher side and `through_c_interface` gives the values to compare with. The usual order
 * of calls is `Init`, the callbacks, `SetInputMesh`, the constraints, `ComputeMesh`, and then the
 * reading of the output; some tests leave this order to see what is kept and what is refused. The
 * rest check statuses, callbacks that stop or throw, several runs on one object, and the order in
 * which objects are released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bindings/test_mesher.h"
#include "kernel/constraints/size_specification.h"

namespace tfe::test {
namespace {

// A core mesher on a mesh-data mesh of the surface, wrapped as a host mesh.
struct CoreHost {
  // Declared first and so destroyed last: members go in reverse order, so the mesher and the view
  // are gone before the context that `input` was written in.
  TestHost data;  // a context for the input
  tessiva_mesh_t* input = nullptr;
  std::unique_ptr<VyrIMshMesh> view;
  TestMesher mesher;
  MessageLog log;

  // `ASSERT_*` returns from the function it stands in, which a constructor does not allow, so the
  // setup uses `EXPECT_*`: a failed step is reported, but the test body still runs.
  explicit CoreHost(const HostMesh& surface) {
    input = write_mesh(data.context, surface);
    view.reset(VyrMshTFELegacyServices().ConvertLegacyMesh(input));
    EXPECT_EQ(mesher.Init(), VYR_S_OK);
    // Set before the input mesh, so that a message during the import can reach the log too. The
    // mesher is given the address of `log`, so a `CoreHost` has to stay where it was built.
    EXPECT_EQ(mesher.SetMessageCallback(MessageLog::receive, &log), VYR_S_OK);
    EXPECT_EQ(mesher.SetInputMesh(view.get()), VYR_S_OK);
  }

  HostMesh result() const { return read_mesh(mesher.LegacyGetTFEOutputMesh()); }
  std::vector<double> sizes() const { return read_sizes(mesher.LegacyGetTFEOutputSizemap()); }
};

// What the C interface gives for the same surface.
struct Expected {
  // Held by value, so that both members can still be read after the C host that produced them is
  // gone.
  HostMesh mesh;
  std::vector<double> sizes;
};

// The size map is only borrowed: the caller made it, perhaps in another context, and must keep it
// until this returns. With null the session runs on the settings alone.
Expected through_c_interface(const HostMesh& surface, const Settings& settings,
                             const tessiva_sizemap_t* sizemap = nullptr) {
  Host host(surface, settings);
  if (sizemap != nullptr) {
    EXPECT_EQ(tessiva_tfe_session_set_sizemap(host.session, sizemap), 0);
  }
  // A failed run does not end the function; its errors are printed and the result is still read,
  // so the caller's comparison may then fail as well.
  EXPECT_EQ(host.compute(), 0) << host.errors();
  return {host.result(), host.sizes()};
}

TEST(CoreMesher, InitSetsTheDefaults) {
  TestMesher mesher;
  ASSERT_EQ(mesher.Init(), VYR_S_OK);
  EXPECT_EQ(mesher.GetVolumeGradation(), 1.5);
  EXPECT_EQ(mesher.GetVerbose(), VyrMshTFEVerboseLow);
  EXPECT_EQ(mesher.GetMetric(), VyrMshTFEMetricIsotropic);
  EXPECT_EQ(mesher.GetSurfaceMinEdgeLength(), 0.0);
}

// A real with more digits than six decimals must reach the session as it is.
TEST(CoreMesher, GivesWhatTheCInterfaceGivesForTheSameParameters) {
  const HostMesh surface = sphere(4);
  CoreHost core(surface);
  // Six decimals would turn this into 0.234568, a different size. The C side gets the same digits
  // as text, so the exact comparisons below hold only if no digits are lost on the way to the
  // session.
  core.mesher.SetVolumeMaxSize(0.23456789012345);
  ASSERT_EQ(core.mesher.ComputeMesh(), VYR_S_OK);
  const HostMesh result = core.result();
  EXPECT_TRUE(fills(result, surface));

  const Expected expected = through_c_interface(surface, with(core_defaults(), {{"max_size", "0.23456789012345"}}));
  EXPECT_EQ(result, expected.mesh);
  EXPECT_EQ(core.sizes(), expected.sizes);
}

TEST(CoreMesher, MeshesAHostMeshWithSparseNumbers) {
  HostMesh surface = tagged(sphere(3), 5);
  // The seeds read back below must equal this one, so whatever number the host gives the face has
  // to come back as 2 after the import.
  surface.seeds = {{.tag = 5, .face = 2, .orientation = 1}};
  SparseHostMesh host(surface);
  TestMesher mesher;
  ASSERT_EQ(mesher.Init(), VYR_S_OK);
  ASSERT_EQ(mesher.SetInputMesh(&host), VYR_S_OK);

  // Host indices, not positions: vertex 2 is index 20.
  VyrMshVertexIndex frozen(2 * SparseHostMesh::kVertexStep);
  ASSERT_EQ(mesher.AddFrozenConstraint(frozen), VYR_S_OK);
  // Vertex numbers in this host are multiples of 10, so 7 names no vertex. The refusal must not
  // spoil the mesher, as the run after it has to succeed.
  VyrMshVertexIndex unknown(7);
  EXPECT_EQ(mesher.AddFrozenConstraint(unknown), VYR_E_FAIL);
  ASSERT_EQ(mesher.ComputeMesh(), VYR_S_OK);

  const HostMesh input = read_mesh(mesher.LegacyGetTFEInputMesh());
  EXPECT_EQ(input.triangles, surface.triangles);
  EXPECT_EQ(input.seeds, surface.seeds);
  int required = 0;
  // The imported mesh counts vertices from 1 without gaps, so position 2 here is the vertex frozen
  // as host index 20. `required` starts at 0, so a call that wrote nothing would fail the check.
  tessiva_mesh_get_vertex_required_property(mesher.LegacyGetTFEInputMesh(), 2, &required);
  EXPECT_EQ(required, 1);

  const HostMesh result = read_mesh(mesher.LegacyGetTFEOutputMesh());
  EXPECT_TRUE(fills(result, surface));
  // The C run gets the mesh as the mesher imported it, not `surface`, so both runs start from the
  // same input.
  EXPECT_EQ(result, through_c_interface(input, core_defaults()).mesh);
}

// Sizes at host vertices go through the host's numbers; the least given holds.
TEST(CoreMesher, VertexSizesReachTheRunByHostIndex) {
  const HostMesh surface = sphere(3);
  SparseHostMesh host(surface);
  TestMesher mesher;
  ASSERT_EQ(mesher.Init(), VYR_S_OK);
  const double wanted = 0.15;
  const auto index_of = [](int v) { return VyrMshVertexIndex(SparseHostMesh::kVertexStep * v); };
  // Before the import no mesh says which indices are vertices: what is given is kept for the run.
  for (int v = 1; v <= surface.vertex_count(); ++v) {
    // Each vertex is given 0.3, then 0.15, and 0.45 after the import. The least is neither the
    // first nor the last, so a rule that kept either of those would give other sizes than the C
    // run, which knows only 0.15.
    ASSERT_EQ(mesher.AddVertexSizeConstraint(index_of(v), 2 * wanted), VYR_S_OK);
    ASSERT_EQ(mesher.AddVertexSizeConstraint(index_of(v), wanted), VYR_S_OK);
  }
  ASSERT_EQ(mesher.SetInputMesh(&host), VYR_S_OK);
  for (int v = 1; v <= surface.vertex_count(); ++v) {
    ASSERT_EQ(mesher.AddVertexSizeConstraint(index_of(v), 3 * wanted), VYR_S_OK);
  }
  // Once the mesh is imported, an index can be checked at once: 3 is not a multiple of 10, so it
  // is refused here and not kept for the run.
  EXPECT_EQ(mesher.AddVertexSizeConstraint(VyrMshVertexIndex(3), wanted), VYR_E_FAIL);
  ASSERT_EQ(mesher.ComputeMesh(), VYR_S_OK);

  // The same sizes through a C host.
  tessiva_context_t* context = tessiva_context_new();
  tessiva_mesh_t* input = write_mesh(context, surface);
  tessiva_sizemap_t* sizemap = tessiva_sizemap_new_in_memory(input, TESSIVA_SIZEMAP_ISO_MESH_VERTEX);
  // The C size map goes by position, so `v` is used as it is, without the host's step of 10.
  for (int v = 1; v <= surface.vertex_count(); ++v) tessiva_sizemap_iso_mesh_vertex_set_size(sizemap, v, &wanted);
  const Expected expected = through_c_interface(surface, core_defaults(), sizemap);
  EXPECT_EQ(read_mesh(mesher.LegacyGetTFEOutputMesh()), expected.mesh);
  EXPECT_EQ(read_sizes(mesher.LegacyGetTFEOutputSizemap()), expected.sizes);
  tessiva_context_delete(context);

  // Relative to what the run gave: a factor of 1 changes nothing.
  EXPECT_EQ(mesher.AddVertexSizeConstraint(VyrMshVertexIndex(10), 1.0, true), VYR_S_OK);
  // An index that the host mesh does not have is refused in every form.
  const VyrMshVertexIndex none(3);
  EXPECT_EQ(mesher.AddVertexSizeConstraint(none, wanted), VYR_E_FAIL);
  EXPECT_EQ(mesher.AddVertexSizeConstraint(none, wanted, false), VYR_E_FAIL);
  EXPECT_EQ(mesher.AddVertexSizeConstraint(none, 1.0, true), VYR_E_FAIL);
}

// Metrics at host vertices go through the host's numbers too; the last given holds. A relative metric multiplies, term
// by term, what the run gave the vertex.
TEST(CoreMesher, VertexMetricsReachTheRunByHostIndex) {
  const HostMesh surface = sphere(3);
  SparseHostMesh host(surface);
  TestMesher mesher;
  ASSERT_EQ(mesher.Init(), VYR_S_OK);
  mesher.SetMetric(VyrMshTFEMetricAnisotropic);
  ASSERT_EQ(mesher.SetInputMesh(&host), VYR_S_OK);
  // A metric holds 1/h² for a size h, with x, y and z at places 0, 2 and 5 and zeros elsewhere
  // when the axes are not turned. This one asks for size 1 in each direction; the next has 25, 100
  // and 25, for 0.2, 0.1 and 0.2.
  const double coarse[6] = {1, 0, 1, 0, 0, 1};
  const double wanted[6] = {1 / 0.04, 0, 1 / 0.01, 0, 0, 1 / 0.04};  // 0.2 along x and z, 0.1 along y
  for (int v = 1; v <= surface.vertex_count(); ++v) {
    const VyrMshVertexIndex index(SparseHostMesh::kVertexStep * v);
    ASSERT_EQ(mesher.AddVertexSizeConstraint(index, coarse), VYR_S_OK);
    // `false` makes the metric absolute. It replaces the coarse one given just before, so the C
    // run below sets `wanted` alone.
    ASSERT_EQ(mesher.AddVertexSizeConstraint(index, wanted, false), VYR_S_OK);
  }
  ASSERT_EQ(mesher.ComputeMesh(), VYR_S_OK);

  tessiva_context_t* context = tessiva_context_new();
  tessiva_mesh_t* input = write_mesh(context, surface);
  tessiva_sizemap_t* sizemap = tessiva_sizemap_new_in_memory(input, TESSIVA_SIZEMAP_ANISO_MESH_VERTEX);
  for (int v = 1; v <= surface.vertex_count(); ++v) tessiva_sizemap_aniso_mesh_vertex_set_metric(sizemap, v, wanted);
  const Expected expected = through_c_interface(surface, with(core_defaults(), {{"metric", "anisotropic"}}), sizemap);
  EXPECT_EQ(read_mesh(mesher.LegacyGetTFEOutputMesh()), expected.mesh);
  tessiva_context_delete(context);

  double given[6] = {};
  tessiva_size_function_t function = nullptr;
  void* data = nullptr;
  ASSERT_EQ(tessiva_sizemap_get_function(mesher.LegacyGetTFEOutputSizemap(), &function), 0);
  ASSERT_EQ(tessiva_sizemap_get_user_data(mesher.LegacyGetTFEOutputSizemap(), &data), 0);
  // The size map hands out its callback under a general function type, so it must be cast back to
  // the per-vertex type before the call, and it needs the user data fetched with it. The 1 is a
  // position, not a host index.
  ASSERT_EQ(reinterpret_cast<tessiva_size_at_vertex_cb_t>(function)(1, given, data), 0);
  EXPECT_EQ(std::vector<double>(given, given + 6), std::vector<double>(wanted, wanted + 6));
  // Four times the diagonal halves each size: 25 becomes 100 (0.2 to 0.1) and 100 becomes 400 (0.1
  // to 0.05). The factors of 1 meet zeros and leave them zero.
  const double factors[6] = {4, 1, 4, 1, 1, 4};
  // Host index 10 is vertex 1, the one whose metric was read above and is read again below.
  const VyrMshVertexIndex first(SparseHostMesh::kVertexStep);
  ASSERT_EQ(mesher.AddVertexSizeConstraint(first, factors, true), VYR_S_OK);
  ASSERT_EQ(mesher.ComputeMesh(), VYR_S_OK);
  // Function and data are fetched again after the second run, as those from before belong to the
  // first run's output.
  ASSERT_EQ(tessiva_sizemap_get_function(mesher.LegacyGetTFEOutputSizemap(), &function), 0);
  ASSERT_EQ(tessiva_sizemap_get_user_data(mesher.LegacyGetTFEOutputSizemap(), &data), 0);
  double now[6] = {};
  ASSERT_EQ(reinterpret_cast<tessiva_size_at_vertex_cb_t>(function)(1, now, data), 0);
  // Multiplying by 1 or 4 is exact in binary floating point, so no tolerance is needed.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(now[i], factors[i] * wanted[i]) << i;
  // An index that the host mesh does not have is refused, and cannot be relative to anything.
  EXPECT_EQ(mesher.AddVertexSizeConstraint(VyrMshVertexIndex(3), wanted), VYR_E_FAIL);
  EXPECT_EQ(mesher.AddVertexSizeConstraint(VyrMshVertexIndex(3), factors, true), VYR_E_FAIL);
}

TEST(CoreMesher, SizesNearShapesComeFromTheCreators) {
  const HostMesh surface = sphere(4);
  CoreHost core(surface);
  const double low[3] = {-1, -1, -1}, high[3] = {1, 1, 1}, centre[3] = {0.5, 0, 0};
  // Must come before the shapes: on a mesher without a creator, `AddSphereSizeConstraint` fails.
  ASSERT_EQ(core.mesher.LegacyCreateSizemapCreator(low, high), VYR_S_OK);
  ASSERT_EQ(core.mesher.AddSphereSizeConstraint(centre, 0.2, 0.05), VYR_S_OK);
  // The corners of the cube from -1 to 0 on each axis: one ring round the face z = -1, then the
  // ring at z = 0 in the same order, so that corner i + 4 lies above corner i.
  const double c[8][3] = {{-1, -1, -1}, {0, -1, -1}, {0, 0, -1}, {-1, 0, -1},
                          {-1, -1, 0},  {0, -1, 0},  {0, 0, 0},  {-1, 0, 0}};
  ASSERT_EQ(core.mesher.AddCubeSizeConstraint(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 0.1), VYR_S_OK);
  const double a[3] = {0, -0.5, 0.5}, b[3] = {0, 0.5, 0.5};
  ASSERT_EQ(core.mesher.AddCylinderSizeConstraint(a, b, 0.15, 0.07), VYR_S_OK);
  // Called once all the shapes are in, just as the C side below generates its size map only after
  // the last constraint.
  ASSERT_EQ(core.mesher.LegacyImportContinuousSizemap(), VYR_S_OK);
  ASSERT_EQ(core.mesher.ComputeMesh(), VYR_S_OK);
  EXPECT_TRUE(fills(core.result(), surface));

  TestHost data;
  tessiva_sizemap_creator_t* creator = tessiva_sizemap_creator_new(data.context, 1, low, high);
  // The C host has to spell out the gradation of 1.5 and the default size of 2, which the mesher
  // supplies unasked. If either side changed, the results would part.
  tessiva_sizemap_creator_add_constraint_default_gradation(creator, 1.5);
  tessiva_sizemap_creator_add_constraint_default(creator, 2);
  tessiva_sizemap_creator_add_constraint_on_sphere(creator, centre, 0.2, 0.05);
  tessiva_sizemap_creator_add_constraint_on_hexahedron(creator, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 0.1);
  tessiva_sizemap_creator_add_constraint_on_cylinder(creator, a, b, 0.15, 0.07);
  tessiva_sizemap_t* sizemap = tessiva_sizemap_creator_generate_sizemap(creator);
  const Expected expected = through_c_interface(surface, core_defaults(), sizemap);
  EXPECT_EQ(core.result(), expected.mesh);
  EXPECT_EQ(core.sizes(), expected.sizes);
  // Safe only here: the session that used the size map ended inside `through_c_interface`, and the
  // results are held by value.
  tessiva_sizemap_delete(sizemap);
}

// A flag set back between runs must act as if it was never set, the regular inserter too.
TEST(CoreMesher, AStepTurnedBackOnActsAgain) {
  const HostMesh surface = sphere(4);
  CoreHost core(surface);
  core.mesher.LegacySetOptimization(false);
  core.mesher.LegacySetRegular(false);
  // This run goes without both steps. The one after it must equal a fresh run with the defaults,
  // so neither the flags nor the first result may leak into it.
  ASSERT_EQ(core.mesher.ComputeMesh(), VYR_S_OK);
  core.mesher.LegacySetOptimization(true);
  core.mesher.LegacySetRegular(true);
  ASSERT_EQ(core.mesher.ComputeMesh(), VYR_S_OK);
  EXPECT_EQ(core.result(), through_c_interface(surface, core_defaults()).mesh);
}

// Boundary layers need the anisotropic metric; the failure must not stay with the object.
TEST(CoreMesher, AFailedRunThenAGoodOne) {
  const HostMesh surface = tagged(sphere(3), 3);
  CoreHost core(surface);
  // The constraint itself is accepted although the metric is still isotropic; the conflict shows
  // only when the mesh is computed.
  ASSERT_EQ(core.mesher.AddBoundaryLayerUniformConstraint(VyrMshTag(3), VyrMshElement::Positive, 0.01, 2, false),
            VYR_S_OK);
  EXPECT_EQ(core.mesher.ComputeMesh(), VYR_E_FAIL);
  // The order counts as well: 2010 comes first, then 1.
  ASSERT_EQ(core.log.error_codes(), (std::vector<int>{2010, 1}));
  for (const ReceivedMessage& m : core.log.messages) {
    if (m.severity != 0) {
      EXPECT_EQ(m.severity, 2);
    }
    EXPECT_EQ(m.origin, 2);
  }
  // Neither the metric nor the constraint is touched here; switching the layer step off is enough
  // for the same object to run.
  core.mesher.LegacySetBoundaryLayer(false);
  EXPECT_EQ(core.mesher.ComputeMesh(), VYR_S_OK);
  EXPECT_TRUE(fills(core.result(), surface));
}

// With the anisotropic metric that they need, layers on the side opposite the normals of a sphere grow prisms inside
// it, two on each triangle.
TEST(CoreMesher, TheAnisotropicMetricLetsALayerConstraintGrowPrisms) {
  const HostMesh surface = tagged(sphere(4), 3);
  CoreHost core(surface);
  core.mesher.SetMetric(VyrMshTFEMetricAnisotropic);
  ASSERT_EQ(core.mesher.AddBoundaryLayerUniformConstraint(VyrMshTag(3), VyrMshElement::Negative, 0.01, 2, false),
            VYR_S_OK);
  ASSERT_EQ(core.mesher.ComputeMesh(), VYR_S_OK);
  EXPECT_EQ(core.log.error_codes(), std::vector<int>{});
  int prisms = 0;
  ASSERT_EQ(tessiva_mesh_get_prism_count(core.mesher.LegacyGetTFEOutputMesh(), &prisms), 0);
  // One prism for each triangle in each of the two layers. An exact count also shows that no
  // column stopped after its first layer.
  EXPECT_EQ(prisms, 2 * static_cast<int>(surface.triangles.size()));
}

// A mesh of faces stands for each distinct tag of its triangles: the geometric law grows on both sides of each, the
// other two on the side that the normals point to. The layer step is on from the first.
TEST(CoreMesher, LayersOnAMeshOfFacesTakeEachOfItsTags) {
  HostMesh faces = box(1);
  // Tags up to 3 become 3 and the others 5, so 2 turns into 3 and 4 into 5. Several triangles then
  // share a tag, and one record per triangle would fail the check for exactly two.
  for (Element<3>& triangle : faces.triangles) triangle.tag = triangle.tag <= 3 ? 3 : 5;
  SparseHostMesh view(faces);
  const struct {
    const char* law;
    // A plain function pointer, which the lambdas convert to because they capture nothing. It lets
    // one loop drive three methods with different parameter lists.
    long (*add)(TestMesher&, VyrIMshMesh*);
    LocationKind kind;
    SizeLaw size_law;
  } laws[] = {
      {"uniform", [](TestMesher& m, VyrIMshMesh* f) { return m.AddBoundaryLayerUniformConstraint(f, 0.1, 2, false); },
       LocationKind::OrientedFace, SizeLaw::Uniform},
      {"arithmetic",
       [](TestMesher& m, VyrIMshMesh* f) {
         return m.AddBoundaryLayerArithmeticConstraint(f, 0.1, 0.1, 0.1, 2, 4, false);
       },
       LocationKind::OrientedFace, SizeLaw::Arithmetic},
      {"geometric",
       [](TestMesher& m, VyrIMshMesh* f) {
         return m.AddBoundaryLayerGeometricConstraint(f, 0.1, 1.2, 1.2, 2, 4, false);
       },
       LocationKind::Face, SizeLaw::Geometric},
  };
  for (const auto& law : laws) {
    SCOPED_TRACE(law.law);
    // A new mesher for each law, so that the records read below come from one call only.
    TestMesher mesher;
    ASSERT_EQ(mesher.Init(), VYR_S_OK);
    ASSERT_EQ(law.add(mesher, &view), VYR_S_OK);
    EXPECT_TRUE(mesher.LegacyIsBoundaryLayerNeeded());
    // The records are there as soon as the constraint is added; no input mesh and no run are
    // needed.
    const List<SizeConstraint>& records = mesher.LegacyGetTFESizeSpecification()->constraints;
    std::vector<int> tags;
    for (const SizeConstraint& record : records) {
      tags.push_back(record.location.tag);
      EXPECT_EQ(record.law, law.size_law);
      EXPECT_EQ(record.location.kind, law.kind);
      // The side is checked only for constraints on one side; the geometric law covers both sides
      // of the face.
      if (law.kind == LocationKind::OrientedFace) {
        EXPECT_EQ(record.location.side, 1);
      }
    }
    // Sorted because the order of the records is not part of what is tested, only that each tag
    // has exactly one.
    std::ranges::sort(tags);
    EXPECT_EQ(tags, (std::vector<int>{3, 5}));
    EXPECT_EQ(law.add(mesher, nullptr), VYR_E_FAIL);
  }
}

TEST(CoreMesher, RefusesWhatItCannotDo) {
  TestMesher fresh;
  ASSERT_EQ(fresh.Init(), VYR_S_OK);
  const double centre[3] = {0, 0, 0};
  VyrMshVertexIndex vertex(1);
  EXPECT_EQ(fresh.ComputeMesh(), VYR_E_FAIL);  // no input
  EXPECT_EQ(fresh.SetMessageCallback(nullptr, nullptr), VYR_E_FAIL);
  EXPECT_EQ(fresh.SetInterruptCallback(nullptr, nullptr), VYR_E_FAIL);
  // A refused callback keeps the one before.
  const VyrMshInterruptCallback interrupt = [](int& answer, void*) -> long {
    answer = 0;
    return VYR_S_OK;
  };
  ASSERT_EQ(fresh.SetMessageCallback(MessageLog::receive, nullptr), VYR_S_OK);
  ASSERT_EQ(fresh.SetInterruptCallback(interrupt, nullptr), VYR_S_OK);
  EXPECT_EQ(fresh.SetMessageCallback(nullptr, nullptr), VYR_E_FAIL);
  EXPECT_EQ(fresh.SetInterruptCallback(nullptr, nullptr), VYR_E_FAIL);
  EXPECT_EQ(fresh.LegacyGetMessageCB(), &MessageLog::receive);
  EXPECT_EQ(fresh.LegacyGetInterruptCB(), interrupt);
  EXPECT_EQ(fresh.LegacyGetDomainSpecification(), fresh.LegacyGetTFEDomainSpecification());
  EXPECT_EQ(fresh.GetMesh(nullptr, VyrMshTag(1)), nullptr);
  EXPECT_EQ(fresh.GetMesh(nullptr, VyrMshTag(1), VyrMshElement::Positive), nullptr);
  EXPECT_EQ(fresh.AddSphereSizeConstraint(centre, 1, 1), VYR_E_FAIL);
  // There is no run yet that the factor could refer to.
  EXPECT_EQ(fresh.AddVertexSizeConstraint(vertex, 1.0, true), VYR_E_FAIL);
  // Unlike an absolute vertex size, which is kept until the mesh comes, a frozen vertex is refused
  // before the import.
  EXPECT_EQ(fresh.AddFrozenConstraint(vertex), VYR_E_FAIL);
  EXPECT_EQ(fresh.LegacyUpdateTFESession(), VYR_E_FAIL);
  EXPECT_EQ(fresh.UpdateMesh(), VYR_E_FAIL);
  EXPECT_EQ(fresh.Optimize(), VYR_E_FAIL);
  EXPECT_EQ(fresh.GetMesh(nullptr), nullptr);
  // Here null is accepted, while other calls in this test refuse it.
  EXPECT_EQ(fresh.AddCartesianCoreConstraint(nullptr), VYR_S_OK);
  EXPECT_EQ(fresh.AddCartesianCoreConstraint(nullptr, 0.5), VYR_S_OK);

  // The forms that take a point, a shape or a domain in place of an index are not supported.
  const double metric[6] = {1, 0, 1, 0, 0, 1};
  VyrMshElementIndex element(1);
  const VyrMshDomain domain;
  EXPECT_EQ(fresh.AddCubeSizeConstraint(centre, centre, 1), VYR_E_FAIL);
  EXPECT_EQ(fresh.AddDomainArtificialConstraint(domain), VYR_E_FAIL);
  EXPECT_EQ(fresh.AddDomainExplicitConstraint(domain, true, false), VYR_E_FAIL);
  // The cast picks the form that takes a mesh, as a bare null pointer does not say which overload
  // is meant.
  EXPECT_EQ(fresh.AddDomainExplicitConstraint(static_cast<VyrIMshMesh*>(nullptr), true, false), VYR_E_FAIL);
  EXPECT_EQ(fresh.AddFrozenConstraint(element), VYR_E_FAIL);
  EXPECT_EQ(fresh.AddShapeSizeConstraint(nullptr, 1.0), VYR_E_FAIL);
  EXPECT_EQ(fresh.AddShapeSizeConstraint(nullptr, metric), VYR_E_FAIL);
  EXPECT_EQ(fresh.AddSurfaceGeometricConstraint(VyrMshTag(1), 10, 0.1, 0.5, 2), VYR_E_FAIL);
  EXPECT_EQ(fresh.AddVertexSizeConstraint(centre, 1.0), VYR_E_FAIL);
  EXPECT_EQ(fresh.AddVertexSizeConstraint(centre, 1.0, true), VYR_E_FAIL);
  EXPECT_EQ(fresh.AddVertexSizeConstraint(centre, metric), VYR_E_FAIL);
  EXPECT_EQ(fresh.AddVertexSizeConstraint(centre, metric, false), VYR_E_FAIL);
  // Neither 0 nor 3 is accepted as a side, for an explicit domain or for a layer; the cast brings
  // them past the enum's type.
  for (const int side : {0, 3}) {
    const auto orientation = static_cast<VyrMshElement::Orientation>(side);
    EXPECT_EQ(fresh.AddDomainExplicitConstraint(VyrMshTag(1), orientation, false, false), VYR_E_FAIL);
    EXPECT_EQ(fresh.AddBoundaryLayerUniformConstraint(VyrMshTag(1), orientation, 0.1, 1, false), VYR_E_FAIL);
  }

  CoreHost core(sphere(3));
  // The constructor of `CoreHost` has already imported the view. The refused second import must
  // leave the first usable, as the run below shows.
  EXPECT_EQ(core.mesher.SetInputMesh(core.view.get()), VYR_E_FAIL);  // a second import
  ASSERT_EQ(core.mesher.ComputeMesh(), VYR_S_OK);
  EXPECT_EQ(core.mesher.LegacyUpdateTFESession(), VYR_E_FAIL);  // the run was not kept
}

TEST(CoreMesher, InterruptAnswersOneAndTwoStop) {
  struct Row {
    int answer;
    long status;
  };
  // Only 1 and 2 stop the run; 5 stands for another value that does not, so the test is not simply
  // for non-zero.
  for (const Row row : {Row{1, VYR_E_FAIL}, Row{2, VYR_E_FAIL}, Row{5, VYR_S_OK}}) {
    CoreHost core(sphere(3));
    // A copy that is not const, as the callback takes its data as a plain `void*`. It has to live
    // until `ComputeMesh` returns, because the mesher holds only its address.
    int answer = row.answer;
    const auto interrupt = [](int& out, void* data) -> long {
      out = *static_cast<int*>(data);
      // The status is the same in each row, so the outcome can depend only on the answer.
      return VYR_S_OK;
    };
    ASSERT_EQ(core.mesher.SetInterruptCallback(interrupt, &answer), VYR_S_OK);
    EXPECT_EQ(core.mesher.ComputeMesh(), row.status) << "answer " << row.answer;
  }
}

TEST(CoreMesher, WithoutAMessageCallbackMessagesGoToStandardOutput) {
  TestHost data;
  tessiva_mesh_t* input = write_mesh(data.context, tagged(sphere(3), 3));
  TestMesher mesher;
  ASSERT_EQ(mesher.Init(), VYR_S_OK);
  // A layer constraint without the anisotropic metric makes the run fail, which ensures that there
  // is something to print.
  mesher.AddBoundaryLayerUniformConstraint(VyrMshTag(3), 0.01, 2, false);
  testing::internal::CaptureStdout();
  // Runs straight on a C mesh, with no `SetInputMesh` before it.
  EXPECT_EQ(mesher.LegacyRunTFESession(input), VYR_E_FAIL);
  // The capture ends here, before the checks that follow, so that their own failure reports are
  // not swallowed.
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find('\n'), std::string::npos);
  EXPECT_FALSE(printed.empty());
}

// What a host callback throws, on whatever thread, ends as a status.
TEST(CoreMesher, NoExceptionLeavesTheBridges) {
  CoreHost core(sphere(4));
  struct Calls {
    // Taken when the struct is built, on the thread that later calls `ComputeMesh`; a callback
    // with another id therefore runs on a worker.
    std::thread::id host = std::this_thread::get_id();
    // Atomic because callbacks may arrive from several threads at once.
    std::atomic<int> from_workers{0};
  } messages;
  std::atomic<int> polls{0};
  const auto throwing = [](VyrMshMessage*, void* data) -> long {
    Calls& calls = *static_cast<Calls*>(data);
    // Counted before the throw, or the call would leave no trace.
    if (std::this_thread::get_id() != calls.host) ++calls.from_workers;
    throw std::bad_alloc();
  };
  ASSERT_EQ(core.mesher.SetMessageCallback(throwing, &messages), VYR_S_OK);
  const auto interrupt = [](int&, void* calls) -> long {
    ++*static_cast<std::atomic<int>*>(calls);
    throw std::runtime_error("host");
  };
  ASSERT_EQ(core.mesher.SetInterruptCallback(interrupt, &polls), VYR_S_OK);
  core.mesher.SetNumberOfSubdomains(2);
  core.mesher.SetVerbose(VyrMshTFEVerboseHigh);  // so that the sub-domains talk
  const long status = core.mesher.ComputeMesh();
  // Either status will do: what matters is that `ComputeMesh` returns. An exception that left a
  // thread's function would end the whole process through `std::terminate`.
  EXPECT_TRUE(status == VYR_S_OK || status == VYR_E_FAIL);
  // Without this and the next check, the test would pass even if no callback had been called, and
  // so none had thrown.
  EXPECT_GT(messages.from_workers.load(), 0);
  EXPECT_GT(polls.load(), 0);
}

// The objects beneath may go in any order that leaves nothing dangling.
TEST(CoreMesher, OwnershipContextFirstAndSessionFirst) {
  for (const bool context_first : {true, false}) {
    tessiva_context_t* context = tessiva_context_new();
    tessiva_tfe_session_t* session = tessiva_tfe_session_new(context);
    const double low[3] = {0, 0, 0}, high[3] = {1, 1, 1};
    tessiva_sizemap_creator_t* creator = tessiva_sizemap_creator_new(context, 1, low, high);
    tessiva_sizemap_t* sizemap = tessiva_sizemap_creator_generate_sizemap(creator);
    ASSERT_EQ(tessiva_tfe_session_set_sizemap(session, sizemap), 0);
    // In the pass with the context first, the session and the creator are still alive when it
    // goes, and the test must not delete them afterwards.
    if (!context_first) {
      tessiva_tfe_session_delete(session);
      tessiva_sizemap_creator_delete(creator);
    }
    tessiva_context_delete(context);
    // Goes last in both passes, after the context, the session that was given it and the creator
    // that made it, so it must not rely on any of them.
    tessiva_sizemap_delete(sizemap);
  }

  // A core with everything made, and a view of its result that goes first.
  CoreHost core(sphere(3));
  const double low[3] = {-1, -1, -1}, high[3] = {1, 1, 1};
  ASSERT_EQ(core.mesher.LegacyCreateSizemapCreator(low, high), VYR_S_OK);
  ASSERT_EQ(core.mesher.LegacyImportContinuousSizemap(), VYR_S_OK);
  // A second import from the same creator must be accepted as well.
  ASSERT_EQ(core.mesher.LegacyImportContinuousSizemap(), VYR_S_OK);
  ASSERT_EQ(core.mesher.AddVertexSizeConstraint(VyrMshVertexIndex(1), 0.5), VYR_S_OK);
  ASSERT_EQ(core.mesher.ComputeMesh(), VYR_S_OK);
  // The mesher's own output serves as input to a run that makes a new output, so the old mesh must
  // not be released before the run has read it.
  ASSERT_EQ(core.mesher.LegacyRunTFESession(core.mesher.LegacyGetTFEOutputMesh()), VYR_S_OK);
  // Declared after `core`, so it is destroyed before it, while the mesh that it shows still
  // exists.
  const std::unique_ptr<VyrIMshMesh> view(
      VyrMshTFELegacyServices().ConvertLegacyMesh(core.mesher.LegacyGetTFEOutputMesh()));
  EXPECT_NE(view, nullptr);
}

}  // namespace
}  // namespace tfe::test
