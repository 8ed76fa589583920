// The host mesh interface: how a host hands a mesh to a mesher and how a mesher hands one back, without either
// knowing the other's storage.
//
// A mesh gives out services, new objects that the caller gives back with Release(). A service walks its items:
//
//   VyrMshElementService* elements = mesh->Elements();
//   VyrMshIterator it, end;
//   elements->Begin(it);
//   elements->End(end);
//   for (; it != end; elements->Advance(it)) {
//     VyrMshElement element;
//     elements->Item(it, element);
//     ...
//   }
//   elements->Release();
//
// Indices count from 1. A mesh may leave gaps in its numbering: an index in a gap gives an empty item (type 0 for an
// element). A mesh without domains or without a tag system gives null for those services.
//
// Operations that can fail return a status word: VYR_S_OK, VYR_E_FAIL or VYR_E_OUTOFMEMORY. On this platform a
// `long` is wider than 32 bits, so the two failures are positive: test a status against VYR_S_OK, never its sign.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define VYR_MESH_API __attribute__((visibility("default")))

inline constexpr long VYR_S_OK = 0;
inline constexpr long VYR_E_FAIL = 0x80004005L;
inline constexpr long VYR_E_OUTOFMEMORY = 0x8007000EL;

// What an index or a tag is of. The types are exported, so that what is made of them may be.
struct VYR_MESH_API VyrMshVertexEntity;
struct VYR_MESH_API VyrMshElementEntity;
struct VYR_MESH_API VyrMshDomainEntity;
struct VYR_MESH_API VyrMshAnyTag;
struct VYR_MESH_API VyrMshBaseTagKind;

// An index of a vertex, an element or a domain, from 1; 0 names nothing.
template <class Entity>
class VYR_MESH_API VyrMshIndex {
 public:
  constexpr VyrMshIndex() = default;
  constexpr explicit VyrMshIndex(std::uint32_t value) : value_(value) {}

  constexpr std::uint32_t GetValue() const { return value_; }
  constexpr bool IsEmpty() const { return value_ == 0; }
  friend constexpr bool operator==(VyrMshIndex, VyrMshIndex) = default;

 private:
  std::uint32_t value_ = 0;
};

using VyrMshVertexIndex = VyrMshIndex<VyrMshVertexEntity>;
using VyrMshElementIndex = VyrMshIndex<VyrMshElementEntity>;
using VyrMshDomainIndex = VyrMshIndex<VyrMshDomainEntity>;

// A tag as a host numbers it. A composite tag stands for several base tags (VyrMshTagSystem).
template <class Kind>
class VYR_MESH_API VyrMshTagValue {
 public:
  constexpr VyrMshTagValue() = default;
  constexpr explicit VyrMshTagValue(std::int32_t value) : value_(value) {}

  constexpr std::int32_t GetValue() const { return value_; }
  friend constexpr bool operator==(VyrMshTagValue, VyrMshTagValue) = default;

 private:
  std::int32_t value_ = 0;
};

using VyrMshTag = VyrMshTagValue<VyrMshAnyTag>;
using VyrMshBaseTag = VyrMshTagValue<VyrMshBaseTagKind>;

class VYR_MESH_API VyrMshVertex {
 public:
  VyrMshVertex() = default;  // empty
  VyrMshVertex(const VyrMshVertexIndex& index, const double (&coordinates)[3], const VyrMshTag& tag);

  bool IsEmpty() const { return index_.IsEmpty(); }
  const VyrMshVertexIndex& GetIndex() const { return index_; }
  const double* GetCoordinates() const { return coordinates_; }
  const VyrMshTag& GetTag() const { return tag_; }

 private:
  VyrMshVertexIndex index_;
  double coordinates_[3] = {0, 0, 0};
  VyrMshTag tag_;
};

class VYR_MESH_API VyrMshElement {
 public:
  // Each quadratic type is its linear type plus one.
  enum Type : int {
    None = 0,
    Edge = 1,
    QuadraticEdge = 2,
    Triangle = 3,
    QuadraticTriangle = 4,
    Quadrangle = 5,
    QuadraticQuadrangle = 6,
    Tetrahedron = 7,
    QuadraticTetrahedron = 8,
    Hexahedron = 9,
    QuadraticHexahedron = 10,
    Prism = 11,
    QuadraticPrism = 12,
    Pyramid = 13,
    QuadraticPyramid = 14,
  };

  // The side of a face that an operation means; other values may reach a mesher and are refused there.
  enum Orientation : int { NoOrientation = 0, Positive = 1, Negative = 2 };

  static constexpr int kMaxVertices = 27;

  // The vertices of a type: 2/3 for an edge, 3/6 triangle, 4/9 quadrangle, 4/10 tetrahedron, 8/27 hexahedron, 6/18
  // prism, 5/14 pyramid; 0 for any other type.
  static int NumberOfVertices(Type type);

  VyrMshElement() = default;  // empty
  VyrMshElement(Type type, Orientation orientation, const VyrMshElementIndex& index,
                const VyrMshVertexIndex (&vertices)[kMaxVertices], const VyrMshTag& tag);

  bool IsEmpty() const { return type_ == None; }
  Type GetType() const { return type_; }
  const VyrMshElementIndex& GetIndex() const { return index_; }
  Orientation GetOrientation() const { return orientation_; }
  const VyrMshTag& GetTag() const { return tag_; }

  // The corners first, then the extra vertices of a quadratic type.
  int GetNumberOfVertices() const { return NumberOfVertices(type_); }
  const VyrMshVertexIndex* begin() const { return vertices_; }
  const VyrMshVertexIndex* end() const { return vertices_ + GetNumberOfVertices(); }

 private:
  Type type_ = None;
  Orientation orientation_ = NoOrientation;
  VyrMshElementIndex index_;
  VyrMshVertexIndex vertices_[kMaxVertices];
  VyrMshTag tag_;
};

// The base of every object that a mesh or a mesher hands out. Release() deletes it.
class VYR_MESH_API VyrMshBase {
 public:
  VyrMshBase() = default;
  VyrMshBase(const VyrMshBase&) = delete;
  VyrMshBase& operator=(const VyrMshBase&) = delete;
  virtual ~VyrMshBase();

  void Release() { delete this; }
};

// A position in a service: an index and the service it belongs to.
struct VyrMshIterator {
  std::uint32_t index = 0;
  const VyrMshBase* service = nullptr;

  friend bool operator==(const VyrMshIterator&, const VyrMshIterator&) = default;
};

// Walks the items of one kind. Count() may visit every item.
template <class T>
class VYR_MESH_API VyrMshService : public VyrMshBase {
 public:
  virtual void Begin(VyrMshIterator& it) const = 0;
  virtual void End(VyrMshIterator& it) const = 0;
  virtual std::uint32_t Count() const = 0;
  virtual void Item(const VyrMshIterator& it, T& item) const = 0;  // an empty item past the end
  virtual std::uint32_t Advance(VyrMshIterator& it) const = 0;     // the new index
};

using VyrMshVertexService = VyrMshService<VyrMshVertex>;
using VyrMshElementService = VyrMshService<VyrMshElement>;

// The elements of one domain; a domain keeps its own copy.
class VYR_MESH_API VyrMshElementContainer : public VyrMshElementService {
 public:
  ~VyrMshElementContainer() override;
  virtual VyrMshElementContainer* Clone() const = 0;
};

class VYR_MESH_API VyrMshDomain {
 public:
  VyrMshDomain() = default;  // empty
  // Takes the container over; it may be null.
  VyrMshDomain(const VyrMshDomainIndex& index, const VyrMshTag& tag, VyrMshElementContainer* elements);
  VyrMshDomain(const VyrMshDomain& other);
  VyrMshDomain& operator=(const VyrMshDomain& other);
  ~VyrMshDomain();

  bool IsEmpty() const { return index_.IsEmpty(); }
  const VyrMshDomainIndex& GetIndex() const { return index_; }
  const VyrMshTag& GetTag() const { return tag_; }

  // Null for an empty domain. The container stays the domain's.
  const VyrMshElementContainer* GetElements() const { return elements_; }
  void begin(VyrMshIterator& it) const;
  void end(VyrMshIterator& it) const;

 private:
  VyrMshDomainIndex index_;
  VyrMshTag tag_;
  VyrMshElementContainer* elements_ = nullptr;
};

using VyrMshDomainService = VyrMshService<VyrMshDomain>;

// The base tags of each tag: a base tag is its own only one, a composite tag has several.
class VYR_MESH_API VyrMshTagSystem : public VyrMshBase {
 public:
  class Iterator {
   public:
    Iterator(const VyrMshTagSystem& system, const VyrMshTag& tag, int position)
        : system_(&system), tag_(tag), position_(position) {}
    VyrMshBaseTag operator*() const { return system_->GetBaseTag(tag_, position_); }
    Iterator& operator++() {
      ++position_;
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.position_ == b.position_; }

   private:
    const VyrMshTagSystem* system_;
    VyrMshTag tag_;
    int position_;
  };

  ~VyrMshTagSystem() override;

  virtual int GetNumberOfBaseTags(const VyrMshTag& tag) const = 0;
  virtual VyrMshBaseTag GetBaseTag(const VyrMshTag& tag, int position) const = 0;  // position from 1

  Iterator begin(const VyrMshTag& tag) const { return {*this, tag, 1}; }
  Iterator end(const VyrMshTag& tag) const { return {*this, tag, GetNumberOfBaseTags(tag) + 1}; }
};

// A mesh as a host holds it. Each pair of accessors gives a new service of the same items; a mesher calls the const
// member. Null for a kind that the mesh does not have.
class VYR_MESH_API VyrIMshMesh {
 public:
  VyrIMshMesh() = default;
  VyrIMshMesh(const VyrIMshMesh&) = delete;
  VyrIMshMesh& operator=(const VyrIMshMesh&) = delete;
  virtual ~VyrIMshMesh();

  virtual VyrMshVertexService* Vertices() = 0;
  virtual VyrMshVertexService* Vertices() const = 0;
  virtual VyrMshElementService* Elements() = 0;
  virtual VyrMshElementService* Elements() const = 0;
  virtual VyrMshDomainService* Domains() = 0;
  virtual VyrMshDomainService* Domains() const = 0;
  virtual VyrMshTagSystem* TagSystem() = 0;
  virtual VyrMshTagSystem* TagSystem() const = 0;
};

// A report of a mesher: where it comes from, its code, its severity, a text and attached numbers. The setters copy.
class VYR_MESH_API VyrMshMessage {
 public:
  long SetOrigin(int origin);
  long SetCode(int code);
  long SetSeverity(int severity);  // 0 information, 2 error
  long SetDescription(const char* description);
  long SetAttachedData(int count, const int* values);
  long SetAttachedData(int count, const double* values);

  int GetOrigin() const { return origin_; }
  int GetCode() const { return code_; }
  int GetSeverity() const { return severity_; }
  const std::string& GetDescription() const { return description_; }
  const std::vector<int>& GetAttachedIntegers() const { return integers_; }
  const std::vector<double>& GetAttachedReals() const { return reals_; }

 private:
  int origin_ = 0;
  int code_ = 0;
  int severity_ = 0;
  std::string description_;
  std::vector<int> integers_;
  std::vector<double> reals_;
};

using VyrMshMessageCallback = long (*)(VyrMshMessage* message, void* data);
// Writes the answer: 1 or 2 stops the mesher, anything else lets it go on.
using VyrMshInterruptCallback = long (*)(int& answer, void* data);

// A mesher of host meshes. The two callbacks may be called from several threads at once.
class VYR_MESH_API VyrIMshMesher {
 public:
  VyrIMshMesher() = default;
  VyrIMshMesher(const VyrIMshMesher&) = delete;
  VyrIMshMesher& operator=(const VyrIMshMesher&) = delete;
  virtual ~VyrIMshMesher();

  virtual long SetInterruptCallback(VyrMshInterruptCallback function, void* data) = 0;
  virtual long SetMessageCallback(VyrMshMessageCallback function, void* data) = 0;

  // What the host meshes, and the meshing of it.
  virtual long SetInputMesh(VyrIMshMesh* mesh) = 0;
  virtual long ComputeMesh() = 0;

  virtual long UpdateMesh() = 0;

  // New views of the result, for the caller to delete: all of it, the faces of a tag, or one side of them.
  virtual VyrIMshMesh* GetMesh(VyrIMshMesh* input) = 0;
  virtual VyrIMshMesh* GetMesh(VyrIMshMesh* input, const VyrMshTag& tag) = 0;
  virtual VyrIMshMesh* GetMesh(VyrIMshMesh* input, const VyrMshTag& tag, VyrMshElement::Orientation side) = 0;
};
