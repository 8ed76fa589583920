// The vertices, edges, triangles and tetrahedra of a mesh, as parallel arrays indexed by id.
//
// A deleted entity stays in place, flagged, until a compaction. An optional array exists only while some step needs it.
// Each store lists its arrays once, in for_each_array, and that list drives growth, new slots, moves and compaction.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/containers/id_array.h"
#include "kernel/containers/list.h"
#include "kernel/geometry/metric_record.h"
#include "kernel/mesh/local_numbering.h"

namespace tfe {

enum class VertexKind : std::uint8_t {
  CubeCorner = 0,   // corner of the start cube
  OuterArmor = 1,   // scaffolding point known to lie outside the model
  InnerArmor = 2,   // scaffolding point that may lie inside it
  Surface = 3,      // vertex of the boundary
  Uninserted = 4,   // counted by the insertion of surface vertices, but never inserted
  Steiner = 5,      // added by boundary recovery
  Volume = 6,       // interior vertex
  Provisional = 7,  // added by the optimiser, until it ends
};

// The points that the engine put in for its own work, which a repair may re-star or take out again.
constexpr bool is_helper_kind(VertexKind kind) {
  return kind == VertexKind::InnerArmor || kind == VertexKind::Steiner || kind == VertexKind::Provisional;
}

enum class VertexFlag : std::uint8_t {
  Input = 0x08,
  Interface = 0x10,  // shared with another sub-domain, so its open ball is never complete
  Required = 0x20,
  GivenSize = 0x40,  // its size came from the host
  Deleted = 0x80,
};

enum class EdgeFlag : std::uint8_t {
  Input = 0x01,
  InTetra = 0x02,  // an edge of an input tetrahedron
  Required = 0x08,
  Generated = 0x10,  // made for a triangle in volume connectivity; the next connectivity build drops it
  BoundsTriangle = 0x20,
  Intersecting = 0x40,
  Deleted = 0x80,
};

enum class TriangleFlag : std::uint8_t {
  Input = 0x01,
  InTetra = 0x02,  // a face of an input tetrahedron
  Required = 0x04,
  Generated = 0x08,  // made between domains in volume connectivity; the next connectivity build drops it
  Intersecting = 0x10,
  Deleted = 0x20,
  BoxFace = 0x40,  // on the box around the model
};

enum class TetraFlag : std::uint8_t {
  Input = 0x01,
  Required = 0x02,  // locked: no operator may change it
  Excluded = 0x04,  // outside the domains to keep
};

// What the per-tetrahedron caches hold until they are filled.
constexpr double kUnsetVolume = -1e36;
constexpr double kUnsetQuality = -2.0;
constexpr double kUnsetRadius = -1.0;
constexpr int kUnsetFace = -1;

struct Sphere {
  Vec3 centre;
  double squared_radius = kUnsetRadius;
};

// Visit stamps: a traversal draws fresh values from the counter in place of clearing the array.
struct StampArray : IdArray<std::uint32_t> {
  std::uint32_t counter = 0;

  // Gives the entity the stamp, and tells whether it had another.
  bool first_visit(int id, std::uint32_t stamp) { return std::exchange((*this)[id], stamp) != stamp; }
};

// Byte marks, with the last value that was handed out.
struct MarkArray : IdArray<std::uint8_t> {
  std::uint8_t counter = 0;
};

// A chained hash that finds an edge or a triangle by its vertices. It exists while `next` does.
struct EntityHash {
  List<int> buckets;
  IdArray<int> next;
  int entries = 0;
};

// For each entity, a linked list of the entities around it, newest first. The lists exist while `head` does.
struct IncidenceLists {
  struct Node {
    int value;
    int next;
  };

  IdArray<int> head;
  IdList<Node> nodes;
  int free_head = 0;
};

// Whether growth creates an array, or only follows one that exists.
enum class Presence { Mandatory, Optional };

template <typename Flag>
struct EntityStore {
  int count = 0;  // the highest id in use
  int capacity = 0;
  int deleted = 0;  // flagged slots among 1..count

  IdArray<std::uint8_t> flags;  // optional for tetrahedra only, which then read as having none
  StampArray stamp;
  LabelArray input_id;  // the id in the input mesh, later in the output; 0 for none

  bool has(int id, Flag flag) const { return (flags.value_or(id, 0) & static_cast<std::uint8_t>(flag)) != 0; }
  bool is_required(int id) const { return has(id, Flag::Required); }

  void set(int id, Flag flag, bool on = true) {
    if (!flags.exists()) return;
    const auto bit = static_cast<std::uint8_t>(flag);
    flags[id] = static_cast<std::uint8_t>(on ? flags[id] | bit : flags[id] & ~bit);
  }
  void clear(int id, Flag flag) { set(id, flag, false); }
};

// Scratch of a split, for each vertex.
struct SplitRecord {
  std::array<int, 2> words{};
  VertexKind kind = VertexKind::CubeCorner;
  int spare = 0;
};

struct VertexStore : EntityStore<VertexFlag> {
  static constexpr std::uint8_t kKindBits = 0x07;

  int cube_corners = 0;   // live corners of the start cube; they have the lowest ids
  int box_watermark = 0;  // the cube corners and the ids opened after them by tfe_mesh_prepare_memory

  IdArray<Vec3> point;          // in the mesh's frame
  IdArray<double> size;         // isotropic meshes only
  IdArray<Tensor> tensor;       // anisotropic meshes only
  IdArray<double> scalar_size;  // the surface weight: a length that both kinds of mesh have
  LabelArray tag;

  IdArray<tfe_metric_t> metric;  // `tensor` with its decomposition
  IdArray<int> tetra;            // one tetrahedron that holds the vertex, 0 when none does
  IncidenceLists edges;
  IdArray<int> layer_index;
  IdArray<int> layer_root;
  IdArray<double> surface_distance;
  IdArray<double> signed_surface_distance;
  IdArray<SplitRecord> split_record;
  IdArray<int> background_link;

  VertexKind kind(int v) const { return static_cast<VertexKind>(flags[v] & kKindBits); }
  void set_kind(int v, VertexKind new_kind) {
    flags[v] = static_cast<std::uint8_t>((flags[v] & ~kKindBits) | static_cast<std::uint8_t>(new_kind));
  }
  bool is_surface(int v) const { return kind(v) == VertexKind::Surface; }
  bool is_deleted(int v) const { return has(v, VertexFlag::Deleted); }

  // The size of a vertex as one value, or as six in an anisotropic mesh.
  std::span<const double> size_values(int v) const {
    return tensor.exists() ? std::span<const double>(tensor[v]) : std::span<const double>(&size[v], 1);
  }

  // Calls visit(presence, value of a new slot, the array in each of the stores). The first growth creates `size` or
  // `tensor`, by the mesh's metric.
  template <typename Visit, typename... Stores>
  static void for_each_array(Visit&& visit, Stores&... s) {
    visit(Presence::Mandatory, Vec3{}, s.point...);
    visit(Presence::Mandatory, std::uint8_t{0}, s.flags...);
    visit(Presence::Mandatory, 0.0, s.scalar_size...);
    visit(Presence::Optional, 0.0, s.size...);
    visit(Presence::Optional, Tensor{}, s.tensor...);
    visit(Presence::Optional, tfe_metric_t{}, s.metric...);
    visit(Presence::Optional, 0, s.tetra...);
    visit(Presence::Optional, 0U, s.stamp...);
    visit(Presence::Optional, 0, s.edges.head...);
    visit(Presence::Optional, 0, s.layer_index...);
    visit(Presence::Optional, 0, s.layer_root...);
    visit(Presence::Optional, 0.0, s.surface_distance...);
    visit(Presence::Optional, 0.0, s.signed_surface_distance...);
    visit(Presence::Optional, SplitRecord{}, s.split_record...);
    visit(Presence::Optional, 0, s.background_link...);
  }
};

struct EdgeStore : EntityStore<EdgeFlag> {
  IdArray<Edge> vertices;
  LabelArray tag;

  IdArray<int> link;  // the vertex at which boundary recovery split the edge, 0 for none
  MarkArray mark;
  EntityHash hash;
  IncidenceLists triangles;
  IncidenceLists tetras;
  IdArray<int> background_link;

  bool is_deleted(int e) const { return has(e, EdgeFlag::Deleted); }

  template <typename Visit, typename... Stores>
  static void for_each_array(Visit&& visit, Stores&... s) {
    visit(Presence::Mandatory, Edge{}, s.vertices...);
    visit(Presence::Mandatory, std::uint8_t{0}, s.flags...);
    visit(Presence::Optional, 0, s.link...);
    visit(Presence::Optional, 0U, s.stamp...);
    visit(Presence::Optional, std::uint8_t{0}, s.mark...);
    visit(Presence::Optional, 0, s.hash.next...);
    visit(Presence::Optional, 0, s.triangles.head...);
    visit(Presence::Optional, 0, s.tetras.head...);
    visit(Presence::Optional, 0, s.background_link...);
  }
};

// The boundary layers that a triangle asked for and kept, written when the layers are built and read when the
// hybrid elements are final, so that layers lost on the way are told of; kept with the mesh for its updates.
struct TriangleLayers {
  bool asked = false;     // layers were asked on one of its sides
  std::uint8_t stop = 0;  // why it kept fewer than asked, in the layers' own terms; 0 when it kept them all
  int kept = 0;           // the layer elements that stand on it
};

struct TriangleStore : EntityStore<TriangleFlag> {
  IdArray<Triangle> vertices;
  IdArray<int> reference;  // the input triangle it stems from, 0 for none
  LabelArray tag;

  IdArray<int> link;  // a vertex attached by boundary recovery, 0 for none
  MarkArray mark;
  EntityHash hash;
  IdArray<std::array<int, 2>> side_domains;  // the domain that the normal points into, then the one behind
  IdArray<int> owner;                        // its surface complex, 0 for none
  IdArray<int> background_link;
  IdArray<TriangleLayers> layers;

  bool is_deleted(int f) const { return has(f, TriangleFlag::Deleted); }

  template <typename Visit, typename... Stores>
  static void for_each_array(Visit&& visit, Stores&... s) {
    visit(Presence::Mandatory, Triangle{}, s.vertices...);
    visit(Presence::Mandatory, std::uint8_t{0}, s.flags...);
    visit(Presence::Mandatory, 0, s.reference...);
    visit(Presence::Optional, 0, s.link...);
    visit(Presence::Optional, 0U, s.stamp...);
    visit(Presence::Optional, std::uint8_t{0}, s.mark...);
    visit(Presence::Optional, 0, s.hash.next...);
    visit(Presence::Optional, std::array<int, 2>{}, s.side_domains...);
    visit(Presence::Optional, 0, s.owner...);
    visit(Presence::Optional, 0, s.background_link...);
    visit(Presence::Optional, TriangleLayers{}, s.layers...);
  }
};

struct TetraStore : EntityStore<TetraFlag> {
  static constexpr std::array<int, 4> kUnsetFaces{kUnsetFace, kUnsetFace, kUnsetFace, kUnsetFace};

  IdArray<Tetra> vertices;  // the first is 0 in a deleted tetrahedron

  IdArray<std::array<int, 4>> neighbours;  // across the face opposite each corner, 0 on the outside
  IdArray<int> domain;
  IdArray<int> owner;  // its complex, 0 for none
  MarkArray mark;      // the colour, which confines an operator to a region
  MarkArray mark2;     // the pass in which the optimiser last changed it

  IdArray<Sphere> sphere;
  IdArray<double> volume;  // six times the signed volume
  IdArray<double> quality;
  IdArray<std::array<int, 4>> face_cache;  // the triangle on each face, 0 for none
  bool face_cache_valid = false;

  bool is_deleted(int t) const { return vertices[t][0] == 0; }
  bool is_excluded(int t) const { return has(t, TetraFlag::Excluded); }
  int domain_of(int t) const { return domain.value_or(t, 0); }

  // Neighbours lie far apart in memory, so a walk through a large mesh mostly waits for it. These ask ahead for what
  // a step reads, so that the waits overlap. The tetrahedron of `prefetch` may be 0.
  [[gnu::always_inline]] void prefetch(int t) const {
    vertices.prefetch(t);
    neighbours.prefetch(t);
    stamp.prefetch(t);
    mark.prefetch(t);
  }
  [[gnu::always_inline]] void prefetch_neighbours(int t) const {
    for (const int n : neighbours[t]) prefetch(n);
  }

  template <typename Visit, typename... Stores>
  static void for_each_array(Visit&& visit, Stores&... s) {
    visit(Presence::Mandatory, Tetra{}, s.vertices...);
    visit(Presence::Optional, std::uint8_t{0}, s.flags...);
    visit(Presence::Optional, std::array<int, 4>{}, s.neighbours...);
    visit(Presence::Optional, 0, s.domain...);
    visit(Presence::Optional, 0, s.owner...);
    visit(Presence::Optional, 0U, s.stamp...);
    visit(Presence::Optional, std::uint8_t{0}, s.mark...);
    visit(Presence::Optional, std::uint8_t{0}, s.mark2...);
    visit(Presence::Optional, Sphere{}, s.sphere...);
    visit(Presence::Optional, kUnsetVolume, s.volume...);
    visit(Presence::Optional, kUnsetQuality, s.quality...);
    visit(Presence::Optional, kUnsetFaces, s.face_cache...);
  }
};

}  // namespace tfe
