// A C++ host of a CAD model: a box given as a polyhedral body, each of its six faces a surface of two triangles, is
// meshed by the CAD-input mesher with one domain for its volume.
#include <tessiva/tessiva.h>
#include <tessiva_tfe/cad_mesher.h>
#include <vyr/polyhedral.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <utility>

namespace {

// The box [0, 2] x [0, 1] x [0, 1]: eight corners, twelve edges, six faces and one volume behind them.
struct PolyhedralBox {
  VyrPolyBody* body = VyrPolyBody::NewNative(true);
  VyrPolyVolume* volume = nullptr;

  PolyhedralBox() {
    std::array<VyrPolyVertex*, 8> corners{};
    for (VyrPolyVertex*& corner : corners) corner = body->MakeVertex();
    std::map<std::pair<int, int>, VyrPolyEdge*> edges;
    volume = body->MakeVolume();
    // Each face by its corners, counter-clockwise seen from outside; corner c is at (2 (c & 1), c >> 1 & 1, c >> 2 &
    // 1).
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& ring : faces) {
      VyrPolyMeshImpl* surface = VyrPolyMeshImpl::New(1e-9, 1, 0);
      int index[4], triangle = 0;
      for (int k = 0; k < 4; ++k) {
        const int c = ring[k];
        surface->AddVertex(2.0 * (c & 1), c >> 1 & 1, c >> 2 & 1, index[k]);
      }
      surface->AddTriangle(index[0], index[1], index[2], triangle);
      surface->AddTriangle(index[0], index[2], index[3], triangle);
      VyrPolyFace* face = body->MakeFace(surface);
      for (int k = 0; k < 4; ++k) {
        const int a = ring[k], b = ring[(k + 1) % 4];
        VyrPolyEdge*& edge = edges[std::minmax(a, b)];
        if (edge == nullptr) edge = body->MakeEdge(corners[std::min(a, b)], corners[std::max(a, b)]);
        // The line of the face's surface runs from the edge's start vertex to its end.
        VyrPolySurfaceVertexLine* line = VyrPolySurfaceVertexLine::New(surface, 0, 0);
        line->AppendVertex(index[a < b ? k : (k + 1) % 4]);
        line->AppendVertex(index[a < b ? (k + 1) % 4 : k]);
        body->FaceAddEdge(face, edge, line, false);
        line->Release();
      }
      surface->Release();
      body->VolumeAddFace(volume, face, 1, Poly::OrbitQualifier::Outer);
    }
  }
  PolyhedralBox(const PolyhedralBox&) = delete;
  PolyhedralBox& operator=(const PolyhedralBox&) = delete;
  ~PolyhedralBox() { body->Release(); }
};

// The host's mesher: a polyhedral body becomes the input surface as it is imported, with the cells' tags.
class BoxMesher final : public VyrMshTFE {
 public:
  long SetInputMesh(VyrIMshMesh*) override { return VYR_E_FAIL; }
  long ComputeMesh() override { return LegacyRunTFESession(polyhedral_mesh_); }
  long Add(VyrPolyBody* body) { return Import(body); }
};

}  // namespace

int main() {
  PolyhedralBox box;
  BoxMesher mesher;
  if (mesher.Init() != VYR_S_OK || mesher.Add(box.body) != VYR_S_OK) return 1;
  if (mesher.AddDomainExplicitConstraint(box.volume, false) != VYR_S_OK) return 1;  // the volume is the domain
  mesher.SetVolumeMaxSize(0.25);
  if (mesher.ComputeMesh() != VYR_S_OK) return 1;

  int tetrahedra = 0, triangles = 0;
  tessiva_mesh_get_tetrahedron_count(mesher.LegacyGetTFEOutputMesh(), &tetrahedra);
  tessiva_mesh_get_triangle_count(mesher.LegacyGetTFEOutputMesh(), &triangles);
  std::printf("%d tetrahedra inside %d boundary triangles\n", tetrahedra, triangles);
  return tetrahedra > 0 && triangles == 12 ? 0 : 1;
}
