/*
 * Shared groundwork for the surface operators: it turns their names for corners and edges into
 * vertices, describes the place of a change, and prepares what the volume operations need. An
 * operator's edge becomes a pair of vertices, then a tetrahedron that holds both, then a shell.
 * The context carries the frame and the lists of what to repair, so its contents depend on the
 * calls made since the last reset. Vertex, edge and tetrahedron number 0 stands for none
 * throughout.
 */
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/mean_size.h"
#include "kernel/search/tetra_search.h"
#include "surface_optimisation/operator_records.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {

Owned<tfe_smo_t> tfe_smo_new() { return make_owned<tfe_smo_t>(); }

// The options go too, so they must be set again before the next operator runs. The frame is not
// touched here; smo_write_frame replaces it whole.
void tfe_smo_reset(tfe_smo_t& smo) {
  smo.opts = {};
  smo.repair_vertices.clear();
  smo.triangle_points.clear();
  smo.edge_points.clear();
  smo.temporary_vertices.clear();
  smo.replaced_triangles.clear();
  smo.results.clear();
  smo.repair_step = 0;
  smo.status = {};
}

int tfe_smo_add_replaced_triangle(tfe_smo_t& smo, int a, int b, int c) {
  return smo.replaced_triangles.insert({a, b, c});
}

std::optional<std::array<Triangle, 2>> smo_write_frame(const tfe_mesh_t& mesh, tfe_smo_t& smo, int e,
                                                       const Vec3& centre, int centre_vertex) {
  if (e == 0) return std::nullopt;
  const Incident triangles = tfe_mesh_edge_faces(mesh, e);
  if (triangles.count() != 2) return std::nullopt;
  const Triangle& first = mesh.triangles.vertices[triangles.item(0)];
  // Without a common winding there is no frame, and smo.frame keeps its earlier value.
  const std::optional<Triangle> second = tfe_smo_orient_like(first, mesh.triangles.vertices[triangles.item(1)]);
  if (!second) return std::nullopt;

  // The larger triangle gives the steadier normal: with areas 2 and 0.1 the first is taken. Equal
  // areas take the second.
  const Triangle& larger =
      tfe_geom_triangle_area(mesh, first) > tfe_geom_triangle_area(mesh, *second) ? first : *second;
  double longest = 0;
  for (const Edge& side : sides_of(larger))
    longest = std::max(longest, distance(mesh.point(side[0]), mesh.point(side[1])));
  smo.frame = {.normal = tfe_geom_triangle_normal(mesh, larger),
               .size = longest,
               .centre = centre,
               .centre_vertex = centre_vertex};
  return std::array{first, *second};
}

int smo_record_failure(tfe_smo_t& smo, std::span<const int> vertices,
                       const std::optional<std::array<Triangle, 2>>& replaced) {
  if (replaced) {
    for (const Triangle& f : *replaced) TFE_TRY(tfe_smo_add_replaced_triangle(smo, f[0], f[1], f[2]));
  }
  for (const int v : vertices) TFE_TRY(smo.repair_vertices.insert(v));
  return kOk;
}

int smo_new_temporary_vertex(tfe_mesh_t& mesh, const Vec3& point) {
  const int v = tfe_mesh_new_vertex(mesh, VertexKind::Provisional);
  // Entry 0 belongs to no vertex, so a failed creation must not write its point.
  if (v != 0) mesh.vertices.point[v] = point;
  return v;
}

int smo_new_temporary_vertex(tfe_mesh_t& mesh, const Vec3& point, std::span<const int> sources, int& v) {
  // v is set before the sizes are averaged, so when that fails the caller still holds a vertex to
  // drop.
  v = smo_new_temporary_vertex(mesh, point);
  if (v == 0) return kNoMemory;
  return tfe_mesh_vertex_metric_average(mesh, v, sources);
}

void smo_drop_temporary_vertex(tfe_mesh_t& mesh, int v) {
  if (mesh.vertices.tetra.exists()) mesh.vertices.tetra[v] = 0;
  tfe_mesh_delete_vertex(mesh, v);
}

std::optional<int> smo_corner_vertex(const tfe_mesh_t& mesh, int tetra, int corner) {
  const TetraStore& tetras = mesh.tetras;
  // The range tests come first, so that the deletion test and the lookup stay inside the store.
  if (tetra < 1 || tetra > tetras.count || tetras.is_deleted(tetra) || corner < 1 || corner > 4) return std::nullopt;
  return tetras.vertices[tetra][corner - 1];
}

std::optional<Edge> smo_signed_edge(const tfe_mesh_t& mesh, int tetra, int signed_edge) {
  const TetraStore& tetras = mesh.tetras;
  const int edge = std::abs(signed_edge);
  if (tetra < 1 || tetra > tetras.count || tetras.is_deleted(tetra) || edge < 1 || edge > 6) return std::nullopt;
  const auto [a, b] = tetra_edge(tetras.vertices[tetra], edge - 1);
  // The sign only swaps the ends: -2 reads local edge index 1 and returns it reversed, while 0 was
  // refused above.
  return signed_edge > 0 ? Edge{a, b} : Edge{b, a};
}

int smo_tetra_of_edge(tfe_mesh_t& mesh, const Edge& edge, int hint, int& tetra) {
  const TetraStore& tetras = mesh.tetras;
  const bool hint_holds = hint >= 1 && hint <= tetras.count && !tetras.is_deleted(hint) &&
                          holds(tetras.vertices[hint], edge[0]) && holds(tetras.vertices[hint], edge[1]);
  tetra = hint_holds ? hint : 0;
  // Success with tetra at 0 means that none was found, which smo_build_shell reports as not built.
  return hint_holds ? kOk : tfe_mesh_find_tetra_of_edge(mesh, edge, /*global=*/false, tetra);
}

int smo_build_shell(tfe_mesh_t& mesh, const tfe_smo_t& smo, tfe_shell_t& shell, const Edge& edge, int hint,
                    bool& built) {
  built = false;
  smo_prepare_shell(smo, shell);
  int start = 0;
  TFE_TRY(smo_tetra_of_edge(mesh, edge, hint, start));
  return start == 0 ? kOk : tfe_shell_build(mesh, shell, edge[0], edge[1], start, built);
}

}  // namespace tfe
