// The staged optimiser of the boundary surface and of the tetrahedra next to it. It brings surface edges to the lengths
// of the size field, removes sliver triangles and short edges, raises the shape of bad triangles, mends places where
// two sheets of the surface nearly touch, and smooths the surface back onto the input. Every change of the surface goes
// through the surface operators; a few passes work on the volume layer next to it.
//
// The triangles to work on carry a triangle mark of at least the context's stamp. Each iteration of a stage loop starts
// with tfe_so_begin_iteration, which gives fresh visit stamps to those triangles and their edges: a pass works on the
// surface as it stood at the start of its iteration. Lengths and volumes are in the mesh's frame.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/containers/owned.h"
#include "kernel/mesh/ball.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/mesh.h"
#include "operators/edge_shell.h"
#include "operators/insertion_workspace.h"
#include "surface_optimisation/background_projection.h"
#include "surface_optimisation/surface_operations.h"
#include "surface_optimisation/value_sort.h"

namespace tfe {

// Quality classes, in order; an element falls in the first whose bound exceeds its quality.
enum QualityClass { kSliver = 0, kBad = 1, kIntermediate = 2, kGood = 3, kQualityClasses = 4 };

struct SoStatistics {
  std::array<double, kQualityClasses> bounds{};  // the last, 1, is printed and never compared
  std::array<int, kQualityClasses> counts{};
  std::array<int, kQualityClasses> previous_counts{};
  std::array<double, kQualityClasses> worst{};
  std::array<double, kQualityClasses> previous_worst{};
  std::array<int, kQualityClasses> earlier_counts{};  // of the iteration start before the previous one
  std::array<double, kQualityClasses> earlier_worst{};
  std::array<int, kQualityClasses> worst_element{};  // 0 for none

  int class_of(double quality) const;
};

// The entity kinds in the order in which an iteration start compacts them.
enum CompactedKind { kCompactedTetras = 0, kCompactedTriangles = 1, kCompactedEdges = 2, kCompactedVertices = 3 };

struct tfe_so_t {
  double tolerance = 0;
  double volume_quality_floor = 0;
  double min_triangle_area = 0;
  double min_triangle_quality = 0;
  double max_dihedral_angle = 0;  // degrees
  double size_factor = 0;         // an edge is long from 2 x factor size units squared, short up to 0.5 / factor
  double min_edge_length = 0;     // 0: no short-edge removal
  double min_edge_length_sq = 0;
  bool no_volume_repair = false;
  bool density_off = false;
  bool flagged_edges_only = false;
  bool keep_tag_boundaries = false;
  bool check_sharp_angles = false;
  // Protections that the operators get from a caller such as morphing: quadrangle complexes, their diagonal edges, and
  // vertices with a link entry.
  bool protect_complexes = false;
  bool check_complex_edges = false;
  bool protect_linked_vertices = false;
  // Set once boundary layers stand: the density stage lets the thin sizes that their metrics ask across the layers grow
  // back to the surface's spacing within the distance, as the volume beyond the layers does.
  bool recover_thin_sizes = false;
  // Set where the surface is the input's and must stay it, as beside imprinted layers: the sliver stage's moves keep
  // the maximal dihedral angle, so that a vertex where the input bends within one patch does not leave the bend and
  // tilt its triangles through the solid or out of it.
  bool moves_keep_bends = false;

  Owned<tfe_smo_t> smo;
  Owned<tfe_so_point_t> query;
  tfe_so_lists_t sort;

  SoStatistics volume_stats;
  SoStatistics surface_stats;
  int iteration_triangles = 0;
  int iteration_tetras = 0;
  int rehash_triangles = 0;
  int iteration = 0;
  bool iteration_open = false;
  double iteration_start = 0;
  std::array<Compaction, 4> compactions;  // by CompactedKind, from the last iteration start

  std::uint8_t stamp = 0;  // the triangle mark of the optimised triangles
  std::uint32_t triangle_visit = 0;
  std::uint32_t edge_visit = 0;
  double input_diagonal = 0;    // of the background, once the smoothing or the drift check has needed it
  List<double> domain_volumes;  // by domain id, as tfe_so_measure_domains found them; while empty, none is bound
  int placed_vertex = 0;        // the vertex that a move placed on the input last, and from where
  Vec3 placed_from;

  tfe_ball_t armor_ball;
  tfe_ball_t overlap_ball;
  tfe_shell_t topology_shell;
  tfe_shell_t armor_shell;
  tfe_insert_ws_t armor_insertion;
  tfe_intlist_t forced_tetras;

  double sliver_bound() const { return surface_stats.bounds[kSliver]; }
  double bad_bound() const { return surface_stats.bounds[kBad]; }
  double intermediate_bound() const { return surface_stats.bounds[kIntermediate]; }
  double volume_sliver_bound() const { return volume_stats.bounds[kSliver]; }
  double volume_bad_bound() const { return volume_stats.bounds[kBad]; }
};

// Null when memory runs out.
[[nodiscard]] Owned<tfe_so_t> tfe_so_new(tfe_mesh_t& mesh);

// Writes the defaults and the statistics bounds, and takes the stamp of the optimised triangles from the mesh's
// triangle marks, which should exist.
void tfe_so_set_defaults(tfe_mesh_t& mesh, tfe_so_t& so);

// Measures the volume of each domain, which no move or collapse of the stages may change by more than a small share.
// Without it they change the domains freely.
[[nodiscard]] int tfe_so_measure_domains(const tfe_mesh_t& mesh, tfe_so_t& so);

void tfe_so_set_min_edge_length(tfe_so_t& so, double length);
inline void tfe_so_set_density_off(tfe_so_t& so, bool off) { so.density_off = off; }
inline void tfe_so_set_max_dihedral_angle(tfe_so_t& so, double degrees) { so.max_dihedral_angle = degrees; }

// Make a triangle, or every live triangle of a tag, one of those that the optimiser works on.
void tfe_so_stamp_triangle(tfe_mesh_t& mesh, const tfe_so_t& so, int triangle);
void tfe_so_stamp_tag(tfe_mesh_t& mesh, const tfe_so_t& so, int tag);

// Hands the context's options to the surface operators: a pass resets them, pushes these, then sets its own.
void tfe_so_push_options(tfe_so_t& so);

// Whether the optimiser works on the triangle, and whether this iteration has visited it or its edge yet.
bool tfe_so_is_optimised(const tfe_mesh_t& mesh, const tfe_so_t& so, int triangle);
bool tfe_so_is_worked_on(const tfe_mesh_t& mesh, const tfe_so_t& so, int triangle);
bool tfe_so_edge_is_visited(const tfe_mesh_t& mesh, const tfe_so_t& so, int edge);

double tfe_so_elapsed_seconds();

// Closes the time measurement of the last iteration, compacts the mesh when enough is deleted, rebuilds the hashes when
// the surface has grown fourfold, takes fresh visit stamps and counts the elements by quality class. kInterrupted when
// the host asks to stop.
[[nodiscard]] int tfe_so_begin_iteration(tfe_mesh_t& mesh, tfe_so_t& so);
void tfe_so_close_iteration(const tfe_mesh_t& mesh, tfe_so_t& so);

// The change of the sliver count between the last two iteration starts, in percent.
double tfe_so_sliver_change(const tfe_so_t& so);
// Whether the bad and intermediate counts changed by more than the threshold, in percent. Not when every class of
// triangles and tetrahedra is back to what it was two iteration starts ago: the passes undid their own work.
bool tfe_so_quality_classes_moved(const tfe_so_t& so, double threshold);

// The stages, each on the optimised triangles.
[[nodiscard]] int tfe_so_adjust_density(tfe_mesh_t& mesh, tfe_so_t& so);
[[nodiscard]] int tfe_so_remove_slivers_and_min_edges(tfe_mesh_t& mesh, tfe_so_t& so);
[[nodiscard]] int tfe_so_enhance_quality(tfe_mesh_t& mesh, tfe_so_t& so);
[[nodiscard]] int tfe_so_finalize(tfe_mesh_t& mesh, tfe_so_t& so);

// The last sliver loop, without feature checks; nothing when the last iteration start counted no sliver.
[[nodiscard]] int tfe_so_remove_remaining_slivers(tfe_mesh_t& mesh, tfe_so_t& so);
// The quality collapse, swap, insertion and move passes with these modes, the move with its own first mode.
[[nodiscard]] int tfe_so_enhance_quality_passes(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int move_a);

// Smooths the size field over the vertices before a density stage.
[[nodiscard]] int tfe_so_prepare_density(tfe_mesh_t& mesh);

// The passes, each counting its successes. `a` asks the operators to give up without a volume repair; `b` switches the
// feature checks on (or, for the quality passes, works on gap-filling triangles alone).
[[nodiscard]] int tfe_so_remove_min_edges(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count);
[[nodiscard]] int tfe_so_remove_slivers_flat(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count);
[[nodiscard]] int tfe_so_remove_slivers_orthogonal(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count);
[[nodiscard]] int tfe_so_remove_slivers_regular(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count);
[[nodiscard]] int tfe_so_remove_slivers_move(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count);
[[nodiscard]] int tfe_so_remove_slivers_move_centroid(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count);
[[nodiscard]] int tfe_so_enhance_quality_collapse(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count);
[[nodiscard]] int tfe_so_enhance_quality_swap(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count);
[[nodiscard]] int tfe_so_enhance_quality_insert(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count);
[[nodiscard]] int tfe_so_enhance_quality_move(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count);
[[nodiscard]] int tfe_so_enhance_quality_cross_pinched(tfe_mesh_t& mesh, tfe_so_t& so, int& count);
[[nodiscard]] int tfe_so_enhance_quality_cross_overlap(tfe_mesh_t& mesh, tfe_so_t& so, int& count);
[[nodiscard]] int tfe_so_finalize_details(tfe_mesh_t& mesh, tfe_so_t& so, int& count);
[[nodiscard]] int tfe_so_finalize_smooth(tfe_mesh_t& mesh, tfe_so_t& so, int a, int bound_index, int& count);

// The volume layer next to the surface: a temporary point above bad triangles that face a long edge, the removal of
// edges of bad tetrahedra standing on the surface, and the removal of the temporary points again.
[[nodiscard]] int tfe_so_optimise_volume_armor(tfe_mesh_t& mesh, tfe_so_t& so, int& count);
[[nodiscard]] int tfe_so_optimise_volume_topology(tfe_mesh_t& mesh, tfe_so_t& so, int& count);
[[nodiscard]] int tfe_so_optimise_volume_armor_connectivity(tfe_mesh_t& mesh, tfe_so_t& so, int& count);
[[nodiscard]] int tfe_so_optimise_volume_layer(tfe_mesh_t& mesh, tfe_so_t& so);

// Where a walk through the tetrahedra from face `face` (0..3) of `tetra`, from `origin` along the unit direction for
// `distance`, first meets a surface triangle. Never steps back across the start face.
struct SoWalkHit {
  int tetra = 0;  // 0 when nothing was met
  int face = 0;
  Vec3 point;  // the point of the met triangle closest to the origin
};
[[nodiscard]] SoWalkHit tfe_so_walk_to_surface(tfe_mesh_t& mesh, int tetra, int face, const Vec3& origin,
                                               const Vec3& direction, double distance);

// The surface triangle on face `face` (0..3) of the tetrahedron, 0 when there is none.
int tfe_so_tetra_face_triangle(const tfe_mesh_t& mesh, int tetra, int face);
// The face (0..3) of the tetrahedron that has the three vertices in any order, -1 when none.
int tfe_so_tetra_local_face(const Tetra& tetra, const Triangle& triangle);
// The local edge 1..6 of the pair in either direction, 0 when it is not an edge of the tetrahedron.
int tfe_so_tetra_local_edge_unsigned(const Tetra& tetra, int a, int b);

// A tetrahedron that holds the edge, with the edge's signed local number from a to b; tetra is 0 when none holds it.
struct SoEdgeSite {
  int tetra = 0;
  int signed_edge = 0;
};
[[nodiscard]] int tfe_so_find_edge_site(tfe_mesh_t& mesh, int a, int b, SoEdgeSite& site);

// A new surface vertex at the point, with the mean size of the given vertices; 0 when memory runs out.
[[nodiscard]] int tfe_so_new_surface_vertex(tfe_mesh_t& mesh, const Vec3& point, std::span<const int> size_sources,
                                            int& vertex);
// Takes back a vertex that no operation used.
void tfe_so_drop_unused_vertex(tfe_mesh_t& mesh, int vertex);

// The drivers: the whole optimisation of every surface triangle, and that of the triangles of a created box.
[[nodiscard]] int tfe_so_surface_volume_optimization(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_so_cfd_box_optimization(tfe_mesh_t& mesh);

}  // namespace tfe
