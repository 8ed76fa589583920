// What the surface looks like around each surface vertex, and in how many directions the vertex can be extruded.
//
// A vertex whose triangles form one closed fan has two sides, one for each orientation of the fan. Elsewhere (a border,
// a junction of sheets, a fan that cannot be oriented) each region of the volume around the vertex is one side. A side
// is a patch: the vertex's triangles that bound it, wound so that their normals point into it. Each patch that is a
// closed fan, of a vertex with two patches or more, gets a vertex extrusion.
#pragma once

#include <cstdint>
#include <optional>

#include "kernel/containers/owned.h"
#include "kernel/containers/tuple_map.h"
#include "kernel/containers/tuple_set.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

struct tfe_bl_t;
struct tfe_bl_action_t;

// Flags of a vertex extrusion. The layer reset moves SurfaceChecked to WasSurfaceChecked and CareAsked to Important,
// keeps OnRidgeInFan and clears the others.
enum class VeFlag : std::uint8_t {
  Counted = 1,  // in the current counting pass
  WasSurfaceChecked = 2,
  SurfaceChecked = 4,  // the surface around the extrusion was checked in this layer
  OnRidgeInFan = 8,    // the vertex lies on a ridge of one of its closed fans
  Mandatory = 16,
  Important = 32,
  CareAsked = 64,  // an extraction check asked for care here in this layer
  Warning = 128,   // raised while its point went in
};

enum class VeStatus : std::uint8_t { Unused = 0, Inserted = 1, Uninserted = 2, Stopped = 3 };

// Why an extrusion or an action stopped short of the layers asked of it: None when nothing stopped it, or when no more
// layers were asked.
enum class LayerStop : std::uint8_t {
  None = 0,
  Needle,         // the triangle is narrower than the layer is high
  ThinWall,       // the room in front of it is taken by other layers or by the other side of the wall
  KnifeEdge,      // the extrusions of its corners meet or fan out too far
  Inverted,       // the layer turns its element inside out, or a corner has no direction to grow in
  Unrecovered,    // its element could not be made of the mesh's tetrahedra
  Border,         // a neighbour without the layer took it back, where the layers end
  Unconformable,  // its element stood, but could not be made to meet its neighbours face to face
  Outside,        // the side asked of it faces out of the domain, where no layer can grow
};

// The extrusion of one vertex into one side, layer after layer.
struct tfe_bl_ve_t {
  List<tfe_bl_action_t*> actions;  // that use it; it is selected when there is one
  tfe_intlist_t forced_tetras;     // that the insertion of its point must take into its cavity
  int top = 0;                     // the point of the current layer; the vertex itself until the first layer
  int bottom = 0;                  // where the current layer starts; the vertex itself in layer 1
  Vec3 direction;                  // of the extrusion, not necessarily of unit length
  double height_factor = 1;        // applied to every height of this side
  double height = 0;               // of the current layer along the direction; 0 stops the extrusion
  double previous_height = 0;
  int vertex = 0;
  Vec3 normal;  // of the side, of unit length
  std::uint8_t flags = 0;
  VeStatus status = VeStatus::Unused;
  LayerStop rejection = LayerStop::None;  // when it is Stopped in this layer

  bool has(VeFlag flag) const { return (flags & static_cast<std::uint8_t>(flag)) != 0; }
  void set(VeFlag flag) { flags |= static_cast<std::uint8_t>(flag); }
  void clear(VeFlag flag) { flags &= static_cast<std::uint8_t>(~static_cast<std::uint8_t>(flag)); }
  bool is_selected() const { return !actions.empty(); }
};

// The surface around one vertex. Star edges are the vertex's edges on its triangles, numbered from 1 in the order
// found; triangles and patches are numbered likewise.
struct tfe_bl_vtopo_t {
  int vertex = 0;
  tfe_tripleset_t triangles;             // as the mesh stores them
  tfe_pairset_t star_edges;              // (vertex, other end)
  IdList<tfe_intlist_t> edge_triangles;  // by star edge, the triangles that hold it
  tfe_intlist_t border_edges;            // star edges of one triangle
  tfe_intlist_t nonmanifold_edges;       // of more than two
  tfe_intlist_t ridge_edges;             // of two, which make a ridge
  IdList<tfe_tripleset_t> patches;       // wound as seen from the side
  IdList<tfe_intlist_t> patch_edges;     // by patch, the star edges of its triangles
  IdList<int> patch_ve;                  // by patch, the position of its extrusion in `ves` from 1; 0 for none
  tfe_triplemap_t patch_of_triangle;     // a patch's triangle, as wound in it, to the patch
  List<Owned<tfe_bl_ve_t>> ves;
};

// The corners of a triangle given by its vertices.
inline std::array<Vec3, 3> tfe_bl_triangle_points(const tfe_mesh_t& mesh, const Triangle& f) {
  return {mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2])};
}

// Where the extrusion reaches at height h from its bottom, along its direction scaled by its height factor. None for a
// direction without length or a point that is not finite: such an extrusion has to stop.
std::optional<Vec3> tfe_bl_ve_position(const tfe_mesh_t& mesh, const tfe_bl_ve_t& ve, double h);

// Builds the record of every live surface vertex that lies in a tetrahedron, and maps the vertex to its position in
// bl.topology. Needs the vertices' tetrahedra, the tetrahedra's neighbours and stamps, the vertex stamps, the edge and
// triangle hashes and the lists of the edges at each vertex and of the triangles round each edge.
[[nodiscard]] int tfe_bl_topology_step(tfe_mesh_t& mesh, tfe_bl_t& bl);

// Fills the record of one vertex.
[[nodiscard]] int tfe_bl_topology_build(tfe_mesh_t& mesh, tfe_bl_vtopo_t& vtopo, int vertex);

// Whether the one edge that the triangles share is a ridge: they fold onto one side of it, or the angle between their
// planes exceeds boundary_layer_ridge_angle. False unless they share exactly one edge. Measured in the host's units.
// It is the sharp-fold test of the surface operators, tfe_smo_check_adjacent_pair.
bool tfe_bl_edge_is_ridge(const tfe_mesh_t& mesh, const Triangle& first, const Triangle& second);

// Walks the triangles round the vertex from the first, crossing each edge to the first triangle that holds it. Fills
// `fan` with them all, wound like the first, when they make one closed fan that can be oriented; else leaves it empty.
[[nodiscard]] int tfe_bl_vertex_triangle_fans(const tfe_tripleset_t& triangles, int vertex, tfe_tripleset_t& fan);

// The j-th star edge of patch k (both from 1), and the first two of the patch's triangles that hold it, as wound in it.
struct PatchEdge {
  Edge edge{};
  Triangle first{};
  Triangle second{};  // {0, 0, 0} when the patch has one triangle there
};
PatchEdge tfe_bl_topo_fan_info(const tfe_bl_vtopo_t& vtopo, int patch, int j);

// The j-th triangle (from 1) of the i-th non-manifold edge (from 1), as the mesh stores it.
Triangle tfe_bl_topo_edge_info(const tfe_bl_vtopo_t& vtopo, int i, int j);

// The i-th ridge edge (from 1) with its two triangles, as the mesh stores them.
PatchEdge tfe_bl_topo_ridge_edge(const tfe_bl_vtopo_t& vtopo, int i);

// The extrusion of the side whose patch holds the triangle, wound as in the patch; null for none.
tfe_bl_ve_t* tfe_bl_ve_of_triangle(const tfe_bl_vtopo_t& vtopo, const Triangle& oriented);

// Whether the vertex has more than two ridge edges.
inline bool tfe_bl_topo_is_corner(const tfe_bl_vtopo_t& vtopo) { return vtopo.ridge_edges.count() > 2; }

// What the log tells of the topology. Triangles and edges are counted once over all records.
struct TopologyCounts {
  int points = 0;
  int triangles = 0;
  int edges = 0;
  int ves = 0;
  int nonmanifold_edges = 0;
  int ridge_edges = 0;
  int non_orientable = 0;  // every record, as the log has always counted
  int corners = 0;
  int h0 = 0;
};
[[nodiscard]] int tfe_bl_topology_counts(const tfe_mesh_t& mesh, const tfe_bl_t& bl, TopologyCounts& counts);

}  // namespace tfe
