// The CAD mesher: B-rep import into the id registry and the CAD description, polyhedral input end to end, and the
// constraints on CAD entities.
#include <gtest/gtest.h>
#include <tessiva_tfe/cad_mesher.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

#include "api/host.h"
#include "bindings/cad_model.h"
#include "kernel/constraints/domain_specification.h"
#include "kernel/constraints/size_specification.h"
#include "support/failing_allocator.h"

namespace tfe::test {
namespace {

// Opens the protected road of the CAD mesher to the tests.
class CadMesher : public VyrMshTFE {
 public:
  // The tests hand input over through Import or directly to LegacyRunTFESession, so this entry
  // refuses whatever it is given.
  long SetInputMesh(VyrIMshMesh*) override { return VYR_E_FAIL; }
  // Runs the volume session on the mesh that a polyhedral Import leaves in polyhedral_mesh_, so
  // that Import has to come first.
  long ComputeMesh() override { return LegacyRunTFESession(polyhedral_mesh_); }

  using VyrMshTFE::Import;
  using VyrMshTFECore::LegacyGetTFESizeSpecification;
  using VyrMshTFECore::LegacyIsBoundaryLayerNeeded;
  using VyrMshTFECore::LegacyRunTFESession;
  // Gives the surface mesh that ComputeMesh will pass on, so a test can count its points and read
  // its tags before a volume mesh exists.
  const tessiva_mesh_t* polyhedral_input() const { return polyhedral_mesh_; }
};

// A face tag with the side taken of it, 1 or -1. The defaulted three-way comparison also brings in
// ==, which the comparisons of whole vectors rely on.
struct Oriented {
  int tag;
  int sign;
  auto operator<=>(const Oriented&) const = default;
};

// Positions count from 1 in the order the constraints were accepted. A position without a
// constraint gives an empty list, so a comparison with expected pairs fails instead of crashing.
// The order of the faces is kept, and several tests compare it.
std::vector<Oriented> faces_of_domain(const CadMesher& mesher, int position) {
  const DomainConstraint* constraint =
      tfe_domain_specification_constraint(mesher.LegacyGetTFEDomainSpecification(), position);
  std::vector<Oriented> faces;
  if (constraint != nullptr) {
    for (const OrientedTag& face : constraint->faces) faces.push_back({face.tag, face.orientation});
  }
  return faces;
}

// Returns a reference to the live list, so calls made after more constraints see the new records.
// Indices here start at 0, unlike the positions of domains.
const List<SizeConstraint>& size_records(const CadMesher& mesher) {
  return mesher.LegacyGetTFESizeSpecification()->constraints;
}

// Picks out the records that name one side of a face, in the order they were recorded. Records at
// a whole face or at a domain are skipped, so the result can be shorter than size_records.
std::vector<Oriented> layer_faces(const CadMesher& mesher) {
  std::vector<Oriented> faces;
  for (const SizeConstraint& record : size_records(mesher)) {
    if (record.location.kind == LocationKind::OrientedFace)
      faces.push_back({record.location.tag, record.location.side});
  }
  return faces;
}

// The product a x b with the right-hand rule: (1,0,0) and (0,1,0) give (0,0,1). Given du and dv it
// yields the normal whose direction the face signs refer to.
VyrVector3 cross(const double* a, const double* b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The CAD description read back: faces by id with their edges, vertices by id.
struct Description {
  // An edge shared by two faces appears in the list of both, each time with the p-curve that
  // belongs to that face.
  struct Face {
    tessiva_cad_face_record_t record;
    std::vector<tessiva_cad_edge_record_t> edges;
  };
  std::map<int, Face> faces;
  std::map<int, tessiva_cad_vertex_record_t> vertices;
  // A set, because shared edges are met more than once: the six faces of a box list 6 x 4 = 24
  // edges but only 12 different ids.
  std::set<int> edge_ids;

  // Reads the description through its C interface, which counts from 1, and files the records
  // under their ids. Later lookups go by id, as the registry's do.
  explicit Description(const tessiva_cad_t* cad) {
    int count = 0;
    tessiva_cad_get_face_count(cad, &count);
    // The loop variable is a position, not an id: in the sheet model below the face at position 1
    // has id 2. The id has to be taken from the record.
    for (int f = 1; f <= count; ++f) {
      Face face{};
      tessiva_cad_get_face(cad, f, &face.record);
      int edges = 0;
      tessiva_cad_get_face_edge_count(cad, f, &edges);
      for (int e = 1; e <= edges; ++e) {
        tessiva_cad_edge_record_t edge{};
        tessiva_cad_get_face_edge(cad, f, e, &edge);
        face.edges.push_back(edge);
        edge_ids.insert(edge.id);
      }
      // The copied record keeps its function and data pointers, which point_on and the probes call
      // later to evaluate the surface.
      faces[face.record.id] = face;
    }
    tessiva_cad_get_vertex_count(cad, &count);
    for (int v = 1; v <= count; ++v) {
      tessiva_cad_vertex_record_t vertex{};
      tessiva_cad_get_vertex(cad, v, &vertex);
      vertices[vertex.id] = vertex;
    }
  }
};

// A point of a face's surface through an edge's p-curve.
VyrVector3 point_on(const Description::Face& face, const tessiva_cad_edge_record_t& edge, double t) {
  double uv[2], xyz[3];
  // The p-curve turns t into a surface parameter, and the surface turns that into a point in
  // space. Null pointers stand for derivatives that are not wanted. Going through the face this
  // way lets the same t be compared between two faces that share the edge.
  EXPECT_EQ(edge.function(t, uv, nullptr, nullptr, edge.data), 0);
  EXPECT_EQ(face.record.function(uv, xyz, nullptr, nullptr, nullptr, nullptr, nullptr, face.record.data), 0);
  return {xyz[0], xyz[1], xyz[2]};
}

double distance(const VyrVector3& a, const VyrVector3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// Uses EXPECT and not ASSERT, since a fatal googletest assertion returns without a value and so
// does not compile in a function that returns one.
std::unique_ptr<CadMesher> initialised() {
  auto mesher = std::make_unique<CadMesher>();
  EXPECT_EQ(mesher->Init(), VYR_S_OK);
  return mesher;
}

TEST(CadMesher, InitSetsTheSurfaceOptionsAndMakesNoMesh) {
  const auto mesher = initialised();
  // The angle is the one option here that does not start at zero. The sizing test below meets the
  // same values again as the answer {15, 0, 0, 0} for a face without sizing of its own.
  EXPECT_EQ(mesher->GetGeometricApproximationAngle(), 15.0);
  EXPECT_EQ(mesher->GetChordalError(), 0.0);
  EXPECT_EQ(mesher->GetSurfaceMinSize(), 0.0);
  EXPECT_EQ(mesher->GetSurfaceMaxSize(), 0.0);
  EXPECT_EQ(mesher->GetBoxSurfaceMinSize(), 0.0);
  EXPECT_EQ(mesher->GetBoxSurfaceMaxSize(), 0.0);
  EXPECT_EQ(mesher->GetTFECore(), mesher.get());
  EXPECT_EQ(mesher->LegacyGetSkinloomOutputMesh(), nullptr);
  int type = 0;
  ASSERT_EQ(tessiva_sizemap_get_type(mesher->LegacyGetFaceSizemap(), &type), 0);
  EXPECT_EQ(type, TESSIVA_SIZEMAP_CAD_FACE);
  ASSERT_EQ(tessiva_sizemap_get_type(mesher->LegacyGetEdgeSizemap(), &type), 0);
  EXPECT_EQ(type, TESSIVA_SIZEMAP_CAD_EDGE);

  // Typed null variables choose the overload of GetMesh that is called, and the two empty lists do
  // the same for the list version.
  VyrBody* body = nullptr;
  VyrFace* face = nullptr;
  VyrListPtrVyrFace faces;
  VyrRawCollint sides;
  EXPECT_EQ(mesher->GetMesh(body), nullptr);
  EXPECT_EQ(mesher->GetMesh(face, 1), nullptr);
  EXPECT_EQ(mesher->GetMesh(faces, sides), nullptr);

  // With nothing imported the dump is just the blank line that also closes a full one.
  testing::internal::CaptureStdout();
  mesher->DebugDumpBridge();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
}

TEST(CadMesher, BoxGetsItsIdsInTheOrderMet) {
  const auto model = box_model({0, 0, 0}, {1, 2, 3}, false);
  const auto mesher = initialised();
  ASSERT_EQ(mesher->Import(&model->body), VYR_S_OK);

  // One counter serves all kinds of entity. The body takes 1, its volume 2 and the first face 3,
  // so an id alone does not tell the kind, and a lookup has to name it.
  EXPECT_EQ(mesher->DebugGetBodyForGivenID(1), &model->body);
  EXPECT_EQ(mesher->DebugGetVolumeForGivenID(2), model->volumes()[0].get());
  EXPECT_EQ(mesher->DebugGetFaceForGivenID(3), model->faces()[0].get());
  // Every id names one entity of one kind; 28 = 1 + 1 + 6 + 12 + 8.
  for (int id = 1; id <= 29; ++id) {
    // Adds up the five lookups as zeros and ones. A sum of 2 would mean an id shared by two kinds,
    // and 0 a gap in the numbering.
    const int found =
        (mesher->DebugGetBodyForGivenID(id) != nullptr) + (mesher->DebugGetVolumeForGivenID(id) != nullptr) +
        (mesher->DebugGetFaceForGivenID(id) != nullptr) + (mesher->DebugGetEdgeForGivenID(id) != nullptr) +
        (mesher->DebugGetVertexForGivenID(id) != nullptr);
    // The loop goes one past the last id, so 29 has to be unknown to all five lookups.
    EXPECT_EQ(found, id <= 28 ? 1 : 0) << "id " << id;
  }
  // Id 3 belongs to a face. Asking for it as an edge gives null and not an entity of the wrong
  // type.
  EXPECT_EQ(mesher->DebugGetEdgeForGivenID(3), nullptr);
  // Ids start at 1, so 0 names nothing. A negative id is not read as a face with a turned side: 3
  // is a face, yet -3 is unknown.
  EXPECT_EQ(mesher->DebugGetFaceForGivenID(0), nullptr);
  EXPECT_EQ(mesher->DebugGetFaceForGivenID(-3), nullptr);

  // The description holds each face, edge and vertex under its id, tagged with it.
  const Description description(mesher->LegacyGetCadDescription());
  // Fatal on a mismatch, as the loops below would otherwise pass without checking anything on an
  // empty description.
  ASSERT_EQ(description.faces.size(), 6u);
  EXPECT_EQ(description.edge_ids.size(), 12u);
  EXPECT_EQ(description.vertices.size(), 8u);
  for (const auto& [id, face] : description.faces) {
    EXPECT_NE(mesher->DebugGetFaceForGivenID(id), nullptr);
    EXPECT_EQ(face.record.tag, id);
    EXPECT_EQ(face.record.orientation, 1);
    EXPECT_EQ(face.edges.size(), 4u);
    for (const tessiva_cad_edge_record_t& edge : face.edges) {
      EXPECT_NE(mesher->DebugGetEdgeForGivenID(edge.id), nullptr);
      EXPECT_EQ(edge.tag, edge.id);
      // The extremities of an edge are vertex ids from the same registry, so they can be looked up
      // directly.
      EXPECT_NE(mesher->DebugGetVertexForGivenID(edge.extremities[0]), nullptr);
      EXPECT_NE(mesher->DebugGetVertexForGivenID(edge.extremities[1]), nullptr);
    }
  }
  for (const auto& [id, vertex] : description.vertices) EXPECT_NE(mesher->DebugGetVertexForGivenID(id), nullptr);
}

TEST(CadMesher, DumpPrintsTheRegistry) {
  // The mixed box is chosen because it has faces of both senses, and the dump prints the sense in
  // brackets.
  const auto model = box_model({0, 0, 0}, {1, 1, 1}, true);
  const auto mesher = initialised();
  ASSERT_EQ(mesher->Import(&model->body), VYR_S_OK);
  testing::internal::CaptureStdout();
  mesher->DebugDumpBridge();
  const std::string dump = testing::internal::GetCapturedStdout();

  std::vector<std::string> lines;
  // Cuts the text at each newline and keeps empty pieces: "a\n\n" gives "a" and "". The closing
  // blank line of the dump therefore becomes the last entry.
  for (std::size_t at = 0, end = 0; (end = dump.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(dump.substr(at, end - at));
  }
  // One body, one volume, six faces, twelve edges and the closing blank line make 21 lines.
  ASSERT_EQ(lines.size(), 1u + 1 + 6 + 12 + 1);
  EXPECT_EQ(lines[0], "BODY : 1");
  EXPECT_EQ(lines[1], "\tVOLUME : 2");
  EXPECT_EQ(lines[2], "\t\tFACE-INSIDE : 3 (1)");
  EXPECT_EQ(lines[3].substr(0, 16), "\t\tFACE-INSIDE : ");
  EXPECT_NE(dump.find(" (-1)"), std::string::npos);  // the mixed box has faces of sense -1
  int previous = 0;
  // The edges follow the 1 + 1 + 6 = 8 lines of body, volume and faces, so they take indices 8 to
  // 19.
  for (std::size_t k = 8; k < 20; ++k) {
    int edge = 0, first = 0, second = 0;
    // Each line names the edge and the two faces it bounds. In a closed box every edge has exactly
    // two, so all three numbers must be read.
    ASSERT_EQ(std::sscanf(lines[k].c_str(), "EDGE %d = (%d, %d)", &edge, &first, &second), 3) << lines[k];
    EXPECT_GT(edge, previous);  // by id
    previous = edge;
    EXPECT_NE(mesher->DebugGetFaceForGivenID(first), nullptr);
    EXPECT_NE(mesher->DebugGetFaceForGivenID(second), nullptr);
  }
  EXPECT_EQ(lines.back(), "");
}

// A solid to build and the number of entities expected in its description, with shared ones
// counted once. The builder is a plain function pointer, to which the lambdas below convert
// because they capture nothing.
struct SolidCase {
  const char* name;
  std::unique_ptr<CadModel> (*build)();
  std::size_t faces, edges, vertices;

  // googletest finds this by name lookup and prints the solid's name in messages, where it would
  // otherwise dump the bytes of the struct.
  friend void PrintTo(const SolidCase& solid, std::ostream* out) { *out << solid.name; }
};

class SidesAgreeWithTheSolid : public testing::TestWithParam<SolidCase> {};

// What the surface mesher will rely on: each volume's faces point their du x dv into it where its domain says so, each
// edge has its face on the side it claims, and a shared edge gives one curve through every face it bounds.
TEST_P(SidesAgreeWithTheSolid, InVolumesFacesAndEdges) {
  const auto model = GetParam().build();
  const auto mesher = initialised();
  ASSERT_EQ(mesher->Import(&model->body), VYR_S_OK);
  const Description description(mesher->LegacyGetCadDescription());
  EXPECT_EQ(description.faces.size(), GetParam().faces);
  EXPECT_EQ(description.edge_ids.size(), GetParam().edges);
  EXPECT_EQ(description.vertices.size(), GetParam().vertices);

  // The distance of the probes from a face or an edge. It is far above rounding error and far
  // below the size of the solids, whose sides are about 1, so a probe crosses just the boundary
  // that it tests.
  constexpr double kProbe = 1e-5;
  int position = 0;
  for (const auto& volume : model->volumes()) {
    // The domain and the layer are added in step for each volume, so that their faces can be
    // compared in order at the end of the loop.
    ASSERT_EQ(mesher->AddDomainExplicitConstraint(volume.get(), false, false), VYR_S_OK);
    ASSERT_EQ(mesher->AddBoundaryLayerGeometricConstraint(volume.get(), 0.01, 1.2, 1.2, 3, 5, false), VYR_S_OK);
    // The first volume gives domain 1, the second domain 2. The counter is raised before use
    // because positions start at 1.
    const std::vector<Oriented> faces = faces_of_domain(*mesher, ++position);
    for (const Oriented& face : faces) {
      // The registry hands back the pointers of the imported model, whose faces are ModelFace
      // objects, so the cast to the derived type holds.
      const auto& model_face = static_cast<const ModelFace&>(*mesher->DebugGetFaceForGivenID(face.tag));
      const Description::Face& described = description.faces.at(face.tag);
      double uv[2], xyz[3], du[3], dv[3];
      // The sample is a parameter point of the face itself. The middle of the parameter range
      // would not do for every face, as it may fall in a hole.
      model_face.sample().GetParams(uv[0], uv[1]);
      described.record.function(uv, xyz, du, dv, nullptr, nullptr, nullptr, described.record.data);
      const VyrVector3 n = cross(du, dv);
      // Dividing by the length of n makes the step kProbe long however the surface is
      // parametrised. The sign turns it into the volume: with sign -1 the probe goes against du x
      // dv.
      const double scale = face.sign * kProbe / std::hypot(n[0], n[1], n[2]);
      EXPECT_TRUE(volume->inside({xyz[0] + scale * n[0], xyz[1] + scale * n[1], xyz[2] + scale * n[2]}))
          << "face " << face.tag;
      // The opposite step has to leave this volume. For the face shared by two cubes it lands in
      // the other cube, which still counts as outside the one being tested.
      EXPECT_FALSE(volume->inside({xyz[0] - scale * n[0], xyz[1] - scale * n[1], xyz[2] - scale * n[2]}))
          << "face " << face.tag;
    }
  }
  // A layer on a volume grows on the side of its domain: inside.
  std::vector<Oriented> domain_faces, layers = layer_faces(*mesher);
  // Joins the domains in the order the volumes were added, which is also the order of the layer
  // records.
  for (int k = 1; k <= position; ++k) {
    for (const Oriented& face : faces_of_domain(*mesher, k)) domain_faces.push_back(face);
  }
  // Compares order as well as content. In the model of two volumes the shared face is in both
  // lists twice, once with each sign.
  EXPECT_EQ(layers, domain_faces);

  // Collects, for each edge id, the faces that use it with their own record of the edge. The
  // pointers stay valid because description is not changed any more.
  std::map<int, std::vector<std::pair<const Description::Face*, tessiva_cad_edge_record_t>>> uses;
  for (const auto& [id, face] : description.faces) {
    const auto& model_face = static_cast<const ModelFace&>(*mesher->DebugGetFaceForGivenID(id));
    for (const tessiva_cad_edge_record_t& edge : face.edges) {
      uses[edge.id].emplace_back(&face, edge);
      double uv[2], duv[2];
      edge.function((edge.t0 + edge.t1) / 2, uv, duv, nullptr, edge.data);
      // The vector (-dv, du) points to the left of the curve's direction. Orientation 1 means that
      // the face lies there, and -1 that it lies on the right. For direction (1, 0) and
      // orientation 1 the inner probe is at (u, v + 1e-5).
      const double length = std::hypot(duv[0], duv[1]), left = edge.orientation * kProbe / length;
      // None of these solids has an edge with the same face on both sides, so exactly one of the
      // two probes below may hit the face.
      EXPECT_EQ(edge.property, 0);
      EXPECT_TRUE(model_face.inside(uv[0] - left * duv[1], uv[1] + left * duv[0])) << "edge " << edge.id;
      EXPECT_FALSE(model_face.inside(uv[0] + left * duv[1], uv[1] - left * duv[0])) << "edge " << edge.id;
    }
  }
  for (const auto& [id, on_faces] : uses) {
    // The first use serves as reference, and the loop compares it with itself too, which costs
    // nothing and needs no special case.
    const tessiva_cad_edge_record_t& first = on_faces.front().second;
    for (const auto& [face, edge] : on_faces) {
      // The ranges must be equal to the last bit, not merely close, so that a parameter chosen on
      // one face can be used unchanged on the other.
      EXPECT_EQ(edge.t0, first.t0);
      EXPECT_EQ(edge.t1, first.t1);
      EXPECT_EQ(edge.extremities[0], first.extremities[0]);
      EXPECT_EQ(edge.extremities[1], first.extremities[1]);
      // Takes both ends and two inner points that are not symmetric. Two curves of the same shape
      // but different speed would agree at the ends and differ at 0.3 and 0.7.
      for (double s : {0.0, 0.3, 0.7, 1.0}) {
        const double t = first.t0 + s * (first.t1 - first.t0);
        EXPECT_LT(distance(point_on(*face, edge, t), point_on(*on_faces.front().first, first, t)), 1e-12);
      }
      // The extremities are ordered: the first lies at t0 and the second at t1, whichever way the
      // face runs along the edge.
      const auto& start = description.vertices.at(edge.extremities[0]).xyz;
      const auto& end = description.vertices.at(edge.extremities[1]).xyz;
      EXPECT_LT(distance(point_on(*face, edge, edge.t0), {start[0], start[1], start[2]}), 1e-12);
      EXPECT_LT(distance(point_on(*face, edge, edge.t1), {end[0], end[1], end[2]}), 1e-12);
    }
  }
}

// Shared entities are counted once. Two cubes have 12 faces, 24 edges and 16 vertices between
// them; joined at one face with its 4 edges and 4 vertices they have 11, 20 and 12.
INSTANTIATE_TEST_SUITE_P(Solids, SidesAgreeWithTheSolid,
                         testing::Values(SolidCase{"MixedBox",
                                                   [] {
                                                     return box_model({0, 0, 0}, {2, 1, 1}, true);
                                                   },
                                                   6, 12, 8},
                                         SolidCase{"Cylinder", [] { return cylinder_model(1, 2); }, 4, 6, 4},
                                         SolidCase{"BoxWithHole", [] { return box_with_hole_model(2, 1, 1); }, 8, 18,
                                                   12},
                                         SolidCase{"TwoVolumesSharingAFace", two_cubes_model, 11, 20, 12}),
                         [](const testing::TestParamInfo<SolidCase>& solid) { return std::string(solid.param.name); });

// What a surface mesher makes of a description whose faces are quadrangles: two triangles each, over the CAD
// vertices, turning with du x dv as face orientation 1 asks, and tagged with the face's id.
HostMesh triangulate_quadrangles(const Description& description) {
  HostMesh surface;
  // Maps the id of a CAD vertex to its number in the mesh, as the triangles need mesh numbers
  // while the edges give ids.
  std::map<int, int> vertex_of;
  for (const auto& [id, vertex] : description.vertices) {
    surface.points.push_back({vertex.xyz[0], vertex.xyz[1], vertex.xyz[2]});
    // Read after the point was added, the count is the number of that point, starting from 1.
    vertex_of[id] = surface.vertex_count();
  }
  for (const auto& [id, face] : description.faces) {
    // Starts the ring with the two ends of the first edge. Their order decides which way round the
    // ring goes, which is settled per triangle further down.
    std::vector<int> ring{face.edges[0].extremities[0], face.edges[0].extremities[1]};
    // Goes through the edges, in either direction, for one that leaves the last corner without
    // leading back. With edges (1,2), (4,3), (2,3), (1,4) the first pass adds 3 and the second
    // adds 4. The face must have one loop of four edges.
    while (ring.size() < 4) {
      for (const tessiva_cad_edge_record_t& edge : face.edges) {
        const int last = ring.back(), before = ring[ring.size() - 2];
        if (edge.extremities[0] == last && edge.extremities[1] != before) ring.push_back(edge.extremities[1]);
        if (edge.extremities[1] == last && edge.extremities[0] != before) ring.push_back(edge.extremities[0]);
        // Stops within the pass, as a later edge could otherwise lead on from the fourth corner to
        // the first and add it again.
        if (ring.size() == 4) break;
      }
    }
    // The faces are flat, so the normal at the middle of the parameter range holds for both
    // triangles.
    const double uv[2] = {(face.record.u_range[0] + face.record.u_range[1]) / 2,
                          (face.record.v_range[0] + face.record.v_range[1]) / 2};
    double xyz[3], du[3], dv[3];
    face.record.function(uv, xyz, du, dv, nullptr, nullptr, nullptr, face.record.data);
    const VyrVector3 n = cross(du, dv);
    // Cuts the quadrangle along the diagonal from its first to its third corner.
    for (const auto& corners : {std::array{ring[0], ring[1], ring[2]}, std::array{ring[0], ring[2], ring[3]}}) {
      std::array<int, 3> triangle{vertex_of[corners[0]], vertex_of[corners[1]], vertex_of[corners[2]]};
      const Vec3 turn = cross(surface.point(triangle[1]) - surface.point(triangle[0]),
                              surface.point(triangle[2]) - surface.point(triangle[0]));
      // A negative product means the triangle turns against du x dv. Swapping two corners reverses
      // it, so the signs of the domain constraints mean the same on the mesh as on the CAD face.
      if (dot(turn, Vec3{n[0], n[1], n[2]}) < 0) std::swap(triangle[1], triangle[2]);
      surface.triangles.push_back({triangle, id});
    }
  }
  return surface;
}

// End to end, through the core: the domain of a volume, on the surface that its description gives, is the solid, and
// the same faces on their other sides name the outside, which is dropped.
TEST(CadMesher, DomainOfAVolumeIsTheSolidInTheVolumeMesh) {
  for (const bool other_sides : {false, true}) {
    const auto model = box_model({0, 0, 0}, {2, 1, 1}, true);
    const auto mesher = initialised();
    ASSERT_EQ(mesher->Import(&model->body), VYR_S_OK);
    const HostMesh surface = triangulate_quadrangles(Description(mesher->LegacyGetCadDescription()));
    // The context is kept until the end of the pass, since the input written with it is used by
    // the session.
    tessiva_context_t* context = tessiva_context_new();
    tessiva_mesh_t* input = write_mesh(context, surface);

    // Set for both passes, because the second one depends on it: the domain named there is the
    // outside.
    mesher->SetDiscardUnrelevantDomains(true);
    if (!other_sides) {
      ASSERT_EQ(mesher->AddDomainExplicitConstraint(model->volumes()[0].get(), true, false), VYR_S_OK);
    } else {
      // The volume's pairs, read from a mesher that imported the same body, turned over.
      const auto probe = initialised();
      // A second mesher supplies the pairs, because asking the first one would also record the
      // right domain in it. Ids are given in the order met, so the same body gets the same tags in
      // both.
      ASSERT_EQ(probe->Import(&model->body), VYR_S_OK);
      ASSERT_EQ(probe->AddDomainExplicitConstraint(model->volumes()[0].get(), true, false), VYR_S_OK);
      VyrListValVyrMshTag tags;
      VyrListValVyrMshOrientation orientations;
      for (const Oriented& face : faces_of_domain(*probe, 1)) {
        tags.Append(VyrMshTag(static_cast<std::uint32_t>(face.tag)));
        // Turns the side over: a face with sign 1 goes in as Negative, and one with -1 as
        // Positive.
        orientations.Append(face.sign == 1 ? VyrMshElement::Negative : VyrMshElement::Positive);
      }
      ASSERT_EQ(mesher->AddDomainExplicitConstraint(tags, orientations, true, false), VYR_S_OK);
    }
    // The status is kept and not asserted at once, as the two passes expect different things of
    // it.
    const long status = mesher->LegacyRunTFESession(input);
    // The output is read only after success. A failed run is represented by an empty mesh, which
    // the check for the other sides can also take.
    const HostMesh result = status == VYR_S_OK ? read_mesh(mesher->LegacyGetTFEOutputMesh()) : HostMesh{};
    if (other_sides) {
      // Dropping the single domain may end in a failure or in a mesh without tetrahedra, and both
      // are accepted.
      EXPECT_TRUE(status == VYR_E_FAIL || result.tetrahedra.empty());
    } else {
      ASSERT_EQ(status, VYR_S_OK);
      EXPECT_TRUE(is_sound(result));
      // The box measures 2 x 1 x 1, so the tetrahedra must add up to a volume of 2.
      EXPECT_NEAR(volume_of(result), 2.0, 1e-9);
    }
    tessiva_context_delete(context);
  }
}

TEST(CadMesher, SharedFaceIsDescribedOnceAndBoundsBothVolumesOppositely) {
  const auto model = two_cubes_model();
  const auto mesher = initialised();
  ASSERT_EQ(mesher->Import(&model->body), VYR_S_OK);
  ASSERT_EQ(mesher->AddDomainExplicitConstraint(model->volumes()[0].get(), false, false), VYR_S_OK);
  ASSERT_EQ(mesher->AddDomainExplicitConstraint(model->volumes()[1].get(), false, false), VYR_S_OK);
  // Kept by tag and not by position, since the shared face may stand at different places in the
  // two lists.
  std::map<int, int> first, second;
  for (const Oriented& face : faces_of_domain(*mesher, 1)) first[face.tag] = face.sign;
  for (const Oriented& face : faces_of_domain(*mesher, 2)) second[face.tag] = face.sign;
  int shared = 0;
  for (const auto& [tag, sign] : first) {
    // Faces of the first cube alone are passed over. The tag is in both maps only because the
    // shared face has one id, whichever volume it is reached through.
    if (!second.contains(tag)) continue;
    ++shared;
    // The cubes lie on opposite sides of the face, so the layer or domain side that is inside one
    // is outside the other.
    EXPECT_EQ(second[tag], -sign);
  }
  EXPECT_EQ(shared, 1);
  // The same body again: its first volume is refused.
  EXPECT_EQ(mesher->Import(&model->body), VYR_E_FAIL);
}

TEST(CadMesher, ImportBeforeInitOrThroughABrokenHostListFails) {
  const auto model = box_model({0, 0, 0}, {1, 1, 1}, false);
  // Makes the list of volumes claim one more entry than it holds, so that the import runs into an
  // entry it cannot get.
  model->body.domain(3).overstate_count(1);
  EXPECT_EQ(CadMesher().Import(&model->body), VYR_E_FAIL);  // before Init
  const auto mesher = initialised();
  EXPECT_EQ(mesher->Import(&model->body), VYR_E_FAIL);
  // What the import registered before the failure stays.
  EXPECT_EQ(mesher->DebugGetBodyForGivenID(1), &model->body);
}

// The description's objects are the import's only allocations of the mesh-data library: each one that fails stops the
// import with a failure, and whatever was made is freed with the mesher.
TEST(CadMesher, ImportReportsEveryFailedAllocationAndLeaksNothing) {
  const auto model = box_model({0, 0, 0}, {1, 1, 1}, true);
  bool failed = true;
  // Lets the n-th allocation fail, with n rising by one. The loop ends with the first run that
  // needs fewer than n allocations, and that run has to succeed, so the complete import is covered
  // too.
  for (std::int64_t n = 1; failed; ++n) {
    // Ends the test if failures never stop, for instance because an import kept asking for memory
    // without end.
    ASSERT_LT(n, 1000);
    // Counted before the mesher exists. The inner block ends its life before the count is
    // compared, so the destructor's work is included.
    const std::int64_t live = live_allocations();
    {
      CadMesher mesher;
      ASSERT_EQ(mesher.Init(), VYR_S_OK);
      // Made after Init, so that counting starts with the allocations of Import. As the later
      // object it is destroyed before the mesher, which is therefore torn down with the allocator
      // back to normal.
      const FailingAllocation failure(n);
      const long status = mesher.Import(&model->body);
      // Has to be asked while the failing allocator is in place, and the outer loop needs the
      // answer after the block has ended.
      failed = failure.happened();
      if (failed) {
        // Either code will do, as it may depend on which object could not be made. Success would
        // mean that a failure was swallowed.
        EXPECT_TRUE(status == VYR_E_OUTOFMEMORY || status == VYR_E_FAIL) << n;
      } else {
        EXPECT_EQ(status, VYR_S_OK) << n;
      }
    }
    EXPECT_EQ(live_allocations(), live) << n;
  }
}

// A square sheet at z = 5 with a vertex inside it, and a free wire.
struct SheetAndWire {
  CadModel model;
  ModelFace* sheet = nullptr;
  ModelEdge* wire = nullptr;
  std::unique_ptr<VyrPointOnSurface> on_sheet;
  std::unique_ptr<VyrMacroPoint> inner_point;

  SheetAndWire() {
    const VyrVector3 origin{0, 0, 5}, u_axis{1, 0, 0}, v_axis{0, 1, 0};
    const VyrSurface& plane = model.make<VyrPlane>(origin, u_axis, v_axis);
    // The test for a point on the sheet uses strict comparisons, so points on the border count as
    // outside. The last argument is the sample point, in the middle.
    sheet = &model.face(
        plane, 1, VyrSurLimits(VyrSurParam(0, 0), VyrSurParam(1, 1)),
        [](double u, double v) { return u > 0 && u < 1 && v > 0 && v < 1; }, VyrSurParam(0.5, 0.5));
    ModelVertex* corners[4];
    // Gives the corners (0,0), (1,0), (1,1) and (0,1) at z = 5, counter-clockwise in the plane: k
    // = 2 has x = 1 and y = 1.
    for (int k = 0; k < 4; ++k) corners[k] = &model.vertex({double(k == 1 || k == 2), double(k >= 2), 5});
    for (int k = 0; k < 4; ++k) {
      // The remainder joins the last corner to the first, which closes the loop.
      model.bound_on_plane(*sheet, model.line(*corners[k], *corners[(k + 1) % 4]), origin, u_axis, v_axis);
    }
    // At parameter (0.25, 0.75), off the centre and with two different values, so that an exchange
    // of u and v shows. The point and its wrapper are members because the model refers to them by
    // address.
    on_sheet = std::make_unique<VyrPointOnSurface>(plane, VyrSurParam(0.25, 0.75));
    inner_point = std::make_unique<VyrMacroPoint>(std::vector<const VyrPoint*>{on_sheet.get()});
    ModelVertex& inner = model.vertex(on_sheet->GetCoordinates());
    // Attaches the point on the surface to the vertex, which makes its surface parameters
    // available as well as its coordinates.
    inner.set_geometry(inner_point.get());
    sheet->add_bound(inner);
    // The sheet goes into the list of dimension 2 and the wire below into that of dimension 1, so
    // neither is reached through a volume.
    model.body.domain(2).add(*sheet);

    wire = &model.line(model.vertex({3, 0, 0}), model.vertex({3, 0, 2}));
    model.body.domain(1).add(*wire);
  }
};

TEST(CadMesher, SheetsPointsAndWiresAreDescribed) {
  SheetAndWire input;
  const auto mesher = initialised();
  ASSERT_EQ(mesher->Import(&input.model.body), VYR_S_OK);
  // Without a volume the sheet comes directly after the body, so its id is 2 and not 3 as in the
  // box.
  EXPECT_EQ(mesher->DebugGetFaceForGivenID(2), input.sheet);

  const tessiva_cad_t* cad = mesher->LegacyGetCadDescription();
  tessiva_cad_point_record_t point{};
  // Face and point are named by position here; the ids come back in the record.
  ASSERT_EQ(tessiva_cad_get_face_point(cad, 1, 1, &point), 0);
  EXPECT_NE(mesher->DebugGetVertexForGivenID(point.id), nullptr);
  EXPECT_EQ(point.tag, point.id);
  EXPECT_EQ(point.uv[0], 0.25);
  // The values are exact, as they come from the point on the surface and are not found again by
  // projecting coordinates.
  EXPECT_EQ(point.uv[1], 0.75);

  tessiva_cad_wire_record_t wire{};
  ASSERT_EQ(tessiva_cad_get_wire(cad, 1, &wire), 0);
  EXPECT_EQ(mesher->DebugGetEdgeForGivenID(wire.id), input.wire);
  EXPECT_EQ(wire.tag, wire.id);
  // For the ends of a wire, too, the tag is the id.
  EXPECT_EQ(wire.extremity_tags[0], wire.extremities[0]);
  double xyz[3];
  // The curve evaluated at t1 has to give the second vertex of the wire, which shows that the
  // range runs from its start to its end.
  ASSERT_EQ(wire.function(wire.t1, xyz, nullptr, nullptr, wire.data), 0);
  EXPECT_EQ((std::vector<double>(xyz, xyz + 3)), (std::vector<double>{3, 0, 2}));

  testing::internal::CaptureStdout();
  mesher->DebugDumpBridge();
  // A face outside any volume is listed directly under the body, with one tab where the faces of a
  // volume have two.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("BODY : 1\n\tDANGLING-FACE : 2 (1)\n"), std::string::npos);

  // A body without volumes may come again; nothing is described twice.
  ASSERT_EQ(mesher->Import(&input.model.body), VYR_S_OK);
  // The counts are taken after the second import, so a wire or a sheet described again would make
  // them 2.
  int count = 0;
  tessiva_cad_get_wire_count(cad, &count);
  EXPECT_EQ(count, 1);
  tessiva_cad_get_face_count(cad, &count);
  EXPECT_EQ(count, 1);

  // A layer on the body grows on both sides of its sheet.
  ASSERT_EQ(mesher->AddBoundaryLayerUniformConstraint(&input.model.body, 0.1, 2, false), VYR_S_OK);
  // Both sides are expressed by a single record at the face as a whole, not by two records with a
  // side each.
  ASSERT_EQ(size_records(*mesher).count(), 1);
  EXPECT_EQ(size_records(*mesher)[0].location.kind, LocationKind::Face);
  EXPECT_EQ(size_records(*mesher)[0].location.tag, 2);
}

// A free wire round a whole circle, from a vertex back to itself, runs a period from its start in its own sense.
TEST(CadMesher, WireRoundAWholeCircleSpansItsPeriod) {
  constexpr double kTurn = 2 * std::numbers::pi;
  // The second pass runs the same circle backwards, from a full turn down to 0.
  for (const double sense : {1.0, -1.0}) {
    CadModel model;
    ModelVertex& start = model.vertex({1, 0, 0});
    model.body.domain(1).add(
        model.arc(start, start, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, sense > 0 ? 0 : kTurn, sense > 0 ? kTurn : 0));
    const auto mesher = initialised();
    ASSERT_EQ(mesher->Import(&model.body), VYR_S_OK);
    tessiva_cad_wire_record_t wire{};
    ASSERT_EQ(tessiva_cad_get_wire(mesher->LegacyGetCadDescription(), 1, &wire), 0);
    // Start and end are the same point, so looking up their parameters separately could give the
    // same value twice and a range of length 0. The range has to be a full turn, with its sign:
    // about -6.28 for the reversed arc.
    EXPECT_NEAR(wire.t1 - wire.t0, sense * kTurn, 1e-12) << sense;
    EXPECT_EQ(wire.extremities[0], wire.extremities[1]);
  }
}

TEST(CadMesher, EdgeWithTheFaceOnBothSidesIsMarked) {
  SheetAndWire input;
  // Marked before the import, which is when the description is made.
  input.model.edges()[0]->set_both_sides();
  const auto mesher = initialised();
  ASSERT_EQ(mesher->Import(&input.model.body), VYR_S_OK);
  const Description description(mesher->LegacyGetCadDescription());
  // The sheet is the model's one face, so the first entry of the map is the sheet.
  const auto& edges = description.faces.begin()->second.edges;
  ASSERT_EQ(edges.size(), 4u);
  EXPECT_EQ(edges[0].property, TESSIVA_CAD_EDGE_BOTH_SIDES);
  EXPECT_EQ(edges[0].orientation, 1);
  // The mark belongs to one edge, and the next edge of the same face must not pick it up.
  EXPECT_EQ(edges[1].property, 0);
}

// ---- Constraints ----

class CadConstraints : public testing::Test {
 protected:
  // googletest makes a new fixture for each test, so constraints and domain positions start afresh
  // every time. The assertion stops the test if the import fails.
  void SetUp() override { ASSERT_EQ(mesher->Import(&model->body), VYR_S_OK); }

  VyrFace* face(int k) const { return model->faces()[k].get(); }
  // The id of the k-th face, which the registry gives back.
  int id(int k) const {
    // Searches the registry by address. The answer 0 cannot be mistaken for a face, because ids
    // start at 1.
    for (int id = 1; id <= kBoxIds; ++id) {
      if (mesher->DebugGetFaceForGivenID(id) == face(k)) return id;
    }
    return 0;
  }

  static constexpr int kBoxIds = 28;

  std::unique_ptr<CadModel> model = box_model({0, 0, 0}, {1, 1, 1}, true);
  // Declared after the model and so destroyed before it, because the registry holds pointers to
  // the model's entities.
  std::unique_ptr<CadMesher> mesher = initialised();
};

TEST_F(CadConstraints, LayerOnAFaceWithASide) {
  // Side 0 is accepted for a layer and gives one record for each side. The next call, with side 2,
  // also succeeds but records nothing.
  ASSERT_EQ(mesher->AddBoundaryLayerUniformConstraint(face(0), 0, 0.1, 3, false), VYR_S_OK);
  ASSERT_EQ(mesher->AddBoundaryLayerUniformConstraint(face(1), 2, 0.1, 3, false), VYR_S_OK);
  ASSERT_EQ(mesher->AddBoundaryLayerArithmeticConstraint(face(2), 1, 0.1, 0.1, 0.1, 2, 5, false), VYR_S_OK);
  ASSERT_EQ(mesher->AddBoundaryLayerGeometricConstraint(face(3), -1, 0.1, 1.2, 1.2, 2, 5, false), VYR_S_OK);
  // The recorded sign is opposite to the side asked for: 1 on face 2 is stored as -1, and -1 on
  // face 3 as 1.
  EXPECT_EQ(layer_faces(*mesher), (std::vector<Oriented>{{id(0), 1}, {id(0), -1}, {id(2), -1}, {id(3), 1}}));
  // Index 2 follows the two records of face 0, which confirms that the call with side 2 left no
  // record between them.
  EXPECT_EQ(size_records(*mesher)[2].law, SizeLaw::Arithmetic);

  ASSERT_EQ(mesher->AddBoundaryLayerUniformConstraint(face(4), 0.1, 3, false), VYR_S_OK);
  // Without a side argument the layer is recorded at the face as a whole, with no sign.
  EXPECT_EQ(size_records(*mesher).back().location.kind, LocationKind::Face);
  EXPECT_EQ(size_records(*mesher).back().location.tag, id(4));

  VyrFace* stranger = box_model({0, 0, 0}, {1, 1, 1}, false)->faces()[0].get();
  EXPECT_EQ(mesher->AddBoundaryLayerUniformConstraint(stranger, 1, 0.1, 3, false), VYR_E_FAIL);
  EXPECT_EQ(mesher->AddBoundaryLayerUniformConstraint(static_cast<VyrFace*>(nullptr), 0.1, 3, false), VYR_E_FAIL);
}

// The three laws of layer heights, each given through every kind of CAD target, with arguments apart from each other
// so that a swap shows.
struct UniformLaw {
  static constexpr SizeLaw kLaw = SizeLaw::Uniform;
  // The fields not named keep their defaults, so the comparison also shows that the uniform law
  // leaves the steps and the first segment alone.
  static constexpr LayerHeights kHeights{.first_height = 0.1, .max_layers = 3, .relative = true};
  // A template, so that one object serves faces, volumes and bodies. The type of the pointer
  // selects the overload of the mesher.
  template <class Target>
  long operator()(CadMesher& mesher, Target* target) const {
    return mesher.AddBoundaryLayerUniformConstraint(target, 0.1, 3, true);
  }
};
struct ArithmeticLaw {
  static constexpr SizeLaw kLaw = SizeLaw::Arithmetic;
  static constexpr LayerHeights kHeights{0.1, 0.02, 0.03, 2, 5, true};
  template <class Target>
  long operator()(CadMesher& mesher, Target* target) const {
    return mesher.AddBoundaryLayerArithmeticConstraint(target, 0.1, 0.02, 0.03, 2, 5, true);
  }
};
struct GeometricLaw {
  static constexpr SizeLaw kLaw = SizeLaw::Geometric;
  static constexpr LayerHeights kHeights{0.1, 1.2, 1.3, 2, 5, true};
  template <class Target>
  long operator()(CadMesher& mesher, Target* target) const {
    return mesher.AddBoundaryLayerGeometricConstraint(target, 0.1, 1.2, 1.3, 2, 5, true);
  }
};

template <class Law>
class LayersOfEachLaw : public CadConstraints {};
using Laws = testing::Types<UniformLaw, ArithmeticLaw, GeometricLaw>;
TYPED_TEST_SUITE(LayersOfEachLaw, Laws);

// A face alone grows on both sides; a volume, and a body of one volume, on each of its faces inside it. Every record
// carries the law and its arguments in order, and the layer step is on from the first.
TYPED_TEST(LayersOfEachLaw, OnAFaceAVolumeAndABody) {
  // The test body is a member of a class template whose base depends on the law, so members of the
  // fixture have to be reached through this.
  CadMesher& mesher = *this->mesher;
  const TypeParam add;
  EXPECT_FALSE(mesher.LegacyIsBoundaryLayerNeeded());
  ASSERT_EQ(add(mesher, this->face(4)), VYR_S_OK);
  EXPECT_TRUE(mesher.LegacyIsBoundaryLayerNeeded());
  ASSERT_EQ(size_records(mesher).count(), 1);
  EXPECT_EQ(size_records(mesher)[0].location.kind, LocationKind::Face);
  EXPECT_EQ(size_records(mesher)[0].location.tag, this->id(4));

  ModelVolume* volume = this->model->volumes()[0].get();
  ASSERT_EQ(mesher.AddDomainExplicitConstraint(volume, false, false), VYR_S_OK);
  // The pairs of the domain serve as the expected result for the layers. The domain itself adds no
  // size record.
  const std::vector<Oriented> inside = faces_of_domain(mesher, 1);
  ASSERT_EQ(inside.size(), 6u);
  ASSERT_EQ(add(mesher, volume), VYR_S_OK);
  ASSERT_EQ(add(mesher, &this->model->body), VYR_S_OK);
  // Expects the six faces from the volume and again from the body, since a repeated layer is
  // recorded and not merged. The earlier record at the whole face is left out by layer_faces.
  std::vector<Oriented> twice = inside;
  twice.insert(twice.end(), inside.begin(), inside.end());
  EXPECT_EQ(layer_faces(mesher), twice);

  constexpr LayerHeights kWanted = TypeParam::kHeights;
  // Ties the six fields into a tuple, so that one comparison covers them all.
  const auto heights = [](const LayerHeights& h) {
    return std::tie(h.first_height, h.first_step, h.second_step, h.first_segment_layers, h.max_layers, h.relative);
  };
  // Goes through 1 + 6 + 6 = 13 records, so the arguments are checked for all three kinds of
  // target.
  for (const SizeConstraint& record : size_records(mesher)) {
    EXPECT_EQ(record.law, TypeParam::kLaw);
    EXPECT_EQ(heights(record.layers), heights(kWanted));
  }

  // Targets that were not imported, or none.
  const auto stranger = box_model({0, 0, 0}, {1, 1, 1}, false);
  const int before = size_records(mesher).count();
  EXPECT_EQ(add(mesher, stranger->faces()[0].get()), VYR_E_FAIL);
  EXPECT_EQ(add(mesher, stranger->volumes()[0].get()), VYR_E_FAIL);
  EXPECT_EQ(add(mesher, &stranger->body), VYR_E_FAIL);
  // The casts give the null pointers a type, without which the overload would be ambiguous.
  EXPECT_EQ(add(mesher, static_cast<VyrFace*>(nullptr)), VYR_E_FAIL);
  EXPECT_EQ(add(mesher, static_cast<VyrVolume*>(nullptr)), VYR_E_FAIL);
  EXPECT_EQ(add(mesher, static_cast<VyrBody*>(nullptr)), VYR_E_FAIL);
  // A refused target must leave no record behind, not even for some of its faces.
  EXPECT_EQ(size_records(mesher).count(), before);
}

TEST_F(CadConstraints, LayerOnABodyGrowsInsideItsVolume) {
  ASSERT_EQ(mesher->AddDomainExplicitConstraint(model->volumes()[0].get(), false, false), VYR_S_OK);
  ASSERT_EQ(mesher->AddBoundaryLayerUniformConstraint(&model->body, 0.1, 3, false), VYR_S_OK);
  // The layer has the faces and the signs of the domain, in the same order.
  EXPECT_EQ(layer_faces(*mesher), faces_of_domain(*mesher, 1));
  EXPECT_EQ(mesher->AddBoundaryLayerUniformConstraint(static_cast<VyrBody*>(nullptr), 0.1, 3, false), VYR_E_FAIL);
}

TEST(CadMesher, LayerOnAVolumeCoversBothSidesOfAFaceThatBoundsItOnBoth) {
  const auto model = box_model({0, 0, 0}, {1, 1, 1}, true);
  ModelVolume& volume = *model->volumes()[0];
  // The face already bounds the volume and is added again with side 0, which stands for both
  // sides. This has to be done before the import reads the volume.
  volume.add_face(*model->faces()[0], 0);
  const auto mesher = initialised();
  ASSERT_EQ(mesher->Import(&model->body), VYR_S_OK);
  int id = 1;
  while (mesher->DebugGetFaceForGivenID(id) != model->faces()[0].get()) ASSERT_LE(++id, 28);

  ASSERT_EQ(mesher->AddBoundaryLayerUniformConstraint(&volume, 0.1, 3, false), VYR_S_OK);
  const std::vector<Oriented> layers = layer_faces(*mesher);
  // Six records for the ordinary faces and two for the one that was added.
  ASSERT_EQ(layers.size(), 8u);
  // The added face comes last in the volume and gives its positive side first.
  EXPECT_EQ(std::vector<Oriented>(layers.begin() + 6, layers.end()), (std::vector<Oriented>{{id, 1}, {id, -1}}));
  // A domain takes one side of each face.
  EXPECT_EQ(mesher->AddDomainExplicitConstraint(&volume, false, false), VYR_E_FAIL);
}

TEST_F(CadConstraints, LayerOnListsFindsTheDomainGivenBefore) {
  VyrListPtrVyrFace faces;
  VyrRawCollint sides;
  for (int k = 0; k < 6; ++k) {
    faces.Append(face(k));
    // The sides alternate, so faces 0, 2 and 4 have 1 and the others -1. They are arbitrary and do
    // not describe the inside of the box.
    sides.Append(k % 2 == 0 ? 1 : -1);
  }
  // For lists, the uniform and the arithmetic law need a domain with exactly these pairs. The
  // geometric law below falls back to a record per face.
  EXPECT_EQ(mesher->AddBoundaryLayerUniformConstraint(faces, sides, 0.1, 3, false), VYR_E_FAIL);
  EXPECT_EQ(mesher->AddBoundaryLayerArithmeticConstraint(faces, sides, 0.1, 0.1, 0.1, 2, 5, false), VYR_E_FAIL);
  EXPECT_TRUE(size_records(*mesher).empty());

  // Per face while no domain has these sides.
  ASSERT_EQ(mesher->AddBoundaryLayerGeometricConstraint(faces, sides, 0.1, 1.2, 1.2, 2, 5, false), VYR_S_OK);
  EXPECT_EQ(layer_faces(*mesher).size(), 6u);

  // The same pairs in another order, once a domain has them: one record at that domain.
  ASSERT_EQ(mesher->AddDomainExplicitConstraint(faces, sides, false, false), VYR_S_OK);
  VyrListValVyrMshTag tags;
  VyrListValVyrMshOrientation orientations;
  // Runs from 5 down to 0, so the domain can be found only if the pairs are compared without
  // regard to their order.
  for (int k = 5; k >= 0; --k) {
    tags.Append(VyrMshTag(static_cast<std::uint32_t>(id(k))));
    orientations.Append(k % 2 == 0 ? VyrMshElement::Positive : VyrMshElement::Negative);
  }
  ASSERT_EQ(mesher->AddBoundaryLayerGeometricConstraint(tags, orientations, 0.1, 1.2, 1.2, 2, 5, false), VYR_S_OK);
  EXPECT_EQ(size_records(*mesher).back().location.kind, LocationKind::Domain);
  // The record refers to the domain by its position, which is 1 for the first one accepted.
  EXPECT_EQ(size_records(*mesher).back().location.domain_constraint, 1);

  // One pair more: per face again.
  tags.Append(VyrMshTag(99));
  orientations.Append(VyrMshElement::Positive);
  const int before = size_records(*mesher).count();
  ASSERT_EQ(mesher->AddBoundaryLayerGeometricConstraint(tags, orientations, 0.1, 1.2, 1.2, 2, 5, false), VYR_S_OK);
  // Six pairs and the new one make seven records. Tag 99 lies beyond the 28 ids of the box, so
  // tags in a list are not looked up in the registry.
  EXPECT_EQ(size_records(*mesher).count(), before + 7);

  // An orientation that is no side refuses the whole list.
  orientations[1] = static_cast<VyrMshElement::Orientation>(0);
  EXPECT_EQ(mesher->AddBoundaryLayerGeometricConstraint(tags, orientations, 0.1, 1.2, 1.2, 2, 5, false), VYR_E_FAIL);
  // The bad entry is the second, after a good one. That the count stays the same shows that the
  // list is checked before the first record is made.
  EXPECT_EQ(size_records(*mesher).count(), before + 7);
}

TEST_F(CadConstraints, DomainsOnFacesAndLists) {
  // A domain needs one definite side, so 0 is refused here although a layer takes it for both.
  EXPECT_EQ(mesher->AddDomainExplicitConstraint(face(0), 0, false, false), VYR_E_FAIL);
  ASSERT_EQ(mesher->AddDomainExplicitConstraint(face(0), -1, true, false), VYR_S_OK);
  // The sign is stored as given, unlike that of a layer on a single face. The refused call before
  // took no position, so this domain is the first.
  EXPECT_EQ(faces_of_domain(*mesher, 1), (std::vector<Oriented>{{id(0), -1}}));

  ASSERT_EQ(mesher->AddDomainImplicitConstraint(face(1), 1, false), VYR_S_OK);
  const auto* implicit = tfe_domain_specification_constraint(mesher->LegacyGetTFEDomainSpecification(), 2);
  ASSERT_NE(implicit, nullptr);
  EXPECT_TRUE(implicit->is_implicit());

  ASSERT_EQ(mesher->AddDomainArtificialConstraint(face(2), 1), VYR_S_OK);
  const auto* artificial = tfe_domain_specification_constraint(mesher->LegacyGetTFEDomainSpecification(), 3);
  ASSERT_NE(artificial, nullptr);
  EXPECT_TRUE(artificial->is_artificial());

  // Lists of unequal length, and a face that was not imported.
  VyrListPtrVyrFace faces;
  VyrRawCollint sides;
  faces.Append(face(3));
  // One face but no side yet, so the lengths differ.
  EXPECT_EQ(mesher->AddDomainImplicitConstraint(faces, sides, false), VYR_E_FAIL);
  sides.Append(1);
  faces.Append(box_model({0, 0, 0}, {1, 1, 1}, false)->faces()[0].get());
  sides.Append(1);
  EXPECT_EQ(mesher->AddDomainArtificialConstraint(faces, sides), VYR_E_FAIL);
  // Neither refused list has added a domain, not even for the valid face at its start.
  EXPECT_EQ(tfe_domain_specification_count(mesher->LegacyGetTFEDomainSpecification()), 3);
}

TEST_F(CadConstraints, DomainsOnAVolumeAndOnTagLists) {
  // Fetches the specification anew at each use, so no pointer is held across calls that add to it.
  const auto domains = [&] { return mesher->LegacyGetTFEDomainSpecification(); };
  ASSERT_EQ(mesher->AddDomainArtificialConstraint(model->volumes()[0].get()), VYR_S_OK);
  ASSERT_EQ(tfe_domain_specification_count(domains()), 1);
  EXPECT_TRUE(tfe_domain_specification_constraint(domains(), 1)->is_artificial());
  const std::vector<Oriented> inside = faces_of_domain(*mesher, 1);
  EXPECT_EQ(inside.size(), 6u);
  EXPECT_EQ(mesher->AddDomainArtificialConstraint(static_cast<VyrVolume*>(nullptr)), VYR_E_FAIL);

  // Three of the faces inside, as tags, and the other three turned over.
  VyrListValVyrMshTag first, second;
  VyrListValVyrMshOrientation first_sides, second_sides;
  std::vector<Oriented> first_pairs, second_pairs;
  // Splits the six pairs into two lists of three. In the second list the signs are reversed, for
  // example 1 to -1, so a call that replaced the given sides by those of the volume would show.
  for (std::size_t k = 0; k < inside.size(); ++k) {
    const bool early = k < 3;
    const int sign = early ? inside[k].sign : -inside[k].sign;
    (early ? first : second).Append(VyrMshTag(static_cast<std::uint32_t>(inside[k].tag)));
    (early ? first_sides : second_sides).Append(sign == 1 ? VyrMshElement::Positive : VyrMshElement::Negative);
    (early ? first_pairs : second_pairs).push_back({inside[k].tag, sign});
  }
  ASSERT_EQ(mesher->AddDomainImplicitConstraint(first, first_sides, true), VYR_S_OK);
  EXPECT_TRUE(tfe_domain_specification_constraint(domains(), 2)->is_implicit());
  // Both the order and the signs come back as they went in.
  EXPECT_EQ(faces_of_domain(*mesher, 2), first_pairs);
  ASSERT_EQ(mesher->AddDomainArtificialConstraint(second, second_sides), VYR_S_OK);
  EXPECT_TRUE(tfe_domain_specification_constraint(domains(), 3)->is_artificial());
  EXPECT_EQ(faces_of_domain(*mesher, 3), second_pairs);

  // An orientation that is no side refuses the list before anything is recorded.
  second_sides[1] = static_cast<VyrMshElement::Orientation>(0);
  EXPECT_EQ(mesher->AddDomainImplicitConstraint(second, second_sides, false), VYR_E_FAIL);
  EXPECT_EQ(mesher->AddDomainArtificialConstraint(second, second_sides), VYR_E_FAIL);
  EXPECT_EQ(tfe_domain_specification_count(domains()), 3);
}

TEST_F(CadConstraints, SurfaceSizingIsAnsweredToTheSurfaceMesher) {
  // Id 4 comes right after the first face: its edges are numbered before the next face is.
  VyrEdge* edge = mesher->DebugGetEdgeForGivenID(4);
  ASSERT_NE(edge, nullptr);
  ASSERT_EQ(mesher->AddSurfaceGeometricConstraint(edge, 10, 0.1, 0.5, 2), VYR_S_OK);
  // An entity takes sizing once. The second call is refused, and the first values stay in force,
  // as the answer below shows.
  EXPECT_EQ(mesher->AddSurfaceGeometricConstraint(edge, 10, 0.1, 0.5, 2), VYR_E_FAIL);
  ASSERT_EQ(mesher->AddSurfaceGeometricConstraint(face(0), 20, 0.2, 1, 3), VYR_S_OK);
  EXPECT_EQ(mesher->AddSurfaceGeometricConstraint(face(0), 20, 0.2, 1, 3), VYR_E_FAIL);
  VyrEdge* stranger = box_model({0, 0, 0}, {1, 1, 1}, false)->edges()[0].get();
  EXPECT_EQ(mesher->AddSurfaceGeometricConstraint(stranger, 10, 0.1, 0.5, 2), VYR_E_FAIL);

  double sizing[4];
  // The mesher travels as an untyped last argument, as usual for a C callback. This callback
  // answers for edges and SurfaceSizeCallback5 for faces. The values come as angle, chordal error,
  // smallest and largest size.
  ASSERT_EQ(VyrMshTFE::SurfaceSizeCallback6(4, &sizing[0], &sizing[1], &sizing[2], &sizing[3], mesher.get()), 0);
  EXPECT_EQ((std::vector<double>(sizing, sizing + 4)), (std::vector<double>{10, 0.1, 0.5, 2}));
  ASSERT_EQ(VyrMshTFE::SurfaceSizeCallback5(id(0), &sizing[0], &sizing[1], &sizing[2], &sizing[3], mesher.get()), 0);
  EXPECT_EQ((std::vector<double>(sizing, sizing + 4)), (std::vector<double>{20, 0.2, 1, 3}));
  // A face without sizing takes the options; an id of another kind is unknown.
  ASSERT_EQ(VyrMshTFE::SurfaceSizeCallback5(id(1), &sizing[0], &sizing[1], &sizing[2], &sizing[3], mesher.get()), 0);
  EXPECT_EQ((std::vector<double>(sizing, sizing + 4)), (std::vector<double>{15, 0, 0, 0}));
  // The id belongs to a face, so the callback for edges refuses it.
  EXPECT_EQ(VyrMshTFE::SurfaceSizeCallback6(id(1), &sizing[0], &sizing[1], &sizing[2], &sizing[3], mesher.get()), -1);
  // The angle was 15 from the call before, so a 0 here shows that a refused request clears the
  // output and does not leave old values in it.
  EXPECT_EQ(sizing[0], 0.0);
  EXPECT_EQ(VyrMshTFE::SurfaceSizeCallback5(id(1), &sizing[0], &sizing[1], &sizing[2], &sizing[3], nullptr), -1);
}

// The surface options are kept as given, and a face or an edge without sizing of its own answers them.
TEST_F(CadConstraints, SurfaceOptionsAreKeptAndAnswerForEntitiesWithoutSizing) {
  // Names each option with its setter and getter as member pointers, so that the same two loops
  // cover them all. The values are all different.
  const struct {
    const char* option;
    void (VyrMshTFECore::*set)(double);
    double (VyrMshTFECore::*get)() const;
    double value;
  } options[] = {
      {"geometric approximation angle", &VyrMshTFECore::SetGeometricApproximationAngle,
       &VyrMshTFECore::GetGeometricApproximationAngle, 7.5},
      {"chordal error", &VyrMshTFECore::SetChordalError, &VyrMshTFECore::GetChordalError, 0.003},
      {"surface min size", &VyrMshTFECore::SetSurfaceMinSize, &VyrMshTFECore::GetSurfaceMinSize, 0.05},
      {"surface max size", &VyrMshTFECore::SetSurfaceMaxSize, &VyrMshTFECore::GetSurfaceMaxSize, 0.4},
      {"box surface min size", &VyrMshTFECore::SetBoxSurfaceMinSize, &VyrMshTFECore::GetBoxSurfaceMinSize, 0.01},
      {"box surface max size", &VyrMshTFECore::SetBoxSurfaceMaxSize, &VyrMshTFECore::GetBoxSurfaceMaxSize, 0.9},
      {"surface gradation", &VyrMshTFECore::SetSurfaceGradation, &VyrMshTFECore::GetSurfaceGradation, 1.3},
  };
  // Sets all options before reading any. A setter that wrote into the field of another option
  // would go unnoticed if each were read back at once.
  for (const auto& option : options) (*mesher.*option.set)(option.value);
  for (const auto& option : options) EXPECT_EQ((*mesher.*option.get)(), option.value) << option.option;

  double sizing[4];
  // Of the seven options, four make up the answer: angle, chordal error, smallest and largest
  // surface size. The box sizes and the gradation are not part of it.
  const std::vector<double> options_answer{7.5, 0.003, 0.05, 0.4};
  ASSERT_EQ(VyrMshTFE::SurfaceSizeCallback5(id(1), &sizing[0], &sizing[1], &sizing[2], &sizing[3], mesher.get()), 0);
  EXPECT_EQ(std::vector<double>(sizing, sizing + 4), options_answer);
  VyrEdge* edge = mesher->DebugGetEdgeForGivenID(4);
  ASSERT_NE(edge, nullptr);
  ASSERT_EQ(VyrMshTFE::SurfaceSizeCallback6(4, &sizing[0], &sizing[1], &sizing[2], &sizing[3], mesher.get()), 0);
  EXPECT_EQ(std::vector<double>(sizing, sizing + 4), options_answer);
}

// ---- Polyhedral input ----

// A box whose 12 edges have one inner point each, and whose faces are each six triangles over their eight boundary
// points, with the normals out of the volume.
struct PolyhedralBox {
  VyrPolyBody* body = VyrPolyBody::NewNative(true);
  VyrPolyVolume* volume = nullptr;

  PolyhedralBox() {
    std::array<VyrPolyVertex*, 8> corners{};
    // The corners are made in order, so corner 0 is vertex 1 of the body, and so on. Tests below
    // depend on this.
    for (auto& corner : corners) corner = body->MakeVertex();
    // The key is the pair of corners with the smaller first, so the two faces at an edge find the
    // same entry although they run along it in opposite directions.
    std::map<std::pair<int, int>, VyrPolyEdge*> edges;
    // The bits of the number are the coordinates, x lowest: corner 5 is 101 in binary and lies at
    // (1, 0, 1).
    const auto point = [](int corner) {
      return VyrVector3{double(corner & 1), double(corner >> 1 & 1), double(corner >> 2 & 1)};
    };
    volume = body->MakeVolume();
    // Each face by its corners, counter-clockwise seen from outside.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& ring : faces) {
      // Every face has a mesh of its own, so points on shared edges exist once per face. The
      // import has to join them through the lines laid below.
      VyrPolyMeshImpl* mesh = VyrPolyMeshImpl::New(1e-9, 1, 0);
      // Even places hold the corners of the ring and odd places the middle of the side that
      // follows, so corner k is at 2k.
      int index[8];
      for (int k = 0; k < 4; ++k) {
        const VyrVector3 a = point(ring[k]), b = point(ring[(k + 1) % 4]);
        mesh->AddVertex(a[0], a[1], a[2], index[2 * k]);
        mesh->AddVertex((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, index[2 * k + 1]);
      }
      // The fan starts at a middle point, place 1, and gives (1,2,3) to (1,7,0). From a corner it
      // would include places 0, 1 and 2, which lie on one line and make a triangle without area.
      for (int k = 2; k < 8; ++k) {
        int triangle = 0;
        mesh->AddTriangle(index[1], index[k], index[(k + 1) % 8], triangle);
      }
      VyrPolyFace* face = body->MakeFace(mesh);
      // Gives up this function's reference only. The mesh lives on with the face, and the lines
      // below still use it.
      mesh->Release();
      for (int k = 0; k < 4; ++k) {
        const int a = ring[k], b = ring[(k + 1) % 4];
        // A reference into the map: a new key starts as null, and the edge made on the next line
        // is stored for the second face to find.
        VyrPolyEdge*& edge = edges[std::minmax(a, b)];
        // Always made from the smaller corner to the larger, whichever face comes first, so the
        // direction of a line can be decided from the corner numbers alone.
        if (edge == nullptr) edge = body->MakeEdge(corners[std::min(a, b)], corners[std::max(a, b)]);
        // The line runs from the edge's start to its end.
        VyrPolySurfaceVertexLine* line = VyrPolySurfaceVertexLine::New(mesh, 0, 0);
        const bool forward = a < b;
        // When the ring runs against the edge the ends are exchanged. In the ring 0, 2, 3, 1 the
        // side from 3 to 1 has k = 2, so the line takes places 6, 5, 4, from corner 1 to corner 3.
        line->AppendVertex(index[forward ? 2 * k : (2 * k + 2) % 8]);
        line->AppendVertex(index[2 * k + 1]);
        line->AppendVertex(index[forward ? (2 * k + 2) % 8 : 2 * k]);
        body->FaceAddEdge(face, edge, line, false);
        line->Release();
      }
      body->VolumeAddFace(volume, face, 1, Poly::OrbitQualifier::Outer);
    }
  }
  ~PolyhedralBox() { body->Release(); }
};

TEST(CadMesher, PolyhedralBoxIsMeshedWithItsCellTags) {
  PolyhedralBox box;
  CadMesher mesher;
  ASSERT_EQ(mesher.Init(), VYR_S_OK);
  ASSERT_EQ(mesher.Import(box.body), VYR_S_OK);
  // The same body is refused a second time, and the checks that follow also show that nothing was
  // added to the mesh.
  EXPECT_EQ(mesher.Import(box.body), VYR_E_FAIL);

  const HostMesh surface = read_mesh(mesher.polyhedral_input());
  // Eight corners and twelve middle points. The six face meshes hold 6 x 8 = 48 points, so those
  // on shared edges have been joined.
  ASSERT_EQ(surface.vertex_count(), 20);
  // The inner point cuts each of the 12 edges in two.
  ASSERT_EQ(surface.edges.size(), 24u);
  // Six faces with six triangles each.
  ASSERT_EQ(surface.triangles.size(), 36u);
  // The vertices of the body come first in the mesh and carry its cell tags. The inner points of
  // the edges follow, with tag 0.
  for (int k = 1; k <= 8; ++k)
    EXPECT_EQ(surface.point_tags[k - 1], static_cast<int>(box.body->GetVertex(k)->GetCellTag()));
  for (int k = 9; k <= 20; ++k) EXPECT_EQ(surface.point_tags[k - 1], 0);
  std::set<int> edge_tags, face_tags;
  for (const auto& edge : surface.edges) edge_tags.insert(edge.tag);
  for (const auto& triangle : surface.triangles) face_tags.insert(triangle.tag);
  for (int k = 1; k <= 12; ++k) EXPECT_TRUE(edge_tags.contains(static_cast<int>(box.body->GetEdge(k)->GetCellTag())));
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(face_tags.contains(static_cast<int>(box.body->GetFace(k)->GetCellTag())));
  // Together with the lookups above, the sizes show that no other tags occur.
  EXPECT_EQ(edge_tags.size(), 12u);
  EXPECT_EQ(face_tags.size(), 6u);

  // The volume lies behind its faces, whose normals leave it.
  ASSERT_EQ(mesher.AddDomainExplicitConstraint(box.volume, false), VYR_S_OK);
  for (const Oriented& face : faces_of_domain(mesher, 1)) EXPECT_EQ(face.sign, -1);
  EXPECT_EQ(faces_of_domain(mesher, 1).size(), 6u);

  // Takes its input from the polyhedral import and its domain from the constraint just given.
  ASSERT_EQ(mesher.ComputeMesh(), VYR_S_OK);
  const HostMesh result = read_mesh(mesher.LegacyGetTFEOutputMesh());
  EXPECT_TRUE(is_sound(result));
  EXPECT_TRUE(fills(result, surface));
}

TEST(CadMesher, DomainsOnPolyhedralFacesTakeTheirCellTags) {
  PolyhedralBox box;
  CadMesher mesher;
  ASSERT_EQ(mesher.Init(), VYR_S_OK);
  ASSERT_EQ(mesher.Import(box.body), VYR_S_OK);
  VyrListPtrVyrPolyFace faces;
  VyrRawCollint sides;
  for (int k = 1; k <= 2; ++k) {
    faces.Append(box.body->GetFace(k));
    sides.Append(-1);
  }
  // Two faces do not enclose anything, which is enough here because the test looks at the recorded
  // constraint and computes no mesh.
  ASSERT_EQ(mesher.AddDomainImplicitConstraint(faces, sides, false), VYR_S_OK);
  const auto tag = [&](int k) { return static_cast<int>(box.body->GetFace(k)->GetCellTag()); };
  // The given side is stored unchanged next to the cell tag of each face.
  EXPECT_EQ(faces_of_domain(mesher, 1), (std::vector<Oriented>{{tag(1), -1}, {tag(2), -1}}));
  EXPECT_TRUE(tfe_domain_specification_constraint(mesher.LegacyGetTFEDomainSpecification(), 1)->is_implicit());

  ASSERT_EQ(mesher.AddDomainImplicitConstraint(box.body->GetFace(3), 1, true), VYR_S_OK);
  EXPECT_EQ(faces_of_domain(mesher, 2), (std::vector<Oriented>{{tag(3), 1}}));
  // As with CAD faces, side 0 names no side and is refused.
  EXPECT_EQ(mesher.AddDomainImplicitConstraint(box.body->GetFace(3), 0, true), VYR_E_FAIL);
  // Three sides for two faces now, so the lists no longer match.
  sides.Append(1);
  EXPECT_EQ(mesher.AddDomainImplicitConstraint(faces, sides, false), VYR_E_FAIL);
}

// A face along the edge from corner 0 to corner 1 that lays it with two inner points, where the edge's polyline has
// one: its two triangles on the second point find no mesh vertex.
void lay_an_edge_with_a_point_too_many(PolyhedralBox& box) {
  VyrPolyEdge* edge = nullptr;
  for (int k = 1; k <= box.body->GetNbEdges(); ++k) {
    VyrPolyEdge* candidate = box.body->GetEdge(k);
    // Vertices are counted from 1, so these are corners 0 and 1. The edge between them starts at
    // the smaller corner, which is why one direction is enough.
    if (candidate->GetStartVertex() == box.body->GetVertex(1) && candidate->GetEndVertex() == box.body->GetVertex(2))
      edge = candidate;
  }
  // A fatal assertion leaves just this function, and is allowed here because the function returns
  // nothing.
  ASSERT_NE(edge, nullptr);
  VyrPolyMeshImpl* mesh = VyrPolyMeshImpl::New(1e-9, 1, 0);
  int index[5], triangle = 0;
  // Points at x = 0, 1/3, 2/3 and 1: two inner points, where the lines from the box's own faces
  // have one at 1/2.
  for (int k = 0; k < 4; ++k) mesh->AddVertex(k / 3.0, 0, 0, index[k]);
  mesh->AddVertex(0.5, -1, 0, index[4]);
  // A fan of three triangles to the fifth point. The first uses the start and the first inner
  // point and can be written. The other two both need the point at 2/3.
  for (int k = 0; k < 3; ++k) mesh->AddTriangle(index[k], index[k + 1], index[4], triangle);
  VyrPolyFace* fin = box.body->MakeFace(mesh);
  mesh->Release();
  VyrPolySurfaceVertexLine* line = VyrPolySurfaceVertexLine::New(mesh, 0, 0);
  for (int k = 0; k < 4; ++k) line->AppendVertex(index[k]);
  ASSERT_EQ(box.body->FaceAddEdge(fin, edge, line, false), VYR_POLY_S_OK);
  line->Release();
}

// What could be read is written, and counted as written; the import then fails.
TEST(CadMesher, PolyhedralPartsThatCannotBeReadAreLeftOutAndReported) {
  // The expected numbers describe what remains after the failed import. A loose vertex changes
  // nothing in 20 and 36. The extra face adds its free fifth point and one triangle, which gives
  // 21 and 37.
  const struct {
    const char* what;
    void (*spoil)(PolyhedralBox&);
    int vertices;
    std::size_t triangles;
  } cases[] = {
      {"a vertex on no face, so without a point", [](PolyhedralBox& box) { box.body->MakeVertex(); }, 20, 36},
      {"triangles on an edge point that the edge's polyline lacks", lay_an_edge_with_a_point_too_many, 21, 37},
  };
  for (const auto& broken : cases) {
    SCOPED_TRACE(broken.what);
    PolyhedralBox box;
    // The body is changed before the import, and a new box is built for every case so that the
    // changes do not add up.
    broken.spoil(box);
    CadMesher mesher;
    ASSERT_EQ(mesher.Init(), VYR_S_OK);
    EXPECT_EQ(mesher.Import(box.body), VYR_E_FAIL);
    const HostMesh surface = read_mesh(mesher.polyhedral_input());
    EXPECT_EQ(surface.vertex_count(), broken.vertices);
    EXPECT_EQ(surface.triangles.size(), broken.triangles);
  }
  EXPECT_EQ(CadMesher().Import(static_cast<VyrPolyBody*>(nullptr)), VYR_E_FAIL);
}

}  // namespace
}  // namespace tfe::test
