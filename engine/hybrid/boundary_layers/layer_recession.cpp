#include "hybrid/boundary_layers/layer_recession.h"

#include "hybrid/boundary_layers/layer_points.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/stamps.h"

namespace tfe {
namespace {

// Rounds over the points whose collapse was refused.
constexpr int kMaxRounds = 5;

// The layers' complexes that never got their tetrahedra go, and the actions that made them in the last layer stop:
// their points are then free. A layer's complexes have its number as priority.
void drop_uninserted(tfe_mesh_t& mesh, tfe_bl_t& bl) {
  for (int c = tfe_complex_count(mesh); c >= 1; --c) {
    const int priority = mesh.complexes.groups[c].priority;
    if (tfe_complex_is_deleted(mesh, c) || priority < 1 || priority > bl.layer) continue;
    if (tfe_complex_first_tetra(mesh, c) == 0) tfe_complex_delete(mesh, c);
  }
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (!action || action->kind == ActionKind::ImprintQuad || action->element == 0) continue;
    if (action->element <= tfe_complex_count(mesh) && !tfe_complex_is_deleted(mesh, action->element)) continue;
    action->element = 0;
    action->set(ActionFlag::Stopped);
  }
}

bool is_layer_point(const tfe_mesh_t& mesh, int v) {
  const VertexStore& vertices = mesh.vertices;
  const int base = vertices.layer_root[v];
  return vertices.kind(v) == VertexKind::Volume && base != 0 && base != v && vertices.tetra[v] != 0;
}

// The layer points that no complex holds, in id order. The stamps are free again when it returns.
int list_free_points(tfe_mesh_t& mesh, bool inserted_only, tfe_intlist_t& points) {
  points.clear();
  const std::uint32_t held = tfe_mesh_next_vertex_stamp(mesh);
  if (held == 0) return kFailure;
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (tfe_complex_is_deleted(mesh, c) || (inserted_only && tfe_complex_first_tetra(mesh, c) == 0)) continue;
    for (const int v : tfe_complex_vertices(mesh, c)) mesh.vertices.stamp[v] = held;
  }
  for (const int v : LiveIds(mesh.vertices)) {
    if (is_layer_point(mesh, v) && mesh.vertices.stamp[v] != held) TFE_TRY(points.push(v));
  }
  return kOk;
}

// Merges the point into a neighbour, removing edges round it where no collapse is allowed at first; `removed` when it
// went. Any colour will do: the tetrahedra located for the prisms that failed are frozen until the next layer.
int collapse_point(tfe_mesh_t& mesh, tfe_bl_work_t& work, int v, bool& removed) {
  TFE_TRY(tfe_bl_clear_close_vertex(mesh, work, v, 0));
  removed = mesh.vertices.is_deleted(v);
  return kOk;
}

}  // namespace

int tfe_bl_recede(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, bool inserted_only, RecessionCounts& counts) {
  counts = {};
  if (inserted_only) drop_uninserted(mesh, bl);
  tfe_intlist_t& points = work.receding;
  TFE_TRY(list_free_points(mesh, inserted_only, points));
  // A point whose collapse is refused may go once its neighbours have: the rounds end when one takes none.
  for (int round = 0; round < kMaxRounds && !points.empty(); ++round) {
    int kept = 0;
    for (const int v : points) {
      if (!is_layer_point(mesh, v)) continue;
      bool removed = false;
      TFE_TRY(collapse_point(mesh, work, v, removed));
      if (removed) {
        ++counts.removed;
      } else {
        points[kept++] = v;
      }
    }
    const bool progress = kept < points.count();
    points.truncate(kept);
    if (!progress) break;
  }
  counts.kept = points.count();
  return kOk;
}

}  // namespace tfe
