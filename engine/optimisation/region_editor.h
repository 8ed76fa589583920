// The local operators as the optimiser applies them: confined to a region, and over one set of workspaces that serves
// every stage of a run.
#pragma once

#include <optional>

#include "kernel/mesh/ball.h"
#include "kernel/mesh/elements.h"
#include "kernel/mesh/messages.h"
#include "operators/edge_shell.h"
#include "operators/insertion_workspace.h"
#include "optimisation/restar_memo.h"
#include "optimisation/schedules.h"

namespace tfe {

// An open ball reaches the outside of the mesh, or of the region.
enum class Balls { Closed, OpenToo };

// How often something was done, and how often it was refused.
struct Outcomes {
  int done = 0;
  int failed = 0;

  void add(bool success) { ++(success ? done : failed); }
};

// While an editor is in use, only it may change the mesh: it trusts the volume and quality caches from one stage to the
// next. Each operation returns kOk after a refusal too.
class RegionEditor {
 public:
  RegionEditor(tfe_mesh_t& edited, int colour) : mesh(edited), region(colour) {}

  // Gives the mesh the arrays that the operators need, with empty caches. Only the first call does anything.
  [[nodiscard]] int prepare();

  // The second mark of the element that t belongs to.
  int mark_of(int t) const { return mesh.tetras.mark2.value_or(tfe_mesh_element_first_tetra(mesh, t), 0); }

  // Whether t is live, in the region, marked at least `min_mark` and no part of a hybrid element.
  bool selects(int t) const {
    return mark_of(t) >= min_mark && !mesh.tetras.is_deleted(t) && has_colour(mesh, t, region) &&
           tfe_complex_of_tetra(mesh, t) == 0;
  }

  // Counts one piece of work, and polls the interrupt once in a while.
  [[nodiscard]] int tick() {
    ticks_ = ticks_ < kUnlimited ? ticks_ + 1 : 0;
    return tfe_mesh_poll_interrupt_at(mesh, ticks_);
  }

  // Collects the ball of v in one of the two workspaces, from a tetrahedron that holds v or from its incident one.
  [[nodiscard]] int collect(tfe_ball_t& into, int v, Balls wanted, bool& collected, int start_tetra = 0);

  // Collapses the centre of a collected ball, and deletes it.
  [[nodiscard]] int collapse(tfe_ball_t& of, const tfe_op_opts_t& opts, bool& collapsed);

  // Collects the shell of an edge of tetrahedron t.
  [[nodiscard]] int build_shell(const Edge& edge, int t, bool& built);

  // Sets the insertion workspace up for a vertex that lies in or near tetrahedron t, or that is in the mesh already.
  tfe_insert_ws_t& insertion_of(int v, int t = 0);

  // The insertion workspace as the last insertion left it.
  const tfe_insert_ws_t& insertion() const { return insertion_; }

  // Inserts vertex v of the mesh again through its Delaunay cavity, searched from tetrahedron t (0 for its own). What
  // was refused on the mesh as it stands is not tried again.
  [[nodiscard]] int restar(int v, int t, const tfe_op_opts_t& opts, bool& done);

  // The same through a cavity that must hold tetrahedron t.
  [[nodiscard]] int restar_holding(int v, int t, const tfe_op_opts_t& opts, bool& done);

  // Inserts a new volume vertex in tetrahedron t, with the mean size of its corners. A refusal leaves no trace.
  [[nodiscard]] int insert_centroid(int t, const tfe_op_opts_t& opts, bool& inserted);

  // The same at the middle of an edge of t, provided that this removes the edge.
  [[nodiscard]] int insert_midpoint(int t, const Edge& edge, const tfe_op_opts_t& opts, bool& inserted);

  // Deletes a new vertex, unless it has found its way into the tetrahedra.
  void discard_if_unused(int v);

  tfe_mesh_t& mesh;
  const int region;  // the colour of the tetrahedra that may change; 0 for all
  int min_mark = 0;  // the least second mark of those to start from
  int new_mark = 0;  // unless 0, the second mark of those that change

  tfe_ball_t ball;
  tfe_ball_t link_ball;  // of a vertex of `ball`
  tfe_shell_t shell;

 private:
  [[nodiscard]] int insert_vertex(int t, const std::optional<Edge>& on_edge, const tfe_op_opts_t& opts, bool& inserted);

  [[nodiscard]] int restar_through(int v, int t, int forced, const tfe_op_opts_t& opts, bool& done);

  tfe_insert_ws_t insertion_;
  RestarMemo restars_;
  int ticks_ = 0;
  bool prepared_ = false;
};

// For an id that was noted earlier, or 0.
inline bool is_live_vertex(const tfe_mesh_t& mesh, int v) {
  return v >= 1 && v <= mesh.vertices.count && !mesh.vertices.is_deleted(v);
}

// Whether the optimiser may move or remove the vertex.
inline bool is_free_vertex(const tfe_mesh_t& mesh, int v) {
  return !mesh.vertices.is_surface(v) && !mesh.vertices.is_required(v);
}

inline bool is_layer_vertex(const tfe_mesh_t& mesh, int v) { return mesh.vertices.layer_root.value_or(v, 0) != 0; }

inline const tfe_op_opts_t& move_options_for(const tfe_mesh_t& mesh, int v, const tfe_opt_schedule_t& schedule) {
  return is_layer_vertex(mesh, v) ? schedule.move_layer_opts : schedule.move_opts;
}

// Under a steep gradation good shapes are out of reach, so every quality to aim at is lowered.
inline double relaxed_for_gradation(const tfe_mesh_t& mesh, double quality) {
  constexpr double kSteepGradation = 2.0;
  const double gradation = mesh.params.gradation;
  return gradation > kSteepGradation ? quality / (gradation - 1) : quality;
}

}  // namespace tfe
