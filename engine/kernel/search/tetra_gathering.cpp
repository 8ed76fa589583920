/*
 * Collects tetrahedra by passing from neighbour to neighbour across faces, with stamps on the
 * tetrahedra as the record of what has been taken. Around a vertex the output list doubles as the
 * breadth-first queue; around an edge the shell is followed one tetrahedron at a time. The third
 * search grows a given set by the tetrahedra that touch its vertices, and notes which edges and
 * faces among those vertices each newcomer brings.
 */
#include "kernel/search/tetra_gathering.h"

#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/stamps.h"

namespace tfe {
namespace {

// Takes each tetrahedron once.
struct Collector {
  TetraStore& tetras;
  std::uint32_t stamp;
  tfe_intlist_t& list;

  int take(int t) const {
    // A stamp above the caller's also counts as taken, so a caller can fence off tetrahedra by
    // giving them a higher one.
    if (t == 0 || tetras.stamp[t] >= stamp) return kOk;
    TFE_TRY(list.push(t));
    tetras.stamp[t] = stamp;
    return kOk;
  }

  int take_neighbours_around(int t, int v) const {
    for (int face = 0; face < 4; ++face) {
      // Face i lies opposite corner i, so the three faces that hold v are those opposite the other
      // corners, and the neighbours across them hold v too.
      if (tetras.vertices[t][face] != v) TFE_TRY(take(tetras.neighbours[t][face]));
    }
    return kOk;
  }
};

// The next tetrahedron forward around the directed edge; 0 at the end of an open shell.
int next_around(const TetraStore& tetras, int t, const Edge& edge) {
  const int code = tfe_mesh_tetra_local_edge(tetras.vertices[t], edge);
  return code == 0 ? 0 : tetras.neighbours[t][forward_face(code)];
}

// The growing set of the tetrahedra around a set of vertices.
struct Surroundings {
  tfe_mesh_t& mesh;
  // Two consecutive stamps give three states: below `seen` is not yet met, `seen` is met but
  // touches no chosen vertex, and `member` belongs to the set. The initializer of `member` relies
  // on `seen` being declared first.
  const std::uint32_t seen = tfe_mesh_reserve_stamps(mesh.tetras, 2);
  const std::uint32_t member = seen + 1;
  const std::uint32_t chosen = tfe_mesh_next_vertex_stamp(mesh);

  bool is_member(int t) const { return t != 0 && mesh.tetras.stamp[t] == member; }
  bool is_chosen(int v) const { return mesh.vertices.stamp[v] == chosen; }

  template <std::size_t N>
  int count_chosen(const std::array<int, N>& vertices) const {
    int count = 0;
    for (const int v : vertices) count += static_cast<int>(is_chosen(v));
    return count;
  }
};

// Records the edges and faces of t among the chosen vertices that it shares with no member across a face.
int record_new_contacts(const Surroundings& set, int t, tfe_pairset_t& edges, tfe_tripleset_t& faces) {
  const Tetra& tetra = set.mesh.tetras.vertices[t];
  const std::array<int, 4>& neighbours = set.mesh.tetras.neighbours[t];

  for (int e = 0; e < 6; ++e) {
    const Edge edge = tetra_edge(tetra, e);
    // The two faces of t that hold the edge are those opposite the corners off it, so these are
    // the neighbours that share the edge across a face.
    const auto [left, right] = kCornersOffEdge[e];
    if (set.count_chosen(edge) == 2 && !set.is_member(neighbours[left]) && !set.is_member(neighbours[right])) {
      TFE_TRY(edges.insert(edge));
    }
  }
  for (int i = 0; i < 4; ++i) {
    const Triangle face = outward_face(tetra, i);
    // A face between two added tetrahedra is recorded by the first to join; the second then finds
    // a member across it. A face on the hull has no neighbour and is left out.
    if (set.count_chosen(face) == 3 && neighbours[i] != 0 && !set.is_member(neighbours[i])) TFE_TRY(faces.insert(face));
  }
  return kOk;
}

}  // namespace

int tfe_locate_gather_vertex_tetras(tfe_mesh_t& mesh, int v, int start, std::uint32_t stamp, tfe_intlist_t& list) {
  const Collector collector{mesh.tetras, stamp, list};
  TFE_TRY(collector.take(start));
  // Entries that the caller had in the list are not expanded. The start is expanded separately
  // below, since it may carry the stamp already and then is not in the list.
  int next = list.count();
  TFE_TRY(collector.take_neighbours_around(start, v));
  for (; next < list.count(); ++next) TFE_TRY(collector.take_neighbours_around(list[next], v));
  return kOk;
}

int tfe_locate_gather_edge_tetras(tfe_mesh_t& mesh, const Edge& edge, int start, std::uint32_t stamp,
                                  tfe_intlist_t& list) {
  const TetraStore& tetras = mesh.tetras;
  const Collector collector{mesh.tetras, stamp, list};

  // Only broken neighbours make a shell longer than the mesh.
  int steps_left = tetras.count;
  int t = start;
  do {
    if (steps_left-- == 0) return kFailure;
    TFE_TRY(collector.take(t));
    t = next_around(tetras, t, edge);
  } while (t != 0 && t != start);
  if (t == start) return kOk;

  int other_end = start;
  int behind = 0;
  // The reversed edge turns the other way. For an open shell A B C D started at C, the loop above
  // took C and D; this one steps to B and A, so `behind` is 2 and the last loop takes A, then B.
  while (const int previous = next_around(tetras, other_end, {edge[1], edge[0]})) {
    // The forward turn has used up part of the allowance, so both directions together stay within
    // the number of tetrahedra.
    if (++behind > steps_left) return kFailure;
    other_end = previous;
  }
  for (t = other_end; behind > 0 && t != 0; --behind, t = next_around(tetras, t, edge)) TFE_TRY(collector.take(t));
  return kOk;
}

int tfe_mesh_vertex_balls_of_tets(tfe_mesh_t& mesh, std::span<const int> tetras, tfe_pairset_t& edges,
                                  tfe_tripleset_t& faces, tfe_intlist_t& around) {
  if (!mesh.tetras.stamp.exists() || !mesh.vertices.stamp.exists()) return kFailure;
  const Surroundings set{mesh};
  edges.clear();
  faces.clear();

  TFE_TRY(around.assign(tetras));
  // All given tetrahedra and their vertices are stamped before the growth begins, or a contact
  // with a given one not yet stamped would pass for new.
  for (const int t : tetras) {
    mesh.tetras.stamp[t] = set.member;
    for (const int v : mesh.tetras.vertices[t]) mesh.vertices.stamp[v] = set.chosen;
  }

  // The list grows while it is read, hence the index and the fresh count at each turn.
  for (int i = 0; i < around.count(); ++i) {
    for (const int t : mesh.tetras.neighbours[around[i]]) {
      if (t == 0 || mesh.tetras.stamp[t] >= set.seen) continue;
      const int shared = set.count_chosen(mesh.tetras.vertices[t]);
      // Without a chosen vertex the tetrahedron is stamped, so that it is not tested again, but
      // not queued, so the growth stops there. One shared vertex makes a member, and it takes two
      // to bring an edge.
      mesh.tetras.stamp[t] = shared > 0 ? set.member : set.seen;
      if (shared > 0) TFE_TRY(around.push(t));
      if (shared > 1) TFE_TRY(record_new_contacts(set, t, edges, faces));
    }
  }
  return kOk;
}

}  // namespace tfe
