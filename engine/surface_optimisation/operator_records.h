// What the surface operators and their volume repair share: the records that they hand to the volume operations, the
// preparation of their workspaces, their timings and the temporary vertices. Private to this folder.
#pragma once

#include <optional>
#include <span>

#include "operators/operation_options.h"
#include "operators/shell_options.h"
#include "os/clock.h"
#include "surface_optimisation/surface_operations.h"

namespace tfe {

// Ball operations that carry out a change, and those that loosen the volume around it.
enum class BallUse { Change, Repair };

inline tfe_op_opts_t smo_ball_opts(const tfe_smo_t& smo, BallUse use) {
  constexpr std::uint32_t kChange = TFE_BALL_KEEP_REQUIRED_VERTEX | TFE_BALL_ALONG_SURFACE;
  constexpr std::uint32_t kRepair = kChange | TFE_BALL_KEEP_SURFACE_VERTEX;
  constexpr double kRepairGain = 1.01;
  return {.flags = use == BallUse::Change ? kChange : kRepair,
          .min_volume = smo.opts.tolerance,
          .min_quality = smo.opts.volume_quality_floor,
          .quality_factor = use == BallUse::Change ? 0 : kRepairGain};
}

// Shell operations that carry out a surface change, that remove a volume edge, and that loosen the volume.
enum class ShellUse { SurfaceChange, EdgeRemoval, Repair };

inline tfe_shell_opts_t smo_shell_opts(const tfe_smo_t& smo, ShellUse use) {
  constexpr std::uint32_t kChange = SHELL_KEEP_REQUIRED_EDGE | SHELL_SURFACE_SWAP_OK;
  constexpr std::uint32_t kKeepSurface = kChange | SHELL_KEEP_SURFACE_EDGE | SHELL_KEEP_SURFACE_TRIANGLE;
  constexpr double kRepairGain = 1.01;
  constexpr int kSmallestRing = 3;
  constexpr int kLargestRing = 6;
  return {.min_volume = smo.opts.tolerance,
          .min_quality = smo.opts.volume_quality_floor,
          .quality_factor = use == ShellUse::Repair ? kRepairGain : 0,
          .min_ring = kSmallestRing,
          .max_ring = kLargestRing,
          .flags = use == ShellUse::SurfaceChange ? kChange : kKeepSurface};
}

// Temporary points on both sides of the replaced triangles, those around the repair vertices, and the one at the
// centre of a blocking tetrahedron.
enum class PointUse { BesideTriangles, AroundVertices, BlockingTetra };

inline tfe_op_opts_t smo_insertion_opts(const tfe_smo_t& smo, PointUse use) {
  constexpr std::uint32_t kKeep = TFE_INS_KEEP_EVERYTHING;
  constexpr double kRepairGain = 1.01;
  return {.flags = use == PointUse::BesideTriangles ? kKeep : kKeep | TFE_INS_GATHER_TOUCHING,
          .min_volume = smo.opts.tolerance,
          .min_quality = smo.opts.volume_quality_floor,
          .quality_factor = use == PointUse::BlockingTetra ? kRepairGain : 0,
          .no_early_stop = kUnlimited,
          .max_removals = kUnlimited,
          .max_additions = kUnlimited};
}

// Empties the ball workspace and hands it the context's stamps.
inline void smo_prepare_ball(const tfe_smo_t& smo, tfe_ball_t& ball) {
  ball.reset();
  ball.tetra_mark = smo.opts.stamps[0];
  ball.face_mark = smo.opts.stamps[1];
  ball.edge_mark = smo.opts.stamps[2];
}

// The ball of an operator that changes the surface: closed, and listing what made it fail.
inline void smo_prepare_operator_ball(const tfe_smo_t& smo, tfe_ball_t& ball) {
  smo_prepare_ball(smo, ball);
  ball.state = (ball.state & ~BALL_OPEN_ALLOWED) | BALL_COLLECT_BLOCKING;
}

inline void smo_prepare_shell(const tfe_smo_t& smo, tfe_shell_t& shell) {
  shell.reset();
  shell.tetra_mark = smo.opts.stamps[0];
  shell.face_mark = smo.opts.stamps[1];
  shell.edge_mark = smo.opts.stamps[2];
}

// Adds the time from its creation to one of the context's times when it goes out of scope.
class SmoTimer {
 public:
  explicit SmoTimer(double& total) : total_(total), start_(os::wall_seconds()) {}
  ~SmoTimer() { total_ += os::wall_seconds() - start_; }
  SmoTimer(const SmoTimer&) = delete;
  SmoTimer& operator=(const SmoTimer&) = delete;

 private:
  double& total_;
  double start_;
};

// When the surface edge e has exactly two triangles, writes the operator frame around them and returns them, the second
// wound like the first; nothing otherwise, and for e = 0.
std::optional<std::array<Triangle, 2>> smo_write_frame(const tfe_mesh_t& mesh, tfe_smo_t& smo, int e,
                                                       const Vec3& centre, int centre_vertex);

// Hands the neighbourhood of a failed volume change to the repair: the triangles that the change replaces, when it has
// them, and the vertices that it touches.
[[nodiscard]] int smo_record_failure(tfe_smo_t& smo, std::span<const int> vertices,
                                     const std::optional<std::array<Triangle, 2>>& replaced);

// Whether the worst new triangle misses the minimal quality, or improves on the worst old one by less than the gain.
inline bool smo_fails_quality(const tfe_smo_opts_t& opts, double old_worst, double new_worst) {
  if (opts.min_triangle_quality > 0 && new_worst < opts.min_triangle_quality) return true;
  return opts.min_quality_gain > 0 && old_worst > 0 && new_worst / old_worst < opts.min_quality_gain;
}

// A vertex of the provisional kind at the point, with no size yet; 0 when memory runs out.
[[nodiscard]] int smo_new_temporary_vertex(tfe_mesh_t& mesh, const Vec3& point);

// A temporary vertex with the mean size of the sources.
[[nodiscard]] int smo_new_temporary_vertex(tfe_mesh_t& mesh, const Vec3& point, std::span<const int> sources, int& v);

// Takes back a vertex that went into no tetrahedron.
void smo_drop_temporary_vertex(tfe_mesh_t& mesh, int v);

// Deletes the temporary points that wait for their insertion.
void smo_drop_waiting_points(tfe_mesh_t& mesh, tfe_smo_t& smo);

// The vertex of a tetrahedron given by its corner 1..4, and the ends of an edge given by a signed local edge 1..6
// (negative for the reverse direction), both as the operators name them. Nothing for an out-of-range name or a deleted
// tetrahedron.
std::optional<int> smo_corner_vertex(const tfe_mesh_t& mesh, int tetra, int corner);
std::optional<Edge> smo_signed_edge(const tfe_mesh_t& mesh, int tetra, int signed_edge);

// The tetrahedron that holds both vertices: `hint` when it does, else one found around the first.
[[nodiscard]] int smo_tetra_of_edge(tfe_mesh_t& mesh, const Edge& edge, int hint, int& tetra);

// Prepares the shell workspace and builds the shell of the edge from that tetrahedron. `built` is false when no
// tetrahedron holds the edge or the shell cannot be built.
[[nodiscard]] int smo_build_shell(tfe_mesh_t& mesh, const tfe_smo_t& smo, tfe_shell_t& shell, const Edge& edge,
                                  int hint, bool& built);

// The tag of a triangle, 0 beyond the tag array.
inline int smo_triangle_tag(const tfe_mesh_t& mesh, int f) { return mesh.triangles.tag[f]; }

}  // namespace tfe
