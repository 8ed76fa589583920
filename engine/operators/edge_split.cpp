/*
 * Splits the tetrahedra around an edge (a, b) at a vertex v, each into a half at a and a half at
 * b, and on request the surface edge and its triangles with them. All tests of permission, volume
 * and quality come first and leave the mesh's elements alone, so a refusal returns kOk with done
 * still false. Room is then reserved, the old tetrahedra leave the edge lists, the surface is
 * split, the halves are written and wired, and finally they are listed by edge. The ring built
 * earlier in the shell drives it all.
 */
#include "operators/edge_split.h"

#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/quality/tetra_measures.h"
#include "operators/element_marks.h"
#include "operators/shell_rules.h"
#include "operators/surface_entities.h"

namespace tfe {
namespace {

// The halves of ring tetrahedron i, at a and at b.
std::array<Tetra, 2> halves_of(const tfe_shell_t& shell, int i, int v) {
  // Each half is (a, b, r, next) with one end replaced by v in its own place. split_tetras relies
  // on this corner order when it numbers the faces.
  const int r = shell.ring[i];
  const int next = shell.ring_after(i);
  return {{{shell.a, v, r, next}, {v, shell.b, r, next}}};
}

// The first ring tetrahedron with a half that misses the targets, 0 when there is none.
int first_unsplittable(const tfe_mesh_t& mesh, const tfe_shell_t& shell, int v, const tfe_shell_opts_t& opts,
                       const ShellTargets& targets) {
  for (int i = 0; i < shell.tetras.count(); ++i) {
    for (const Tetra& half : halves_of(shell, i, v)) {
      const double volume = tfe_mesh_volume(mesh, half);
      // A volume equal to its target passes, a quality equal to its target does not. Quality is
      // not computed at all when quality_factor is 0 or less.
      const bool passes = volume >= targets.volume &&
                          (opts.quality_factor <= 0 || tfe_mesh_quality(mesh, half, volume) > targets.quality);
      if (!passes) return shell.tetras[i];
    }
  }
  return 0;
}

int add_half_edge(tfe_mesh_t& mesh, const tfe_shell_t& shell, int edge, const Edge& ends) {
  int half = tfe_mesh_find_surface_edge(mesh, ends);
  if (half == 0) TFE_TRY(tfe_mesh_add_edge(mesh, ends, half));
  tfe_op_mark_edge(mesh, half, shell.edge_mark);
  return tfe_mesh_copy_edge_attrs(mesh, edge, half, false);
}

int add_half_triangles(tfe_mesh_t& mesh, const tfe_shell_t& shell, int triangle, int v) {
  const Triangle corners = mesh.triangles.vertices[triangle];
  const int c = vertex_off(corners, Edge{shell.a, shell.b});
  // (p, q) is the side being split, so (p, v, c) and (v, q, c) both run the same way round as (p,
  // q, c).
  const auto [p, q] = opposite_sides_of(corners)[position_of(corners, c)];
  int half = 0;
  for (const Triangle& half_corners : {Triangle{p, v, c}, Triangle{v, q, c}}) {
    TFE_TRY(tfe_mesh_add_face(mesh, half_corners, half));
    TFE_TRY(tfe_mesh_copy_triangle_attrs(mesh, triangle, half, false));
    tfe_shell_set_triangle_marks(mesh, half, shell.face_mark, shell.edge_mark);
  }
  // The attributes were copied to both halves, but the description moves to one: half now names
  // the last triangle added, (v, q, c).
  return tfe_mesh_move_subdomain_description(mesh, triangle, half);
}

int split_surface_edge(tfe_mesh_t& mesh, const tfe_shell_t& shell, int edge, int v) {
  // A generated edge and its halves come and go with their triangles.
  const bool generated = mesh.edges.has(edge, EdgeFlag::Generated);
  const std::array<Edge, 2> halves{{{shell.a, v}, {v, shell.b}}};
  if (!generated) {
    for (const Edge& ends : halves) TFE_TRY(add_half_edge(mesh, shell, edge, ends));
  }

  const int triangles = tfe_mesh_edge_faces(mesh, edge).count();
  // No half triangle holds both a and b, so adding them does not lengthen the list being walked.
  for (const int triangle : tfe_mesh_edge_faces(mesh, edge)) TFE_TRY(add_half_triangles(mesh, shell, triangle, v));
  // This waits until the triangles are in, since generated half edges exist only from then on, and
  // comes before the old edge goes.
  if (const int input_id = mesh.edges.input_id[edge]; input_id != 0) {
    for (const Edge& ends : halves) {
      const int half = tfe_mesh_find_surface_edge(mesh, ends);
      if (half != 0) TFE_TRY(mesh.edges.input_id.set(half, input_id));
    }
  }

  // Each deletion shortens the edge's list, so item 0 is the next triangle every time; the count
  // had to be taken beforehand.
  for (int i = 0; i < triangles; ++i) tfe_mesh_delete_face(mesh, tfe_mesh_edge_faces(mesh, edge).item(0));
  if (!generated) tfe_mesh_delete_edge(mesh, edge);
  return kOk;
}

// Needs room for the halves, in the mesh and in shell.new_tetras.
void split_tetras(tfe_mesh_t& mesh, tfe_shell_t& shell, int v) {
  TetraStore& tetras = mesh.tetras;
  const int count = shell.tetras.count();
  // All ids are handed out before any wiring, so that a half can name the next one around the ring
  // before that is written.
  for (int i = 0; i < 2 * count; ++i) shell.new_tetras.push_reserved(append_slot(tetras));
  const auto half_at = [&](int i, int end) {
    const bool past_the_boundary = shell.open && (i < 0 || i == count);
    // The ring wraps around when closed: with 4 tetrahedra, i = -1 gives position 3 and i = 4
    // gives position 0. In an open ring both give 0, no neighbour.
    return past_the_boundary ? 0 : shell.new_tetras[2 * ((i + count) % count) + end];
  };

  for (int i = 0; i < count; ++i) {
    const int old = shell.tetras[i];
    const std::array<Tetra, 2> halves = halves_of(shell, i, v);
    // The half at a comes last, so that it is the incident tetrahedron of the vertices that both hold.
    for (const int end : {1, 0}) {
      const int t = half_at(i, end);
      tetras.vertices[t] = halves[end];
      // Corner 2 is ring[i], and the face opposite it leads on to tetrahedron i + 1; the face
      // opposite corner 3 leads back to i - 1.
      tetras.neighbours[t] = {0, 0, half_at(i + 1, end), half_at(i - 1, end)};
      // The two halves share the face (v, r, next), opposite a in one and opposite b in the other.
      tetras.neighbours[t][end] = half_at(i, 1 - end);
      // The face opposite v is an outer face of the old tetrahedron: the half at a keeps the one
      // that was opposite b, and so takes over the neighbour there.
      tfe_mesh_join_tetras(mesh, t, 1 - end, neighbour_opposite(mesh, old, end == 0 ? shell.b : shell.a));
      tetras.flags.set_if_exists(t, tetras.flags.value_or(old, 0));
      tetras.domain.set_if_exists(t, tetras.domain_of(old));
      tetras.mark.set_if_exists(t, static_cast<std::uint8_t>(shell.colour));
      tfe_op_mark_element(mesh, t, shell.tetra_mark);
      tfe_mesh_link_tetra_vertices(mesh, t);
    }
    // Only now, as both halves read the neighbours, flags and domain of the old tetrahedron.
    tfe_mesh_delete_tetra_in_place(mesh, old);
  }
}

}  // namespace

int tfe_shell_split_edge(tfe_mesh_t& mesh, tfe_shell_t& shell, int v, const tfe_shell_opts_t& opts, bool& done) {
  done = false;
  if (shell.collect_rejected) shell.rejected.clear();
  if (!tfe_shell_may_lose_edge(mesh, shell, opts)) return kOk;

  const int surface_edge = opts.has(SHELL_SURFACE_SWAP_OK) ? tfe_topo_find_free_edge(mesh, {shell.a, shell.b}) : 0;
  // split_surface_edge finds the triangles through these lists, so without them the split is
  // refused while nothing has changed.
  if (surface_edge != 0 && !tfe_mesh_has_edge_face_lists(mesh)) return kOk;

  const std::optional<ShellTargets> targets = tfe_shell_targets(mesh, shell, opts);
  if (!targets) return kOk;
  if (const int t = first_unsplittable(mesh, shell, v, opts, *targets); t != 0) {
    return shell.collect_rejected ? shell.rejected.push(t) : kOk;
  }

  // Reserve first, so that the tetrahedra are never left half rewired.
  const int new_count = 2 * shell.tetras.count();
  // The halves take fresh slots and reuse no old id, so a ring of 5 needs room for 10 more.
  shell.new_tetras.clear();
  TFE_TRY(shell.new_tetras.reserve_more(new_count));
  TFE_TRY(tfe_mesh_reserve_tetra(mesh, new_count));

  shell.complete = false;
  for (const int t : shell.tetras) tfe_mesh_remove_tetra_from_edge_lists(mesh, t);
  if (surface_edge != 0) TFE_TRY(split_surface_edge(mesh, shell, surface_edge, v));
  split_tetras(mesh, shell, v);
  for (const int t : shell.new_tetras) TFE_TRY(tfe_mesh_add_tetra_to_edge_lists(mesh, t));
  done = true;
  return kOk;
}

}  // namespace tfe
