// The engine's working mesh and the context of one sub-domain. One thread works on it at a time; nothing is locked.
#pragma once

#include <tessiva/types.h>

#include <cstdint>
#include <optional>
#include <span>

#include "kernel/containers/owned.h"
#include "kernel/containers/tuple_map.h"
#include "kernel/geometry/box.h"
#include "kernel/mesh/entity_stores.h"
#include "kernel/mesh/frame.h"
#include "kernel/mesh/parameters.h"

namespace tfe {

struct tfe_mesh_t;

// Owned by the mesh, and defined with the code that builds them.
struct tfe_pointgrid_t;
struct tfe_surfgrid_t;
struct tfe_voxgrid_t;
struct tfe_armor_grid_t;
struct tfe_domsize_t;

// Which lookups are built: none, the hashes of the surface as given, or those of a surface completed with the edges
// of its triangles and the triangles between domains.
enum class Connectivity { None, Surface, Volume };

enum class DomainMode { None, PerTriangleSide, PerTetra };

// A set of tetrahedra bounded by triangles, or a union of such domains.
struct Domain {
  int tag = 0;
  int constraint = 0;  // position in the domain specification, from 1; 0 for none
  bool in_use = false;
  tfe_intlist_t children;
};

// Names a region by a seed triangle seen from one side; the order of the key tells the side.
struct SubdomainDescription {
  Triangle key{};
  int triangle = 0;     // the mesh triangle that carries it, 0 for none
  int orientation = 0;  // +1 when that triangle is a rotation of the key, -1 when it is reversed
  int tag = 0;
  int input_index = 0;
};

struct DescriptionTable {
  IdList<SubdomainDescription> records;
  std::optional<tfe_triplemap_t> by_key;
};

// Elements that the mesh holds as groups of simplices: hybrid cells over tetrahedra, or polygons over triangles.
struct GroupStore {
  struct Group {
    std::uint8_t type = 0;
    bool deleted = false;
    int priority = 0;
    int vertex_start = 0;  // in vertex_pool
    int vertex_count = 0;
    int member_start = 0;  // in member_pool
    int member_count = 0;  // 0 until the element is realised in the mesh
  };

  bool exists = false;
  IdList<Group> groups;
  int deleted = 0;
  tfe_intlist_t vertex_pool;
  tfe_intlist_t member_pool;
  int freed_members = 0;
};

// The input surface as surface optimisation projects onto it: a frozen copy of the surface, its patches (topology
// faces), feature curves (topology edges) and corners (topology vertices), and search trees over the copy. Topology
// entities share one numbering from 1, faces first. The mesh's own entities point into it through their
// `background_link` arrays.
struct BackgroundTessellation {
  IdList<Vec3> points;
  IdList<Edge> edges;
  IdList<Triangle> triangles;
  IdList<int> point_entity;  // the corner of each copied vertex, 0 for none
  IdList<int> edge_entity;   // the curve of each copied edge, 0 inside a patch
  IdList<int> triangle_entity;

  IdList<int> faces;  // entity ids, by kind
  IdList<int> curves;
  IdList<int> corners;
  int entity_count = 0;

  IncidenceLists point_edges;     // the copied edges at each copied vertex
  IncidenceLists edge_triangles;  // the copied triangles at each copied edge

  Owned<tfe_pointgrid_t> point_tree;
  Owned<tfe_pointgrid_t> edge_tree;
  Owned<tfe_pointgrid_t> triangle_tree;
};

// Entities that a stage has made and that the operators can be told to keep.
struct ModifiedSets {
  tfe_intset_t vertices;
  tfe_pairset_t edges;
  tfe_tripleset_t faces;
};

// The edges and faces of hybrid elements.
struct ProtectedSets {
  tfe_pairset_t edges;
  tfe_tripleset_t faces;
};

// The crossings of surface entities that were reported, so that each is reported once.
struct IntersectionRegistries {
  TupleSet<std::array<int, 3>> vertex_edge;
  TupleSet<std::array<int, 4>> vertex_triangle;
  TupleSet<std::array<int, 4>> edge_edge;
  TupleSet<std::array<int, 5>> edge_triangle;
};

// The measures in force; each step installs those it wants.
struct QualityFunctions {
  using Volume = double (*)(const tfe_mesh_t& mesh, const Tetra& tetra);
  using OfTetra = double (*)(const tfe_mesh_t& mesh, const Tetra& tetra, double volume);
  using OfHybrid = double (*)(const tfe_mesh_t& mesh, std::span<const int> vertices);

  Volume volume = nullptr;  // six times the signed volume
  OfTetra tetra = nullptr;
  OfHybrid pyramid = nullptr;
  OfHybrid prism = nullptr;
  OfHybrid hexa = nullptr;
};

// The inputs are not const because a metric decomposes itself on demand.
struct MetricFunctions {
  void (*propagate)(tfe_metric_t& source, const Vec3& edge, double distance, double factor,
                    tfe_metric_t& out) = nullptr;
  void (*intersect)(tfe_metric_t& a, tfe_metric_t& b, tfe_metric_t& out) = nullptr;
};

// While the volume beyond boundary layers is filled, the thin sizes that their metrics ask across the layers grow back,
// within a few times themselves, to the spacing that the surface asks for.
struct ThinSizeRecovery {
  bool on = false;
  IdArray<double> spacing;  // by vertex made meanwhile, that spacing; 0, or past the end, where it was not kept
};

// The sub-domains of a run that a mesh stands for, numbered from 1.
struct PartRange {
  int first = 0;
  int middle = 0;
  int last = 0;
  int total = 0;

  bool is_leaf() const { return first == last; }
  bool covers_all() const { return first == 1 && last == total; }
};

// The room that tfe_mesh_prepare_memory made and that is not yet taken.
struct ReservedSlots {
  int vertices = 0;
  int edges = 0;
  int triangles = 0;
  int next_vertex = 0;
};

struct OperationCounters {
  struct Tally {
    std::int64_t attempts = 0;
    std::int64_t successes = 0;
  };

  Tally cavity_builds;
  Tally cavity_commits;
  Tally shell_builds;
  Tally shell_choices;
  Tally shell_removals;
  Tally flips;
  Tally ball_collections;
  Tally moves;
  Tally smoothings;
  Tally collapses;
};

struct Timers {
  struct Reading {
    double cpu = 0;
    double elapsed = 0;
  };

  Reading creation;
  Reading intermediate;
  Reading last;
};

// Answers whether a candidate point is rejected. The point and its size (one value or six) are in input units.
using VertexFilter = bool (*)(const Vec3& point, std::span<const double> size, void* data);

struct tfe_mesh_t {
  tessiva_context_t* context = nullptr;  // borrowed
  Callback<tessiva_message_cb_t> on_message;
  Callback<tessiva_interrupt_cb_t> on_interrupt;
  MeshParameters params;

  VertexStore vertices;
  EdgeStore edges;
  TriangleStore triangles;
  TetraStore tetras;
  GroupStore complexes;
  GroupStore surface_complexes;
  Connectivity connectivity = Connectivity::None;
  ReservedSlots reserved;

  std::optional<IdList<Domain>> domains;
  DomainMode domain_mode = DomainMode::None;
  Owned<tessiva_tag_system_t> tag_system;
  DescriptionTable descriptions;                 // keyed by the mesh's vertex ids
  DescriptionTable input_descriptions;           // keyed by input vertex ids
  std::optional<tfe_intmap_t> input_vertex_map;  // input id to mesh vertex
  int quadrangle_reference_base = 0;             // the halves of input quadrangle k have references base + 2k - 1, + 2k

  Frame frame;
  Box outer_box{{}, {}};                 // the start cube
  Box input_box{{}, {}};                 // the input, with the box around the model when one is created
  Box flow_box{{}, {}};                  // the model alone, when it lies in such a box
  std::array<int, 8> cfd_box_corners{};  // vertex ids

  Owned<tfe_pointgrid_t> insertion_grid;  // vertices are not compacted while it exists
  Owned<tfe_surfgrid_t> surface_grid;
  Owned<tfe_voxgrid_t> voxel_grid;  // one counted reference; in input units
  Owned<tfe_armor_grid_t> armor_grid;
  Owned<tfe_domsize_t> domain_sizes;
  BackgroundTessellation background;

  std::optional<ModifiedSets> modified;
  std::optional<ProtectedSets> protected_sets;
  IntersectionRegistries intersections;
  int intersecting_edges = 0;
  int intersecting_triangles = 0;

  QualityFunctions quality;
  MetricFunctions metric;
  ThinSizeRecovery thin_sizes;
  double worst_quality = 0;
  double worst_user_quality = 0;

  PartRange parts;
  bool single_subdomain = false;
  int last_step_done = 0;
  Callback<VertexFilter> vertex_filter;
  std::uint32_t random_state = 0;
  tfe_intlist_t scratch;
  OperationCounters counters;
  Timers timers;

  const Vec3& point(int v) const { return vertices.point[v]; }
};

// An empty mesh with the context's callbacks. Null when memory runs out.
Owned<tfe_mesh_t> tfe_mesh_create(tessiva_context_t& context);

}  // namespace tfe
