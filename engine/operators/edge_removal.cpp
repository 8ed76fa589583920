#include "operators/edge_removal.h"

#include "kernel/containers/backwards.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/tetra_links.h"
#include "operators/element_marks.h"
#include "operators/ring_triangulation.h"
#include "operators/surface_swap.h"

namespace tfe {
namespace {

// Something for the tetrahedron towards a, then for the one towards b.
using Pair = std::array<int, 2>;

// The faces of the two tetrahedra on the sides (i, j), (j, k) and (k, i) of their ring triangle, and on the triangle.
constexpr std::array<Pair, 3> kFacesOnSide{{{0, 2}, {2, 0}, {1, 1}}};
constexpr int kFaceOnRingTriangle = 3;

// The tetrahedra beyond each side of the ring; none beyond the gap of an open ring.
using OuterNeighbours = std::array<Pair, kMaxRingSize>;

OuterNeighbours outer_neighbours(const tfe_mesh_t& mesh, const tfe_shell_t& shell) {
  OuterNeighbours outer{};
  for (int i = 0; i < shell.tetras.count(); ++i) {
    const int t = shell.tetras[i];
    outer[i] = {neighbour_opposite(mesh, t, shell.b), neighbour_opposite(mesh, t, shell.a)};
  }
  return outer;
}

// Makes shell.tetras the ids of the new tetrahedra: the old ones as far as they go, then fresh ones.
void assign_ids(tfe_mesh_t& mesh, tfe_shell_t& shell, int needed) {
  while (shell.tetras.count() > needed) tfe_mesh_delete_tetra_in_place(mesh, shell.tetras.pop());
  for (const int t : shell.tetras) tfe_mesh_tet_reset_caches(mesh, t);
  while (shell.tetras.count() < needed) shell.tetras.push_reserved(append_slot(mesh.tetras));
}

Pair pair_on_triangle(const tfe_shell_t& shell, int entry) {
  return {shell.tetras[2 * entry], shell.tetras[2 * entry + 1]};
}

void write_tetras(tfe_mesh_t& mesh, const tfe_shell_t& shell, const TetraRegion& old_region) {
  TetraStore& tetras = mesh.tetras;
  for (int entry = 0; entry < std::ssize(shell.choice); ++entry) {
    const int index = shell.choice[entry];
    const RingTriangle& rated = shell.ring_triangles[index];
    const std::array<Tetra, 2> corners = tetras_on_ring_triangle(shell, index);
    const Pair ids = pair_on_triangle(shell, entry);
    const TetraRegion region =
        shell.surface_swap ? tfe_shell_region_after_swap(shell, tfe_polygon_triangles[index]) : old_region;
    for (int end = 0; end < 2; ++end) {
      const int t = ids[end];
      tetras.vertices[t] = corners[end];
      tetras.neighbours[t][kFaceOnRingTriangle] = ids[1 - end];
      tetras.clear(t, TetraFlag::Input);
      set_region(mesh, t, region);
      tetras.volume.set_if_exists(t, rated.volumes[end]);
      if (shell.ratings[index] == RingTriangle::Rating::Qualities)
        tetras.quality.set_if_exists(t, rated.qualities[end]);
      tetras.mark.set_if_exists(t, static_cast<std::uint8_t>(shell.colour));
      tfe_op_mark_element(mesh, t, shell.tetra_mark);
      tfe_mesh_link_tetra_vertices(mesh, t);
    }
  }
}

// Across a side of the ring lie the old outer neighbours; across a diagonal, the other triangle that has it.
void join_tetras(tfe_mesh_t& mesh, const tfe_shell_t& shell, const OuterNeighbours& outer) {
  struct FirstOnDiagonal {
    std::int8_t entry = kNoPosition;
    std::int8_t side = 0;
  };
  std::array<std::array<FirstOnDiagonal, kMaxRingSize>, kMaxRingSize> waiting;

  for (int entry = 0; entry < std::ssize(shell.choice); ++entry) {
    const auto [i, j, k] = tfe_polygon_triangles[shell.choice[entry]];
    const std::array<Edge, 3> sides = sides_of({i, j, k});
    const Pair ids = pair_on_triangle(shell, entry);
    for (int side = 0; side < 3; ++side) {
      const auto [from, to] = sides[side];
      const Pair& faces = kFacesOnSide[side];
      if (!is_diagonal(shell.ring.count(), from, to)) {
        for (int end = 0; end < 2; ++end) tfe_mesh_join_tetras(mesh, ids[end], faces[end], outer[from][end]);
      } else if (const FirstOnDiagonal other = waiting[to][from]; other.entry != kNoPosition) {
        const Pair other_ids = pair_on_triangle(shell, other.entry);
        for (int end = 0; end < 2; ++end) {
          mesh.tetras.neighbours[ids[end]][faces[end]] = other_ids[end];
          mesh.tetras.neighbours[other_ids[end]][kFacesOnSide[other.side][end]] = ids[end];
        }
      } else {
        waiting[from][to] = {static_cast<std::int8_t>(entry), static_cast<std::int8_t>(side)};
      }
    }
  }
}

// Needs room for the new tetrahedra, in the mesh and in shell.tetras.
void tfe_shell_apply_choice(tfe_mesh_t& mesh, tfe_shell_t& shell, int new_count) {
  const OuterNeighbours outer = outer_neighbours(mesh, shell);
  const TetraRegion region = region_of(mesh, shell.tetras.front());
  assign_ids(mesh, shell, new_count);
  write_tetras(mesh, shell, region);
  join_tetras(mesh, shell, outer);
}

}  // namespace

int tfe_shell_remove_edge(tfe_mesh_t& mesh, tfe_shell_t& shell, const tfe_shell_opts_t& opts, bool& done,
                          RefusedRemovals* refusals) {
  done = false;
  bool found = false;
  TFE_TRY(tfe_shell_best_triangulation(mesh, shell, opts, found, refusals));
  if (!found) return kOk;

  // Reserve first, so that the tetrahedra are never left half rewired.
  ++mesh.counters.shell_removals.attempts;
  const int new_count = 2 * static_cast<int>(shell.choice.size());
  TFE_TRY(tfe_mesh_reserve_tetra(mesh, new_count));
  TFE_TRY(shell.tetras.reserve(new_count));

  shell.complete = false;
  for (const int t : Backwards(shell.tetras)) tfe_mesh_remove_tetra_from_edge_lists(mesh, t);
  if (shell.surface_swap) TFE_TRY(tfe_shell_swap_surface_edge(mesh, shell));
  tfe_shell_apply_choice(mesh, shell, new_count);
  for (const int t : shell.tetras) TFE_TRY(tfe_mesh_add_tetra_to_edge_lists(mesh, t));

  ++mesh.counters.shell_removals.successes;
  done = true;
  return kOk;
}

}  // namespace tfe
