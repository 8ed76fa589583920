#include "wrapped_mesh.h"

#include <utility>
#include <vector>

namespace tfe::bindings {
namespace {

std::uint32_t count_of(int (*get_count)(const tessiva_mesh_t*, int*), const tessiva_mesh_t& mesh) {
  int count = 0;
  return get_count(&mesh, &count) == TESSIVA_STATUS_OK && count > 0 ? static_cast<std::uint32_t>(count) : 0;
}

// Items 1 to count, each read by the view when asked.
template <class T, T (TfeWrappedMesh::*read)(std::uint32_t) const>
class WrappedItems final : public VyrMshService<T> {
 public:
  WrappedItems(const TfeWrappedMesh& view, std::uint32_t count) : view_(view), count_(count) {}

  void Begin(VyrMshIterator& it) const override { it = {1, this}; }
  void End(VyrMshIterator& it) const override { it = {count_ + 1, this}; }
  std::uint32_t Count() const override { return count_; }
  void Item(const VyrMshIterator& it, T& item) const override { item = (view_.*read)(it.index); }
  std::uint32_t Advance(VyrMshIterator& it) const override { return ++it.index; }

 private:
  const TfeWrappedMesh& view_;
  std::uint32_t count_;
};

using VertexService = WrappedItems<VyrMshVertex, &TfeWrappedMesh::vertex>;
using ElementService = WrappedItems<VyrMshElement, &TfeWrappedMesh::element>;
using DomainService = WrappedItems<VyrMshDomain, &TfeWrappedMesh::domain>;

// The one element of a domain: its seed face.
class SeedContainer final : public VyrMshElementContainer {
 public:
  SeedContainer(std::uint32_t domain, const VyrMshTag& tag, const VyrMshElement& seed)
      : domain_(domain), tag_(tag), seed_(seed) {}

  void Begin(VyrMshIterator& it) const override { it = {1, this}; }
  void End(VyrMshIterator& it) const override { it = {2, this}; }
  std::uint32_t Count() const override { return 1; }
  void Item(const VyrMshIterator& it, VyrMshElement& item) const override {
    item = it.index == 1 ? seed_ : VyrMshElement();
  }
  std::uint32_t Advance(VyrMshIterator& it) const override { return ++it.index; }
  VyrMshElementContainer* Clone() const override { return new SeedContainer(domain_, tag_, seed_); }

 private:
  std::uint32_t domain_;
  VyrMshTag tag_;
  VyrMshElement seed_;
};

class WrappedTagSystem final : public VyrMshTagSystem {
 public:
  explicit WrappedTagSystem(const tessiva_mesh_t& mesh) : mesh_(mesh) {
    tessiva_tag_system_t* system = nullptr;
    int bytes = 0;
    if (tessiva_mesh_get_tag_system(&mesh, &system) == TESSIVA_STATUS_OK && system != nullptr &&
        tessiva_tag_system_get_buffer_size(system, &bytes) == TESSIVA_STATUS_OK && bytes > 0) {
      buffer_.resize(static_cast<std::size_t>(bytes) / sizeof(int));
    }
  }

  int GetNumberOfBaseTags(const VyrMshTag& tag) const override { return read(tag); }

  VyrMshBaseTag GetBaseTag(const VyrMshTag& tag, int position) const override {
    const int count = read(tag);
    return position >= 1 && position <= count ? VyrMshBaseTag(buffer_[position - 1]) : VyrMshBaseTag();
  }

 private:
  int read(const VyrMshTag& tag) const {
    int count = 0;
    if (buffer_.empty() || tessiva_mesh_get_composite_tag_definition(&mesh_, tag.GetValue(), &count, buffer_.data()) !=
                               TESSIVA_STATUS_OK) {
      return 0;
    }
    return count;
  }

  const tessiva_mesh_t& mesh_;
  mutable std::vector<int> buffer_;
};

}  // namespace

TfeWrappedMesh::TfeWrappedMesh(tessiva_mesh_t& mesh) : mesh_(mesh) {
  vertex_count_ = count_of(tessiva_mesh_get_vertex_count, mesh);
  for (int k = 0; k < kKindCount; ++k) {
    counts_[k] = count_of(kElementKinds[k].get_count, mesh);
    element_count_ += counts_[k];
  }
  domain_count_ = count_of(tessiva_mesh_get_subdomain_count, mesh);
}

VyrMshVertexService* TfeWrappedMesh::Vertices() { return std::as_const(*this).Vertices(); }
VyrMshVertexService* TfeWrappedMesh::Vertices() const { return new VertexService(*this, vertex_count_); }
VyrMshElementService* TfeWrappedMesh::Elements() { return std::as_const(*this).Elements(); }
VyrMshElementService* TfeWrappedMesh::Elements() const { return new ElementService(*this, element_count_); }
VyrMshDomainService* TfeWrappedMesh::Domains() { return std::as_const(*this).Domains(); }
VyrMshDomainService* TfeWrappedMesh::Domains() const { return new DomainService(*this, domain_count_); }
VyrMshTagSystem* TfeWrappedMesh::TagSystem() { return std::as_const(*this).TagSystem(); }
VyrMshTagSystem* TfeWrappedMesh::TagSystem() const { return new WrappedTagSystem(mesh_); }

VyrMshVertex TfeWrappedMesh::vertex(std::uint32_t index) const {
  double xyz[3] = {0, 0, 0};
  int tag = 0;
  if (index < 1 || index > vertex_count_ ||
      tessiva_mesh_get_vertex_coordinates(&mesh_, static_cast<int>(index), xyz) != TESSIVA_STATUS_OK ||
      tessiva_mesh_get_vertex_tag(&mesh_, static_cast<int>(index), &tag) != TESSIVA_STATUS_OK) {
    return {};
  }
  return {VyrMshVertexIndex(index), xyz, VyrMshTag(tag)};
}

VyrMshElement TfeWrappedMesh::element(std::uint32_t index) const {
  if (index < 1) return {};
  std::uint32_t number = index;
  int k = 0;
  while (k < kKindCount && number > counts_[k]) number -= counts_[k++];
  if (k == kKindCount) return {};

  const ElementKind& kind = kElementKinds[k];
  int ids[VyrMshElement::kMaxVertices] = {};
  int extra_type = TESSIVA_EXTRA_NONE;
  int tag = 0;
  const int n = static_cast<int>(number);
  if (kind.get_vertices(&mesh_, n, ids) != TESSIVA_STATUS_OK || kind.get_tag(&mesh_, n, &tag) != TESSIVA_STATUS_OK ||
      kind.get_extra(&mesh_, n, &extra_type, ids + kind.corners) != TESSIVA_STATUS_OK) {
    return {};
  }
  const bool quadratic = extra_type == kind.extra_type;
  const int used = kind.corners + (quadratic ? extra_count(kind.extra_type) : 0);
  VyrMshVertexIndex vertices[VyrMshElement::kMaxVertices];
  for (int i = 0; i < used; ++i) vertices[i] = VyrMshVertexIndex(static_cast<std::uint32_t>(ids[i]));
  const auto type = static_cast<VyrMshElement::Type>(kind.type + (quadratic ? 1 : 0));
  return {type, VyrMshElement::NoOrientation, VyrMshElementIndex(index), vertices, VyrMshTag(tag)};
}

VyrMshDomain TfeWrappedMesh::domain(std::uint32_t index) const {
  int tag = 0, seed_kind = 0, seed = 0, orientation = 0;
  if (index < 1 || index > domain_count_ ||
      tessiva_mesh_get_subdomain_description(&mesh_, static_cast<int>(index), &tag, &seed_kind, &seed, &orientation) !=
          TESSIVA_STATUS_OK) {
    return {};
  }
  VyrMshElement::Type type = VyrMshElement::None;
  VyrMshElementIndex element;
  if (seed_kind == TESSIVA_SEED_TRIANGLE) {
    type = VyrMshElement::Triangle;
    element = VyrMshElementIndex(static_cast<std::uint32_t>(seed) + counts_[kEdges]);
  } else if (seed_kind == TESSIVA_SEED_QUADRANGLE) {
    type = VyrMshElement::Quadrangle;
    element = VyrMshElementIndex(static_cast<std::uint32_t>(seed) + counts_[kEdges] + counts_[kTriangles]);
  }
  const auto side = orientation == 1 ? VyrMshElement::Positive : VyrMshElement::Negative;
  const VyrMshVertexIndex no_vertices[VyrMshElement::kMaxVertices];
  const VyrMshElement seed_face(type, side, element, no_vertices, VyrMshTag());
  return {VyrMshDomainIndex(index), VyrMshTag(tag), new SeedContainer(index, VyrMshTag(tag), seed_face)};
}

}  // namespace tfe::bindings
