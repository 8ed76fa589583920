#include "wrapping/thin_part_swap.h"

#include "kernel/domains/tags.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

using FaceSet = tfe_tripleset_t;

// Triangles are made and removed throughout, so the lookups go to the face hash: the face cache would be refilled
// after every change.
int surface_triangle(const tfe_mesh_t& mesh, const Triangle& face) {
  return tfe_mesh_find_surface_triangle(mesh, face);
}

int surface_triangles_round(const tfe_mesh_t& mesh, const Edge& edge) {
  int count = 0;
  for (const int f : tfe_mesh_edge_faces(mesh, tfe_mesh_find_edge(mesh, edge))) {
    count += !mesh.triangles.is_deleted(f) && surface_triangle(mesh, mesh.triangles.vertices[f]) == f ? 1 : 0;
  }
  return count;
}

int surface_triangles_at(const tfe_mesh_t& mesh, int v) {
  int count = 0;
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) count += surface_triangles_round(mesh, mesh.edges.vertices[e]);
  return count;
}

// One swap of one tetrahedron: s leaves through `through` for the domain beyond it.
struct Move {
  int s = 0;
  int through = kNoPosition;  // the face of s
  Triangle face{};
  int new_domain = 0;
  int tag_source = 0;  // the surface triangle on that face, 0 for none
};

struct Front {
  const tfe_intset_t& selection;
  FaceSet& faces;
};

void delete_triangle(tfe_mesh_t& mesh, int f) {
  if (f != 0) tfe_mesh_delete_face(mesh, f);
}

void make_surface_vertices(tfe_mesh_t& mesh, const Triangle& face) {
  for (const int v : face) mesh.vertices.set_kind(v, VertexKind::Surface);
}

// Puts a triangle on a face that stays between domains, tagged as the one through which s moved.
int close_face(tfe_mesh_t& mesh, const Move& move, const Triangle& face) {
  make_surface_vertices(mesh, face);
  int created = 0;
  TFE_TRY(tfe_mesh_add_face(mesh, face, created));
  if (move.tag_source != 0 && surface_triangle(mesh, face) == created) {
    TFE_TRY(tfe_mesh_merge_face_tags(mesh, created, move.tag_source));
  }
  return kOk;
}

void finish_move(tfe_mesh_t& mesh, const Move& move) {
  mesh.tetras.domain[move.s] = move.new_domain;
  mesh.tetras.set(move.s, TetraFlag::Excluded, move.new_domain == 0);
  delete_triangle(mesh, surface_triangle(mesh, move.face));
  tfe_ideal_demote_orphan_vertices(mesh, move.s);
}

// Every face of s that now lies inside the new domain loses its triangle; every other keeps or gets one, and the
// front goes on through it.
int swap_regularised(tfe_mesh_t& mesh, const Move& move, Front& front) {
  const TetraStore& tetras = mesh.tetras;
  for (int g = 0; g < 4; ++g) {
    if (g == move.through) continue;
    const Triangle face = inward_face(tetras.vertices[move.s], g);
    const int m = tetras.neighbours[move.s][g];
    const int beyond = m == 0 ? 0 : tetras.domain[m];
    if (beyond == move.new_domain && !front.selection.contains(m)) {
      delete_triangle(mesh, surface_triangle(mesh, face));
      front.faces.remove(face);
      continue;
    }
    make_surface_vertices(mesh, face);
    if (surface_triangle(mesh, face) == 0) TFE_TRY(close_face(mesh, move, face));
    TFE_TRY(front.faces.insert(face));
  }
  finish_move(mesh, move);
  return kOk;
}

// Keeps the triangles that end up inside the new domain, but where s has three, removes those that would leave a
// needle of the old boundary behind.
int swap_keeping_surfaces(tfe_mesh_t& mesh, const Move& move, Front& front) {
  const TetraStore& tetras = mesh.tetras;
  const Tetra corners = tetras.vertices[move.s];
  const auto face_at = [&](int j) { return inward_face(corners, j); };
  const auto domain_beyond = [&](int j) {
    const int m = tetras.neighbours[move.s][j];
    return m == 0 ? 0 : tetras.domain[m];
  };

  std::array<int, 2> others{kNoPosition, kNoPosition};  // the first two faces with a triangle, besides `through`
  int on_surface = 0;
  for (int j = 0; j < 4; ++j) {
    if (surface_triangle(mesh, face_at(j)) == 0) continue;
    ++on_surface;
    if (j == move.through) continue;
    if (others[0] == kNoPosition) {
      others[0] = j;
    } else if (others[1] == kNoPosition) {
      others[1] = j;
    }
  }

  if (on_surface == 4) {
    for (int j = 0; j < 4; ++j) {
      if (j != move.through) TFE_TRY(front.faces.insert(face_at(j)));
    }
    finish_move(mesh, move);
    return kOk;
  }

  if (on_surface == 3 && others[1] != kNoPosition) {
    const int g = others[0];
    const int h = others[1];
    Edge fg{};
    Edge fh{};
    Edge gh{};
    tfe_mesh_triangle_shared_edges(move.face, face_at(g), fg);
    tfe_mesh_triangle_shared_edges(move.face, face_at(h), fh);
    tfe_mesh_triangle_shared_edges(face_at(g), face_at(h), gh);
    const int cg = surface_triangles_round(mesh, fg);
    const int ch = surface_triangles_round(mesh, fh);
    const int cgh = surface_triangles_round(mesh, gh);
    const int v = holds(fh, fg[0]) ? fg[1] : fg[0];
    const bool g_inside = domain_beyond(g) == move.new_domain;
    const bool h_inside = domain_beyond(h) == move.new_domain;

    bool remove_g = false;
    bool remove_h = false;
    if (cg == 2 && ch == 2 && cgh == 2) {
      const bool lone_vertex = surface_triangles_at(mesh, v) <= 3;
      remove_g = g_inside;
      remove_h = h_inside && (lone_vertex || !g_inside);
    } else if (cg == 2 && ((ch == 2 && cgh > 2) || (ch > 2 && cgh >= 2))) {
      remove_g = g_inside;
    } else if (cg > 2 && ch == 2 && cgh >= 2) {
      remove_h = h_inside;
    }
    for (const auto& [remove, j] : {std::pair{remove_g, g}, {remove_h, h}}) {
      if (!remove) continue;
      delete_triangle(mesh, surface_triangle(mesh, face_at(j)));
      front.faces.remove(face_at(j));
    }
  }

  for (int j = 0; j < 4; ++j) {
    if (j == move.through || surface_triangle(mesh, face_at(j)) != 0) continue;
    TFE_TRY(front.faces.insert(face_at(j)));
    TFE_TRY(close_face(mesh, move, face_at(j)));
  }
  finish_move(mesh, move);
  return kOk;
}

// The selected tetrahedron of the domain behind a face of the selection's boundary, 0 when there is none.
int selected_behind(tfe_mesh_t& mesh, const Triangle& face, int domain, const tfe_intset_t& selection, int& s) {
  s = 0;
  int t = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_triangle(mesh, face, true, t));
  if (t == 0) return kOk;
  const TetraStore& tetras = mesh.tetras;
  if (tetras.domain[t] != domain || !selection.contains(t)) {
    t = tetras.neighbours[t][position_of(tetras.vertices[t], vertex_off(tetras.vertices[t], face))];
  }
  s = t != 0 && selection.contains(t) ? t : 0;
  return kOk;
}

int swap_one(tfe_mesh_t& mesh, const Triangle& face, int domain, tfe_intset_t& selection, FaceSet& next_front) {
  int s = 0;
  TFE_TRY(selected_behind(mesh, face, domain, selection, s));
  if (s == 0) return kOk;
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));

  const TetraStore& tetras = mesh.tetras;
  const int through = position_of(tetras.vertices[s], vertex_off(tetras.vertices[s], face));
  const int beyond = tetras.neighbours[s][through];
  const Move move{.s = s,
                  .through = through,
                  .face = face,
                  .new_domain = beyond == 0 ? 0 : tetras.domain[beyond],
                  .tag_source = surface_triangle(mesh, face)};
  Front front{selection, next_front};
  const bool regularise = mesh.params.idealise.regularise_internal_surfaces;
  TFE_TRY(regularise ? swap_regularised(mesh, move, front) : swap_keeping_surfaces(mesh, move, front));
  selection.remove(s);
  return kOk;
}

// The faces of the selected tetrahedra that look out of the selection, those without a triangle apart.
int selection_boundary(const tfe_mesh_t& mesh, const tfe_intset_t& selection, FaceSet& boundary, FaceSet& open) {
  const TetraStore& tetras = mesh.tetras;
  for (const int t : selection) {
    for (int j = 0; j < 4; ++j) {
      const int m = tetras.neighbours[t][j];
      if (m == 0 || !selection.contains(m)) TFE_TRY(boundary.insert(inward_face(tetras.vertices[t], j)));
    }
  }
  for (const Triangle& face : boundary) {
    if (surface_triangle(mesh, face) == 0) TFE_TRY(open.insert(face));
  }
  return kOk;
}

// A face of the selection's boundary that had no triangle may have got one between two tetrahedra that ended in the
// same domain.
int drop_inner_triangles(tfe_mesh_t& mesh, const FaceSet& open) {
  const TetraStore& tetras = mesh.tetras;
  for (const Triangle& face : open) {
    const int f = surface_triangle(mesh, face);
    if (f == 0) continue;
    int t = 0;
    TFE_TRY(tfe_mesh_find_tetra_of_triangle(mesh, face, true, t));
    if (t == 0) continue;
    const int n = tetras.neighbours[t][position_of(tetras.vertices[t], vertex_off(tetras.vertices[t], face))];
    if (n == 0 || tetras.domain[n] != tetras.domain[t]) continue;
    tfe_mesh_delete_face(mesh, f);
    tfe_ideal_demote_orphan_vertices(mesh, t);
  }
  return kOk;
}

}  // namespace

void tfe_ideal_demote_orphan_vertices(tfe_mesh_t& mesh, int t) {
  VertexStore& vertices = mesh.vertices;
  for (const int v : mesh.tetras.vertices[t]) {
    if (!vertices.is_surface(v) || surface_triangles_at(mesh, v) > 0) continue;
    vertices.set_kind(v, VertexKind::Volume);
    for (const int e : tfe_mesh_vertex_edges(mesh, v)) mesh.edges.set(e, EdgeFlag::Generated);
  }
}

int tfe_ideal_swap_tetras(tfe_mesh_t& mesh, tfe_intset_t& selection, int domain) {
  FaceSet boundary;
  FaceSet open;
  TFE_TRY(selection_boundary(mesh, selection, boundary, open));

  FaceSet front;
  for (const Triangle& face : boundary) {
    if (!open.contains(face)) TFE_TRY(swap_one(mesh, face, domain, selection, front));
  }
  FaceSet next_front;
  List<Triangle> faces;  // the front as it stood when the pass began
  while (!front.empty() && !selection.empty()) {
    TFE_TRY(faces.assign({front.begin(), front.end()}));
    for (const Triangle& face : faces) TFE_TRY(swap_one(mesh, face, domain, selection, next_front));
    std::swap(front, next_front);
    next_front.clear();
  }
  return drop_inner_triangles(mesh, open);
}

}  // namespace tfe
