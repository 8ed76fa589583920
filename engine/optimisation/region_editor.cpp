#include "optimisation/region_editor.h"

#include "kernel/mesh/entities.h"
#include "kernel/mesh/mean_size.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_insertion.h"

namespace tfe {

int RegionEditor::prepare() {
  if (prepared_) return kOk;
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_volume_cache(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_quality_cache(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_mark2(mesh));
  prepared_ = true;
  return kOk;
}

int RegionEditor::collect(tfe_ball_t& into, int v, Balls wanted, bool& collected, int start_tetra) {
  into.colour = region;
  into.tetra_mark = new_mark;
  into.state = wanted == Balls::OpenToo ? BALL_OPEN_ALLOWED : 0;
  return tfe_mesh_collect_ball_of(mesh, into, v, collected, start_tetra);
}

int RegionEditor::collapse(tfe_ball_t& of, const tfe_op_opts_t& opts, bool& collapsed) {
  const int v = of.centre;
  int merged_into = 0;
  TFE_TRY(tfe_op_collapse_vertex(mesh, of, opts, merged_into));
  collapsed = merged_into != 0;
  if (collapsed) tfe_mesh_delete_vertex(mesh, v);
  return kOk;
}

int RegionEditor::build_shell(const Edge& edge, int t, bool& built) {
  shell.colour = region;
  shell.tetra_mark = new_mark;
  return tfe_shell_build(mesh, shell, edge[0], edge[1], t, built);
}

tfe_insert_ws_t& RegionEditor::insertion_of(int v, int t) {
  insertion_.vertex = v;
  insertion_.start_tet = t;
  insertion_.colour = static_cast<std::uint8_t>(region);
  insertion_.colour2 = static_cast<std::uint8_t>(new_mark);
  return insertion_;
}

int RegionEditor::insert_vertex(int t, Vec3 point, const tfe_op_opts_t& opts, bool& inserted) {
  inserted = false;
  const int v = tfe_mesh_new_vertex(mesh, VertexKind::Volume);
  if (v == 0) return kNoMemory;
  mesh.vertices.point[v] = point;
  bool found = false;
  int status = tfe_insert_find_cavity(mesh, insertion_of(v, t), opts, found);
  if (status == kOk && found) status = tfe_mesh_vertex_metric_average(mesh, v, mesh.tetras.vertices[t]);
  if (status == kOk && found) status = tfe_insert_commit(mesh, insertion_, inserted);
  discard_if_unused(v);
  return status;
}

void RegionEditor::discard_if_unused(int v) {
  if (mesh.vertices.tetra[v] == 0) tfe_mesh_delete_vertex(mesh, v);
}

}  // namespace tfe
