/*
 * Confines the local mesh operators to the editor's region by loading its colour and the current
 * mark into a shared workspace before the operator runs. Insertions all go through insertion_of,
 * either for a vertex already in the mesh or for a new one that is deleted again when refused. A
 * refusal comes back through a flag, while the return value is kept for failures. The arrays from
 * prepare must exist before the other operations are used.
 */
#include "optimisation/region_editor.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/mean_size.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_insertion.h"

namespace tfe {

int RegionEditor::prepare() {
  if (prepared_) return kOk;
  for (const auto provide :
       {tfe_mesh_alloc_tetra_neighbours, tfe_mesh_build_vertex_tetra, tfe_mesh_alloc_tetra_stamp,
        tfe_mesh_alloc_vertex_stamp, tfe_mesh_alloc_tetra_volume_cache, tfe_mesh_alloc_tetra_quality_cache}) {
    TFE_TRY(provide(mesh));
  }
  if (region != 0) TFE_TRY(create_array(mesh.tetras, mesh.tetras.mark));
  // Set only once all the arrays exist, so after a failure the next call goes through the whole
  // list again.
  prepared_ = true;
  return kOk;
}

int RegionEditor::collect(tfe_ball_t& into, int v, Balls wanted, bool& collected, int start_tetra) {
  // Assigned rather than added, so that no state from an earlier ball lingers in the reused
  // workspace.
  into.state = wanted == Balls::OpenToo ? BALL_OPEN_ALLOWED : 0;
  into.colour = region;
  into.tetra_mark = new_mark;
  return tfe_mesh_collect_ball_of(mesh, into, v, collected, start_tetra);
}

int RegionEditor::collapse(tfe_ball_t& of, const tfe_op_opts_t& opts, bool& collapsed) {
  int merged_into = 0;
  const int status = tfe_op_collapse_vertex(mesh, of, opts, merged_into);
  collapsed = merged_into != 0;
  // The centre is deleted after any merge, even if the status then reports a failure.
  if (collapsed) tfe_mesh_delete_vertex(mesh, of.centre);
  return status;
}

int RegionEditor::build_shell(const Edge& edge, int t, bool& built) {
  shell.colour = region;
  shell.tetra_mark = new_mark;
  return tfe_shell_build(mesh, shell, edge[0], edge[1], t, built);
}

// There is one insertion workspace, so each call overwrites the setup of the one before.
tfe_insert_ws_t& RegionEditor::insertion_of(int v, int t) {
  insertion_.vertex = v;
  insertion_.start_tet = t;
  insertion_.colour = region;
  insertion_.colour2 = new_mark;
  return insertion_;
}

int RegionEditor::restar_through(int v, int t, int forced, const tfe_op_opts_t& opts, bool& done) {
  done = false;
  tfe_insert_ws_t& insertion = insertion_of(v, t);
  if (restars_.is_refused(mesh, insertion, opts, forced)) return kOk;
  const std::span<const int> held = forced != 0 ? std::span<const int>(&forced, 1) : std::span<const int>();
  TFE_TRY(tfe_insert_point_commit_forced(mesh, insertion, held, opts, done));
  // Only a refusal is noted for later; a failure has already returned above.
  return done ? kOk : restars_.note_refusal(mesh, insertion, opts, forced);
}

int RegionEditor::restar(int v, int t, const tfe_op_opts_t& opts, bool& done) {
  return restar_through(v, t, 0, opts, done);
}

int RegionEditor::restar_holding(int v, int t, const tfe_op_opts_t& opts, bool& done) {
  return restar_through(v, t, t, opts, done);
}

int RegionEditor::insert_vertex(int t, const std::optional<Edge>& on_edge, const tfe_op_opts_t& opts, bool& inserted) {
  inserted = false;
  // Copied, since the commit can rewrite t and the corners are needed afterwards for the metric.
  const Tetra corners = mesh.tetras.vertices[t];
  const int v = tfe_mesh_new_vertex(mesh, VertexKind::Volume);
  if (v == 0) return kNoMemory;
  mesh.vertices.point[v] = on_edge ? centroid_of(mesh, *on_edge) : centroid_of(mesh, corners);

  bool found = false;
  int status = tfe_insert_find_cavity(mesh, insertion_of(v, t), opts, found);

  // An edge that stayed would be joined to its own middle, by flat tetrahedra that rounding lets pass the volume floor.
  if (found && on_edge) found = !tfe_insert_edge_in_star(mesh, insertion_, on_edge->front(), on_edge->back());
  if (found) status = tfe_insert_commit(mesh, insertion_, inserted);
  // Reached after a refusal and after a failed search or commit alike, so none of them leaves an
  // unused vertex behind.
  discard_if_unused(v);
  return inserted ? tfe_mesh_vertex_metric_average(mesh, v, corners) : status;
}

int RegionEditor::insert_centroid(int t, const tfe_op_opts_t& opts, bool& inserted) {
  return insert_vertex(t, std::nullopt, opts, inserted);
}

// An edge at the border of the region cannot go, and its shell tells so for far less than a cavity.
int RegionEditor::insert_midpoint(int t, const Edge& edge, const tfe_op_opts_t& opts, bool& inserted) {
  inserted = false;
  bool inside = false;
  TFE_TRY(build_shell(edge, t, inside));
  return inside ? insert_vertex(t, edge, opts, inserted) : kOk;
}

void RegionEditor::discard_if_unused(int v) {
  if (mesh.vertices.tetra[v] == 0) tfe_mesh_delete_vertex(mesh, v);
}

}  // namespace tfe
