/*
 * Turns the two lips of a crack into one internal surface by putting side-1 vertices in the place
 * of their side-2 twins. Control runs from tfe_seam_seal into seal, which merges the vertex pairs
 * one by one, links the paired tetrahedra, deletes the doubled edges and triangles, and compacts
 * last. The steps share one Sealing record: the merges fill its set of touched edges, and the edge
 * removal reads it. The pair maps name valid entities only until compaction renumbers them.
 */
#include "morphing/seam_sealing.h"

#include "kernel/mesh/compaction.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

// The entities around the vertex being merged.
struct Neighbourhood {
  tfe_intlist_t tetras;
  tfe_intlist_t triangles;
  tfe_intlist_t edges;

  // One Neighbourhood serves all pairs in turn, so it must be emptied before each; leftovers would
  // make merge_vertex look for w in elements that do not hold it.
  void clear() {
    tetras.clear();
    triangles.clear();
    edges.clear();
  }
};

struct Sealing {
  tfe_mesh_t& mesh;
  tfe_seam_crack_t& seam;
  tfe_intset_t front;          // the front vertices
  tfe_intset_t touched_edges;  // that lost a merged vertex
  Neighbourhood around;
};

int capture_target_points(tfe_mesh_t& mesh, tfe_seam_crack_t& seam, const MorphingSpecification& specification) {
  seam.target_points.clear();
  // Room for every target is reserved up front because push_reserved relies on it; skipped targets
  // just leave some unused.
  TFE_TRY(seam.target_points.reserve(specification.targets.count() + 1));
  for (const MorphingTarget& target : specification.targets) {
    // Targets on mid-edge nodes lie past the linear vertices.
    if (target.vertex >= 1 && target.vertex <= mesh.vertices.count)
      seam.target_points.push_reserved(mesh.point(target.vertex));
  }
  return kOk;
}

// The edges of w, their triangles, and the tetrahedra that hold w, reached from a tetrahedron of one of those
// triangles.
int collect_neighbourhood(tfe_mesh_t& mesh, int w, Neighbourhood& around) {
  // A triangle at w is met through both of its edges there; the stamp lets it into the list once.
  const std::uint32_t face_stamp = tfe_mesh_next_face_stamp(mesh);
  for (const int e : tfe_mesh_vertex_edges(mesh, w)) {
    TFE_TRY(around.edges.push(e));
    for (const int f : tfe_mesh_edge_faces(mesh, e)) {
      if (mesh.triangles.stamp.first_visit(f, face_stamp)) TFE_TRY(around.triangles.push(f));
    }
  }
  if (around.triangles.empty()) return kOk;

  int seed = 0;
  // Every triangle is tried without the global search before any is tried with it, and one
  // tetrahedron is enough to start the walk below.
  for (const bool global : {false, true}) {
    for (const int f : around.triangles) {
      TFE_TRY(tfe_mesh_find_tetra_of_triangle(mesh, mesh.triangles.vertices[f], global, seed));
      if (seed != 0) break;
    }
    if (seed != 0) break;
  }
  if (seed == 0) return kFailure;

  TetraStore& tetras = mesh.tetras;
  const std::uint32_t stamp = tfe_mesh_next_tet_stamp(mesh);
  tetras.stamp[seed] = stamp;
  TFE_TRY(around.tetras.push(seed));
  // The list is also the queue: it grows while it is walked, so its count is read again each time.
  // The walk crosses faces from the seed and goes on only through tetrahedra that hold w;
  // neighbour 0 means there is none.
  for (int i = 0; i < around.tetras.count(); ++i) {
    for (const int n : tetras.neighbours[around.tetras[i]]) {
      if (n == 0 || !tetras.stamp.first_visit(n, stamp)) continue;
      if (holds(tetras.vertices[n], w)) TFE_TRY(around.tetras.push(n));
    }
  }
  return kOk;
}

// A triangle that would become its side-1 partner, all its other vertices merged or on the front, is left alone: it is
// deleted with the other side-2 triangles.
int replace_in_triangles(Sealing& sealing, int w, int v) {
  TriangleStore& triangles = sealing.mesh.triangles;
  for (const int f : sealing.around.triangles) {
    Triangle& corners = triangles.vertices[f];
    int settled = 0;
    for (const int u : corners) {
      settled += sealing.mesh.vertices.is_deleted(u) || sealing.front.contains(u) ? 1 : 0;
    }
    if (settled == 3) continue;
    const int slot = position_of(corners, w);
    if (slot == kNoPosition) return kFailure;
    corners[slot] = v;
  }
  return kOk;
}

int merge_vertex(Sealing& sealing, int w, int v) {
  tfe_mesh_t& mesh = sealing.mesh;
  for (const int e : sealing.around.edges) {
    Edge& ends = mesh.edges.vertices[e];
    ends = ends[0] == w ? Edge{v, ends[1]} : ends[1] == w ? Edge{ends[0], v} : ends;
    // An edge between two side-2 vertices comes up in both merges, but the set keeps it once.
    TFE_TRY(sealing.touched_edges.insert(e));
  }
  TFE_TRY(replace_in_triangles(sealing, w, v));
  for (const int t : sealing.around.tetras) {
    Tetra& corners = mesh.tetras.vertices[t];
    const int slot = position_of(corners, w);
    if (slot == kNoPosition) return kFailure;
    corners[slot] = v;
    tfe_mesh_tet_reset_caches(mesh, t);
  }
  // Deleted only after all elements have let go of w. The mark matters later: remove_merged_edges
  // recognises a merged vertex by it.
  tfe_mesh_delete_vertex(mesh, w);
  return kOk;
}

int link_tet_pairs(tfe_mesh_t& mesh, const tfe_intmap_t& pairs) {
  for (int entry = 1; entry <= pairs.count(); ++entry) {
    const int first = pairs.key(entry);
    const int second = pairs.value(entry);
    const Tetra& a = mesh.tetras.vertices[first];
    const Tetra& b = mesh.tetras.vertices[second];
    const unsigned shared = positions_of(a, b);
    // Two tetrahedra joined through a face share exactly three corners; any other number means
    // that the pairing does not fit the merged mesh.
    if (std::popcount(shared) != 3) return kFailure;
    // The lowest clear bit is the corner of a off the common face: with shared = 1011 in binary,
    // the count of trailing ones is 2, so corner 2 lies opposite the face to link.
    const int off = std::countr_one(shared);
    TFE_TRY(tfe_mesh_link_tets(mesh, first, second, outward_face(a, off)));
  }
  return kOk;
}

// A touched edge whose ends are both side-2 twins, or a twin and a front vertex, doubles a side-1 edge. Edges from a
// merged vertex into the volume, and front edges, stay.
void remove_merged_edges(Sealing& sealing) {
  tfe_mesh_t& mesh = sealing.mesh;
  for (const int e : sealing.touched_edges) {
    Edge& ends = mesh.edges.vertices[e];
    // Maps the ends back to side 2. An edge (w1, w2) now reads (v1, v2), and its twins are w1 and
    // w2, both deleted, so it goes. An edge from v1 to a volume vertex u gives w1 and u, which
    // makes only one, so it stays.
    const Edge twins{sealing.seam.vertex_pairs.value_or(ends[0], ends[0]),
                     sealing.seam.vertex_pairs.value_or(ends[1], ends[1])};
    int merged = 0;
    int on_front = 0;
    for (const int u : twins) {
      if (mesh.vertices.is_deleted(u)) {
        ++merged;
      } else if (sealing.front.contains(u)) {
        ++on_front;
      }
    }
    if (merged + on_front != 2 || merged == 0) continue;
    // The dead edge gets its side-2 ends back and no longer names the live side-1 vertices.
    ends = twins;
    mesh.edges.set(e, EdgeFlag::Deleted);
    release_slot(mesh.edges, e);
  }
}

void remove_side2_triangles(tfe_mesh_t& mesh, const tfe_intmap_t& triangle_pairs) {
  for (int entry = 1; entry <= triangle_pairs.count(); ++entry) {
    const int f = triangle_pairs.value(entry);
    // A value below 1 names no triangle, and one already deleted is skipped so that its slot is
    // not released twice.
    if (f < 1 || mesh.triangles.is_deleted(f)) continue;
    mesh.triangles.set(f, TriangleFlag::Deleted);
    release_slot(mesh.triangles, f);
  }
}

int seal(Sealing& sealing) {
  tfe_mesh_t& mesh = sealing.mesh;
  tfe_seam_crack_t& seam = sealing.seam;
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  TFE_TRY(tfe_mesh_alloc_face_stamp(mesh));
  for (const int v : seam.front_vertices) TFE_TRY(sealing.front.insert(v));

  // Merging adds no pair, so the count is that of the located pairs.
  const int pairs = seam.vertex_pairs.count();
  // The incidence lists built above stay usable throughout the loop: merging rewrites the corners
  // of edges and triangles but keeps their ids, and nothing but vertices is deleted before it
  // ends.
  for (int entry = 1; entry <= pairs; ++entry) {
    const int v = seam.vertex_pairs.key(entry);
    const int w = seam.vertex_pairs.value(entry);
    // A vertex paired with itself is shared by both sides already; merging it would delete a live
    // vertex.
    if (w == v) continue;
    sealing.around.clear();
    TFE_TRY(collect_neighbourhood(mesh, w, sealing.around));
    TFE_TRY(merge_vertex(sealing, w, v));
  }
  // Linking has to wait for all merges, since paired tetrahedra have three corners in common only
  // when each side-2 corner of their face has been replaced.
  for (const tfe_intmap_t& map : seam.tetra_pairs) TFE_TRY(link_tet_pairs(mesh, map));

  tfe_facehash_free(mesh);
  tfe_edgehash_free(mesh);
  tfe_mesh_free_edge_faces(mesh);
  tfe_mesh_free_vertex_edges(mesh);
  tfe_mesh_free_hashes(mesh);
  // Both removals must precede compaction: they look up old ids in the pair maps and depend on the
  // deletion marks of the merged vertices.
  remove_merged_edges(sealing);
  remove_side2_triangles(mesh, seam.triangle_pairs);

  tfe_mesh_update_vertex_tetra(mesh);
  TFE_TRY(tfe_mesh_compress_triangles_all(mesh));
  TFE_TRY(tfe_mesh_compress_edges_all(mesh));
  return tfe_mesh_compress_vertices_all(mesh);
}

}  // namespace

int tfe_seam_seal(tfe_mesh_t& mesh, tfe_seam_crack_t& seam) {
  tfe_mesh_log(mesh, kVerboseMorphing, "Sealing the crack ...\n");
  const MorphingSpecification* specification = mesh.params.morphing_specification;
  if (seam.state != SeamState::Located || specification == nullptr) return kFailure;
  // Captured before sealing because the targets name vertices by id, and compaction may renumber
  // these.
  TFE_TRY(capture_target_points(mesh, seam, *specification));

  Sealing sealing{.mesh = mesh, .seam = seam, .front = {}, .touched_edges = {}, .around = {}};
  TFE_TRY(seal(sealing));
  // Set only after every step has succeeded; after a failure the state still reads Located.
  seam.state = SeamState::Closed;
  return kOk;
}

}  // namespace tfe
