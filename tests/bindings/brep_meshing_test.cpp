// B-rep bodies meshed end to end: the surface mesher on the CAD description, then the volume mesher on its surface.
#include <gtest/gtest.h>
#include <tessiva_tfe/cad_mesher.h>

#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <span>

#include "api/host.h"
#include "bindings/cad_model.h"
#include "bindings/test_mesher.h"
#include "session/session.h"
#include "support/failing_allocator.h"
#include "support/hybrid_validity.h"

namespace tfe::test {
namespace {

constexpr double kPi = std::numbers::pi;

// A host's road for B-rep input.
class BrepMesher : public VyrMshTFE {
 public:
  long SetInputMesh(VyrIMshMesh*) override { return VYR_E_FAIL; }
  long ComputeMesh() override {
    const long surface = LegacyRunSkinloomSession();
    return surface != VYR_S_OK ? surface : LegacyRunTFESession(LegacyGetSkinloomOutputMesh());
  }

  using VyrMshTFE::Import;
  using VyrMshTFE::LegacyImportSizemap;
  using VyrMshTFE::LegacyRunSkinloomSession;
  using VyrMshTFECore::LegacyCreateSizemapCreator;
  using VyrMshTFECore::LegacyRunTFESession;
  using VyrMshTFECore::LegacySetExtractVyrIMshMesh;
  using VyrMshTFECore::LegacyUpdateTFESession;
};

std::unique_ptr<BrepMesher> imported(CadModel& model) {
  auto mesher = std::make_unique<BrepMesher>();
  EXPECT_EQ(mesher->Init(), VYR_S_OK);
  EXPECT_EQ(mesher->Import(&model.body), VYR_S_OK);
  return mesher;
}

Triangle sorted(Triangle triangle) {
  std::ranges::sort(triangle);
  return triangle;
}

// The faces of the tetrahedra of one tag that no other of them shares, as sorted vertex triples.
std::set<Triangle> boundary_of_domain(const HostMesh& mesh, int tag) {
  std::map<Triangle, int> uses;
  for (const Element<4>& tetra : mesh.tetrahedra) {
    if (tetra.tag != tag) continue;
    for (int face = 0; face < 4; ++face) ++uses[sorted(outward_face(tetra.vertices, face))];
  }
  std::set<Triangle> boundary;
  for (const auto& [face, count] : uses) {
    if (count == 1) boundary.insert(face);
  }
  return boundary;
}

std::set<const VyrCell*> faces_of(const VyrVolume& volume) {
  std::set<const VyrCell*> faces;
  const std::unique_ptr<VyrBoundaryIterator> bounds(volume.CreateBoundaryIterator());
  while (const VyrCell* face = bounds->Next()) faces.insert(face);
  return faces;
}

double length_of(const HostMesh& mesh, int a, int b) { return distance(mesh.point(a), mesh.point(b)); }

Figures side_lengths(const HostMesh& surface) {
  Figures lengths;
  for (const Element<3>& triangle : surface.triangles) {
    for (int k = 0; k < 3; ++k) lengths.add(length_of(surface, triangle.vertices[k], triangle.vertices[(k + 1) % 3]));
  }
  return lengths;
}

// ---- The road ----

struct Solid {
  const char* name;
  std::unique_ptr<CadModel> (*make)();
  std::vector<double> volumes;  // of the model's volumes, in order
  // The triangles are inscribed in the curved faces, so the meshed volume falls short of the solid's by this share at
  // most: at the default sizes a ball loses 1.1 %.
  double shortfall = 0.01;
};

class MeshedSolid : public testing::TestWithParam<Solid> {};

// Each volume becomes the domain of its constraint, bounded by exactly the triangles of its faces; the surface is the
// surface mesher's, each face's triangles tagged with its id, a face between two volumes meshed once.
TEST_P(MeshedSolid, FillsEachVolumeInsideTheTrianglesOfItsFaces) {
  const Solid& solid = GetParam();
  const auto model = solid.make();
  const auto mesher = imported(*model);
  for (const auto& volume : model->volumes()) {
    ASSERT_EQ(mesher->AddDomainExplicitConstraint(volume.get(), false, false), VYR_S_OK);
  }
  ASSERT_EQ(mesher->ComputeMesh(), VYR_S_OK);

  const HostMesh surface = read_mesh(mesher->LegacyGetSkinloomOutputMesh());
  const HostMesh result = read_mesh(mesher->LegacyGetTFEOutputMesh());
  ASSERT_TRUE(fills(result, surface));
  EXPECT_TRUE(is_valid_hybrid(mesher->LegacyGetTFEOutputMesh(), volume_of(result)));
  double total = 0;
  for (const double volume : solid.volumes) total += volume;
  EXPECT_NEAR(volume_of(result), total, solid.shortfall * total);

  std::set<Triangle> seen;
  std::set<const VyrFace*> meshed_faces;
  for (const Element<3>& triangle : surface.triangles) {
    EXPECT_TRUE(seen.insert(sorted(triangle.vertices)).second) << "a triangle twice";
    const VyrFace* face = mesher->DebugGetFaceForGivenID(triangle.tag);
    ASSERT_NE(face, nullptr) << "tag " << triangle.tag << " names no face";
    meshed_faces.insert(face);
  }
  EXPECT_EQ(meshed_faces.size(), model->faces().size());
  for (const Element<2>& edge : surface.edges) EXPECT_NE(mesher->DebugGetEdgeForGivenID(edge.tag), nullptr);

  const std::map<int, double> volumes = volume_by_tag(result);
  ASSERT_EQ(volumes.size(), model->volumes().size());
  for (std::size_t k = 0; k < model->volumes().size(); ++k) {
    const int domain = static_cast<int>(k) + 1;
    ASSERT_TRUE(volumes.contains(domain));
    EXPECT_NEAR(volumes.at(domain), solid.volumes[k], solid.shortfall * solid.volumes[k]);
    const std::set<const VyrCell*> faces = faces_of(*model->volumes()[k]);
    std::set<Triangle> expected;
    for (const Element<3>& triangle : surface.triangles) {
      if (faces.contains(mesher->DebugGetFaceForGivenID(triangle.tag))) expected.insert(sorted(triangle.vertices));
    }
    EXPECT_EQ(boundary_of_domain(result, domain), expected) << "domain " << domain;
  }
}

INSTANTIATE_TEST_SUITE_P(Solids, MeshedSolid,
                         testing::Values(Solid{"Box",
                                               [] {
                                                 return box_model({0, 0, 0}, {2, 1, 1}, true);
                                               },
                                               {2.0}},
                                         Solid{"Cylinder", [] { return cylinder_model(1, 2); }, {2 * kPi}},
                                         Solid{"ClosedCylinder", [] { return closed_cylinder_model(1, 2); }, {2 * kPi}},
                                         Solid{"Sphere", [] { return sphere_model(1); }, {4 * kPi / 3}, 0.015},
                                         Solid{"BoxWithHole", [] { return box_with_hole_model(2, 1, 1); }, {16 - kPi}},
                                         Solid{"TwoVolumesSharingAFace", two_cubes_model, {1.0, 1.0}}),
                         [](const testing::TestParamInfo<Solid>& solid) { return std::string(solid.param.name); });

TEST(BrepMeshing, AfterInitARunUsesEightThreadsAndGradationOneAndAHalf) {
  const auto model = box_model({0, 0, 0}, {1, 1, 1}, false);
  const auto mesher = imported(*model);
  ASSERT_EQ(mesher->ComputeMesh(), VYR_S_OK);
  const tfe::SessionParameters& params = mesher->LegacyGetTFESession()->params;
  EXPECT_EQ(params.max_number_of_threads, 8);
  EXPECT_EQ(params.gradation, 1.5);

  // The meshes of CAD entities are not given, after a run neither.
  VyrListPtrVyrFace faces;
  VyrRawCollint sides;
  VyrListValVyrMshTag tags;
  VyrListValVyrMshOrientation orientations;
  faces.Append(model->faces()[0].get());
  sides.Append(1);
  tags.Append(VyrMshTag(3));
  orientations.Append(VyrMshElement::Positive);
  const std::array<VyrIMshMesh*, 8> meshes{mesher->GetMesh(faces, sides),
                                           mesher->GetMesh(tags, orientations),
                                           mesher->GetMesh(&model->body),
                                           mesher->GetMesh(model->edges()[0].get()),
                                           mesher->GetMesh(static_cast<VyrFace*>(model->faces()[0].get())),
                                           mesher->GetMesh(model->faces()[0].get(), 1),
                                           mesher->GetMesh(model->vertices()[0].get()),
                                           mesher->GetMesh(model->volumes()[0].get())};
  for (VyrIMshMesh* mesh : meshes) EXPECT_EQ(mesh, nullptr);
}

// ---- Sizes ----

// Every face held to one sizing and one edge to a finer one: the lengths on each keep within [min / 1.5, 1.5 max].
TEST(BrepMeshing, FollowsTheSizingOfFacesAndEdges) {
  const auto model = box_model({0, 0, 0}, {2, 1, 1}, true);
  const auto mesher = imported(*model);
  constexpr double kFaceMin = 0.1, kFaceMax = 0.2, kEdgeMin = 0.05, kEdgeMax = 0.08;
  for (const auto& face : model->faces()) {
    ASSERT_EQ(mesher->AddSurfaceGeometricConstraint(face.get(), 15, 0, kFaceMin, kFaceMax), VYR_S_OK);
  }
  ModelEdge* fine = model->edges().front().get();
  ASSERT_EQ(mesher->AddSurfaceGeometricConstraint(fine, 15, 0, kEdgeMin, kEdgeMax), VYR_S_OK);
  ASSERT_EQ(mesher->ComputeMesh(), VYR_S_OK);

  const HostMesh surface = read_mesh(mesher->LegacyGetSkinloomOutputMesh());
  ASSERT_TRUE(fills(read_mesh(mesher->LegacyGetTFEOutputMesh()), surface));
  Figures on_fine_edge, on_other_edges;
  for (const Element<2>& edge : surface.edges) {
    const double length = length_of(surface, edge.vertices[0], edge.vertices[1]);
    (mesher->DebugGetEdgeForGivenID(edge.tag) == fine ? on_fine_edge : on_other_edges).add(length);
  }
  ASSERT_GT(on_fine_edge.count, 0);
  EXPECT_GE(on_fine_edge.least, kEdgeMin / 1.5);
  EXPECT_LE(on_fine_edge.greatest, 1.5 * kEdgeMax);
  EXPECT_GE(on_other_edges.least, kFaceMin / 1.5);
  EXPECT_LE(on_other_edges.greatest, 1.5 * kFaceMax);

  // Away from the fine edge, the faces' own sizing.
  const auto ends_on_fine_edge = [&](int v) {
    const int tag = v <= static_cast<int>(surface.point_tags.size()) ? surface.point_tags[v - 1] : 0;
    return mesher->DebugGetEdgeForGivenID(tag) == fine || mesher->DebugGetVertexForGivenID(tag) != nullptr;
  };
  Figures inside;
  for (const Element<3>& triangle : surface.triangles) {
    for (int k = 0; k < 3; ++k) {
      const int a = triangle.vertices[k], b = triangle.vertices[(k + 1) % 3];
      if (!ends_on_fine_edge(a) && !ends_on_fine_edge(b)) inside.add(length_of(surface, a, b));
    }
  }
  EXPECT_GE(inside.least, kFaceMin / 1.5);
  EXPECT_LE(inside.greatest, 1.5 * kFaceMax);
}

// A finer sizing on one face under a coarser surface max size: the face keeps to its own sizing up to its boundary,
// although its edges, which have no sizing, answer the surface options.
TEST(BrepMeshing, KeepsAFacesSizingOnItsEdgesUnderACoarserSurfaceMaxSize) {
  const auto model = box_model({0, 0, 0}, {2, 1, 1}, false);
  const auto mesher = imported(*model);
  constexpr double kSurfaceMax = 0.4, kFaceMax = 0.1;
  mesher->SetSurfaceMaxSize(kSurfaceMax);
  ModelFace* fine = model->faces().front().get();
  ASSERT_EQ(mesher->AddSurfaceGeometricConstraint(fine, 15, 0, 0, kFaceMax), VYR_S_OK);
  ASSERT_EQ(mesher->LegacyRunSkinloomSession(), VYR_S_OK);

  const HostMesh surface = read_mesh(mesher->LegacyGetSkinloomOutputMesh());
  Figures on_fine, elsewhere;
  for (const Element<3>& triangle : surface.triangles) {
    for (int k = 0; k < 3; ++k) {
      const double side = length_of(surface, triangle.vertices[k], triangle.vertices[(k + 1) % 3]);
      (mesher->DebugGetFaceForGivenID(triangle.tag) == fine ? on_fine : elsewhere).add(side);
    }
  }
  ASSERT_GT(on_fine.count, 0);
  EXPECT_LE(on_fine.greatest, 1.5 * kFaceMax);
  EXPECT_LE(elsewhere.greatest, 1.5 * kSurfaceMax);
}

// The approximation angle, the chordal error and the min size of the surface options set the length of the segments
// along the circles of a cylinder of radius 1: the angle that each may turn, the distance that it may leave the
// circle by, and a floor under both. The max size is set high enough to leave them the say.
TEST(BrepMeshing, SurfaceOptionsSetTheSegmentsAlongACurvedEdge) {
  const struct {
    const char* what;
    double angle, chordal_error, min_size;
    double wanted;  // the segment that they ask for
  } cases[] = {
      {"an angle of 40 degrees", 40, 0, 0, 40 * kPi / 180},
      {"an angle of 8 degrees", 8, 0, 0, 8 * kPi / 180},
      {"a chordal error alone", 0, 0.05, 0, std::sqrt(3 * 0.05 * (2 - 0.05))},
      {"a min size over a fine angle", 3, 0, 0.2, 0.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto model = cylinder_model(1, 2);
    const auto mesher = imported(*model);
    mesher->SetSurfaceMaxSize(1.0);
    mesher->SetGeometricApproximationAngle(c.angle);
    mesher->SetChordalError(c.chordal_error);
    mesher->SetSurfaceMinSize(c.min_size);
    ASSERT_EQ(mesher->LegacyRunSkinloomSession(), VYR_S_OK);

    const HostMesh surface = read_mesh(mesher->LegacyGetSkinloomOutputMesh());
    Figures along_circles;
    for (const Element<2>& edge : surface.edges) {
      const Vec3 a = surface.point(edge.vertices[0]), b = surface.point(edge.vertices[1]);
      if (a.z == b.z) along_circles.add(distance(a, b));
    }
    ASSERT_GT(along_circles.count, 0);
    // Even segments of about the wanted length: an arc takes the whole number of them nearest to its length over it.
    EXPECT_LE(along_circles.greatest, 1.2 * c.wanted);
    EXPECT_GE(along_circles.least, c.wanted / 2);
  }
}

// Below a millionth, where six decimals would send nothing: the box's max size must reach the surface mesher whole.
TEST(BrepMeshing, SendsSizesWithEveryDigit) {
  constexpr double kSide = 1e-6, kMaxSize = 4e-7;
  const auto model = box_model({0, 0, 0}, {kSide, kSide, kSide}, false);
  const auto mesher = imported(*model);
  mesher->SetBoxSurfaceMaxSize(kMaxSize);
  ASSERT_EQ(mesher->LegacyRunSkinloomSession(), VYR_S_OK);
  const Figures lengths = side_lengths(read_mesh(mesher->LegacyGetSkinloomOutputMesh()));
  EXPECT_LE(lengths.greatest, 1.5 * kMaxSize);
  // Left unset, the sizes would be a twentieth of the diagonal, under a third of these.
  EXPECT_GE(lengths.greatest, kMaxSize / 1.5);
}

// Sizes near a sphere, which the volume will follow, are followed on the surface too.
TEST(BrepMeshing, HandsTheSizesNearShapesToTheSurfaceMesher) {
  const auto model = box_model({0, 0, 0}, {1, 1, 1}, false);
  const auto mesher = imported(*model);
  mesher->SetSurfaceMaxSize(0.25);
  const double low[3] = {-0.5, -0.5, -0.5}, high[3] = {1.5, 1.5, 1.5}, corner[3] = {0, 0, 0};
  constexpr double kRadius = 0.3, kNear = 0.05;
  ASSERT_EQ(mesher->LegacyCreateSizemapCreator(low, high), VYR_S_OK);
  ASSERT_EQ(mesher->AddSphereSizeConstraint(corner, kRadius, kNear), VYR_S_OK);
  ASSERT_EQ(mesher->LegacyImportSizemap(), VYR_S_OK);
  ASSERT_EQ(mesher->ComputeMesh(), VYR_S_OK);

  const HostMesh surface = read_mesh(mesher->LegacyGetSkinloomOutputMesh());
  Figures near, far;
  for (const Element<3>& triangle : surface.triangles) {
    for (int k = 0; k < 3; ++k) {
      const Vec3 a = surface.point(triangle.vertices[k]), b = surface.point(triangle.vertices[(k + 1) % 3]);
      const double length = distance(a, b);
      if (norm(a) < kRadius && norm(b) < kRadius) near.add(length);
      if (norm(a) > 1.0 && norm(b) > 1.0) far.add(length);
    }
  }
  ASSERT_GT(near.count, 0);
  EXPECT_LE(near.greatest, 1.5 * kNear);
  EXPECT_GT(far.greatest, 3 * near.greatest);
}

// ---- Layers ----

// Prisms on one face of a box, on the side where the box lies: the solid keeps its volume, and the layers stand on
// that face inside it.
TEST(BrepMeshing, LayerOnAFaceGrowsPrismsInsideTheSolid) {
  const auto model = box_model({0, 0, 0}, {2, 1, 1}, true);
  const auto mesher = imported(*model);
  mesher->SetMetric(VyrMshTFEMetricAnisotropic);  // as layers need
  ASSERT_EQ(mesher->AddDomainExplicitConstraint(model->volumes()[0].get(), false, false), VYR_S_OK);

  // The face at z = 0, and the side of it, as the layers read sides, where the box lies: -1 for that of du x dv.
  ModelFace* bottom = nullptr;
  short side = 0;
  for (const auto& face : model->faces()) {
    short sense = 1;
    VyrSurEvalLocal local;
    face->GetSurface(sense)->Evaluate(face->sample(), local);
    if (local.point[2] != 0) continue;  // the sample is the middle of the face
    bottom = face.get();
    const double up = local.du[0] * local.dv[1] - local.du[1] * local.dv[0];
    side = up > 0 ? -1 : 1;
  }
  ASSERT_NE(bottom, nullptr);
  constexpr double kHeight = 0.02;
  constexpr int kLayers = 3;
  ASSERT_EQ(mesher->AddBoundaryLayerUniformConstraint(bottom, side, kHeight, kLayers, false), VYR_S_OK);
  ASSERT_EQ(mesher->ComputeMesh(), VYR_S_OK);

  // The layers lean into the solid where the face meets the walls, and the sides of the leaning prisms are warped.
  constexpr double kWarpTolerance = 1e-4;
  const tessiva_mesh_t* output = mesher->LegacyGetTFEOutputMesh();
  EXPECT_TRUE(is_valid_hybrid(output, 2.0, kWarpTolerance));
  int prisms = 0;
  ASSERT_EQ(tessiva_mesh_get_prism_count(output, &prisms), 0);
  ASSERT_EQ(prisms, element_counts(output)[2]);
  const HostMesh result = read_mesh(output);
  int on_the_face = 0;
  for (int p = 1; p <= prisms; ++p) {
    std::array<int, 6> vertices{};
    ASSERT_EQ(tessiva_mesh_get_prism_vertices(output, p, vertices.data()), 0);
    for (const int v : vertices) {
      const Vec3 at = result.point(v);
      EXPECT_TRUE(at.x >= 0 && at.x <= 2 && at.y >= 0 && at.y <= 1 && at.z >= 0) << "outside the box";
      EXPECT_LE(at.z, kLayers * kHeight * (1 + 1e-9));
    }
    for (const int first : {0, 3}) {
      if (std::ranges::all_of(std::span(vertices).subspan(first, 3), [&](int v) { return result.point(v).z == 0; })) {
        ++on_the_face;
      }
    }
  }
  // The first layer covers the face.
  const HostMesh surface = read_mesh(mesher->LegacyGetSkinloomOutputMesh());
  const int tag = [&] {
    for (const Element<3>& triangle : surface.triangles) {
      if (mesher->DebugGetFaceForGivenID(triangle.tag) == bottom) return triangle.tag;
    }
    return 0;
  }();
  EXPECT_EQ(on_the_face, std::ranges::count(surface.triangles, tag, &Element<3>::tag));
}

// ---- The host's callbacks ----

// A plane whose points cannot be had.
class Unevaluable final : public VyrSurface {
 public:
  void Evaluate(const VyrSurParam&, VyrSurEvalLocal& result) const override {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    result.point = result.du = result.dv = result.duu = result.duv = result.dvv = {nan, nan, nan};
  }
};

// A unit square sheet on that plane.
std::unique_ptr<CadModel> unevaluable_sheet() {
  auto model = std::make_unique<CadModel>();
  ModelVertex* corners[4];
  const VyrVector3 points[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int k = 0; k < 4; ++k) corners[k] = &model->vertex(points[k]);
  ModelFace& sheet = model->face(
      model->make<Unevaluable>(), 1, VyrSurLimits(VyrSurParam(0, 0), VyrSurParam(1, 1)),
      [](double u, double v) { return u > 0 && u < 1 && v > 0 && v < 1; }, VyrSurParam(0.5, 0.5));
  for (int k = 0; k < 4; ++k) {
    model->bound(sheet, model->line(*corners[k], *corners[(k + 1) % 4]),
                 model->make<VyrPCurveLine>(
                     VyrMathVector2D{points[k][0], points[k][1]},
                     VyrMathVector2D{points[(k + 1) % 4][0] - points[k][0], points[(k + 1) % 4][1] - points[k][1]}));
  }
  model->body.domain(2).add(sheet);
  return model;
}

TEST(BrepMeshing, TheSurfaceMeshersMessagesReachTheHost) {
  const auto model = unevaluable_sheet();
  const auto mesher = imported(*model);
  MessageLog log;
  ASSERT_EQ(mesher->SetMessageCallback(MessageLog::receive, &log), VYR_S_OK);
  EXPECT_EQ(mesher->LegacyRunSkinloomSession(), VYR_E_FAIL);
  EXPECT_EQ(mesher->LegacyGetSkinloomOutputMesh(), nullptr);
  ASSERT_FALSE(log.messages.empty());
  for (const ReceivedMessage& message : log.messages) {
    EXPECT_EQ(message.origin, 2);
    EXPECT_NE(message.code, 0);
    EXPECT_FALSE(message.text.empty());
  }
  // What made the run fail reaches the host as an error, not as information.
  constexpr int kSeverityError = 2;
  EXPECT_EQ(log.messages.back().severity, kSeverityError);
}

// A compute with nothing imported is refused before the surface mesher runs, with a reason the host can act on.
TEST(BrepMeshing, AComputeBeforeAnyImportSaysWhatIsMissing) {
  BrepMesher mesher;
  ASSERT_EQ(mesher.Init(), VYR_S_OK);
  MessageLog log;
  ASSERT_EQ(mesher.SetMessageCallback(MessageLog::receive, &log), VYR_S_OK);
  EXPECT_EQ(mesher.ComputeMesh(), VYR_E_FAIL);
  EXPECT_EQ(mesher.LegacyGetSkinloomOutputMesh(), nullptr);
  EXPECT_EQ(mesher.LegacyGetTFEOutputMesh(), nullptr);
  ASSERT_EQ(log.messages.size(), 1U);
  EXPECT_EQ(log.messages[0].text, "No B-rep body to mesh: import one before the compute\n");
  EXPECT_EQ(log.messages[0].severity, 2);
}

struct InterruptPolls {
  int polls = 0;
  int answer = 0;

  static long poll(int& answer, void* data) {
    auto& self = *static_cast<InterruptPolls*>(data);
    ++self.polls;
    answer = self.answer;
    return VYR_S_OK;
  }
};

TEST(BrepMeshing, TheHostCanStopTheSurfaceMesherAndKeepsTheLastSurface) {
  const auto model = box_model({0, 0, 0}, {1, 1, 1}, false);
  const auto mesher = imported(*model);
  InterruptPolls host;
  ASSERT_EQ(mesher->SetInterruptCallback(InterruptPolls::poll, &host), VYR_S_OK);
  ASSERT_EQ(mesher->LegacyRunSkinloomSession(), VYR_S_OK);
  EXPECT_GT(host.polls, 0);
  const tessiva_mesh_t* first = mesher->LegacyGetSkinloomOutputMesh();
  ASSERT_NE(first, nullptr);

  host.answer = 1;
  host.polls = 0;
  EXPECT_EQ(mesher->LegacyRunSkinloomSession(), VYR_E_FAIL);
  EXPECT_GE(host.polls, 1);
  EXPECT_EQ(mesher->LegacyGetSkinloomOutputMesh(), first);
}

// Memory that runs out in Init stops it there with that status; the mesher made so far goes with the object, and
// when the core's part failed no surface mesher was made at all.
TEST(BrepMeshing, InitReportsMemoryThatRunsOutAndLeaksNothing) {
  bool failed = true;
  for (std::int64_t n = 1; failed; ++n) {
    ASSERT_LT(n, 1000);
    const std::int64_t live = live_allocations();
    {
      BrepMesher mesher;
      const FailingAllocation failure(n);
      const long status = mesher.Init();
      failed = failure.happened();
      EXPECT_EQ(status, failed ? VYR_E_OUTOFMEMORY : VYR_S_OK) << n;
      if (mesher.LegacyGetTFESession() == nullptr) {
        EXPECT_EQ(mesher.GetGeometricApproximationAngle(), 0.0) << n;
        EXPECT_EQ(mesher.LegacyGetCadDescription(), nullptr) << n;
      }
    }
    EXPECT_EQ(live_allocations(), live) << n;
  }
}

// Memory that runs out anywhere in the surface mesher's run is reported as such, leaves no mesh and leaks nothing.
TEST(BrepMeshing, TheSurfaceRunReportsMemoryThatRunsOut) {
  const auto model = box_model({0, 0, 0}, {1, 1, 1}, false);
  bool failed = true;
  for (std::int64_t n = 1; failed; ++n) {
    ASSERT_LT(n, 1000);
    const std::int64_t live = live_allocations();
    {
      const auto mesher = imported(*model);
      mesher->SetSurfaceMaxSize(0.5);
      const FailingAllocation failure(n);
      const long status = mesher->LegacyRunSkinloomSession();
      failed = failure.happened();
      if (failed) {
        EXPECT_EQ(status, VYR_E_OUTOFMEMORY) << n;
        EXPECT_EQ(mesher->LegacyGetSkinloomOutputMesh(), nullptr) << n;
      } else {
        EXPECT_EQ(status, VYR_S_OK) << n;
      }
    }
    EXPECT_EQ(live_allocations(), live) << n;
  }
}

// ---- Successive runs ----

// A new surface is made while the volume run on the previous one is kept, with sizes at its vertices: that surface
// stays whole, and the kept run updates on it.
TEST(BrepMeshing, ANewSurfaceLeavesThePreviousOneToTheVolumeRunThatReadsIt) {
  const auto model = box_model({0, 0, 0}, {1, 1, 1}, true);
  const auto mesher = imported(*model);
  mesher->LegacySetExtractVyrIMshMesh(true);
  ASSERT_EQ(mesher->ComputeMesh(), VYR_S_OK);
  tessiva_mesh_t* first = mesher->LegacyGetSkinloomOutputMesh();
  const HostMesh first_surface = read_mesh(first);
  for (int v = 1; v <= first_surface.vertex_count(); ++v) {
    ASSERT_EQ(mesher->AddVertexSizeConstraint(VyrMshVertexIndex(static_cast<std::uint32_t>(v)), 0.5, true), VYR_S_OK);
  }

  mesher->SetSurfaceMaxSize(0.15);
  ASSERT_EQ(mesher->LegacyRunSkinloomSession(), VYR_S_OK);
  ASSERT_NE(mesher->LegacyGetSkinloomOutputMesh(), first);
  EXPECT_EQ(read_mesh(first), first_surface);

  const HostMesh before = read_mesh(mesher->LegacyGetTFEOutputMesh());
  ASSERT_EQ(mesher->LegacyUpdateTFESession(), VYR_S_OK);
  EXPECT_EQ(mesher->LegacyGetTFEInputMesh(), first);
  const HostMesh updated = read_mesh(mesher->LegacyGetTFEOutputMesh());
  EXPECT_TRUE(is_sound(updated));
  EXPECT_EQ(updated.triangles, first_surface.triangles);
  EXPECT_NEAR(volume_of(updated), volume_of(before), 1e-9);
  // The halved sizes at the first surface's vertices were read.
  EXPECT_GT(updated.vertex_count(), before.vertex_count());

  // And the volume run moves on to the new surface.
  ASSERT_EQ(mesher->LegacyRunTFESession(mesher->LegacyGetSkinloomOutputMesh()), VYR_S_OK);
  EXPECT_TRUE(fills(read_mesh(mesher->LegacyGetTFEOutputMesh()), read_mesh(mesher->LegacyGetSkinloomOutputMesh())));
}

}  // namespace
}  // namespace tfe::test
