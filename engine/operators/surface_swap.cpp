/*
 * Plans and carries out the exchange of the surface edge (a, b) for (c, d). The plan only reads
 * the mesh; the other calls take its result from shell.surface_swap. Two queries tell whether a
 * ring triangulation contains (c, d) and which region a ring triangle falls in, and the swap adds
 * both new triangles before it deletes the old ones they inherit from.
 */
#include "operators/surface_swap.h"

#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/entities.h"
#include "operators/surface_entities.h"

namespace tfe {
namespace {

int add_in_place_of(tfe_mesh_t& mesh, const tfe_shell_t& shell, int old_triangle, const Triangle& corners) {
  int triangle = 0;
  TFE_TRY(tfe_mesh_add_face(mesh, corners, triangle));
  TFE_TRY(tfe_mesh_copy_triangle_attrs(mesh, old_triangle, triangle, false));
  TFE_TRY(tfe_mesh_move_subdomain_description(mesh, old_triangle, triangle));
  tfe_shell_set_triangle_marks(mesh, triangle, shell.face_mark, shell.edge_mark);
  return kOk;
}

}  // namespace

std::optional<std::array<SwappedTriangle, 2>> tfe_shell_plan_surface_swap(const tfe_mesh_t& mesh,
                                                                          const tfe_shell_t& shell) {
  const int edge = tfe_topo_find_free_edge(mesh, {shell.a, shell.b});
  if (edge == 0 || !mesh.edges.has(edge, EdgeFlag::Generated) || mesh.edges.is_required(edge)) return std::nullopt;

  std::array<SwappedTriangle, 2> swapped;
  int found = 0;
  int domain = mesh.tetras.domain_of(shell.tetras.front());
  for (int i = 0; i < shell.ring.count(); ++i) {
    const Triangle face{shell.a, shell.b, shell.ring[i]};
    const bool has_tetra = i < shell.tetras.count();
    // Past the last tetrahedron of an open shell there is none to read, so the region keeps domain
    // 0.
    const TetraRegion region = has_tetra ? region_of(mesh, shell.tetras[i]) : TetraRegion{};
    if (const int triangle = tfe_mesh_find_surface_triangle(mesh, face); triangle != 0) {
      // A triangle with a split side ends the plan, as a third triangle does; it must not pass for
      // a bare face.
      if (found == 2 || tfe_shell_find_free_triangle(mesh, face) == 0) return std::nullopt;
      swapped[found++] = {.position = i,
                          .triangle = triangle,
                          .runs_from_a_to_b = match::Rotation::same(mesh.triangles.vertices[triangle], face),
                          .region = region};
      domain = region.domain;
    } else if (has_tetra && region.domain != domain) {
      // Domains 1, 1, 2 with triangles at positions 0 and 1 fail at position 2, where the domain
      // changes across a bare face.
      return std::nullopt;
    }
  }
  if (found != 2) return std::nullopt;
  const Edge new_edge{shell.ring[swapped[0].position], shell.ring[swapped[1].position]};
  if (tfe_mesh_find_surface_edge(mesh, new_edge) != 0) return std::nullopt;
  return swapped;
}

bool tfe_shell_holds_swapped_edge(const tfe_shell_t& shell, Triangulation triangles) {
  const auto& swapped = *shell.surface_swap;
  return std::ranges::any_of(triangles, [&](int index) {
    const auto [i, j, k] = tfe_polygon_triangles[index];
    const Triangle positions{i, j, k};
    return holds(positions, swapped[0].position) && holds(positions, swapped[1].position);
  });
}

TetraRegion tfe_shell_region_after_swap(const tfe_shell_t& shell, const PolygonTriangle& triangle) {
  const auto& swapped = *shell.surface_swap;
  const auto lies_between = [&](int position) {
    return position > swapped[0].position && position < swapped[1].position;
  };
  // With triangles at positions 1 and 3, (1, 2, 3) takes the first region and (0, 1, 3) the
  // second. One corner decides, since no triangle crosses (c, d) when the triangulation has that
  // edge.
  return swapped[std::ranges::any_of(triangle, lies_between) ? 0 : 1].region;
}

int tfe_shell_swap_surface_edge(tfe_mesh_t& mesh, const tfe_shell_t& shell) {
  const auto& [first, second] = *shell.surface_swap;
  const int c = shell.ring[first.position];
  const int d = shell.ring[second.position];
  // Each keeps an outer side in its old direction: (a, b, c) runs from c to a, and so does (a, d,
  // c).
  const Triangle at_a{shell.a, d, c};
  const Triangle at_b{d, c, shell.b};
  TFE_TRY(add_in_place_of(mesh, shell, first.triangle, first.runs_from_a_to_b ? at_a : reversed(at_a)));
  TFE_TRY(add_in_place_of(mesh, shell, second.triangle, second.runs_from_a_to_b ? at_b : reversed(at_b)));
  tfe_mesh_delete_face(mesh, first.triangle);
  tfe_mesh_delete_face(mesh, second.triangle);
  return kOk;
}

}  // namespace tfe
