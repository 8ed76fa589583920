/*
 * Reports the vertices that ended up in no tetrahedron. One scan grades the free vertices, sends
 * and counts them as warnings or errors, and lists the errors. A second loop then looks for the
 * tetrahedron round each listed vertex and names its nearest corner as the obstacle, so all
 * missing vertices are announced before the first obstacle.
 */
#include "insertion/uninserted_vertices.h"

#include "kernel/mesh/messages.h"
#include "kernel/search/point_location.h"

namespace tfe {
namespace {

enum class Severity { None, Warning, Error };

// The first test that matches decides. A required surface vertex is an error even without
// insert_surface, unless surface_optimisation is on; then it is graded like any other surface
// vertex.
Severity severity_of_missing(const tfe_mesh_t& mesh, int v) {
  const VertexStore& vertices = mesh.vertices;
  const MeshParameters& params = mesh.params;
  if (vertices.is_required(v) && !params.surface_optimisation) return Severity::Error;
  if (vertices.is_surface(v)) return params.insert_surface ? Severity::Error : Severity::Warning;
  return vertices.has(v, VertexFlag::Input) && params.non_conformal_insertion ? Severity::Warning : Severity::None;
}

int report_obstacle(tfe_mesh_t& mesh, int v, tfe_intlist_t& work) {
  const Vec3 p = mesh.point(v);
  NearestCorner nearest;
  TFE_TRY(tfe_locate_nearest_corner(mesh, p, work, nearest));
  if (nearest.after_retry) tfe_mesh_log(mesh, kVerboseDetails, "Cannot find tetra containing vertex %d.\n", v);
  if (nearest.tetra == 0) return kOk;
  if (nearest.after_retry) tfe_mesh_log(mesh, kVerboseDetails, "Found one after retry.\n");

  const std::array<double, 4> residue = sub_volumes(mesh, mesh.tetras.vertices[nearest.tetra], p);
  tfe_mesh_log(mesh, kVerboseDetails, "Tetra residue : %e %e %e %e \n", residue[0], residue[1], residue[2], residue[3]);
  tfe_mesh_log(mesh, kVerboseDetails, "Vertex distance %d - %d : %e\n", v, nearest.vertex,
               distance(p, mesh.point(nearest.vertex)));
  tfe_mesh_send_message_data(mesh, kMessageVerticesTooClose, std::array{v, nearest.vertex});
  return kOk;
}

}  // namespace

int tfe_locate_nearest_corner(tfe_mesh_t& mesh, const Vec3& p, tfe_intlist_t& work, NearestCorner& found) {
  found = {};
  work.clear();
  TFE_TRY(tfe_locate_point(mesh, p, 0, /*robust=*/false, work));
  // Records that the first search gave nothing, so it is also true when the walk fails too and
  // tetra stays 0.
  found.after_retry = work.empty();
  found.tetra = work.empty() ? tfe_locate_walk(mesh, p, 0) : work.front();
  if (found.tetra == 0) return kOk;
  found.vertex = *std::ranges::min_element(mesh.tetras.vertices[found.tetra], {},
                                           [&](int v) { return squared_distance(p, mesh.point(v)); });
  return kOk;
}

int tfe_report_uninserted_vertices(tfe_mesh_t& mesh, int& warnings, int& errors) {
  warnings = errors = 0;
  tfe_intlist_t indispensable;
  // The cube corners hold the lowest numbers and are skipped: with 8 of them, the scan starts at
  // vertex 9.
  for (int v = mesh.vertices.cube_corners + 1; v <= mesh.vertices.count; ++v) {
    const Severity severity = tfe_vertex_is_free(mesh, v) ? severity_of_missing(mesh, v) : Severity::None;
    if (severity == Severity::Warning) {
      ++warnings;
      tfe_mesh_send_message_data(mesh, kMessageMissingVertex, std::array{v});
    } else if (severity == Severity::Error) {
      ++errors;
      // The sign carries the severity: the same message number is positive for a warning and
      // negative for an error.
      tfe_mesh_send_message_data(mesh, -kMessageMissingVertex, std::array{v});
      TFE_TRY(indispensable.push(v));
    }
  }

  tfe_intlist_t work;
  for (const int v : indispensable) TFE_TRY(report_obstacle(mesh, v, work));
  return kOk;
}

}  // namespace tfe
