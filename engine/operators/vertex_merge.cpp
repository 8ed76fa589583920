/*
 * Merges a ball's centre v into its neighbour w, without testing whether that is allowed.
 * Tetrahedra that hold w are squeezed out and the others get w in the place of v. At a surface
 * centre, the edges and triangles are first listed in ball.scratch and ball.faces, and rebuilt on
 * w after the tetrahedra have changed. The old ones are deleted last, because their heirs copy
 * from them.
 */
#include "operators/vertex_merge.h"

#include "kernel/containers/backwards.h"
#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/tetra_links.h"
#include "operators/element_marks.h"
#include "operators/surface_entities.h"

namespace tfe {
namespace {

// Deletes a tetrahedron on the edge (v, w), and joins the two neighbours that its flattening brings together.
void squeeze_out(tfe_mesh_t& mesh, int t, int v, int w) {
  TetraStore& tetras = mesh.tetras;
  // For t = (v, w, x, y), inner lies across (v, x, y) and outer across (w, x, y). Once v becomes w
  // these are one face, so the two become neighbours.
  const int inner = tetras.neighbours[t][position_of(tetras.vertices[t], w)];
  const int outer = tetras.neighbours[t][position_of(tetras.vertices[t], v)];
  tfe_mesh_replace_neighbour(mesh, inner, t, outer);
  tfe_mesh_replace_neighbour(mesh, outer, t, inner);

  // A surface triangle may be about to land on the face between them.
  if (outer != 0) tetras.face_cache.set_if_exists(outer, TetraStore::kUnsetFaces);

  // The inner neighbour links the vertices again when it is handed over. At the rim of an open ball there is none.
  for (const int u : tetras.vertices[t]) {
    if (mesh.vertices.tetra.value_or(u, 0) == t) mesh.vertices.tetra[u] = 0;
  }
  if (inner == 0 && outer != 0) tfe_mesh_link_tetra_vertices(mesh, outer);
  tfe_mesh_delete_tetra_in_place(mesh, t);
}

void hand_over_tetra(tfe_mesh_t& mesh, const tfe_ball_t& ball, int t, int w) {
  // The new vertex takes the same position, so each neighbour still stands opposite its vertex and
  // the links need no change.
  mesh.tetras.vertices[t] = with_replaced(mesh.tetras.vertices[t], ball.centre, w);
  tfe_mesh_link_tetra_vertices(mesh, t);
  tfe_mesh_tet_reset_caches(mesh, t);
  if (const int complex = tfe_complex_of_tetra(mesh, t); complex != 0) {
    tfe_complex_replace_vertex(mesh, complex, ball.centre, w);
    // The first tetrahedron of the element need not be t, but the element has changed as a whole,
    // so its caches go too.
    tfe_mesh_tet_reset_caches(mesh, tfe_complex_first_tetra(mesh, complex));
  }
  tfe_op_mark_element(mesh, t, ball.tetra_mark);
  mesh.tetras.clear(t, TetraFlag::Input);
}

int merge_tetras(tfe_mesh_t& mesh, const tfe_ball_t& ball, int w) {
  const int v = ball.centre;
  // The lists go by the ends of the edges, so all of the ball must leave them while its tetrahedra
  // still have their old vertices.
  for (const int t : ball.tetras) tfe_mesh_remove_tetra_from_edge_lists(mesh, t);
  for (const int t : ball.tetras) {
    if (holds(mesh.tetras.vertices[t], w)) {
      squeeze_out(mesh, t, v, w);
    } else {
      hand_over_tetra(mesh, ball, t, w);
    }
  }
  mesh.vertices.tetra.set_if_exists(v, 0);
  mesh.vertices.clear(v, VertexFlag::Input);

  for (const int t : ball.tetras) {
    // Of 20 tetrahedra with 5 on the edge (v, w), the 15 that were handed over are entered again
    // under their new edges.
    if (!mesh.tetras.is_deleted(t)) TFE_TRY(tfe_mesh_add_tetra_to_edge_lists(mesh, t));
  }
  return kOk;
}

// Lists the triangles at the centre in ball.faces, and in ball.scratch the edges that are more than their sides.
int list_surface_at_centre(const tfe_mesh_t& mesh, tfe_ball_t& ball) {
  ball.scratch.clear();
  ball.faces.clear();
  for (const int e : tfe_mesh_vertex_edges(mesh, ball.centre)) {
    if (!mesh.edges.has(e, EdgeFlag::Generated)) TFE_TRY(ball.scratch.push(e));
    // A triangle (v, x, y) is met from both (v, x) and (v, y), but must be listed once.
    for (const int f : tfe_mesh_edge_faces(mesh, e)) TFE_TRY(ball.faces.insert(f));
  }
  return kOk;
}

int rebuild_edge(tfe_mesh_t& mesh, const tfe_ball_t& ball, int old, int w) {
  const Edge ends = with_replaced(mesh.edges.vertices[old], ball.centre, w);
  // The edge (v, w) itself shrinks to (w, w) and gets no heir; merge_surface still deletes it.
  if (ends[0] == ends[1]) return kOk;
  int heir = tfe_mesh_find_surface_edge(mesh, ends);
  if (heir == 0) TFE_TRY(tfe_mesh_add_edge(mesh, ends, heir));
  tfe_op_mark_edge(mesh, heir, ball.edge_mark);
  return tfe_mesh_copy_edge_attrs(mesh, old, heir, /*input=*/false);
}

int hand_over_input_id(tfe_mesh_t& mesh, const Edge& from, const Edge& to) {
  if (!mesh.edges.input_id.exists()) return kOk;
  const int id = mesh.edges.input_id[tfe_mesh_find_edge(mesh, from)];
  const int heir = tfe_mesh_find_edge(mesh, to);
  // An id of 0 is not written, so it cannot wipe out one that the heir already has.
  return id != 0 && heir != 0 ? mesh.edges.input_id.set(heir, id) : kOk;
}

int rebuild_triangle(tfe_mesh_t& mesh, const tfe_ball_t& ball, int old, int w, int& heir) {
  const Triangle corners = with_replaced(mesh.triangles.vertices[old], ball.centre, w);
  heir = tfe_mesh_find_surface_triangle(mesh, corners);
  if (heir == 0) TFE_TRY(tfe_mesh_add_face(mesh, corners, heir));

  TFE_TRY(tfe_mesh_copy_triangle_attrs(mesh, old, heir, /*input=*/false));
  tfe_op_mark_surface_element(mesh, heir, ball.face_mark);
  tfe_op_mark_sides(mesh, corners, ball.edge_mark);
  // Generated edges are not in ball.scratch, so rebuild_edge never sees them. Their input ids pass
  // on here, for (v, x, y) from (v, x) to (w, x) and from (v, y) to (w, y).
  for (const int x : corners) {
    if (x != w) TFE_TRY(hand_over_input_id(mesh, {ball.centre, x}, {w, x}));
  }
  return kOk;
}

int merge_surface(tfe_mesh_t& mesh, tfe_ball_t& ball, int w) {
  const auto edges = Backwards(ball.scratch);
  const auto triangles = Backwards(ball.faces);
  for (const int e : edges) TFE_TRY(rebuild_edge(mesh, ball, e, w));

  int first_heir = 0;
  for (const int f : triangles) {
    // A triangle that holds w flattens to an edge and has no heir. Of 6 triangles with 2 on (v,
    // w), 4 are rebuilt, and all 6 are deleted below.
    if (holds(mesh.triangles.vertices[f], w)) continue;
    int heir = 0;
    TFE_TRY(rebuild_triangle(mesh, ball, f, w, heir));
    if (first_heir == 0) first_heir = heir;
  }

  for (const int f : triangles) {
    // One heir collects the descriptions of all the old triangles, so those of the flattened ones
    // are kept as well.
    if (first_heir != 0) TFE_TRY(tfe_mesh_move_subdomain_description(mesh, f, first_heir));
    tfe_mesh_delete_face(mesh, f);
  }
  for (const int e : edges) tfe_mesh_delete_edge(mesh, e);
  return kOk;
}

}  // namespace

int merge_centre_into(tfe_mesh_t& mesh, tfe_ball_t& ball, int w) {
  if (!mesh.vertices.is_surface(ball.centre)) return merge_tetras(mesh, ball, w);

  // The tetrahedra go first, so that each new edge finds its shell when it is registered.
  TFE_TRY(list_surface_at_centre(mesh, ball));
  // This takes the ball as const, so the lists just made are still there for merge_surface.
  TFE_TRY(merge_tetras(mesh, ball, w));
  return merge_surface(mesh, ball, w);
}

}  // namespace tfe
