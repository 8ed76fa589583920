// The match of a complex against the tetrahedra, and the bookkeeping that every strategy shares.

#include "hybrid/complex_tools.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/mean_size.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

// The tetrahedra inside a complex beyond those behind its faces: more means that it holds vertices of its own.
constexpr int kMaxInnerTetras = 9;

// Number 0 is refused before it can index a store, so a lookup that found nothing and a neighbour
// beyond the hull need no test of their own.
bool can_join(const tfe_mesh_t& mesh, int t) {
  return t != 0 && !mesh.tetras.is_excluded(t) && tfe_complex_of_tetra(mesh, t) == 0;
}

// Adds the tetrahedra behind one split of a face; false, with those found so far added, when one is missing.
int add_split(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, std::span<const Triangle> triangles, bool& held) {
  held = false;
  for (const Triangle& triangle : triangles) {
    int t = 0;
    TFE_TRY(tfe_mesh_triangle_tetra_on_side(mesh, triangle, false, t));
    if (!can_join(mesh, t)) return kOk;
    TFE_TRY(ws.candidates.insert(t));
  }
  held = true;
  return kOk;
}

// The second diagonal of a quadrangle is tried only when the first is not held by two usable
// tetrahedra. A face with neither three nor four vertices is never found, which makes the whole
// match fail.
int match_faces(tfe_mesh_t& mesh, tfe_conform_ws_t& ws) {
  const int c = ws.complex;
  for (int f = 0; f < tfe_complex_face_count(mesh, c); ++f) {
    const ComplexFace face = tfe_complex_face_vertices(mesh, c, f);
    bool held = false;
    if (face.count == 3) {
      const Triangle triangle{face.ids[0], face.ids[1], face.ids[2]};
      TFE_TRY(add_split(mesh, ws, std::span(&triangle, 1), held));
    } else if (face.count == 4) {
      for (const auto& split : quadrangle_splits(face)) {
        TFE_TRY(add_split(mesh, ws, split, held));
        if (held) break;
      }
    }
    if (held) TFE_TRY(ws.found_faces.insert(f));
  }
  return kOk;
}

// Adds the tetrahedra that the faces enclose. `closed` is false when the region leaks or holds too many.
int close_region(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, bool& closed) {
  closed = false;
  const TetraStore& tetras = mesh.tetras;
  // Each pass adds at most one tetrahedron and then scans again from the first entry, so the
  // region is closed only after a full pass adds nothing.
  for (int added = 0;;) {
    bool grew = false;
    for (int entry = 1; entry <= ws.candidates.count() && !grew; ++entry) {
      const int t = ws.candidates.key(entry);
      for (int k = 0; k < 4 && !grew; ++k) {
        const int n = tetras.neighbours[t][k];
        if (n != 0 && ws.candidates.contains(n)) continue;
        // This test must come before can_join: a face of the complex bounds the region, so what
        // lies behind it does not matter, be it the hull or another complex.
        if (tfe_complex_find_face(mesh, ws.complex, inward_face(tetras.vertices[t], k)) != kNoPosition) continue;
        // Only usable tetrahedra are counted: nine additions pass, and the tenth returns with
        // `closed` still false.
        if (!can_join(mesh, n) || ++added > kMaxInnerTetras) return kOk;
        TFE_TRY(ws.candidates.insert(n));
        grew = true;
      }
    }
    if (!grew) break;
  }
  closed = true;
  return kOk;
}

}  // namespace

int tfe_conform_ws_reset(const tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int c) {
  ws.complex = c;
  ws.candidates.clear();
  ws.tetras.clear();
  return ws.vertices.assign(tfe_complex_vertices(mesh, c));
}

// A failed match is no error: it returns kOk with `found` false and may leave a partial set in
// ws.candidates.
int tfe_conform_match_complex(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, bool& found) {
  found = false;
  ws.candidates.clear();
  ws.found_faces.clear();
  const int faces = tfe_complex_face_count(mesh, ws.complex);
  if (faces == 0) return kOk;

  TFE_TRY(match_faces(mesh, ws));
  // With a face missing, the fill could escape through it, so it starts only when every face was
  // found.
  if (ws.found_faces.count() != faces || ws.candidates.empty()) return kOk;
  return close_region(mesh, ws, found);
}

// Does not check that the last match succeeded: call it only after `found` was true, before
// anything resets or matches again.
int tfe_conform_record_match(tfe_mesh_t& mesh, tfe_conform_ws_t& ws) {
  TFE_TRY(ws.tetras.assign(std::span(ws.candidates.begin(), ws.candidates.end())));
  return tfe_complex_set_tetras(mesh, ws.complex, ws.tetras);
}

Vec3 tfe_conform_centroid(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  Vec3 sum;
  for (const int v : vertices) sum += mesh.point(v);
  // The list must not be empty, since its size divides the sum.
  return sum / static_cast<double>(vertices.size());
}

int tfe_conform_new_vertex(tfe_mesh_t& mesh, VertexKind kind, const Vec3& p, std::span<const int> size_sources,
                           int& v) {
  v = tfe_mesh_new_vertex(mesh, kind);
  if (v == 0) return kNoMemory;
  mesh.vertices.point[v] = p;
  // v is already set here, so when the averaging fails the caller still knows which vertex was
  // made.
  return tfe_mesh_vertex_metric_average(mesh, v, size_sources);
}

void tfe_conform_drop_vertex(tfe_mesh_t& mesh, int v) {
  mesh.vertices.tetra.set_if_exists(v, 0);
  tfe_mesh_delete_vertex(mesh, v);
}

int tfe_conform_keep_complex_entities(tfe_mesh_t& mesh, const tfe_conform_ws_t& ws) {
  const int c = ws.complex;
  for (int e = 0; e < tfe_complex_edge_count(mesh, c); ++e) {
    TFE_TRY(tfe_mesh_mark_edge_modified(mesh, tfe_complex_edge_vertices(mesh, c, e)));
  }
  for (int f = 0; f < tfe_complex_face_count(mesh, c); ++f) {
    const ComplexFace face = tfe_complex_face_vertices(mesh, c, f);
    // Quadrangles are passed over because either diagonal may fill them;
    // tfe_conform_keep_quad_triangles marks the triangles of both.
    if (face.count == 3) TFE_TRY(tfe_mesh_mark_face_modified(mesh, {face.ids[0], face.ids[1], face.ids[2]}));
  }
  return kOk;
}

int tfe_conform_keep_quad_triangles(tfe_mesh_t& mesh, const tfe_conform_ws_t& ws) {
  for (int f = 0; f < tfe_complex_face_count(mesh, ws.complex); ++f) {
    const ComplexFace face = tfe_complex_face_vertices(mesh, ws.complex, f);
    if (face.count != 4) continue;
    for (const auto& split : quadrangle_splits(face)) {
      for (const Triangle& triangle : split) TFE_TRY(tfe_mesh_mark_face_modified(mesh, triangle));
    }
  }
  return kOk;
}

int tfe_conform_has_edge(tfe_mesh_t& mesh, const Edge& edge, bool& present) {
  int t = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, edge, false, t));
  // An absent edge is a normal answer, told apart from a failed search by the status.
  present = t != 0;
  return kOk;
}

}  // namespace tfe
