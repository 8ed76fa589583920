/*
 * Gives the box its eight corner vertices and twelve triangles, then cuts the corners into the
 * tetrahedra that fill the volume. The corner ids travel through mesh.cfd_box_corners: add_corners
 * fills that array, and both the triangles and the point insertion read it, so it has to run
 * first. Inserting a corner does not force any triangle to be a face, which is why the triangles
 * are looked up afterwards and a missing one is only logged. The entry that runs before the
 * surface vertices also drops lookup structures, whatever its status.
 */
#include "insertion/flow_box.h"

#include "insertion/insertion_options.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/search/tetra_search.h"
#include "kernel/search/voxel_grid.h"
#include "kernel/unavailable_features.h"
#include "operators/vertex_insertion.h"

namespace tfe {
namespace {

// By position in mesh.cfd_box_corners.
constexpr std::array<Triangle, 12> kBoxTriangles{{{0, 2, 1},
                                                  {2, 0, 3},
                                                  {0, 1, 5},
                                                  {0, 5, 4},
                                                  {1, 2, 5},
                                                  {5, 2, 6},
                                                  {2, 7, 6},
                                                  {7, 2, 3},
                                                  {0, 7, 3},
                                                  {0, 4, 7},
                                                  {7, 4, 5},
                                                  {7, 5, 6}}};

// The order is fixed by kBoxTriangles: positions 0 to 3 go round the bottom and position i + 4
// lies above i. In a unit box, triangle {0, 2, 1} is (1,0,0), (0,1,0), (1,1,0), whose normal is
// (0,0,-1), out of the box.
std::array<Vec3, 8> corners_of(const Box& box) {
  const Vec3& lo = box.min;
  const Vec3& hi = box.max;
  return {{{hi.x, lo.y, lo.z},
           {hi.x, hi.y, lo.z},
           {lo.x, hi.y, lo.z},
           {lo.x, lo.y, lo.z},
           {hi.x, lo.y, hi.z},
           {hi.x, hi.y, hi.z},
           {lo.x, hi.y, hi.z},
           {lo.x, lo.y, hi.z}}};
}

Triangle vertices_of(const tfe_mesh_t& mesh, const Triangle& positions) {
  const std::array<int, 8>& corners = mesh.cfd_box_corners;
  return {corners[positions[0]], corners[positions[1]], corners[positions[2]]};
}

int add_corners(tfe_mesh_t& mesh) {
  const std::array<Vec3, 8> points = corners_of(mesh.input_box);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const int v = tfe_mesh_new_vertex(mesh, VertexKind::Surface);
    // Id 0 means that no slot could be had; corners added before that stay in the mesh.
    if (v == 0) return kNoMemory;
    mesh.vertices.point[v] = points[i];
    mesh.vertices.set(v, VertexFlag::Required);
    mesh.cfd_box_corners[i] = v;
  }
  return kOk;
}

int add_triangle(tfe_mesh_t& mesh, const Triangle& corners) {
  const int f = tfe_mesh_new_face_slot(mesh);
  if (f == 0) return kNoMemory;
  mesh.triangles.vertices[f] = corners;
  mesh.triangles.set(f, TriangleFlag::BoxFace);
  if (mesh.voxel_grid) {
    // Mesh points live in the frame of the mesh, whereas the grid is marked in input units, so
    // each corner is converted back first.
    const auto in_input_units = [&](int corner) { return mesh.frame.to_input(mesh.point(corners[corner])); };
    tfe_voxgrid_mark_triangle(*mesh.voxel_grid, in_input_units(0), in_input_units(1), in_input_units(2));
  }
  return tfe_mesh_set_triangle_tag(mesh, f, mesh.params.create_cfd_box_tag);
}

int insert_corners(tfe_mesh_t& mesh) {
  tfe_insert_ws_t ws;
  for (const int v : mesh.cfd_box_corners) {
    ws.vertex = v;
    // The workspace is shared by the eight insertions, so the start is reset each time and no
    // corner inherits the one before.
    ws.start_tet = 0;
    bool inserted = false;
    TFE_TRY(tfe_insert_point_commit(mesh, ws, tfe_single_insert_opts, inserted));
  }
  return kOk;
}

}  // namespace

int tfe_box_insert_triangles(tfe_mesh_t& mesh) {
  TFE_TRY(add_corners(mesh));
  for (const Triangle& positions : kBoxTriangles) TFE_TRY(add_triangle(mesh, vertices_of(mesh, positions)));
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(insert_corners(mesh));

  for (const Triangle& positions : kBoxTriangles) {
    int t = 0;
    TFE_TRY(tfe_mesh_find_tetra_of_triangle(mesh, vertices_of(mesh, positions), /*global=*/false, t));
    if (t == 0) tfe_mesh_log(mesh, kVerboseAlways, "WARNING : missing triangle on cfd box !!!\n");
  }
  return kOk;
}

int tfe_box_insert_around_model(tfe_mesh_t& mesh) {
  const MeshParameters& params = mesh.params;
  if (params.create_cfd_box == 0 || params.create_cfd_box_symmetry == BoxSymmetry::None) return kOk;
  return tfe_box_insert_on_symmetry_plane(mesh);
}

int tfe_box_insert(tfe_mesh_t& mesh) {
  // The status is held back instead of going through TFE_TRY, which would return before the
  // releases below.
  const int status = tfe_box_insert_around_model(mesh);

  tfe_mesh_free_hashes(mesh);
  tfe_mesh_free_vertex_edges(mesh);
  tfe_mesh_free_edge_faces(mesh);
  mesh.descriptions.by_key.reset();
  mesh.input_descriptions.by_key.reset();
  return status;
}

}  // namespace tfe
