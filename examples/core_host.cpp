// A C++ host of the mesh interface: its own surface class hands a cube to the core mesher, which fills it with
// tetrahedra; the result is read back through the same interface.
#include <tessiva_tfe/core_mesher.h>
#include <tessiva_tfe/legacy_services.h>
#include <vyr/mesh_interface.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// Walks the items 1 to `count` of a host's mesh, each made from its index by `read`.
template <class T, class Read>
class IndexedService final : public VyrMshService<T> {
 public:
  IndexedService(std::uint32_t count, Read read) : count_(count), read_(read) {}
  void Begin(VyrMshIterator& it) const override { it = {1, this}; }
  void End(VyrMshIterator& it) const override { it = {count_ + 1, this}; }
  std::uint32_t Count() const override { return count_; }
  void Item(const VyrMshIterator& it, T& item) const override {
    item = it.index >= 1 && it.index <= count_ ? read_(it.index) : T();  // empty past the end
  }
  std::uint32_t Advance(VyrMshIterator& it) const override { return ++it.index; }

 private:
  std::uint32_t count_;
  Read read_;
};

template <class T, class Read>
VyrMshService<T>* indexed_service(std::uint32_t count, Read read) {
  return new IndexedService<T, Read>(count, read);
}

// The unit cube as a host might hold it: eight corners and twelve triangles with tag 1, numbered from 1. Corner c is
// at (c & 1, c >> 1 & 1, c >> 2 & 1); each triangle turns counter-clockwise seen from outside.
class CubeSurface final : public VyrIMshMesh {
 public:
  VyrMshVertexService* Vertices() override { return std::as_const(*this).Vertices(); }
  VyrMshVertexService* Vertices() const override {
    return indexed_service<VyrMshVertex>(kCorners, [](std::uint32_t index) {
      const std::uint32_t c = index - 1;
      const double xyz[3] = {double(c & 1), double(c >> 1 & 1), double(c >> 2 & 1)};
      return VyrMshVertex(VyrMshVertexIndex(index), xyz, VyrMshTag());
    });
  }
  VyrMshElementService* Elements() override { return std::as_const(*this).Elements(); }
  VyrMshElementService* Elements() const override {
    return indexed_service<VyrMshElement>(kTriangles, [](std::uint32_t index) {
      VyrMshVertexIndex vertices[VyrMshElement::kMaxVertices];
      for (int k = 0; k < 3; ++k) vertices[k] = VyrMshVertexIndex(kTriangleCorners[index - 1][k] + 1);
      return VyrMshElement(VyrMshElement::Triangle, VyrMshElement::NoOrientation, VyrMshElementIndex(index), vertices,
                           VyrMshTag(1));
    });
  }
  // No sub-domain descriptions and no composite tags.
  VyrMshDomainService* Domains() override { return nullptr; }
  VyrMshDomainService* Domains() const override { return nullptr; }
  VyrMshTagSystem* TagSystem() override { return nullptr; }
  VyrMshTagSystem* TagSystem() const override { return nullptr; }

 private:
  static constexpr std::uint32_t kCorners = 8;
  static constexpr std::uint32_t kTriangles = 12;
  static constexpr int kTriangleCorners[kTriangles][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6},
                                                          {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3},
                                                          {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
};

// The host's mesher: the two operations that the core leaves to it.
class CubeMesher final : public VyrMshTFECore {
 public:
  long SetInputMesh(VyrIMshMesh* mesh) override { return Import(mesh); }
  long ComputeMesh() override { return LegacyRunTFESession(nullptr); }
};

long print_message(VyrMshMessage* message, void*) {
  if (message->GetSeverity() != 0)
    std::fprintf(stderr, "error %d: %s", message->GetCode(), message->GetDescription().c_str());
  return VYR_S_OK;
}

}  // namespace

int main() {
  CubeSurface surface;
  CubeMesher mesher;
  if (mesher.Init() != VYR_S_OK || mesher.SetMessageCallback(print_message, nullptr) != VYR_S_OK ||
      mesher.SetInputMesh(&surface) != VYR_S_OK) {
    return 1;
  }
  mesher.SetVolumeMaxSize(0.2);
  mesher.AddVertexSizeConstraint(VyrMshVertexIndex(1), 0.05);  // finer at the origin
  if (mesher.ComputeMesh() != VYR_S_OK) return 1;

  // The result stays the mesher's and lives until its next run; the view reads it in place.
  const std::unique_ptr<VyrIMshMesh> volume(
      VyrMshTFELegacyServices().ConvertLegacyMesh(mesher.LegacyGetTFEOutputMesh()));
  VyrMshElementService* elements = volume->Elements();
  int tetrahedra = 0;
  VyrMshIterator it, end;
  elements->Begin(it);
  elements->End(end);
  for (; it != end; elements->Advance(it)) {
    VyrMshElement element;
    elements->Item(it, element);
    tetrahedra += element.GetType() == VyrMshElement::Tetrahedron;
  }
  elements->Release();
  std::printf("%d tetrahedra\n", tetrahedra);
  return tetrahedra > 0 ? 0 : 1;
}
