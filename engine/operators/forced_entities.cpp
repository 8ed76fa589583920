/*
 * Walks from one end of a wanted edge towards the other and clears what the segment crosses: a
 * face by a 2-3 flip, an edge by removing it through its shell. A wanted face is freed by removing
 * edges that pierce it, found in the rings around its sides. A side that is not in the mesh has no
 * ring to search, so each round treats the edges before the faces. A change to the mesh outdates
 * the walk or shell that led to it, which is then started over or dropped.
 */
#include "operators/forced_entities.h"

#include "kernel/mesh/random.h"
#include "kernel/search/tetra_search.h"
#include "operators/edge_removal.h"
#include "operators/face_flip.h"
#include "operators/segment_crossing.h"
#include "operators/segment_walk.h"

namespace tfe {
namespace {

// Counts every step, including those walked again after a change, so it bounds the whole attempt
// at an edge from one end.
constexpr int kMaxWalkSteps = 21;
constexpr int kMaxRemovalsPerFace = 8;

// For a face flip, factor 0.5 with a worst old quality of 0.4 asks for more than 0.2 in each new
// tetrahedron, and factor 1.01 for more than 0.404, unless min_quality asks for more still.
constexpr tfe_shell_opts_t forcing_options(double min_volume, double quality_factor) {
  return {.min_volume = min_volume,
          .quality_factor = quality_factor,
          .min_ring = 3,
          .max_ring = 6,
          .flags = SHELL_KEEP_CONSTRAINTS};
}

// First without any loss of quality, then with the loss of half, then at any cost.
constexpr std::array<tfe_force_strategy_t, 3> tfe_force_strategies{{
    {.main = forcing_options(1e-6, 1.0), .aux = forcing_options(1e-6, 1.01)},
    {.main = forcing_options(1e-8, 0.5), .aux = forcing_options(1e-8, 1.01)},
    {.main = forcing_options(1e-8, 0.0), .aux = forcing_options(1e-8, 1.01)},
}};

// What the attempts under one strategy share.
struct Forcing {
  tfe_mesh_t& mesh;
  int colour;
  const tfe_force_strategy_t& strategy;
  tfe_force_workspace_t& workspace;
};

int flip_beyond_face(const Forcing& forcing, const tfe_walk_t& walk, bool& flipped) {
  for (int face = 0; face < 4 && !flipped; ++face) {
    TFE_TRY(
        tfe_flip_face23_coloured(forcing.mesh, walk.next_tetra, face, forcing.colour, forcing.strategy.aux, flipped));
  }
  return kOk;
}

int clear_crossed_edge(const Forcing& forcing, const tfe_walk_t& walk, bool& changed) {
  tfe_shell_t& shell = forcing.workspace.shell;
  shell.colour = forcing.colour;
  bool built = false;
  TFE_TRY(tfe_shell_build(forcing.mesh, shell, walk.edge[0], walk.edge[1], walk.edge_tetra, built));
  if (!built) return kOk;
  TFE_TRY(tfe_shell_remove_edge(forcing.mesh, shell, forcing.strategy.main, changed));
  // The shell still fits the mesh here, as nothing has changed. A flip around it also counts as a
  // change, though the crossed edge itself may remain.
  if (changed || !forcing.strategy.aux_flips) return kOk;
  return tfe_recover_flip_around_shell(forcing.mesh, shell, forcing.colour, forcing.strategy.aux, changed);
}

// Removes the first edge that it can among those of the ring around a side of the triangle that cross the triangle.
int remove_crossing_ring_edge(const Forcing& forcing, const Triangle& triangle, bool& removed) {
  tfe_mesh_t& mesh = forcing.mesh;
  const tfe_shell_t& around = forcing.workspace.shell;
  tfe_shell_t& crossing = forcing.workspace.crossing_shell;
  crossing.colour = forcing.colour;
  // The ring edge from u to w belongs to around.tetras[i]. The loop ends with the first removal,
  // because `around` may then describe tetrahedra that are gone.
  for (int i = 0; i < around.tetras.count() && !removed; ++i) {
    const int u = around.ring[i];
    const int w = around.ring_after(i);
    const double grade = tfe_geom_segment_cross_triangle(mesh.point(u), mesh.point(w), mesh.point(triangle[0]),
                                                         mesh.point(triangle[1]), mesh.point(triangle[2]));
    // The grade serves as a probability, so a weak crossing is taken up less often and a later
    // call may pick another edge.
    if (!tfe_rand_accept(mesh, grade)) continue;
    bool built = false;
    TFE_TRY(tfe_shell_build(mesh, crossing, u, w, around.tetras[i], built));
    if (built) TFE_TRY(tfe_shell_remove_edge(mesh, crossing, forcing.strategy.main, removed));
  }
  return kOk;
}

int remove_crossing_edge(const Forcing& forcing, const Triangle& triangle, bool& removed) {
  tfe_shell_t& around = forcing.workspace.shell;
  // The shell around a side may use tetrahedra of any colour; only the shell of the crossing edge
  // is held to the forcing's colour.
  around.colour = 0;
  for (const auto [u, w] : sides_of(triangle)) {
    bool built = false;
    TFE_TRY(tfe_shell_build(forcing.mesh, around, u, w, 0, built));
    if (built && around.ring.count() > 2) TFE_TRY(remove_crossing_ring_edge(forcing, triangle, removed));
    if (removed) break;
  }
  return kOk;
}

int force_edge_from_either_end(const Forcing& forcing, const Edge& edge, bool& found) {
  int tetra = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_edge(forcing.mesh, edge, false, tetra));
  found = tetra != 0;
  // The second walk comes from the other end and meets the obstacles in reverse, on a mesh that
  // keeps what the first one changed.
  for (const Edge& way : {edge, Edge{edge[1], edge[0]}}) {
    if (found) break;
    TFE_TRY(
        tfe_recover_force_required_edge(forcing.mesh, way, forcing.colour, forcing.strategy, forcing.workspace, found));
  }
  return kOk;
}

}  // namespace

int tfe_recover_flip_around_shell(tfe_mesh_t& mesh, const tfe_shell_t& shell, int colour, const tfe_shell_opts_t& opts,
                                  bool& done) {
  done = false;
  for (const int t : shell.tetras) {
    for (int face = 0; face < 4; ++face) {
      const int n = mesh.tetras.neighbours[t][face];
      if (n == 0 || shell.tetras.contains(n)) continue;
      TFE_TRY(tfe_flip_face23_coloured(mesh, t, face, colour, opts, done));
      // The flip outdates the shell, so its remaining faces must not be visited.
      if (done) return kOk;
    }
  }
  return kOk;
}

int tfe_recover_force_required_edge(tfe_mesh_t& mesh, const Edge& edge, int colour,
                                    const tfe_force_strategy_t& strategy, tfe_force_workspace_t& workspace,
                                    bool& found) {
  const Forcing forcing{mesh, colour, strategy, workspace};
  found = false;
  tfe_walk_t walk = tfe_walk_init(edge[0], edge[1]);
  for (int step = 0; step < kMaxWalkSteps && !found; ++step) {
    TFE_TRY(tfe_walk_step(mesh, walk));
    bool changed = false;
    if (walk.state == WalkState::CrossingFace) {
      TFE_TRY(tfe_flip_face23_coloured(mesh, walk.face_tetra, walk.face, colour, strategy.main, changed));
      // The flip's new edge joins the apexes on both sides of the crossed face, so it can itself
      // be the wanted edge. The walk has to be asked before it is reset below.
      found = changed && tfe_walk_at_target(walk);
      if (!changed && strategy.aux_flips) TFE_TRY(flip_beyond_face(forcing, walk, changed));
    } else if (walk.state == WalkState::CrossingEdge) {
      TFE_TRY(clear_crossed_edge(forcing, walk, changed));
      // An uncleared edge ends the attempt, whereas after an uncleared face the walk takes its
      // next step.
      if (!changed) break;
    } else {
      found = walk.state == WalkState::Arrived;
      break;
    }
    if (changed) walk = tfe_walk_init(edge[0], edge[1]);
  }
  return kOk;
}

int tfe_recover_force_required_face(tfe_mesh_t& mesh, const Triangle& triangle, int colour,
                                    const tfe_force_strategy_t& strategy, tfe_force_workspace_t& workspace,
                                    int& tetra) {
  TFE_TRY(tfe_mesh_find_tetra_of_triangle(mesh, triangle, false, tetra));
  for (int removals = 0; removals < kMaxRemovalsPerFace && tetra == 0; ++removals) {
    bool removed = false;
    TFE_TRY(remove_crossing_edge({mesh, colour, strategy, workspace}, triangle, removed));
    if (!removed) break;
    TFE_TRY(tfe_mesh_find_tetra_of_triangle(mesh, triangle, false, tetra));
  }
  return kOk;
}

int tfe_recover_force_required_edges(tfe_mesh_t& mesh, int colour, tfe_force_workspace_t& workspace, int& missing_edges,
                                     int& missing_faces) {
  if (!mesh.modified) return kFailure;
  for (const tfe_force_strategy_t& strategy : tfe_force_strategies) {
    // Reset in each round, so the results are those of the last round run. Edges found before are
    // looked up again, since later changes may have undone them.
    missing_edges = missing_faces = 0;
    for (const Edge& edge : mesh.modified->edges) {
      bool found = false;
      TFE_TRY(force_edge_from_either_end({mesh, colour, strategy, workspace}, edge, found));
      if (!found) ++missing_edges;
    }
    for (const Triangle& face : mesh.modified->faces) {
      int tetra = 0;
      TFE_TRY(tfe_recover_force_required_face(mesh, face, colour, strategy, workspace, tetra));
      if (tetra == 0) ++missing_faces;
    }
    if (missing_edges == 0 && missing_faces == 0) break;
  }
  return kOk;
}

}  // namespace tfe
