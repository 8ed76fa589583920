/*
 * Improves the tetrahedra still to fill near the front by removing edges, in sweeps that go on
 * until one removes nothing or the limit is reached. The levels in mark2 steer the work: the first
 * goes to tetrahedra along the front, and each sweep gives what it builds the next one. Later
 * sweeps thus look only where something has changed.
 */
#include "insertion/front_optimisation.h"

#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "operators/edge_removal.h"

namespace tfe {
namespace {

constexpr int kMaxSweeps = 21;

constexpr tfe_shell_opts_t tfe_frontal_shell_opts{
    .min_volume = 1e-8, .quality_factor = 1.01, .min_ring = 3, .max_ring = 6, .flags = SHELL_KEEP_CONSTRAINTS};

struct Optimisation {
  tfe_mesh_t& mesh;
  int base;
  tfe_shell_t shell{};
  tfe_pairset_t tried{};  // in this sweep

  bool is_to_fill(int t) const {
    return mesh.tetras.mark[t] == base && !mesh.tetras.is_deleted(t) && !mesh.tetras.is_excluded(t);
  }
};

// Gives the level to the tetrahedra that have at least two vertices on the front.
void select_along_front(const Optimisation& run, const Front& front, std::uint8_t level) {
  // A fresh stamp value makes older stamps invalid without clearing the array.
  StampArray& stamps = run.mesh.vertices.stamp;
  const std::uint32_t on_front = tfe_mesh_next_vertex_stamp(run.mesh);
  for (const tfe_front_face_t& face : front) {
    for (const int v : face.face) stamps[v] = on_front;
    if (face.vertex != 0) stamps[face.vertex] = on_front;
  }

  TetraStore& tetras = run.mesh.tetras;
  for (int t = 1; t <= tetras.count; ++t) {
    if (!run.is_to_fill(t)) continue;
    // Two vertices on the front are enough, since the edge between them may be the one to remove.
    if (std::ranges::count_if(tetras.vertices[t], [&](int v) { return stamps[v] == on_front; }) >= 2) {
      tetras.mark2[t] = level;
    }
  }
}

int remove_an_edge(Optimisation& run, int t, bool& removed) {
  // A copy, because removing an edge can change the stored tetrahedra.
  const Tetra tetra = run.mesh.tetras.vertices[t];
  for (int k = 0; k < 6 && !removed; ++k) {
    const Edge edge = tetra_edge(tetra, k);
    // An edge belongs to several tetrahedra, but one attempt per sweep is enough. The set is
    // cleared for each sweep, as the surroundings may have changed.
    if (run.tried.contains(edge)) continue;
    TFE_TRY(run.tried.append(edge));
    TFE_TRY(tfe_mesh_poll_interrupt_at(run.mesh, run.tried.count()));

    bool built = false;
    TFE_TRY(tfe_shell_build(run.mesh, run.shell, edge[0], edge[1], t, built));
    if (built) TFE_TRY(tfe_shell_remove_edge(run.mesh, run.shell, tfe_frontal_shell_opts, removed));
  }
  return kOk;
}

// Treats the tetrahedra from this level up; those that it makes get the next level.
int sweep(Optimisation& run, int level, int& removals) {
  const TetraStore& tetras = run.mesh.tetras;
  run.tried.clear();
  run.shell.colour = run.base;
  run.shell.tetra_mark = level + 1;
  // The count is read at each step, so tetrahedra appended during the sweep are reached too; their
  // level passes the test below.
  for (int t = 1; t <= tetras.count; ++t) {
    if (tetras.mark2[t] < level || !run.is_to_fill(t)) continue;
    bool removed = false;
    TFE_TRY(remove_an_edge(run, t, removed));
    if (removed) ++removals;
  }
  tfe_mesh_log(run.mesh, kVerboseDetails, "     optimizations : %d / %d \n", removals, run.tried.count());
  return kOk;
}

}  // namespace

int tfe_frontal_optimize_front(tfe_mesh_t& mesh, const Front& front, int base) {
  if (front.empty()) return kOk;
  TFE_TRY(tfe_mesh_alloc_tetra_volume_cache(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_quality_cache(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_mark2(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));

  Optimisation run{.mesh = mesh, .base = base};
  // One mark more than there are sweeps: from first level 1, the sweeps use 1 to 21 and the last
  // one hands out 22.
  const std::uint8_t first_level = tfe_mesh_reserve_marks(mesh.tetras.mark2, kMaxSweeps + 1);
  select_along_front(run, front, first_level);
  for (int level = first_level; level < first_level + kMaxSweeps; ++level) {
    int removals = 0;
    TFE_TRY(sweep(run, level, removals));
    if (removals == 0) break;
  }
  return kOk;
}

}  // namespace tfe
