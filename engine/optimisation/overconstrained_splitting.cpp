#include "optimisation/overconstrained_splitting.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"
#include "operators/overconstrained.h"

namespace tfe {
namespace {

bool is_overconstrained(const tfe_mesh_t& mesh, const Edge& edge) {
  return mesh.vertices.is_surface(edge[0]) && mesh.vertices.is_surface(edge[1]) && tfe_mesh_find_edge(mesh, edge) == 0;
}

// With two faces on the surface a tetrahedron has one inner edge to split; with more it has none.
int split_tetra(RegionEditor& editor, const tfe_op_opts_t& opts, Overconstrained kinds, int t, Outcomes& outcomes) {
  const tfe_mesh_t& mesh = editor.mesh;
  const Tetra corners = mesh.tetras.vertices[t];
  const int surface_faces = kinds.tetrahedra ? tfe_mesh_count_tet_triangles(mesh, corners) : 0;
  bool tried = false;
  bool split = false;
  for (int i = 0; (kinds.edges || surface_faces == 2) && i < 6 && !split; ++i) {
    const Edge edge = tetra_edge(corners, i);
    if (!is_overconstrained(mesh, edge)) continue;
    tried = true;
    TFE_TRY(editor.insert_vertex(t, centroid_of(mesh, edge), opts, split));
  }
  if (!tried && surface_faces >= 3) {
    tried = true;
    TFE_TRY(editor.insert_vertex(t, centroid_of(mesh, corners), opts, split));
  }
  if (tried) outcomes.add(split);
  return kOk;
}

}  // namespace

int tfe_opt_split_constrained_tets(RegionEditor& editor, const tfe_opt_schedule_t& schedule, Overconstrained kinds,
                                   Outcomes& outcomes) {
  constexpr int kSweeps = 21;
  const tfe_mesh_t& mesh = editor.mesh;
  TFE_TRY(editor.prepare());
  outcomes = {};
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    Outcomes of_sweep;
    for (int t = 1; t <= mesh.tetras.count; ++t) {
      TFE_TRY(editor.tick());
      if (editor.selects(t)) TFE_TRY(split_tetra(editor, schedule.insert_opts, kinds, t, of_sweep));
    }
    outcomes = {.done = outcomes.done + of_sweep.done, .failed = of_sweep.failed};
    tfe_mesh_log(mesh, kVerboseStages, "Splitted %d constrained tetra (total : %d, failed for %d tetra) \n",
                 of_sweep.done, outcomes.done, outcomes.failed);
    if (of_sweep.done == 0) break;
  }
  return kOk;
}

}  // namespace tfe
