/*
 * Implements the value types and the element-owning domain of the mesh interface. Vertices and
 * elements copy the arrays they are given, while a domain holds one reference to an element
 * container: copying a domain clones the container, and destroying it releases the reference.
 * Iteration over a domain goes straight to that container. Setters report a status code, and
 * attached data passes through one checked copy.
 */
#include <vyr/mesh_interface.h>

#include <algorithm>
#include <array>

namespace {

struct VertexCounts {
  int linear;
  int quadratic;
};

// By linear type, halved: edge, triangle, quadrangle, tetrahedron, hexahedron, prism, pyramid.
constexpr std::array<VertexCounts, 7> kVertexCounts{{{2, 3}, {3, 6}, {4, 9}, {4, 10}, {8, 27}, {6, 18}, {5, 14}}};

template <class T>
long copy_values(int count, const T* values, std::vector<T>& into) {
  // A null array is accepted with a count of 0, which empties the vector. On failure the earlier
  // values stay.
  if (count < 0 || (count > 0 && values == nullptr)) return VYR_E_FAIL;
  into.assign(values, values + count);
  return VYR_S_OK;
}

}  // namespace

VyrMshVertex::VyrMshVertex(const VyrMshVertexIndex& index, const double (&coordinates)[3], const VyrMshTag& tag)
    : index_(index), tag_(tag) {
  std::copy(coordinates, coordinates + 3, coordinates_);
}

int VyrMshElement::NumberOfVertices(Type type) {
  if (type < Edge || type > QuadraticPyramid) return 0;
  // Each shape takes two consecutive type values, linear then quadratic. Edge + 5 gives row 2 and
  // remainder 1, so 9 vertices.
  const VertexCounts& counts = kVertexCounts[(type - Edge) / 2];
  return (type - Edge) % 2 == 0 ? counts.linear : counts.quadratic;
}

VyrMshElement::VyrMshElement(Type type, Orientation orientation, const VyrMshElementIndex& index,
                             const VyrMshVertexIndex (&vertices)[kMaxVertices], const VyrMshTag& tag)
    : type_(type), orientation_(orientation), index_(index), tag_(tag) {
  // Copies all kMaxVertices slots whatever the type, so the caller's array must be filled beyond
  // the vertices in use.
  std::copy(vertices, vertices + kMaxVertices, vertices_);
}

template class VyrMshService<VyrMshVertex>;
template class VyrMshService<VyrMshElement>;
template class VyrMshService<VyrMshDomain>;

VyrMshBase::~VyrMshBase() = default;
VyrMshElementContainer::~VyrMshElementContainer() = default;
VyrMshTagSystem::~VyrMshTagSystem() = default;
VyrIMshMesh::~VyrIMshMesh() = default;
VyrIMshMesher::~VyrIMshMesher() = default;

// Takes over the caller's reference: none is added here, yet the destructor releases one.
VyrMshDomain::VyrMshDomain(const VyrMshDomainIndex& index, const VyrMshTag& tag, VyrMshElementContainer* elements)
    : index_(index), tag_(tag), elements_(elements) {}

VyrMshDomain::VyrMshDomain(const VyrMshDomain& other)
    : index_(other.index_), tag_(other.tag_), elements_(other.elements_ ? other.elements_->Clone() : nullptr) {}

VyrMshDomain& VyrMshDomain::operator=(const VyrMshDomain& other) {
  if (this == &other) return *this;
  // Clones before releasing, so the source is still intact if both domains name the same
  // container.
  VyrMshElementContainer* elements = other.elements_ ? other.elements_->Clone() : nullptr;
  if (elements_ != nullptr) elements_->Release();
  index_ = other.index_;
  tag_ = other.tag_;
  elements_ = elements;
  return *this;
}

VyrMshDomain::~VyrMshDomain() {
  if (elements_ != nullptr) elements_->Release();
}

void VyrMshDomain::begin(VyrMshIterator& it) const {
  if (elements_ == nullptr) {
    it = {};
  } else {
    elements_->Begin(it);
  }
}

void VyrMshDomain::end(VyrMshIterator& it) const {
  if (elements_ == nullptr) {
    it = {};
  } else {
    elements_->End(it);
  }
}

long VyrMshMessage::SetOrigin(int origin) {
  origin_ = origin;
  return VYR_S_OK;
}

long VyrMshMessage::SetCode(int code) {
  code_ = code;
  return VYR_S_OK;
}

long VyrMshMessage::SetSeverity(int severity) {
  severity_ = severity;
  return VYR_S_OK;
}

long VyrMshMessage::SetDescription(const char* description) {
  description_ = description == nullptr ? "" : description;
  return VYR_S_OK;
}

long VyrMshMessage::SetAttachedData(int count, const int* values) { return copy_values(count, values, integers_); }

long VyrMshMessage::SetAttachedData(int count, const double* values) { return copy_values(count, values, reals_); }
