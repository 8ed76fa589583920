/*
 * Puts a vertex on a face by cutting the tetrahedron on each side of it into three. The volume
 * tests run on points alone, before anything changes. Slots for all the new tetrahedra are then
 * taken before any is written, since the two sides link to each other by id. Each old tetrahedron
 * is still read while its thirds are written, and is deleted last.
 */
#include "operators/face_split.h"

#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/quality/tetra_measures.h"
#include "operators/surface_entities.h"
#include "operators/tetra_region.h"

namespace tfe {
namespace {

// One of the tetrahedra on the face. Its third i keeps the outer face opposite the face's corner i.
struct Side {
  int tetra = 0;
  int apex = 0;
  bool behind = false;  // the face's normal points away from it
  std::array<int, 3> thirds{};

  // The other two corners of the face, in the order that makes third i positive.
  std::array<int, 2> corners_after(int i) const {
    // For i = 0 this is (1, 2) in front of the face and (2, 1) behind it, where the face is seen
    // reversed.
    const int next = (i + 1) % 3;
    const int previous = (i + 2) % 3;
    return behind ? std::array{previous, next} : std::array{next, previous};
  }

  Tetra third(const Triangle& face, int i, int v) const {
    const auto [first, second] = corners_after(i);
    return {face[first], face[second], v, apex};
  }
};

bool keeps_triangle(const tfe_mesh_t& mesh, const Triangle& face, const tfe_shell_opts_t& opts) {
  const int triangle = tfe_shell_find_free_triangle(mesh, face);
  return triangle != 0 && (opts.has(SHELL_KEEP_SURFACE_TRIANGLE) || mesh.triangles.is_required(triangle));
}

bool keeps_volumes(const tfe_mesh_t& mesh, const Triangle& face, std::span<const Side> sides, int v,
                   const tfe_shell_opts_t& opts) {
  double smallest = kInfinity;
  for (const Side& side : sides) smallest = std::min(smallest, tfe_mesh_volume(mesh, mesh.tetras.vertices[side.tetra]));
  // A negative old volume makes the floor negative and stops the split. With min_volume 0.001,
  // volume_factor 0.1 and a smallest old volume of 0.03, each third needs at least 0.003.
  double floor = std::min(std::max(opts.min_volume, 0.0), smallest);
  if (floor < 0) return false;
  if (opts.volume_factor > 0) floor = std::max(opts.volume_factor * smallest, floor);

  for (const Side& side : sides) {
    for (int i = 0; i < 3; ++i) {
      if (!(tfe_mesh_volume(mesh, side.third(face, i, v)) >= floor)) return false;
    }
  }
  return true;
}

void write_thirds(tfe_mesh_t& mesh, const Triangle& face, const Side& side, const Side& across, int v, int colour) {
  constexpr int kOuterFace = 2;
  TetraStore& tetras = mesh.tetras;
  for (int i = 0; i < 3; ++i) {
    const int t = side.thirds[i];
    const auto [first, second] = side.corners_after(i);
    tetras.vertices[t] = side.third(face, i, v);
    // The face opposite face[first] is shared with the third that lacks that corner. Opposite the
    // apex lies a piece of the split face, so that link goes to the same third on the other side,
    // or is 0 on the boundary, where `across` is a default Side.
    tetras.neighbours[t] = {side.thirds[first], side.thirds[second], 0, across.thirds[i]};
    tfe_mesh_join_tetras(mesh, t, kOuterFace, neighbour_opposite(mesh, side.tetra, face[i]));
    set_region(mesh, t, region_of(mesh, side.tetra));
    tetras.mark.set_if_exists(t, static_cast<std::uint8_t>(colour));
  }
  // Thirds 0 and 1 together hold the face's corners, v and the apex, so every vertex is linked to
  // a new tetrahedron before the old one goes.
  tfe_mesh_link_tetra_vertices(mesh, side.thirds[1]);
  tfe_mesh_link_tetra_vertices(mesh, side.thirds[0]);
  tfe_mesh_remove_tetra_from_edge_lists(mesh, side.tetra);
  tfe_mesh_delete_tetra_in_place(mesh, side.tetra);
}

}  // namespace

int tfe_flip_insert_vertex_on_face(tfe_mesh_t& mesh, int t, int face, int v, int colour, const tfe_shell_opts_t& opts,
                                   bool& done) {
  done = false;
  const int n = mesh.tetras.neighbours[t][face];
  // On the boundary only colour 0 is accepted.
  if (!is_replaceable(mesh, t, colour) || (n == 0 ? colour != 0 : !is_replaceable(mesh, n, colour))) return kOk;

  const Triangle corners = inward_face(mesh.tetras.vertices[t], face);
  std::array<Side, 2> both{{{.tetra = t, .apex = mesh.tetras.vertices[t][face]}}};
  if (n != 0) both[1] = {.tetra = n, .apex = vertex_off(mesh.tetras.vertices[n], corners), .behind = true};
  const std::span<Side> sides(both.data(), n == 0 ? 1 : 2);
  if (keeps_triangle(mesh, corners, opts) || !keeps_volumes(mesh, corners, sides, v, opts)) return kOk;

  // The last point at which the mesh's tetrahedra are untouched; the slots taken below rely on
  // this room.
  TFE_TRY(tfe_mesh_reserve_tetra(mesh, 3 * static_cast<int>(sides.size())));
  for (Side& side : sides) {
    for (int& third : side.thirds) third = append_slot(mesh.tetras);
  }
  for (std::size_t i = 0; i < sides.size(); ++i) write_thirds(mesh, corners, both[i], both[1 - i], v, colour);
  for (const Side& side : sides) {
    for (const int third : side.thirds) TFE_TRY(tfe_mesh_add_tetra_to_edge_lists(mesh, third));
  }
  done = true;
  return kOk;
}

}  // namespace tfe
