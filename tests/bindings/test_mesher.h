// A host of the core mesher, and a host mesh of its own with sparse numbers.
#pragma once

#include <tessiva_tfe/core_mesher.h>
#include <tessiva_tfe/legacy_services.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/host.h"

namespace tfe::test {

// Opens the protected road of the core mesher to the tests.
class TestMesher : public VyrMshTFECore {
 public:
  // Both overrides only forward, so a test that goes through the public calls takes the same
  // Import and LegacyRunTFESession that it can also call directly through the using-declarations
  // below.
  long SetInputMesh(VyrIMshMesh* mesh) override { return Import(mesh); }
  long ComputeMesh() override { return LegacyRunTFESession(nullptr); }

  using VyrMshTFECore::Import;
  using VyrMshTFECore::LegacyCreateSizemapCreator;
  using VyrMshTFECore::LegacyGetInterruptCB;
  using VyrMshTFECore::LegacyGetMessageCB;
  using VyrMshTFECore::LegacyGetTFESizeSpecification;
  using VyrMshTFECore::LegacyImportContinuousSizemap;
  using VyrMshTFECore::LegacyIsAdaptationNeeded;
  using VyrMshTFECore::LegacyIsBoundaryLayerNeeded;
  using VyrMshTFECore::LegacyIsCartesianCoreNeeded;
  using VyrMshTFECore::LegacyIsComplexConformityNeeded;
  using VyrMshTFECore::LegacyIsExternalWrapNeeded;
  using VyrMshTFECore::LegacyIsIdealizationNeeded;
  using VyrMshTFECore::LegacyIsNRUNeeded;
  using VyrMshTFECore::LegacyIsOptimizationNeeded;
  using VyrMshTFECore::LegacyIsRegularNeeded;
  using VyrMshTFECore::LegacyIsRemoveInternalPointsNeeded;
  using VyrMshTFECore::LegacyIsSplitOverConstrainedNeeded;
  using VyrMshTFECore::LegacyIsSurfaceOptimizationNeeded;
  using VyrMshTFECore::LegacyRunTFESession;
  using VyrMshTFECore::LegacySetAdaptation;
  using VyrMshTFECore::LegacySetBoundaryLayer;
  using VyrMshTFECore::LegacySetCartesianCore;
  using VyrMshTFECore::LegacySetComplexConformity;
  using VyrMshTFECore::LegacySetExternalWrap;
  using VyrMshTFECore::LegacySetExtractPolyBody;
  using VyrMshTFECore::LegacySetIdealization;
  using VyrMshTFECore::LegacySetNRU;
  using VyrMshTFECore::LegacySetOptimization;
  using VyrMshTFECore::LegacySetRegular;
  using VyrMshTFECore::LegacySetRemoveInternalPoints;
  using VyrMshTFECore::LegacySetSplitOverConstrained;
  using VyrMshTFECore::LegacySetSurfaceOptimization;
  using VyrMshTFECore::LegacyUpdateTFESession;
  using VyrMshTFECore::Optimize;
};

// Holds values only, the text as a string of its own, so an entry can be read after the callback
// that delivered the message has returned.
struct ReceivedMessage {
  int origin = 0;
  int code = 0;
  int severity = 0;
  std::string text;
};

struct MessageLog {
  std::mutex mutex;
  std::vector<ReceivedMessage> messages;

  // Static, so that it can serve as a plain callback; the log comes in through `data`, which must
  // point to a living MessageLog. The lock keeps concurrent calls from appending to the vector at
  // the same time.
  static long receive(VyrMshMessage* message, void* data) {
    auto& log = *static_cast<MessageLog*>(data);
    const std::scoped_lock lock(log.mutex);
    log.messages.push_back(
        {message->GetOrigin(), message->GetCode(), message->GetSeverity(), message->GetDescription()});
    return VYR_S_OK;
  }

  // Gives the codes in order of arrival, repeats included, and leaves out messages of severity 0.
  // It takes no lock, so call it once no more messages can arrive.
  std::vector<int> error_codes() const {
    std::vector<int> codes;
    for (const ReceivedMessage& m : messages) {
      if (m.severity != 0) codes.push_back(m.code);
    }
    return codes;
  }
};

// A host's mesh: vertex i of the surface has index kVertexStep * i, triangle j has index kElementStep * j + 1, and
// the indices between are gaps that give empty items. Each seed is a domain whose element is its triangle.
class SparseHostMesh final : public VyrIMshMesh {
 public:
  static constexpr std::uint32_t kVertexStep = 10;
  static constexpr std::uint32_t kElementStep = 3;

  explicit SparseHostMesh(HostMesh surface) : surface_(std::move(surface)) {}

  // Takes the triangle's number from 1: triangle 1 has index 4 and triangle 2 index 7. Elements()
  // undoes this by integer division, 7 / 3 = 2.
  static VyrMshElementIndex triangle_index(int j) { return VyrMshElementIndex(kElementStep * j + 1); }

  // as_const selects the const overload; without it the call would recurse into itself. Each call
  // allocates a new service that reads this mesh through a pointer, so the mesh must outlive it.
  VyrMshVertexService* Vertices() override { return std::as_const(*this).Vertices(); }
  VyrMshVertexService* Vertices() const override;
  VyrMshElementService* Elements() override { return std::as_const(*this).Elements(); }
  VyrMshElementService* Elements() const override;
  VyrMshDomainService* Domains() override { return std::as_const(*this).Domains(); }
  VyrMshDomainService* Domains() const override;
  VyrMshTagSystem* TagSystem() override { return nullptr; }
  VyrMshTagSystem* TagSystem() const override { return nullptr; }

  const HostMesh& surface() const { return surface_; }

 private:
  HostMesh surface_;
};

// Walks the items of one kind of a host mesh from 1 to `end`, exclusive.
template <class T, class Read>
class IndexedService final : public VyrMshService<T> {
 public:
  // `end` must be at least 1, which means no items: Count() subtracts 1 from an unsigned number.
  IndexedService(std::uint32_t end, Read read) : end_(end), read_(read) {}
  void Begin(VyrMshIterator& it) const override { it = {1, this}; }
  void End(VyrMshIterator& it) const override { it = {end_, this}; }
  // Counts indices, gaps included: two vertices give an end of 21 and a count of 20.
  std::uint32_t Count() const override { return end_ - 1; }
  void Item(const VyrMshIterator& it, T& item) const override { item = read_(it.index); }
  std::uint32_t Advance(VyrMshIterator& it) const override { return ++it.index; }

 private:
  std::uint32_t end_;
  Read read_;
};

// Lets a caller name T and have Read deduced, since the type of a lambda cannot be written out.
template <class T, class Read>
VyrMshService<T>* indexed_service(std::uint32_t end, Read read) {
  return new IndexedService<T, Read>(end, read);
}

// A container of one element, at index 1; any other index reads as an empty element.
class SeedOnly final : public VyrMshElementContainer {
 public:
  explicit SeedOnly(const VyrMshElement& seed) : seed_(seed) {}
  void Begin(VyrMshIterator& it) const override { it = {1, this}; }
  void End(VyrMshIterator& it) const override { it = {2, this}; }
  std::uint32_t Count() const override { return 1; }
  void Item(const VyrMshIterator& it, VyrMshElement& item) const override {
    item = it.index == 1 ? seed_ : VyrMshElement();
  }
  std::uint32_t Advance(VyrMshIterator& it) const override { return ++it.index; }
  VyrMshElementContainer* Clone() const override { return new SeedOnly(seed_); }

 private:
  VyrMshElement seed_;
};

inline VyrMshVertexService* SparseHostMesh::Vertices() const {
  // The last vertex must lie before the exclusive end: two points give 21, so index 20 is still
  // reached.
  const auto end = kVertexStep * static_cast<std::uint32_t>(surface_.points.size()) + 1;
  return indexed_service<VyrMshVertex>(end, [this](std::uint32_t index) {
    if (index % kVertexStep != 0) return VyrMshVertex();
    const int v = static_cast<int>(index / kVertexStep);
    const Vec3& p = surface_.point(v);
    const double xyz[3] = {p.x, p.y, p.z};
    // The list of point tags may be shorter than the points, or empty; vertices past its end get
    // tag 0.
    const int tag = v <= static_cast<int>(surface_.point_tags.size()) ? surface_.point_tags[v - 1] : 0;
    return VyrMshVertex(VyrMshVertexIndex(index), xyz, VyrMshTag(tag));
  });
}

inline VyrMshElementService* SparseHostMesh::Elements() const {
  // Triangle n has index 3n + 1, so the exclusive end is 3n + 2: two triangles give 8, and the
  // last index walked is 7.
  const auto end = kElementStep * static_cast<std::uint32_t>(surface_.triangles.size()) + 2;
  return indexed_service<VyrMshElement>(end, [this](std::uint32_t index) {
    // Index 1 also leaves the remainder 1 but belongs to no triangle; without the second test the
    // subtraction below would wrap and at() would throw.
    if (index % kElementStep != 1 || index == 1) return VyrMshElement();
    const auto& triangle = surface_.triangles.at(index / kElementStep - 1);
    VyrMshVertexIndex vertices[VyrMshElement::kMaxVertices];
    // Corner numbers get the same step as in Vertices(), so corner 3 refers to vertex index 30.
    // The slots past the third keep their default value.
    for (int k = 0; k < 3; ++k) vertices[k] = VyrMshVertexIndex(kVertexStep * triangle.vertices[k]);
    return VyrMshElement(VyrMshElement::Triangle, VyrMshElement::NoOrientation, VyrMshElementIndex(index), vertices,
                         VyrMshTag(triangle.tag));
  });
}

inline VyrMshDomainService* SparseHostMesh::Domains() const {
  // Domains have no gaps: seed i, counted from 1, has index i.
  const auto end = static_cast<std::uint32_t>(surface_.seeds.size()) + 1;
  return indexed_service<VyrMshDomain>(end, [this](std::uint32_t index) {
    const Seed& seed = surface_.seeds.at(index - 1);
    const VyrMshVertexIndex none[VyrMshElement::kMaxVertices];
    // Only orientation 1 gives the positive side; every other value gives the negative one.
    const auto side = seed.orientation == 1 ? VyrMshElement::Positive : VyrMshElement::Negative;
    // The face names its triangle by index alone, with default vertices and tag. The index has to
    // come from triangle_index to match Elements(): seed face 2 becomes 7.
    const VyrMshElement face(VyrMshElement::Triangle, side, triangle_index(seed.face), none, VyrMshTag());
    return VyrMshDomain(VyrMshDomainIndex(index), VyrMshTag(seed.tag), new SeedOnly(face));
  });
}

// The parameters that a core mesher sets after Init, as a C host gives them.
inline Settings core_defaults() {
  return {{"max_number_of_threads", "8"}, {"verbose", "1"}, {"metric", "isotropic"}, {"gradation", "1.5"}};
}

// Appends without replacing: a name that is in both lists stays twice, the one from `more` last.
// `settings` is taken by value, so the caller's list keeps its contents.
inline Settings with(Settings settings, const Settings& more) {
  settings.insert(settings.end(), more.begin(), more.end());
  return settings;
}

}  // namespace tfe::test
