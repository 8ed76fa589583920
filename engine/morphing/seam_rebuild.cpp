#include "morphing/seam_rebuild.h"

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/growth.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/search/tetra_search.h"
#include "morphing/seam_lists.h"
#include "morphing/seam_tags.h"
#include "morphing/vertex_edges.h"

namespace tfe {
namespace {

// What the phases of a rebuild share.
struct Rebuild {
  tfe_mesh_t& mesh;
  tfe_seam_crack_t& seam;
  MorphingSpecification& specification;
  tfe_intlist_t front_vertices;  // the ends of the front edges, each once, in edge order
  tfe_intset_t front;            // the same
  tfe_intset_t split;            // the seam vertices off the front, in order of first appearance
  tfe_tripleset_t seam_faces;    // the seam triangles' vertices
  tfe_intlist_t side_tetras;
  tfe_intset_t side;  // the same

  int copy_of(int v) const { return seam.vertex_pairs.value_or(v, v); }
};

// The one triangle of a front edge, 0 unless there is exactly one.
int single_triangle(const tfe_mesh_t& mesh, int e) {
  const Incident faces = tfe_mesh_edge_faces(mesh, e);
  return faces.count() == 1 ? faces.item(0) : 0;
}

int list_front_vertices(const tfe_mesh_t& mesh, const tfe_intlist_t& edges, tfe_intlist_t& vertices) {
  vertices.clear();
  for (const int e : edges) {
    for (const int v : mesh.edges.vertices[e]) {
      if (!vertices.contains(v)) TFE_TRY(vertices.push(v));
    }
  }
  return kOk;
}

// Two consecutive front edges on one seam triangle cut off a corner of the seam: the triangle's third edge takes their
// place in the front, and the triangle leaves the seam.
int remove_invalid_front(tfe_mesh_t& mesh, tfe_seam_crack_t& seam) {
  tfe_intlist_t& front = seam.front_edges;
  if (front.count() < 2) return kOk;
  tfe_intlist_t kept;
  int previous = front[0];
  int triangle = single_triangle(mesh, previous);
  if (triangle == 0) return kFailure;
  for (int i = 1; i < front.count(); ++i) {
    const int next = front[i];
    const int next_triangle = single_triangle(mesh, next);
    if (next_triangle == 0) return kFailure;
    if (next_triangle != triangle) {
      TFE_TRY(kept.push(previous));
      previous = next;
      triangle = next_triangle;
      continue;
    }

    const Edge& first = mesh.edges.vertices[previous];
    const Edge& second = mesh.edges.vertices[next];
    const int common = holds(second, first[0]) ? first[0] : holds(second, first[1]) ? first[1] : 0;
    if (common == 0) return kFailure;
    const int p = first[0] == common ? first[1] : first[0];
    const int q = second[0] == common ? second[1] : second[0];
    const int third = tfe_morph_edge_between(mesh, p, q);
    // A front whose corner triangle is not on the seam is no front of this seam.
    if (third == 0 || !seam.seam_triangles.contains(triangle)) return kFailure;
    TFE_TRY(tfe_seam_tag_edge(mesh, third, mesh.edges.tag[previous]));
    for (const int e : {previous, next}) {
      mesh.edges.tag.reset(e);
      mesh.edges.set(e, EdgeFlag::Generated);
    }
    mesh.triangles.tag.reset(triangle);
    mesh.triangles.set(triangle, TriangleFlag::Generated);
    seam.seam_triangles.swap_remove(seam.seam_triangles.find(triangle));
    tfe_mesh_log(mesh, kVerboseMorphing, "Seam crack: removing invalid crack front edge \n");

    const Incident faces = tfe_mesh_edge_faces(mesh, third);
    if (faces.count() != 2 || (faces.item(0) != triangle && faces.item(1) != triangle)) return kFailure;
    previous = third;
    triangle = faces.item(0);
  }
  TFE_TRY(kept.push(previous));
  if (kept.count() == front.count()) return kOk;
  front.swap(kept);
  return list_front_vertices(mesh, front, seam.front_vertices);
}

int collect_split_vertices(Rebuild& rebuild) {
  TFE_TRY(list_front_vertices(rebuild.mesh, rebuild.seam.front_edges, rebuild.front_vertices));
  for (const int v : rebuild.front_vertices) TFE_TRY(rebuild.front.insert(v));
  for (const int f : rebuild.seam.seam_triangles) {
    const Triangle& corners = rebuild.mesh.triangles.vertices[f];
    TFE_TRY(rebuild.seam_faces.insert(corners));
    for (const int v : corners) {
      if (!rebuild.front.contains(v)) TFE_TRY(rebuild.split.insert(v));
    }
  }
  return kOk;
}

int make_copies(Rebuild& rebuild) {
  tfe_mesh_t& mesh = rebuild.mesh;
  rebuild.seam.vertex_pairs.clear();
  TFE_TRY(rebuild.seam.vertex_pairs.reserve(rebuild.split.count() + 1));
  TFE_TRY(tfe_mesh_reserve_vertices(mesh, rebuild.split.count()));
  for (const int v : rebuild.split) {
    const int copy = tfe_mesh_new_vertex(mesh, VertexKind::Surface);
    if (copy == 0) return kNoMemory;
    mesh.vertices.point[copy] = mesh.vertices.point[v];
    TFE_TRY(rebuild.seam.vertex_pairs.set(v, copy));
  }
  return kOk;
}

// The tetrahedron beside the seam triangle nearest the reference point, on the side that was side 2 before sealing.
int seed_tetra(Rebuild& rebuild, int& seed) {
  seed = 0;
  tfe_mesh_t& mesh = rebuild.mesh;
  const tfe_intlist_t& seam = rebuild.seam.seam_triangles;
  if (seam.empty()) return kFailure;
  int nearest = seam[0];
  double best = squared_distance(mesh.point(mesh.triangles.vertices[nearest][0]), rebuild.seam.reference_point);
  for (const int f : seam) {
    for (const int v : mesh.triangles.vertices[f]) {
      const double d = squared_distance(mesh.point(v), rebuild.seam.reference_point);
      if (d < best) {
        best = d;
        nearest = f;
      }
    }
  }

  const Triangle face = mesh.triangles.vertices[nearest];
  int positive = 0;
  int negative = 0;
  TFE_TRY(tfe_mesh_triangle_tetras_from_corners(mesh, face, /*global=*/true, positive, negative));
  if (positive == 0 || negative == 0) return kFailure;

  Vec3 normal;
  tfe_geom_triangle_normal(mesh.point(face[0]), mesh.point(face[1]), mesh.point(face[2]), normal);
  seed = dot(normal, rebuild.seam.reference_normal) > 0 ? negative : positive;
  return kOk;
}

// The tetrahedra that touch a split vertex on the seed's side, reached without crossing the seam.
int flood_side(Rebuild& rebuild) {
  tfe_mesh_t& mesh = rebuild.mesh;
  TetraStore& tetras = mesh.tetras;
  int seed = 0;
  TFE_TRY(seed_tetra(rebuild, seed));
  if (seed <= 0) return kFailure;
  const std::uint32_t stamp = tfe_mesh_next_tet_stamp(mesh);
  tetras.stamp[seed] = stamp;
  TFE_TRY(rebuild.side_tetras.push(seed));
  for (int k = 0; k < rebuild.side_tetras.count(); ++k) {
    const int t = rebuild.side_tetras[k];
    for (int corner = 0; corner < 4; ++corner) {
      const int n = tetras.neighbours[t][corner];
      if (n == 0 || tetras.stamp[n] == stamp) continue;
      const Triangle face = outward_face(tetras.vertices[t], corner);
      int split = 0;
      int on_front = 0;
      for (const int v : face) {
        split += rebuild.split.contains(v) ? 1 : 0;
        on_front += !rebuild.split.contains(v) && rebuild.front.contains(v) ? 1 : 0;
      }
      if (split == 0 || (split + on_front == 3 && rebuild.seam_faces.contains(face))) continue;
      tetras.stamp[n] = stamp;
      TFE_TRY(rebuild.side_tetras.push(n));
    }
    if (rebuild.side_tetras.count() > tetras.count) return kFailure;
  }
  for (const int t : rebuild.side_tetras) TFE_TRY(rebuild.side.insert(t));
  return kOk;
}

// Cuts the link of t across this face, which holds the vertices as they were before the copies, both ways.
int cut_link(Rebuild& rebuild, int t, int corner, const Triangle& original_face) {
  TetraStore& tetras = rebuild.mesh.tetras;
  const int n = tetras.neighbours[t][corner];
  if (n <= 0 || rebuild.side.contains(n)) return kOk;
  const int across = tfe_mesh_tet_opposite_index(rebuild.mesh, n, original_face);
  if (across == kNoPosition) return kFailure;
  tetras.neighbours[t][corner] = 0;
  tetras.neighbours[n][across] = 0;
  return kOk;
}

int split_side_tetras(Rebuild& rebuild) {
  tfe_mesh_t& mesh = rebuild.mesh;
  TFE_TRY(flood_side(rebuild));
  if (rebuild.side_tetras.empty()) return kFailure;
  for (const int t : rebuild.side_tetras) {
    Tetra& corners = mesh.tetras.vertices[t];
    const Tetra original = corners;
    std::array<bool, 4> on_seam{};
    int replaced = 0;
    for (int i = 0; i < 4; ++i) {
      if (!rebuild.split.contains(original[i])) continue;
      corners[i] = rebuild.copy_of(original[i]);
      on_seam[i] = true;
      ++replaced;
    }
    if (replaced == 0) continue;
    tfe_mesh_tet_reset_caches(mesh, t);
    int noted = 0;
    for (int i = 0; i < 4; ++i) {
      on_seam[i] = on_seam[i] || rebuild.front.contains(original[i]);
      noted += on_seam[i] ? 1 : 0;
    }
    // The sides part across a face of three seam vertices: the only one, or one that is a seam triangle.
    for (int corner = 0; corner < 4; ++corner) {
      const Triangle face = outward_face(original, corner);
      const bool parts = noted == 3 ? !on_seam[corner] : noted == 4 && rebuild.seam_faces.contains(face);
      if (parts) TFE_TRY(cut_link(rebuild, t, corner, face));
    }
  }
  return kOk;
}

// The second lip: a copy of each seam triangle on the copies of its vertices, with the surf2 tag.
int duplicate_triangles(Rebuild& rebuild) {
  tfe_mesh_t& mesh = rebuild.mesh;
  const tfe_intlist_t& surf2 = rebuild.specification.seam_surface2_tags;
  if (surf2.count() != 1) return kFailure;
  const int tag = surf2[0];
  for (const int f : LiveIds(mesh.triangles)) {
    if (surf2.contains(mesh.triangles.tag[f])) mesh.triangles.tag.reset(f);
  }
  TFE_TRY(tfe_mesh_reserve_faces(mesh, rebuild.seam.seam_triangles.count()));
  for (const int f : rebuild.seam.seam_triangles) {
    const int copy = tfe_mesh_new_face_slot(mesh);
    if (copy == 0) return kNoMemory;
    const Triangle& corners = mesh.triangles.vertices[f];
    mesh.triangles.vertices[copy] = {rebuild.copy_of(corners[0]), rebuild.copy_of(corners[1]),
                                     rebuild.copy_of(corners[2])};
    TFE_TRY(tfe_seam_tag_triangle(mesh, copy, tag));
    TFE_TRY(rebuild.seam.triangle_pairs.set(f, copy));
  }
  return kOk;
}

bool on_three_triangles(const tfe_mesh_t& mesh, const Edge& ends) {
  const int e = tfe_mesh_find_surface_edge(mesh, ends);
  return e != 0 && tfe_mesh_edge_faces(mesh, e).count() == 3;
}

// Whether a triangle made only of seam and other-side vertices still bounds a side tetrahedron: one that lies where
// the outer surface meets the seam along two of its edges.
int bounds_side(Rebuild& rebuild, const Triangle& corners, bool& result) {
  result = false;
  int seams = 0;
  for (const Edge& side : sides_of(corners)) seams += on_three_triangles(rebuild.mesh, side) ? 1 : 0;
  if (seams != 2) return kOk;
  int positive = 0;
  int negative = 0;
  TFE_TRY(tfe_mesh_triangle_tetras(rebuild.mesh, corners, true, positive, negative));
  if (positive == 0 && negative == 0) {
    const Triangle copies{rebuild.copy_of(corners[0]), rebuild.copy_of(corners[1]), rebuild.copy_of(corners[2])};
    TFE_TRY(tfe_mesh_triangle_tetras(rebuild.mesh, copies, true, positive, negative));
  }
  result = rebuild.side.contains(positive) || rebuild.side.contains(negative);
  return kOk;
}

// The boundary triangles and tagged edges of the split side follow its tetrahedra onto the copies.
int reassign_side_entities(Rebuild& rebuild) {
  tfe_mesh_t& mesh = rebuild.mesh;
  VertexStore& vertices = mesh.vertices;
  const std::uint32_t side_stamp = tfe_mesh_next_vertex_stamp(mesh);
  const std::uint32_t front_stamp = tfe_mesh_next_vertex_stamp(mesh);
  for (const int t : rebuild.side_tetras) {
    for (const int v : mesh.tetras.vertices[t]) vertices.stamp[v] = side_stamp;
  }
  for (const int v : rebuild.front_vertices) vertices.stamp[v] = front_stamp;
  const auto on_side = [&](int v) { return vertices.stamp[v] == side_stamp; };

  const tfe_intlist_t& surf1 = rebuild.specification.seam_surface1_tags;
  const tfe_intlist_t& surf2 = rebuild.specification.seam_surface2_tags;
  for (const int f : LiveIds(mesh.triangles)) {
    const int tag = mesh.triangles.tag[f];
    if (surf1.contains(tag) || surf2.contains(tag)) continue;
    Triangle& corners = mesh.triangles.vertices[f];
    bool follows = std::ranges::any_of(corners, on_side);
    if (!follows) TFE_TRY(bounds_side(rebuild, corners, follows));
    if (follows) corners = {rebuild.copy_of(corners[0]), rebuild.copy_of(corners[1]), rebuild.copy_of(corners[2])};
  }
  // An edge from the seam into the split side would otherwise stay on a vertex that no tetrahedron there holds.
  for (const int e : LiveIds(mesh.edges)) {
    Edge& ends = mesh.edges.vertices[e];
    if (mesh.edges.has(e, EdgeFlag::Generated)) continue;
    if ((rebuild.split.contains(ends[0]) && on_side(ends[1])) ||
        (rebuild.split.contains(ends[1]) && on_side(ends[0]))) {
      ends = {rebuild.copy_of(ends[0]), rebuild.copy_of(ends[1])};
    }
  }
  return kOk;
}

int rebuild_connectivity(tfe_mesh_t& mesh) {
  tfe_facehash_free(mesh);
  tfe_edgehash_free(mesh);
  tfe_mesh_free_edge_faces(mesh);
  tfe_mesh_free_vertex_edges(mesh);
  tfe_mesh_update_vertex_tetra(mesh);
  tfe_mesh_free_hashes(mesh);
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  return tfe_mesh_build_edge_faces(mesh);
}

int split_and_open(Rebuild& rebuild, const SeamVertexMove& move) {
  tfe_mesh_t& mesh = rebuild.mesh;
  tfe_seam_crack_t& seam = rebuild.seam;
  TFE_TRY(remove_invalid_front(mesh, seam));
  if (seam.seam_triangles.empty()) return kFailure;
  TFE_TRY(collect_split_vertices(rebuild));
  TFE_TRY(make_copies(rebuild));

  const int status = split_side_tetras(rebuild);
  tfe_mesh_update_vertex_tetra(mesh);
  TFE_TRY(status);
  TFE_TRY(duplicate_triangles(rebuild));
  TFE_TRY(reassign_side_entities(rebuild));
  TFE_TRY(rebuild_connectivity(mesh));

  // The rebuild dropped the triangle and edges that the cleaning of the front released, and renumbered the rest.
  TFE_TRY(tfe_seam_collect_seam_triangles(mesh, seam));
  TFE_TRY(tfe_seam_collect_front_edges(mesh, seam));
  TFE_TRY(tfe_seam_open(mesh, seam, rebuild.split, move));

  tfe_mesh_free_hashes(mesh);
  tfe_mesh_free_edge_faces(mesh);
  tfe_mesh_free_vertex_edges(mesh);
  tfe_mesh_update_vertex_tetra(mesh);
  return kOk;
}

}  // namespace

int tfe_seam_build(tfe_mesh_t& mesh, tfe_seam_crack_t& seam, const SeamVertexMove& move) {
  tfe_mesh_log(mesh, kVerboseMorphing, "Building a seam crack ...\n");
  MorphingSpecification* specification = mesh.params.morphing_specification;
  if (seam.state != SeamState::Closed || specification == nullptr) return kFailure;
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  TFE_TRY(tfe_seam_collect_front_edges(mesh, seam));
  TFE_TRY(tfe_seam_collect_seam_triangles(mesh, seam));

  Rebuild rebuild{.mesh = mesh, .seam = seam, .specification = *specification};
  return split_and_open(rebuild, move);
}

}  // namespace tfe
