/*
 * Takes the first two triangles of each surface complex and, where the tetrahedra hold neither of
 * them but do hold both triangles of the other diagonal, rewrites the two triangles and their
 * common edge in place. Control runs from the public function through turn_all, which prepares the
 * lookups, to turn_if_present, which decides, and rewrite, which keeps the hashes and edge lists
 * in step. The tetrahedra keep their vertices throughout.
 */
#include "recovery/quad_diagonals.h"

#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

using Halves = std::array<Triangle, 2>;

struct Tally {
  int considered = 0;
  int reversed = 0;
};

int count_present(tfe_mesh_t& mesh, const Halves& halves, int& count) {
  count = 0;
  for (const Triangle& half : halves) {
    int t = 0;
    TFE_TRY(tfe_mesh_find_tetra_of_triangle(mesh, half, /*global=*/false, t));
    if (t != 0) ++count;
  }
  return kOk;
}

// The halves on the other diagonal, with the orientation of the first. Both start with the ends of that diagonal.
Halves turned_halves(const Halves& halves, const Edge& diagonal) {
  // With a = 1, b = 2 and the halves (1, 3, 2) and (1, 2, 4), p is 3 and q is 4, which gives (3,
  // 4, 1) and (4, 3, 2). Were the first half (1, 2, 3), the swap would turn both results round.
  const auto [a, b] = diagonal;
  int p = vertex_off(halves[0], diagonal);
  int q = vertex_off(halves[1], diagonal);
  if (!match::Rotation::same(halves[0], {a, p, b})) std::swap(p, q);
  return {{{p, q, a}, {q, p, b}}};
}

// A diagonal that the host gave as an edge, or that a third triangle shares, has to stay.
bool is_mere_diagonal(const tfe_mesh_t& mesh, int edge) {
  return edge != 0 && !mesh.edges.has(edge, EdgeFlag::Input) && tfe_mesh_edge_faces(mesh, edge).count() == 2;
}

// The triangles and the edge keep their numbers and only change vertices. The old entries have to
// leave the hashes and lists while the old vertices are still stored, because the new vertices
// would no longer lead to them.
int rewrite(tfe_mesh_t& mesh, const std::array<int, 2>& triangles, int edge, const Halves& halves) {
  for (const int f : triangles) {
    tfe_mesh_remove_face_from_edge_lists(mesh, f);
    tfe_facehash_remove(mesh, f);
  }
  tfe_edgehash_remove(mesh, edge);
  mesh.edges.vertices[edge] = {halves[0][0], halves[0][1]};
  tfe_edgehash_insert(mesh, edge);
  mesh.tetras.face_cache_valid = false;
  for (int i = 0; i < 2; ++i) {
    mesh.triangles.vertices[triangles[i]] = halves[i];
    tfe_facehash_insert(mesh, triangles[i]);
    TFE_TRY(tfe_mesh_add_face_to_edge_lists(mesh, triangles[i]));
  }
  return kOk;
}

int turn_if_present(tfe_mesh_t& mesh, const std::array<int, 2>& triangles, Tally& tally) {
  const Halves halves{mesh.triangles.vertices[triangles[0]], mesh.triangles.vertices[triangles[1]]};
  int present = 0;
  TFE_TRY(count_present(mesh, halves, present));
  // One half in the mesh is enough to leave the quadrangle alone, and it then does not count as
  // considered.
  if (present > 0) return kOk;
  ++tally.considered;

  Edge diagonal;
  if (tfe_mesh_triangle_shared_edges(halves[0], halves[1], diagonal) != 1) return kOk;
  const Halves turned = turned_halves(halves, diagonal);
  if (holds(turned[0], 0)) return kOk;  // a half repeats a vertex
  TFE_TRY(count_present(mesh, turned, present));
  const int edge = tfe_mesh_find_surface_edge(mesh, diagonal);
  // Both turned halves must be there, since a turn onto a diagonal with one of them would still
  // leave a triangle to recover.
  if (present < 2 || !is_mere_diagonal(mesh, edge)) return kOk;
  ++tally.reversed;
  return rewrite(mesh, triangles, edge, turned);
}

int turn_all(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));

  Tally tally;
  for (int s = 1; s <= tfe_surface_complex_count(mesh); ++s) {
    const std::span<const int> triangles = tfe_surface_complex_get_triangles(mesh, s);
    if (triangles.size() >= 2) TFE_TRY(turn_if_present(mesh, {triangles[0], triangles[1]}, tally));
  }
  // The edge-face lists serve only the test and the rewriting above, so they go as soon as the
  // last complex is done.
  tfe_mesh_free_edge_faces(mesh);
  tfe_mesh_log(mesh, kVerboseStages, "Reversing : %d / %d surface complex\n", tally.reversed, tally.considered);
  return kOk;
}

}  // namespace

int tfe_recover_flip_quad_diagonals(tfe_mesh_t& mesh) {
  if (tfe_surface_complex_store_exists(mesh)) TFE_TRY(turn_all(mesh));

  // Recovery starts from incident tetrahedra that are chosen afresh. The neighbours would only be built the same again.
  mesh.vertices.tetra.release();
  mesh.tetras.stamp.release();
  return kOk;
}

}  // namespace tfe
