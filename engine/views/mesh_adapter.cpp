/*
 * Presents a watched mesh to a host through services that it can iterate. A view, made for the
 * whole mesh, one domain constraint or one tag, hands out vertex, element and domain services,
 * each carrying a selection worked out when it is made. Making one first brings the mesh to
 * surface connectivity, which can renumber it, so a service remembers the revision it was made for
 * and reads as empty after a change. An iterator is a running index from 1: `visits` decides which
 * indices count and `read` fills the host's record.
 */
#include "views/mesh_adapter.h"

#include <algorithm>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "kernel/domains/domain_table.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/elements.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/local_numbering.h"

namespace tfe {
namespace {

// The kind decides how the view's key is read: as a constraint for DomainConstraint, as a tag for
// the edge, face and vertex kinds, and not at all for All.
enum class ViewKind { All, DomainConstraint, EdgeTag, FaceTag, VertexTag };

// One flag per id, from 1.
class IdFlags {
 public:
  // One slot more than the last id lets an id index the flags directly, and slot 0 stays false.
  // Made with 0, the object answers false to every id.
  explicit IdFlags(int last) : flags_(static_cast<std::size_t>(last) + 1, false) {}
  // Ids out of range read as false, so callers need no check of their own.
  bool operator[](int id) const { return id >= 1 && id < static_cast<int>(flags_.size()) && flags_[id]; }
  // Unlike reading, setting has no range check: the id must not be above the `last` given to the
  // constructor.
  void set(int id) { flags_[id] = true; }

 private:
  std::vector<bool> flags_;
};

// Runs the making of a host object, which allocates with the language's allocator: a want of memory gives null.
template <typename Make>
auto guarded(Make make) -> decltype(make()) {
  // Exceptions other than a want of memory pass through to the caller.
  try {
    return make();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The tetrahedra that the views show: live ones, listed once per element, that are not excluded.
bool is_shown(const tfe_mesh_t& mesh, int t) {
  const TetraStore& tetras = mesh.tetras;
  return !tetras.is_deleted(t) && !tetras.is_excluded(t) && tfe_mesh_leads_element(mesh, t);
}

// By domain id: whether the domain's record, or one below it, stands for the constraint.
std::vector<bool> domains_referring_to(const tfe_mesh_t& mesh, int constraint) {
  const int count = tfe_tags_domain_count(mesh);
  // Slot 0 stays false, so tetrahedra with domain 0 match no constraint.
  std::vector<bool> refers(static_cast<std::size_t>(count) + 1, false);
  for (int d = 1; d <= count; ++d) refers[d] = tfe_tags_refers_to_constraint(mesh, d, constraint);
  return refers;
}

// Calls visit(t) for each live tetrahedron that is not excluded and whose domain `accepts`, complexes included.
template <typename Accepts, typename Visit>
void for_each_tetra_in(const tfe_mesh_t& mesh, Accepts accepts, Visit visit) {
  // There is no test for the leading tetrahedron here as in is_shown, because the vertices and the
  // surface of a hybrid element are gathered from all of its tetrahedra.
  for (const int t : LiveIds(mesh.tetras)) {
    if (!mesh.tetras.is_excluded(t) && accepts(mesh.tetras.domain_of(t))) visit(t);
  }
}

// ---- What a service selects --------------------------------------------------------------------------------------

struct ElementSelection {
  // Flagged looks an edge or triangle up by its id in the flags below, while Tagged compares its
  // tag with `tag`.
  enum class Rule { None, All, Flagged, Tagged };

  Rule edges = Rule::None;
  Rule triangles = Rule::None;
  Rule tetras = Rule::None;  // All or Flagged, by the domain of the tetrahedron
  int tag = 0;
  IdFlags edge_flags{0};
  IdFlags triangle_flags{0};
  std::vector<bool> domains;  // by domain id

  // The list may be shorter than the domain table, as a container for one domain sizes it just up
  // to that domain; ids past its end are refused.
  bool accepts_domain(int d) const { return d >= 1 && d < static_cast<int>(domains.size()) && domains[d]; }
};

// The surface edges and triangles of these tetrahedra.
template <typename Tetras>
void flag_surface_of(const tfe_mesh_t& mesh, const Tetras& tetras, ElementSelection& selection) {
  // The flags are sized by the present counts and indexed by the present ids, so they hold only
  // for the numbering they were made under. A triangle between two of the tetrahedra is found
  // twice but flagged once.
  selection.edge_flags = IdFlags(mesh.edges.count);
  selection.triangle_flags = IdFlags(mesh.triangles.count);
  for (const int t : tetras) {
    const Tetra& corners = mesh.tetras.vertices[t];
    for (int edge = 0; edge < 6; ++edge) {
      if (const int e = tfe_mesh_find_surface_edge(mesh, tetra_edge(corners, edge)); e != 0) {
        selection.edge_flags.set(e);
      }
    }
    for (int face = 0; face < 4; ++face) {
      if (const int f = tfe_mesh_find_surface_triangle(mesh, outward_face(corners, face)); f != 0) {
        selection.triangle_flags.set(f);
      }
    }
  }
}

// The live tetrahedra of each domain, in id order: the index that the containers of one domain service share.
struct DomainIndex {
  // The tetrahedra of domain d stand at positions start[d] up to, but not including, start[d + 1].
  // An empty domain has the two equal.
  std::vector<int> start;  // by domain id, and one past the last
  std::vector<int> tetras;

  std::span<const int> of(int d) const {
    return std::span<const int>(tetras).subspan(start[d], start[d + 1] - start[d]);
  }
};

// A counting sort in two passes. With two domains and tetrahedra 1..4 in domains 2, 1, 2, 2, the
// counts 0, 0, 1, 3 add up to the starts 0, 0, 1, 4. The second pass then writes 2, 1, 3, 4:
// domain 1 has tetrahedron 2, and domain 2 has 1, 3 and 4.
std::shared_ptr<const DomainIndex> index_domains(const tfe_mesh_t& mesh) {
  const int count = tfe_tags_domain_count(mesh);
  auto index = std::make_shared<DomainIndex>();
  index->start.assign(static_cast<std::size_t>(count) + 2, 0);
  // Both passes must use this same filter, or the second would write outside the room that the
  // first counted.
  const auto in_table = [&](int d) { return d >= 1 && d <= count; };
  // Counted one slot further on, so that after the summing start[d] holds the number of tetrahedra
  // in the domains before d.
  for_each_tetra_in(mesh, in_table, [&](int t) { ++index->start[mesh.tetras.domain_of(t) + 1]; });
  std::partial_sum(index->start.begin(), index->start.end(), index->start.begin());
  index->tetras.resize(static_cast<std::size_t>(index->start.back()));
  // A separate copy of the starts serves as the write positions, so that `start` itself stays as
  // the index.
  std::vector<int> next(index->start.begin(), index->start.end() - 1);
  for_each_tetra_in(mesh, in_table, [&](int t) { index->tetras[next[mesh.tetras.domain_of(t)]++] = t; });
  return index;
}

// ---- Services ----------------------------------------------------------------------------------------------------

// What every service shares: the mesh as it was when the service was made. A service whose mesh was renumbered since,
// or is gone, reads as empty, and its iterations end at once.
template <typename Entry, typename Base = VyrMshService<Entry>>
class IndexedService : public Base {
 public:
  void Begin(VyrMshIterator& it) const final { it = {next_after(0), this}; }
  void End(VyrMshIterator& it) const final { it = {end_index(), this}; }

  // Walks the whole index range on each call, as nothing is cached.
  std::uint32_t Count() const final {
    std::uint32_t count = 0;
    for (std::uint32_t i = next_after(0); i < end_index(); i = next_after(i)) ++count;
    return count;
  }

  void Item(const VyrMshIterator& it, Entry& item) const final {
    const tfe_mesh_t* mesh = current_mesh();
    const int i = static_cast<int>(it.index);
    // An iterator at the end, at 0, on an entry that is not visited or from before a renumbering
    // gives an empty item.
    if (mesh == nullptr || it.index >= end_index() || i < 1 || !visits(*mesh, i)) {
      item = {};
    } else {
      read(*mesh, i, item);
    }
  }

  // Advancing from the end stays at the end.
  std::uint32_t Advance(VyrMshIterator& it) const final {
    it.index = next_after(it.index);
    return it.index;
  }

 protected:
  // `revision` is that of the mesh as the service saw it when it counted `last`.
  IndexedService(const MeshWatch& watch, std::uint64_t revision, int last)
      : watch_(watch), revision_(revision), last_(last) {}

  const MeshWatch& watch() const { return watch_; }
  std::uint64_t revision() const { return revision_; }

  // Both are called with a mesh that is still at the service's revision, and `read` follows only
  // after `visits` has accepted the same index. Overrides can therefore index the arrays without
  // checking for a stale mesh.
  virtual bool visits(const tfe_mesh_t& mesh, int i) const = 0;
  virtual void read(const tfe_mesh_t& mesh, int i, Entry& item) const = 0;

 private:
  // Null when the mesh is gone as well as when the revision has moved on, so the callers have one
  // case to test.
  const tfe_mesh_t* current_mesh() const { return watch_.revision() == revision_ ? watch_.mesh() : nullptr; }
  // Taken from the stored count and not from the mesh, so that Begin and End agree even after the
  // mesh has gone.
  std::uint32_t end_index() const { return static_cast<std::uint32_t>(last_) + 1; }

  std::uint32_t next_after(std::uint32_t i) const {
    const tfe_mesh_t* mesh = current_mesh();
    if (mesh == nullptr) return end_index();
    for (int next = static_cast<int>(i) + 1; next <= last_; ++next) {
      if (visits(*mesh, next)) return static_cast<std::uint32_t>(next);
    }
    return end_index();
  }

  MeshWatch watch_;
  std::uint64_t revision_;
  int last_;  // the largest index, fixed for the revision
};

class VertexService final : public IndexedService<VyrMshVertex> {
 public:
  // The watched mesh must exist here, since its vertex count is read without a test; the view
  // checks for it before making a service.
  VertexService(const MeshWatch& watch, const InputPoints& given, IdFlags visited)
      : IndexedService(watch, watch.revision(), watch.mesh()->vertices.count),
        given_(&given),
        visited_(std::move(visited)) {}

 private:
  bool visits(const tfe_mesh_t&, int v) const override { return visited_[v]; }

  void read(const tfe_mesh_t& mesh, int v, VyrMshVertex& vertex) const override {
    // The position is asked of the input points, with the vertex's input id, and not read straight
    // from the mesh's own array.
    const Vec3 p = given_->position(mesh, v, mesh.vertices.input_id[v]);
    const double coordinates[3] = {p.x, p.y, p.z};
    vertex =
        VyrMshVertex(VyrMshVertexIndex(static_cast<std::uint32_t>(v)), coordinates, VyrMshTag(mesh.vertices.tag[v]));
  }

  const InputPoints* given_;  // read only while the mesh is watched, which it outlives
  IdFlags visited_;
};

// A polyhedron has no type of its own among those returned here, so it is reported as None.
VyrMshElement::Type complex_type(ComplexType type) {
  switch (type) {
    case ComplexType::Tetrahedron:
      return VyrMshElement::Tetrahedron;
    case ComplexType::Pyramid:
      return VyrMshElement::Pyramid;
    case ComplexType::Prism:
      return VyrMshElement::Prism;
    case ComplexType::Hexahedron:
      return VyrMshElement::Hexahedron;
    case ComplexType::Polyhedron:
      break;
  }
  return VyrMshElement::None;
}

VyrMshElement::Type surface_complex_type(SurfaceComplexKind kind) {
  switch (kind) {
    case SurfaceComplexKind::Triangle:
      return VyrMshElement::Triangle;
    case SurfaceComplexKind::Quadrangle:
      return VyrMshElement::Quadrangle;
    case SurfaceComplexKind::Polygon:
      break;
  }
  return VyrMshElement::None;
}

// Edges, then triangles, then tetrahedra, as the counts stood when the service was made.
struct ElementRanges {
  // One running index covers the three kinds. With 10 edges, 20 triangles and 30 tetrahedra, index
  // 5 is edge 5, 15 is triangle 5, 35 is tetrahedron 5, and the last index is 60.
  int edges;
  int triangles;
  int tetras;

  static ElementRanges of(const tfe_mesh_t& mesh) {
    return {mesh.edges.count, mesh.triangles.count, mesh.tetras.count};
  }
  int last() const { return edges + triangles + tetras; }
};

template <typename Base>
class ElementServiceOf : public IndexedService<VyrMshElement, Base> {
 public:
  // Over the mesh as it stands.
  ElementServiceOf(const MeshWatch& watch, std::shared_ptr<const ElementSelection> selection)
      : ElementServiceOf(watch, watch.revision(), ElementRanges::of(*watch.mesh()), std::move(selection)) {}

 protected:
  // Takes the revision and the ranges from outside, so that a clone can be given those of its
  // original.
  ElementServiceOf(const MeshWatch& watch, std::uint64_t revision, ElementRanges ranges,
                   std::shared_ptr<const ElementSelection> selection)
      : IndexedService<VyrMshElement, Base>(watch, revision, ranges.last()),
        ranges_(ranges),
        selection_(std::move(selection)) {}

  ElementRanges ranges() const { return ranges_; }
  const std::shared_ptr<const ElementSelection>& selection() const { return selection_; }

 private:
  using Rule = ElementSelection::Rule;

  bool visits(const tfe_mesh_t& mesh, int i) const override {
    const ElementSelection& s = *selection_;
    if (i <= ranges_.edges) {
      return !mesh.edges.is_deleted(i) && accepts(s.edges, s.edge_flags, mesh.edges.tag[i], i);
    }
    if (const int f = i - ranges_.edges; f <= ranges_.triangles) {
      // A surface element of several triangles is listed once, by its leading triangle.
      return !mesh.triangles.is_deleted(f) && tfe_mesh_leads_face(mesh, f) &&
             accepts(s.triangles, s.triangle_flags, mesh.triangles.tag[f], f);
    }
    const int t = i - ranges_.edges - ranges_.triangles;
    if (s.tetras == Rule::None || !is_shown(mesh, t)) return false;
    // For tetrahedra, Flagged means the domain list; there are no flags by tetrahedron id.
    return s.tetras == Rule::All || s.accepts_domain(mesh.tetras.domain_of(t));
  }

  bool accepts(Rule rule, const IdFlags& flags, int tag, int id) const {
    switch (rule) {
      case Rule::None:
        return false;
      case Rule::All:
        return true;
      case Rule::Flagged:
        return flags[id];
      case Rule::Tagged:
        return tag == selection_->tag;
    }
    return false;
  }

  // The element's index for the host is the running index over the three kinds, not the id within
  // its kind.
  void read(const tfe_mesh_t& mesh, int i, VyrMshElement& element) const override {
    if (i <= ranges_.edges) {
      write(VyrMshElement::Edge, mesh.edges.vertices[i], mesh.edges.tag[i], i, element);
    } else if (const int f = i - ranges_.edges; f <= ranges_.triangles) {
      // Complex 0 means a plain triangle. Otherwise the type and the vertices are those of the
      // whole surface element that this triangle leads.
      const int s = tfe_surface_complex_of_triangle(mesh, f);
      const auto type = s == 0 ? VyrMshElement::Triangle : surface_complex_type(tfe_surface_complex_kind(mesh, s));
      write(type, tfe_mesh_surface_element_vertices(mesh, f), mesh.triangles.tag[f], i, element);
    } else {
      // `f` is still in scope from the condition above and counts on past the triangles.
      const int t = f - ranges_.triangles;
      const int c = tfe_complex_of_tetra(mesh, t);
      const auto type = c == 0 ? VyrMshElement::Tetrahedron : complex_type(tfe_complex_type(mesh, c));
      write(type, tfe_mesh_element_vertices(mesh, t), tfe_mesh_tetra_domain_tag(mesh, t), i, element);
    }
  }

  static void write(VyrMshElement::Type type, std::span<const int> vertices, int tag, int i, VyrMshElement& element) {
    VyrMshVertexIndex indices[VyrMshElement::kMaxVertices];
    // A vertex list longer than the host's record is cut to what fits, and slots past a shorter
    // list keep their default index.
    const std::size_t count = std::min(vertices.size(), std::size(indices));
    for (std::size_t k = 0; k < count; ++k) indices[k] = VyrMshVertexIndex(static_cast<std::uint32_t>(vertices[k]));
    element = VyrMshElement(type, VyrMshElement::NoOrientation, VyrMshElementIndex(static_cast<std::uint32_t>(i)),
                            indices, VyrMshTag(tag));
  }

  ElementRanges ranges_;
  std::shared_ptr<const ElementSelection> selection_;
};

using ElementService = ElementServiceOf<VyrMshElementService>;

// The elements of one domain, which a domain item owns.
class DomainContainer final : public ElementServiceOf<VyrMshElementContainer> {
 public:
  using ElementServiceOf::ElementServiceOf;

  // A clone shares the selection, and is as stale as its original.
  VyrMshElementContainer* Clone() const override {
    // Taking the revision afresh from the watch would make a stale clone look current, while its
    // flags and ranges still follow the old numbering.
    return guarded([&] { return new DomainContainer(watch(), revision(), ranges(), selection()); });
  }
};

class DomainService final : public IndexedService<VyrMshDomain> {
 public:
  DomainService(const MeshWatch& watch, std::vector<bool> visited, std::shared_ptr<const DomainIndex> index)
      : IndexedService(watch, watch.revision(), tfe_tags_domain_count(*watch.mesh())),
        visited_(std::move(visited)),
        index_(std::move(index)) {}

 private:
  bool visits(const tfe_mesh_t& mesh, int d) const override {
    // The service counts positions of the domain table, which may include records not in use;
    // these are passed over.
    return d < static_cast<int>(visited_.size()) && visited_[d] && mesh.domains && mesh.domains->has_position(d) &&
           (*mesh.domains)[d].in_use;
  }

  void read(const tfe_mesh_t& mesh, int d, VyrMshDomain& domain) const override {
    const auto index = VyrMshDomainIndex(static_cast<std::uint32_t>(d));
    const auto tag = VyrMshTag((*mesh.domains)[d].tag);
    // Each read builds a new container. If memory runs out, the item still has its index and tag,
    // but a null container.
    domain = VyrMshDomain(index, tag, guarded([&] { return new_container(mesh, d); }));
  }

  // Selects the tetrahedra of the one domain with the surface edges and triangles that they touch.
  // A triangle between two domains therefore turns up in the containers of both.
  DomainContainer* new_container(const tfe_mesh_t& mesh, int d) const {
    auto selection = std::make_shared<ElementSelection>();
    selection->edges = ElementSelection::Rule::Flagged;
    selection->triangles = ElementSelection::Rule::Flagged;
    selection->tetras = ElementSelection::Rule::Flagged;
    selection->domains.assign(static_cast<std::size_t>(d) + 1, false);
    selection->domains[d] = true;
    // The shared index confines this to the domain's own tetrahedra, so reading all domains does
    // not go through the whole mesh for each.
    flag_surface_of(mesh, index_->of(d), *selection);
    // The container takes the current revision, which equals this service's own because `read`
    // runs only on a mesh that has not changed.
    return new DomainContainer(watch(), std::move(selection));
  }

  std::vector<bool> visited_;  // by domain id
  std::shared_ptr<const DomainIndex> index_;
};

// ---- The view ----------------------------------------------------------------------------------------------------

// The watched mesh with the surface lookups that the services read. Building them drops what a volume build generated
// and so renumbers edges and triangles: the services made before see a new revision.
int prepare(const MeshWatch& watch, tfe_mesh_t*& mesh) {
  mesh = watch.mesh();
  if (mesh == nullptr) return kFailure;
  // Nothing is renumbered in this case, so services made earlier stay good.
  if (mesh->connectivity == Connectivity::Surface) return kOk;
  // Noted before the build, so that older services are stale even if the build fails partway.
  watch.note_renumbering();
  return tfe_mesh_build_surface_connectivity(*mesh);
}

class MeshView final : public VyrIMshMesh {
 public:
  MeshView(const MeshWatch& watch, const InputPoints& given, ViewKind kind, int key)
      : watch_(watch), given_(&given), kind_(kind), key_(key) {}

  // Each call makes a new service, and the view keeps no pointer to it. A null result means that
  // the mesh could not be prepared or that memory ran out.
  VyrMshVertexService* Vertices() override { return new_vertices(); }
  VyrMshVertexService* Vertices() const override { return new_vertices(); }
  VyrMshElementService* Elements() override { return new_elements(); }
  VyrMshElementService* Elements() const override { return new_elements(); }
  VyrMshDomainService* Domains() override { return new_domains(); }
  VyrMshDomainService* Domains() const override { return new_domains(); }
  VyrMshTagSystem* TagSystem() override { return nullptr; }
  VyrMshTagSystem* TagSystem() const override { return nullptr; }

 private:
  // Though const, this may rebuild the connectivity, since the mesh is reached through the watch.
  // It must come before a selection is worked out, as the flags follow the numbering that it
  // leaves.
  tfe_mesh_t* prepared_mesh() const {
    tfe_mesh_t* mesh = nullptr;
    return prepare(watch_, mesh) == kOk ? mesh : nullptr;
  }

  VyrMshVertexService* new_vertices() const {
    const tfe_mesh_t* mesh = prepared_mesh();
    if (mesh == nullptr) return nullptr;
    // The flags are built inside the guard too, so a want of memory there also ends in null.
    return guarded([&] { return new VertexService(watch_, *given_, visited_vertices(*mesh)); });
  }

  IdFlags visited_vertices(const tfe_mesh_t& mesh) const {
    // A vertex counts as used when a live tetrahedron that is not excluded holds it. The cases
    // below go through `keep`, so a matching tag alone does not list a vertex that the shown
    // volume lacks.
    IdFlags used(mesh.vertices.count);
    for_each_tetra_in(
        mesh, [](int) { return true; },
        [&](int t) {
          for (const int v : mesh.tetras.vertices[t]) used.set(v);
        });
    IdFlags visited(mesh.vertices.count);
    const auto keep = [&](int v) {
      if (used[v] && !mesh.vertices.is_deleted(v)) visited.set(v);
    };
    switch (kind_) {
      case ViewKind::All:
        for (int v = 1; v <= mesh.vertices.count; ++v) keep(v);
        break;
      case ViewKind::DomainConstraint: {
        const std::vector<bool> refers = domains_referring_to(mesh, key_);
        const auto accepts = [&](int d) { return d >= 1 && d < static_cast<int>(refers.size()) && refers[d]; };
        // A vertex shared by several tetrahedra is set more than once, which does no harm: the
        // flags list it once.
        for_each_tetra_in(mesh, accepts, [&](int t) {
          for (const int v : mesh.tetras.vertices[t]) keep(v);
        });
        break;
      }
      case ViewKind::EdgeTag:
        for (const int e : LiveIds(mesh.edges)) {
          if (mesh.edges.tag[e] != key_) continue;
          for (const int v : mesh.edges.vertices[e]) keep(v);
        }
        break;
      case ViewKind::FaceTag:
        for (const int f : LiveIds(mesh.triangles)) {
          if (mesh.triangles.tag[f] != key_) continue;
          for (const int v : mesh.triangles.vertices[f]) keep(v);
        }
        break;
      case ViewKind::VertexTag:
        for (int v = 1; v <= mesh.vertices.count; ++v) {
          if (mesh.vertices.tag[v] == key_) keep(v);
        }
        break;
    }
    return visited;
  }

  VyrMshElementService* new_elements() const {
    const tfe_mesh_t* mesh = prepared_mesh();
    if (mesh == nullptr) return nullptr;
    return guarded([&] { return new ElementService(watch_, element_selection(*mesh)); });
  }

  std::shared_ptr<const ElementSelection> element_selection(const tfe_mesh_t& mesh) const {
    using Rule = ElementSelection::Rule;
    auto selection = std::make_shared<ElementSelection>();
    selection->tag = key_;
    switch (kind_) {
      case ViewKind::All:
        selection->edges = selection->triangles = selection->tetras = Rule::All;
        break;
      case ViewKind::DomainConstraint: {
        selection->edges = selection->triangles = selection->tetras = Rule::Flagged;
        selection->domains = domains_referring_to(mesh, key_);
        std::vector<int> tetras;
        // Gathered into a list first, because flag_surface_of goes over a range of tetrahedra and
        // knows nothing of domains.
        for_each_tetra_in(
            mesh, [&](int d) { return selection->accepts_domain(d); }, [&](int t) { tetras.push_back(t); });
        flag_surface_of(mesh, tetras, *selection);
        break;
      }
      case ViewKind::EdgeTag:
        selection->edges = Rule::Tagged;
        break;
      case ViewKind::FaceTag:
        selection->triangles = Rule::Tagged;
        break;
      // The rules stay at None, so the element service of such a view exists but is empty.
      case ViewKind::VertexTag:
        break;
    }
    return selection;
  }

  VyrMshDomainService* new_domains() const {
    // The views by tag have no domains to show and answer null, as does a mesh without a domain
    // table.
    if (kind_ != ViewKind::All && kind_ != ViewKind::DomainConstraint) return nullptr;
    const tfe_mesh_t* mesh = prepared_mesh();
    if (mesh == nullptr || !mesh->domains) return nullptr;
    return guarded([&] {
      // For the whole mesh every slot is true, and the test in the service's `visits` leaves out
      // the records not in use. Slot 0 does no harm, since iteration starts at 1.
      std::vector<bool> visited = kind_ == ViewKind::All
                                      ? std::vector<bool>(static_cast<std::size_t>(mesh->domains->count()) + 1, true)
                                      : domains_referring_to(*mesh, key_);
      return new DomainService(watch_, std::move(visited), index_domains(*mesh));
    });
  }

  MeshWatch watch_;
  // Not owned: the input points must outlive the view and the vertex services that it makes.
  const InputPoints* given_;
  ViewKind kind_;
  int key_;
};

int new_view(const MeshWatch& watch, const InputPoints& given, ViewKind kind, int key, VyrIMshMesh*& view) {
  view = nullptr;
  tfe_mesh_t* mesh = nullptr;
  // Preparing the mesh here lets an error come back as a code, where the view's own methods can
  // only answer null. They prepare again all the same, since the connectivity may have changed by
  // then.
  TFE_TRY(prepare(watch, mesh));
  view = new (std::nothrow) MeshView(watch, given, kind, key);
  return view != nullptr ? kOk : kNoMemory;
}

}  // namespace

// The key of 0 is a filler, as this kind selects by no key.
int tfe_adapter_new_all(const MeshWatch& watch, const InputPoints& given, VyrIMshMesh*& view) {
  return new_view(watch, given, ViewKind::All, 0, view);
}

// Takes in the domains whose record, or one below it, stands for the constraint, so one view may
// span several domains.
int tfe_adapter_new_domain_constraint(const MeshWatch& watch, const InputPoints& given, int constraint,
                                      VyrIMshMesh*& view) {
  return new_view(watch, given, ViewKind::DomainConstraint, constraint, view);
}

// Shows the edges with this tag and their vertices, without triangles or tetrahedra; the domain
// service is null.
int tfe_adapter_new_edge(const MeshWatch& watch, const InputPoints& given, int tag, VyrIMshMesh*& view) {
  return new_view(watch, given, ViewKind::EdgeTag, tag, view);
}

int tfe_adapter_new_face(const MeshWatch& watch, const InputPoints& given, int tag, VyrIMshMesh*& view) {
  return new_view(watch, given, ViewKind::FaceTag, tag, view);
}

// Vertices are the whole content of this view: its element service is empty and its domain service
// null.
int tfe_adapter_new_vertex(const MeshWatch& watch, const InputPoints& given, int tag, VyrIMshMesh*& view) {
  return new_view(watch, given, ViewKind::VertexTag, tag, view);
}

}  // namespace tfe
