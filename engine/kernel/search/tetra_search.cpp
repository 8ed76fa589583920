/*
 * Looks up tetrahedra by their vertices, starting from the tetrahedron stored for the first vertex
 * and spreading across the faces that meet there. The triangle queries build on that search: the
 * tetrahedron found gives one side, its neighbour across the face the other, and the orientation
 * decides which is which. The ball search uses mesh.scratch as its queue and marks visits with a
 * fresh stamp, while the fan test only reads the mesh and needs neither.
 */
#include "kernel/search/tetra_search.h"

#include <bit>
#include <utility>

#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/stamps.h"

namespace tfe {
namespace {

bool can_search(const tfe_mesh_t& mesh) {
  return mesh.tetras.stamp.exists() && mesh.tetras.neighbours.exists() && mesh.vertices.tetra.exists();
}

template <std::size_t N>
bool holds_all(const Tetra& tetra, const std::array<int, N>& vertices) {
  // One bit stands for each wanted vertex that the tetrahedron holds, so an edge needs the mask 3
  // and a triangle the mask 7.
  return positions_of(vertices, tetra) == (1U << N) - 1;
}

// Breadth first through the ball of the first vertex. The queue keeps its order, so testing a tetrahedron as it joins
// finds the same one as testing it when its turn comes, and sooner. One met again was tested when it joined.
template <std::size_t N>
int search_ball(tfe_mesh_t& mesh, const std::array<int, N>& vertices, int& found, bool& open) {
  TetraStore& tetras = mesh.tetras;
  tfe_intlist_t& queue = mesh.scratch;
  const std::uint32_t stamp = tfe_mesh_next_tet_stamp(mesh);
  const auto visit = [&](int t) {
    // A tetrahedron met before gives false, which lets the search go on.
    if (!tetras.stamp.first_visit(t, stamp)) return false;
    tetras.neighbours.prefetch(t);
    queue.push_reserved(t);
    if (holds_all(tetras.vertices[t], vertices)) found = t;
    return found != 0;
  };

  TFE_TRY(queue.reserve_more(1));
  if (visit(mesh.vertices.tetra[vertices[0]])) return kOk;
  for (int i = 0; i < queue.count(); ++i) {
    // Room for the three neighbours across the faces at the corner, as `visit` pushes without
    // checking the capacity.
    TFE_TRY(queue.reserve_more(3));
    const int t = queue[i];
    for (const int face : kFacesAtCorner[corner_of(tetras.vertices[t], vertices[0])]) {
      const int neighbour = tetras.neighbours[t][face];
      if (neighbour == 0) {
        // Set only for gaps met before a hit, so it tells that the ball is open only when the
        // search has run to its end.
        open = true;
      } else if (visit(neighbour)) {
        return kOk;
      }
    }
  }
  return kOk;
}

template <std::size_t N>
int scan_mesh(const tfe_mesh_t& mesh, const std::array<int, N>& vertices) {
  for (int t = 1; t <= mesh.tetras.count; ++t) {
    if (!mesh.tetras.is_deleted(t) && holds_all(mesh.tetras.vertices[t], vertices)) return t;
  }
  return 0;
}

template <std::size_t N>
int find_tetra(tfe_mesh_t& mesh, const std::array<int, N>& vertices, bool global, int& tetra,
               tfe_intlist_t* read = nullptr) {
  // Callers set `tetra` to 0 first, because search_ball takes any other value for a hit. A first
  // vertex without a tetrahedron ends the search here, even with `global`.
  if (mesh.vertices.tetra[vertices[0]] == 0) return kOk;

  bool open = false;
  mesh.scratch.clear();
  int status = search_ball(mesh, vertices, tetra, open);
  // The queue holds the tetrahedra that were tested, in order, so it is copied before it is
  // emptied. The status is looked at only after that, which leaves the scratch list empty on
  // failure too.
  if (status == kOk && read != nullptr) status = read->assign(mesh.scratch);
  mesh.scratch.clear();
  TFE_TRY(status);

  // An open ball may be one of several that meet only at the vertex.
  if (tetra == 0 && open && global) tetra = scan_mesh(mesh, vertices);
  return kOk;
}

}  // namespace

int tfe_mesh_find_tetra_of_edge(tfe_mesh_t& mesh, const Edge& edge, bool global, int& tetra) {
  tetra = 0;
  if (!can_search(mesh)) return kFailure;
  // When the second end has no tetrahedron none can hold the edge, and the search is spared.
  return mesh.vertices.tetra[edge[1]] == 0 ? kOk : find_tetra(mesh, edge, global, tetra);
}

int tfe_mesh_find_tetra_of_edge_reading(tfe_mesh_t& mesh, const Edge& edge, int& tetra, tfe_intlist_t& read) {
  tetra = 0;
  read.clear();
  if (!can_search(mesh)) return kFailure;
  return mesh.vertices.tetra[edge[1]] == 0 ? kOk : find_tetra(mesh, edge, /*global=*/false, tetra, &read);
}

int tfe_mesh_find_tetra_of_triangle(tfe_mesh_t& mesh, const Triangle& face, bool global, int& tetra) {
  tetra = 0;
  return can_search(mesh) ? find_tetra(mesh, face, global, tetra) : kFailure;
}

bool tfe_mesh_edge_fan_holds(const tfe_mesh_t& mesh, int tetra, const Edge& edge, int apex) {
  const TetraStore& tetras = mesh.tetras;
  if (holds(tetras.vertices[tetra], apex)) return true;

  // The two corners off the edge: each names the face, opposite it, through which the fan goes on one way round.
  constexpr unsigned kAllCorners = 0xF;
  // With the edge at corners 1 and 3 the mask of positions is 10, which leaves 5 off the edge. Its
  // lowest bit gives corner 0, and clearing that bit leaves 4, which gives corner 2.
  const unsigned off = ~positions_of(tetras.vertices[tetra], edge) & kAllCorners;
  const std::array<int, 2> corners{std::countr_zero(off), std::countr_zero(off & (off - 1))};
  for (int way = 0; way < 2; ++way) {
    int t = tetra;
    int behind = tetras.vertices[tetra][corners[way]];
    int ahead = tetras.vertices[tetra][corners[1 - way]];
    // A fan has no more tetrahedra than the mesh, which bounds the turn even where neighbours disagree.
    for (int steps = 0; steps < tetras.count; ++steps) {
      // Crossing the face opposite `behind` keeps the edge and `ahead`. From a tetrahedron (a, b,
      // p, q) around edge (a, b), leaving p leads to one that holds a, b, q and a fresh corner r;
      // the next step then leaves q with r ahead.
      const int across = position_of(tetras.vertices[t], behind);
      const int next = across == kNoPosition ? 0 : tetras.neighbours[t][across];
      // The fan is open on this side, so the other way round is still to be tried.
      if (next == 0) break;
      // A full turn has met the whole fan, and the other way would only meet the same tetrahedra.
      if (next == tetra) return false;
      const Tetra& corners_of_next = tetras.vertices[next];
      const int fresh = vertex_off(corners_of_next, Triangle{edge[0], edge[1], ahead});
      if (fresh == apex) return true;
      t = next;
      behind = ahead;
      ahead = fresh;
    }
  }
  return false;
}

int tfe_mesh_triangle_tetras(tfe_mesh_t& mesh, const Triangle& face, bool global, int& positive, int& negative) {
  negative = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_triangle(mesh, face, global, positive));
  if (positive == 0) return kOk;

  const Tetra& tetra = mesh.tetras.vertices[positive];
  const int apex = position_of(tetra, vertex_off(tetra, face));
  // The face lies opposite the corner off it, so the neighbour there is the tetrahedron on the
  // other side, or 0 on the hull.
  if (apex != kNoPosition) negative = mesh.tetras.neighbours[positive][apex];
  // If tetrahedron 7 is found with neighbour 9 and the sign is not 1, `positive` becomes 9 and
  // `negative` 7. On the hull `positive` can so end as 0 although a tetrahedron was found.
  if (permutation_sign(tetra, face) != 1) std::swap(positive, negative);
  return kOk;
}

int tfe_mesh_triangle_tetras_from_corners(tfe_mesh_t& mesh, const Triangle& face, bool global, int& positive,
                                          int& negative) {
  positive = 0;
  negative = 0;
  // Rotations keep the orientation of the triangle, so the two sides mean the same whichever
  // vertex starts the search.
  for (const Triangle& rotation : {face, Triangle{face[1], face[2], face[0]}, Triangle{face[2], face[0], face[1]}}) {
    TFE_TRY(tfe_mesh_triangle_tetras(mesh, rotation, false, positive, negative));
    // Both sides are tested, since a triangle on the hull may have its only tetrahedron behind it.
    if (positive != 0 || negative != 0) return kOk;
  }
  // This starts from face[0] again, so the whole mesh is scanned only if the ball of that vertex
  // is open.
  return global ? tfe_mesh_triangle_tetras(mesh, face, true, positive, negative) : kOk;
}

int tfe_mesh_triangle_single_tet(tfe_mesh_t& mesh, const Triangle& face, bool global, int& tetra) {
  tetra = 0;
  int positive = 0;
  int negative = 0;
  TFE_TRY(tfe_mesh_triangle_tetras_from_corners(mesh, face, global, positive, negative));
  // One of the two is 0 here, so the sum is the other: 0 and 12 give 12, while 5 and 12 leave the
  // result at 0.
  if ((positive == 0) != (negative == 0)) tetra = positive + negative;
  return kOk;
}

int tfe_mesh_triangle_tetra_on_side(tfe_mesh_t& mesh, const Triangle& face, bool global, int& tetra) {
  int behind = 0;
  // A tetrahedron behind the triangle is dropped, so the result can be 0 with kOk even though the
  // triangle is in the mesh.
  return tfe_mesh_triangle_tetras(mesh, face, global, tetra, behind);
}

}  // namespace tfe
