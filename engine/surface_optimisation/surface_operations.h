// Local changes of the boundary surface of a tetrahedral mesh: collapse, split, insertion in a triangle, move and swap
// of boundary triangles, and the removal of a volume edge. Each changes the surface, then mends the tetrahedra around
// the change, and reports its outcome in a status word of the context.
//
// A context belongs to one user (the surface optimiser, the boundary layers, the quadrangle conformity, the box,
// morphing) and serves one mesh at a time; it holds no pointer to the mesh. The protocol is fixed: `tfe_smo_reset`,
// the setters that the user wants, one operator call, then its status word, its `done` flag and the result list. Every
// option is 0 after a reset, and 0 switches its check off.
//
// An edge is named by a tetrahedron that holds it and a signed local edge k: k = 1..6 names the tetrahedron's corners
// (1,2), (2,3), (3,1), (4,1), (4,2), (4,3), taken from the first to the second; -k is the same edge the other way. The
// first end is `a`, the vertex that a collapse removes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kernel/containers/list.h"
#include "kernel/containers/owned.h"
#include "kernel/containers/tuple_map.h"
#include "kernel/containers/tuple_set.h"
#include "kernel/geometry/vec3.h"
#include "kernel/mesh/ball.h"
#include "kernel/mesh/mesh.h"
#include "operators/edge_shell.h"
#include "operators/insertion_workspace.h"

namespace tfe {

// The outcome of the last call of each operator. None means not called since the reset.
enum class SmoRemovalStatus : std::uint8_t { None = 0, EdgeAbsent = 1, ShellNotBuilt = 2, GivenUp = 3 };
enum class SmoInsertionStatus : std::uint8_t { None = 0, Done = 1, Constraint = 2, Shape = 3, VolumeNotRepaired = 4 };
// Shape: area, quality or quality gain. Constraint: also a shell that could not be built.
enum class SmoSplitStatus : std::uint8_t {
  None = 0,
  Done = 1,
  Constraint = 2,
  DihedralAngle = 3,
  Shape = 4,
  VolumeNotRepaired = 6,
};
enum class SmoSwapStatus : std::uint8_t {
  None = 0,
  Done = 1,
  Constraint = 2,
  DihedralAngle = 3,
  Shape = 4,  // area, orientation or quality
  VolumeNotRepaired = 5,
};
// FeatureAngle: a dihedral or feature-line angle. Constraint: also a ball that could not be collected.
enum class SmoCollapseStatus : std::uint8_t {
  None = 0,
  Done = 1,
  Constraint = 2,
  FeatureAngle = 3,
  Shape = 4,  // normal check, quality or quality gain
  VolumeNotRepaired = 5,
};
enum class SmoMoveStatus : std::uint8_t {
  None = 0,
  Done = 1,
  Constraint = 2,  // also nothing to improve
  FeatureAngle = 3,
  NoPosition = 4,
  VolumeNotRepaired = 5,
};

struct SmoStatusWords {
  SmoRemovalStatus removal = SmoRemovalStatus::None;
  SmoInsertionStatus insertion = SmoInsertionStatus::None;
  SmoSplitStatus split = SmoSplitStatus::None;
  SmoSwapStatus swap = SmoSwapStatus::None;
  SmoCollapseStatus collapse = SmoCollapseStatus::None;
  SmoMoveStatus move = SmoMoveStatus::None;
};

// What the operators must respect. Lengths, areas and volumes are in the mesh's frame; angles in degrees.
// Brings a place that a move of vertex v tries onto the surface that v must keep; false in `placed` when there is no
// such point, and the place is then not tried.
struct SmoPlacement {
  int (*place)(const tfe_mesh_t& mesh, void* user, int v, Vec3& x, bool& placed) = nullptr;
  void* user = nullptr;
};

struct tfe_smo_opts_t {
  double tolerance = 0;             // written into every ball and shell operation record as the volume floor
  double volume_quality_floor = 0;  // likewise, as their quality floor
  double min_triangle_area = 0;     // split, swap, insertion
  double min_triangle_quality = 0;  // for the worst new triangle; also a floor of the ball operations
  double min_quality_gain = 0;      // new worst / old worst triangle quality; also written into the ball operations
  double max_dihedral_angle = 0;    // between the normals of two edge-adjacent surface triangles worked across
  double min_edge_length_sq = 0;    // for a new or moved surface edge
  std::array<int, 2> tag_filter{};  // the second, when not 0, is the tag of every triangle touched; the first is unread
  bool protect_complexes = false;   // touch no triangle of a surface complex
  bool check_complex_edges = false;      // touch a complex's triangle only across an edge of its outline
  bool protect_linked_vertices = false;  // collapse and move refuse a vertex with a boundary-layer link
  bool no_volume_repair = false;         // give up when the direct volume operation fails
  bool flagged_edges_only = false;       // swap only edges with the generated-edge flag; others are feature edges
  bool surface_edges_only = false;       // collapse only surface edges; non-manifold edges are feature edges
  bool check_sharp_angles = false;       // edges at a sharp fold (tfe_smo_check_adjacent_pair) are feature edges
  bool join_ridge_paths = false;         // a collapse may join two paths of one ridge of the background (between
                                         // the same two patches, from a shared end) across the sliver between them
  bool move_single_try = false;          // a move to an explicit target tries the full step only
  bool keep_tag_boundaries = false;      // an edge between two triangle tags is a feature edge, or is not swapped
  std::array<int, 3> stamps{};           // marks of the ball and shell workspaces; the middle one, when not 0, is the
                                         // surface-element mark that every triangle touched must carry
  bool record_flips = false;             // collapse and move list the triangles that fail their normal check
  SmoPlacement placement;                // none: a move tries its places as they come
  double max_departure = 0;              // a move refuses a place from which the triangles at the vertex pass farther
                                         // than this from the place it leaves; 0 for no bound
  bool keep_orientation = false;         // a move refuses a place where a triangle at the vertex turns over, and a
                                         // move or a collapse one where two triangles there fold together more
                                         // tightly, under a right angle (FoldRule: across a ridge of the input,
                                         // under 20 degrees)

  // A move or a collapse refuses to sweep more than the share of the volume of a domain into it or out of it
  // (tfe_smo_sweeps_a_share); a share of 0 or a domain past the volumes, by domain id, has no bound.
  double max_domain_share = 0;
  std::span<const double> domain_volumes;
};

struct SmoTimes {
  double operators = 0;  // whole operator calls
  double volume = 0;     // the ball and shell operations that carry out a change
  double repair = 0;     // cavity update, blocking-tetrahedron repair and the repair steps
  double clean = 0;      // the volume clean
};

// Where the last collapse, split or swap worked: written when the operated edge has exactly two surface triangles.
struct SmoFrame {
  Vec3 normal{};          // unit normal of the larger of the two triangles, the second oriented like the first
  double size = 0;        // the longest edge of that triangle
  Vec3 centre{};          // midpoint of the edge (collapse, swap) or the new vertex (split)
  int centre_vertex = 0;  // removed end of a collapse, first end of a swap, new vertex of a split
};

// The repair's maps from a key to the temporary vertex made for it.
using tfe_smo_edge_point_map_t = TupleMap<TupleSet<std::array<int, 5>>, int>;  // (p, q, a, b, c)

struct tfe_smo_t {
  tfe_smo_opts_t opts;

  // Work sets: emptied, with their storage kept, by a reset.
  tfe_intset_t repair_vertices;                 // handed by a failed volume operation to the repair
  tfe_triplemap_t triangle_points;              // made by the repair around the vertices
  tfe_smo_edge_point_map_t edge_points;         // made around the vertices, inserted near the edges
  tfe_intset_t temporary_vertices;              // made by the repair, collapsed away by the volume clean
  tfe_oriented_tripleset_t replaced_triangles;  // the surface triangles on the operated edge

  SmoFrame frame;  // not touched by a reset

  int repair_step = 0;  // the last one run
  SmoStatusWords status;
  tfe_intlist_t results;  // triangles recorded under record_flips
  SmoTimes times;         // cleared by tfe_smo_reset_timers only

  // Workspaces. Each has one user, so that nested calls never share one.
  struct Workspaces {
    tfe_ball_t repair_ball;    // collapse of temporaries, volume swap, volume clean
    tfe_ball_t blocking_ball;  // blocking-tetrahedron repair
    tfe_ball_t update_ball;    // cavity update
    tfe_ball_t collapse_ball;
    tfe_ball_t move_ball;
    tfe_shell_t swap_volume_shell;
    tfe_shell_t blocking_shell;
    tfe_shell_t update_shell;
    tfe_shell_t removal_shell;
    tfe_shell_t split_shell;
    tfe_shell_t swap_shell;
    tfe_insert_ws_t repair_insertion;    // beside the triangles, around the vertices, near the edges
    tfe_insert_ws_t blocking_insertion;  // blocking-tetrahedron repair
    tfe_intlist_t repair_starts;         // start tetrahedra beside the triangles and around the vertices
    tfe_intlist_t blocking_starts;
    tfe_intset_t split_complexes;
    tfe_intset_t collapse_triangles;
    tfe_intset_t collapse_feature_edges;
    tfe_intset_t collapse_complexes;
    tfe_intset_t move_triangles;
    tfe_intset_t move_feature_edges;
    tfe_tripleset_t base_triangles;  // of the repair around the vertices
  } ws;
};

// The context, or null when memory runs out. Its workspaces grow on demand.
[[nodiscard]] Owned<tfe_smo_t> tfe_smo_new();

// Clears every option, the work sets, the result list, the repair step and the status words. Keeps the frame, the
// times and the workspaces.
void tfe_smo_reset(tfe_smo_t& smo);
inline void tfe_smo_reset_timers(tfe_smo_t& smo) { smo.times = {}; }

inline void tfe_smo_set_tolerance(tfe_smo_t& smo, double value) { smo.opts.tolerance = value; }
inline void tfe_smo_set_volume_quality_floor(tfe_smo_t& smo, double value) { smo.opts.volume_quality_floor = value; }
inline void tfe_smo_set_min_triangle_area(tfe_smo_t& smo, double value) { smo.opts.min_triangle_area = value; }
inline void tfe_smo_set_min_triangle_quality(tfe_smo_t& smo, double value) { smo.opts.min_triangle_quality = value; }
inline void tfe_smo_set_min_quality_gain(tfe_smo_t& smo, double value) { smo.opts.min_quality_gain = value; }
inline void tfe_smo_set_max_dihedral_angle(tfe_smo_t& smo, double degrees) { smo.opts.max_dihedral_angle = degrees; }
inline void tfe_smo_set_min_edge_length_sq(tfe_smo_t& smo, double value) { smo.opts.min_edge_length_sq = value; }
inline void tfe_smo_set_tag_filter(tfe_smo_t& smo, int unread, int tag) { smo.opts.tag_filter = {unread, tag}; }
inline void tfe_smo_set_protect_complexes(tfe_smo_t& smo, bool on) { smo.opts.protect_complexes = on; }
inline void tfe_smo_set_check_complex_edges(tfe_smo_t& smo, bool on) { smo.opts.check_complex_edges = on; }
inline void tfe_smo_set_protect_linked_vertices(tfe_smo_t& smo, bool on) { smo.opts.protect_linked_vertices = on; }
inline void tfe_smo_set_no_volume_repair(tfe_smo_t& smo, bool on) { smo.opts.no_volume_repair = on; }
inline void tfe_smo_set_flagged_edges_only(tfe_smo_t& smo, bool on) { smo.opts.flagged_edges_only = on; }
inline void tfe_smo_set_surface_edges_only(tfe_smo_t& smo, bool on) { smo.opts.surface_edges_only = on; }
inline void tfe_smo_set_check_sharp_angles(tfe_smo_t& smo, bool on) { smo.opts.check_sharp_angles = on; }
inline void tfe_smo_set_join_ridge_paths(tfe_smo_t& smo, bool on) { smo.opts.join_ridge_paths = on; }
inline void tfe_smo_set_move_single_try(tfe_smo_t& smo, bool on) { smo.opts.move_single_try = on; }
inline void tfe_smo_set_placement(tfe_smo_t& smo, SmoPlacement placement) { smo.opts.placement = placement; }
inline void tfe_smo_set_keep_orientation(tfe_smo_t& smo, bool on) { smo.opts.keep_orientation = on; }
inline void tfe_smo_set_max_departure(tfe_smo_t& smo, double length) { smo.opts.max_departure = length; }
inline void tfe_smo_set_domain_bound(tfe_smo_t& smo, std::span<const double> volumes, double share) {
  smo.opts.domain_volumes = volumes;
  smo.opts.max_domain_share = share;
}
inline void tfe_smo_set_keep_tag_boundaries(tfe_smo_t& smo, bool on) { smo.opts.keep_tag_boundaries = on; }
inline void tfe_smo_set_stamps(tfe_smo_t& smo, int tetra, int face, int edge) { smo.opts.stamps = {tetra, face, edge}; }
inline void tfe_smo_set_normal_check(tfe_smo_t& smo, bool record) { smo.opts.record_flips = record; }

inline int tfe_smo_result_count(const tfe_smo_t& smo) { return smo.results.count(); }
inline int tfe_smo_result_get(const tfe_smo_t& smo, int i) { return smo.results[i - 1]; }  // i = 1..count

// Adds the oriented triangle to the replaced set, matched up to rotation.
[[nodiscard]] int tfe_smo_add_replaced_triangle(tfe_smo_t& smo, int a, int b, int c);

// The operators. Each returns kOk also when it refuses (then `done` is false and its status word says why), kNoMemory,
// or the first failing status of the kernel. `done` is written first.
[[nodiscard]] int tfe_smo_collapse_edge(tfe_mesh_t& mesh, tfe_smo_t& smo, int tetra, int signed_edge, bool& done);
[[nodiscard]] int tfe_smo_split_edge(tfe_mesh_t& mesh, tfe_smo_t& smo, int new_vertex, int tetra, int signed_edge,
                                     bool& done);
// The triangle is the face of the tetrahedron opposite its corner `face` (1..4).
[[nodiscard]] int tfe_smo_insert_in_triangle(tfe_mesh_t& mesh, tfe_smo_t& smo, int new_vertex, int tetra, int face,
                                             bool& done);
// Moves corner `corner` (1..4) of the tetrahedron to the target, or to a better place of its own when target is null.
[[nodiscard]] int tfe_smo_move_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, int tetra, int corner, const Vec3* target,
                                      bool& done);
[[nodiscard]] int tfe_smo_swap_edge(tfe_mesh_t& mesh, tfe_smo_t& smo, int tetra, int signed_edge, bool& done);
// `absent` is true when the edge (a, b) is not in the volume mesh at the end.
[[nodiscard]] int tfe_smo_remove_volume_edge(tfe_mesh_t& mesh, tfe_smo_t& smo, int a, int b, bool& absent);

// The volume repair that the operators escalate to. `ran` is false once the steps are exhausted.
[[nodiscard]] int tfe_smo_volume_repair(tfe_mesh_t& mesh, tfe_smo_t& smo, bool& ran);
[[nodiscard]] int tfe_smo_improve_link_vertices(tfe_mesh_t& mesh, tfe_smo_t& smo, tfe_ball_t& ball, int& improved);
[[nodiscard]] int tfe_smo_repair_blocking_tetra(tfe_mesh_t& mesh, tfe_smo_t& smo, int tetra, bool& changed);
[[nodiscard]] int tfe_smo_volume_clean(tfe_mesh_t& mesh, tfe_smo_t& smo);
[[nodiscard]] int tfe_smo_repair_volume_swap(tfe_mesh_t& mesh, tfe_smo_t& smo, int& swapped);

// The temporary points of the repair steps.
[[nodiscard]] int tfe_smo_repair_insert_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo);
[[nodiscard]] int tfe_smo_repair_rebuild_base(tfe_mesh_t& mesh, tfe_smo_t& smo);
[[nodiscard]] int tfe_smo_repair_tmp_ortho(tfe_mesh_t& mesh, tfe_smo_t& smo, int& inserted);
[[nodiscard]] int tfe_smo_repair_tmp_extra(tfe_mesh_t& mesh, tfe_smo_t& smo, int& inserted);

}  // namespace tfe
