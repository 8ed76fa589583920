/*
 * Loosens the connectivity around chosen vertices by removing edges at random. The entry points
 * differ in how they choose the vertices: two gather them into the shared list in the recovery
 * state, one takes the corners of two adjacent tetrahedra. All three then hand them to the same
 * sweeps, which draw vertices by chance and let tfe_recover_shake_vertex remove at most one edge
 * at each. Gathering ends before the first sweep, so the removals cannot disturb its stamps.
 */
#include "recovery/shake.h"

#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/stamps.h"
#include "operators/edge_removal.h"

namespace tfe {
namespace {

// An edge stays when it is a surface edge and the options protect those, or when the mesh records
// it among its modified edges, whatever the options say.
bool is_kept(const tfe_mesh_t& mesh, const Edge& edge, const tfe_shell_opts_t& opts) {
  return (opts.has(SHELL_KEEP_SURFACE_EDGE) && tfe_mesh_find_surface_edge(mesh, edge) != 0) ||
         (mesh.modified && mesh.modified->edges.contains(edge));
}

// Only ever sets `changed` to true, so the caller clears it first. The sweeps stop at the limit or
// after the first one that removes nothing, which at a low probability can simply be one that drew
// no vertex.
int shake_in_sweeps(tfe_mesh_t& mesh, std::span<const int> vertices, double probability,
                    const tfe_recover_params_t& params, tfe_recovery_t& state, bool& changed) {
  int visited = 0;
  for (int sweep = 0; sweep < params.shake_sweep_limit; ++sweep) {
    bool progress = false;
    for (const int v : vertices) {
      // The count runs on across the sweeps, so that short vertex lists still advance the
      // interrupt poll.
      TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, ++visited));
      if (!is_drawn_for_shake(mesh, probability)) continue;
      bool removed = false;
      TFE_TRY(tfe_recover_shake_vertex(mesh, v, params, state, removed));
      progress = progress || removed;
    }
    if (!progress) break;
    changed = true;
  }
  return kOk;
}

// Gathers the vertices of some entities, each once and in the order met, leaving out those that are not in the mesh.
class VertexGatherer {
 public:
  VertexGatherer(tfe_mesh_t& mesh, tfe_intlist_t& list)
      : vertices_(mesh.vertices), list_(list), stamp_(tfe_mesh_next_vertex_stamp(mesh)) {
    list_.clear();
  }

  [[nodiscard]] int add(std::span<const int> entity) {
    for (const int v : entity) {
      // The exchange marks the vertex and tells whether it was marked before, in one step. The
      // test for a tetrahedron comes first, so a vertex outside the mesh is left unmarked.
      if (vertices_.tetra[v] == 0 || std::exchange(vertices_.stamp[v], stamp_) == stamp_) continue;
      TFE_TRY(list_.push(v));
    }
    return kOk;
  }

  template <typename Store>
  [[nodiscard]] int add(const MissingList& missing, const Store& store) {
    tfe_missing_iter_t cursor(missing);
    while (const int id = cursor.next_in_order()) TFE_TRY(add(store.vertices[id]));
    return kOk;
  }

 private:
  VertexStore& vertices_;
  tfe_intlist_t& list_;
  std::uint32_t stamp_;
};

}  // namespace

int tfe_recover_shake_vertex(tfe_mesh_t& mesh, int v, const tfe_recover_params_t& params, tfe_recovery_t& state,
                             bool& changed) {
  changed = false;
  std::optional<BallLinks> links = state.walks.recall_links(mesh, v);
  if (!links) {
    const tfe_ball_t& ball = state.shake_ball;
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, state.shake_ball, v, collected));
    if (!collected) return kOk;
    state.walks.keep_ball(mesh, ball);
    // Both sources give the same pair of parallel lists: entry i of the tetrahedra is where the
    // shell of the edge to neighbour i starts.
    links = BallLinks{.vertices = ball.vertices, .vertex_tetras = ball.vertex_tetras};
  }

  // The links may lie in the memo, so that nothing below may keep anything there: the shell is built without it.
  const auto [neighbours, neighbour_tetras] = *links;
  const int n = static_cast<int>(neighbours.size());
  // With a neighbour count of 4 in the parameters and 16 neighbours, each edge is tried with a
  // chance of 0.25.
  const double share = share_of_neighbours_to_try(params, n);
  const int offset = tfe_rand_below(mesh, n);
  // The random offset keeps the first neighbours in the list from being favoured: with n = 5 and
  // offset 3 the order is 3, 4, 0, 1, 2. The loop has to end at the first removal, because the
  // links then describe a ball that no longer exists.
  for (int k = 0; k < n && !changed; ++k) {
    if (!tfe_rand_accept(mesh, share)) continue;
    const int position = (k + offset) % n;
    const int w = neighbours[position];
    if (is_kept(mesh, {v, w}, params.shake)) continue;
    bool built = false;
    TFE_TRY(tfe_shell_build(mesh, state.shake_shell, v, w, neighbour_tetras[position], built));
    if (built) TFE_TRY(tfe_shell_remove_edge(mesh, state.shake_shell, params.shake, changed, &state.refused_removals));
  }
  return kOk;
}

int tfe_recover_shake_missing(tfe_mesh_t& mesh, const tfe_recover_params_t& params, tfe_recovery_t& state,
                              bool& changed) {
  changed = false;
  if (params.missing_shake_probability <= 0) return kOk;
  VertexGatherer gatherer(mesh, state.shake_vertices);
  TFE_TRY(gatherer.add(state.missing.edges, mesh.edges));
  TFE_TRY(gatherer.add(state.missing.triangles, mesh.triangles));
  return shake_in_sweeps(mesh, state.shake_vertices, params.missing_shake_probability, params, state, changed);
}

int tfe_recover_shake_vertices(tfe_mesh_t& mesh, std::span<const int> tetras, const tfe_recover_params_t& params,
                               tfe_recovery_t& state, bool& changed) {
  changed = false;
  if (params.shake_probability <= 0) return kOk;
  VertexGatherer gatherer(mesh, state.shake_vertices);
  for (const int t : tetras) {
    // The list may name tetrahedra that have gone since it was made. The range test comes first,
    // so that the deletion flag is read only for numbers in use.
    if (t <= mesh.tetras.count && !mesh.tetras.is_deleted(t)) TFE_TRY(gatherer.add(mesh.tetras.vertices[t]));
  }
  return shake_in_sweeps(mesh, state.shake_vertices, params.shake_probability, params, state, changed);
}

int tfe_recover_shake_tet(tfe_mesh_t& mesh, int t, int face, const tfe_recover_params_t& params, tfe_recovery_t& state,
                          bool& changed) {
  changed = false;
  if (params.shake_probability <= 0) return kOk;
  // The corners are copied and the five vertices kept in a local array, because a removal in the
  // sweeps may do away with t itself. There must be a neighbour across `face`, as its vertices are
  // read without a test.
  const Tetra corners = mesh.tetras.vertices[t];
  const int apex = vertex_off(mesh.tetras.vertices[mesh.tetras.neighbours[t][face]], outward_face(corners, face));
  const std::array vertices{corners[0], corners[1], corners[2], corners[3], apex};
  return shake_in_sweeps(mesh, vertices, params.shake_probability, params, state, changed);
}

}  // namespace tfe
