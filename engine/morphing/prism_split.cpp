// A covering prism (a, b, c, a', b', c') has three quadrilateral sides, each cut by one diagonal from a bottom to a top
// corner. A neighbour split earlier fixes the diagonal of the side they share; the prism then becomes three tetrahedra
// unless the three diagonals go round it, in which case it becomes eight around a new centroid vertex.
#include <algorithm>

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/mesh/vertex_size_access.h"
#include "kernel/search/tetra_search.h"
#include "morphing/cover.h"
#include "morphing/prism_split.h"

namespace tfe {
namespace {

// Corners of the prism, by position.
enum Corner { kA, kB, kC, kTopA, kTopB, kTopC };

constexpr int kSides = 3;
constexpr int kSideTriangles = 2 * kSides;
constexpr int kMaxSplitTetras = 8;
constexpr int kFewestTetras = 3;

// One way of cutting a side: its diagonal, bottom corner first, and the two triangles it leaves. The first triangle of
// each cut is the one that tells whether a neighbour already cut the side that way.
struct SideCut {
  std::array<int, 2> diagonal;
  std::array<Triangle, 2> triangles;
};

// For each side Q1 = (a, b, b', a'), Q2 = (b, c, c', b'), Q3 = (c, a, a', c'), its two cuts.
constexpr std::array<std::array<SideCut, 2>, kSides> kSideCuts{{
    {{{{kA, kTopB}, {{{kA, kB, kTopB}, {kA, kTopB, kTopA}}}}, {{kB, kTopA}, {{{kA, kB, kTopA}, {kB, kTopB, kTopA}}}}}},
    {{{{kB, kTopC}, {{{kB, kTopB, kTopC}, {kB, kTopC, kC}}}}, {{kC, kTopB}, {{{kB, kTopB, kC}, {kTopB, kTopC, kC}}}}}},
    {{{{kA, kTopC}, {{{kA, kC, kTopC}, {kA, kTopC, kTopA}}}}, {{kC, kTopA}, {{{kA, kC, kTopA}, {kC, kTopC, kTopA}}}}}},
}};

constexpr int kUncut = -1;

using Cuts = PrismCuts;  // kUncut while a side is open

constexpr bool is_end_of(const Cuts& cuts, int side, int corner) {
  return cuts[side] != kUncut && holds(kSideCuts[side][cuts[side]].diagonal, corner);
}

// Cuts the open sides so that two diagonals always share a corner.
void complete_cuts(Cuts& cuts) {
  constexpr int kQ1 = 0;
  constexpr int kQ2 = 1;
  constexpr int kQ3 = 2;
  constexpr int kFirstCut = 0;
  constexpr int kSecondCut = 1;
  if (cuts[kQ1] == kUncut) {
    const bool second = cuts[kQ2] != kUncut ? is_end_of(cuts, kQ2, kB) : is_end_of(cuts, kQ3, kTopA);
    cuts[kQ1] = second ? kSecondCut : kFirstCut;
  }
  if (cuts[kQ2] == kUncut) cuts[kQ2] = is_end_of(cuts, kQ1, kTopB) ? kSecondCut : kFirstCut;
  if (cuts[kQ3] == kUncut) cuts[kQ3] = is_end_of(cuts, kQ1, kTopA) ? kSecondCut : kFirstCut;
}

Triangle corners_of(const std::array<int, 6>& prism, const Triangle& positions) {
  return {prism[positions[0]], prism[positions[1]], prism[positions[2]]};
}

// Does this face of the tetrahedron, seen from inside, turn the way of (x, y, z) (1), the other way (0), or is it
// none of its faces (-1)?
int face_orientation(const Tetra& tetra, const Triangle& face) {
  for (int j = 0; j < 4; ++j) {
    const Triangle own = inward_face(tetra, j);
    if (match::Rotation::same(own, face)) return 1;
    if (match::Rotation::same(reversed(own), face)) return 0;
  }
  return -1;
}

// A tetrahedron that already has the face: among the covering tetrahedra of the prisms round the current triangle and
// the body's tetrahedron below it once all three neighbours are known, else by a search. 0 when there is none.
int find_face_tet(tfe_mesh_t& mesh, const tfe_cover_t& cover, const Triangle& face, int& found) {
  found = 0;
  const int current = cover.current_triangle;
  const bool surrounded = current > 0 && std::ranges::all_of(cover.neighbours, [](int n) { return n != 0; });
  if (!surrounded) return tfe_mesh_triangle_single_tet(mesh, face, cover.search_all, found);

  const auto has_face = [&](int t) { return t > 0 && tfe_mesh_tet_opposite_index(mesh, t, face) != kNoPosition; };
  if (has_face(cover.tetra_slots[current][0])) {
    found = cover.tetra_slots[current][0];
    return kOk;
  }
  for (const int n : cover.neighbours) {
    for (int slot = 1; slot < tfe_cover_t::kSlotsPerTriangle && cover.tetra_slots[n][slot] != 0; ++slot) {
      if (has_face(cover.tetra_slots[n][slot])) {
        found = cover.tetra_slots[n][slot];
        return kOk;
      }
    }
  }
  return kOk;
}

// The faces of (p, q, r, s) opposite each of its vertices, as the references are looked up.
constexpr std::array<Triangle, 4> reference_faces(const Tetra& t) {
  return {{{t[1], t[2], t[3]}, {t[2], t[0], t[3]}, {t[0], t[1], t[3]}, {t[0], t[1], t[2]}}};
}

// Writes the tetrahedron so that it sees the face it shares with `reference` the other way round from it, which makes
// it positive when the reference is.
int write_tet(tfe_mesh_t& mesh, int id, const Tetra& corners, std::array<int, 4>& references, int face) {
  const int orientation = face_orientation(mesh.tetras.vertices[references[face]], inward_face(corners, face));
  if (orientation < 0) return kFailure;
  if (orientation == 1) {
    mesh.tetras.vertices[id] = {corners[0], corners[2], corners[1], corners[3]};
    std::swap(references[1], references[2]);
  } else {
    mesh.tetras.vertices[id] = corners;
  }
  return kOk;
}

// Appends the tetrahedra as excluded ones, each oriented and linked from a neighbour that is already in place, and
// records them in the slots of the current triangle.
int insert_split_tets(tfe_mesh_t& mesh, tfe_cover_t& cover, std::span<const Tetra> split) {
  const int n = static_cast<int>(split.size());
  if (n > kMaxSplitTetras || cover.tetra_slots.empty()) return kFailure;
  TFE_TRY(tfe_mesh_reserve_tetra(mesh, n));
  const int first = mesh.tetras.count + 1;
  for (int i = 0; i < n; ++i) append_slot(mesh.tetras);

  std::array<std::array<int, 4>, kMaxSplitTetras> references{};
  for (int i = 0; i < n; ++i) {
    const std::array<Triangle, 4> faces = reference_faces(split[i]);
    for (int j = 0; j < 4; ++j) {
      TFE_TRY(find_face_tet(mesh, cover, faces[j], references[i][j]));
      for (int other = 0; other < n && references[i][j] == 0; ++other) {
        if (other != i && std::popcount(positions_of(split[other], faces[j])) == 3) references[i][j] = first + other;
      }
    }
  }

  std::array<bool, kMaxSplitTetras> written{};
  const auto is_placed = [&](int t) { return t > 0 && (t < first || written[t - first]); };
  int left = n;
  for (int pass = 0; pass <= n && left > 0; ++pass) {
    for (int i = 0; i < n; ++i) {
      if (written[i]) continue;
      const auto anchor = std::ranges::find_if(references[i], is_placed);
      if (anchor == references[i].end()) continue;
      const int id = first + i;
      TFE_TRY(write_tet(mesh, id, split[i], references[i], static_cast<int>(anchor - references[i].begin())));
      TFE_TRY(tfe_mesh_add_tetra_to_edge_lists(mesh, id));
      mesh.tetras.set(id, TetraFlag::Excluded);
      for (const int v : mesh.tetras.vertices[id]) {
        if (mesh.vertices.tetra[v] == 0) mesh.vertices.tetra[v] = id;
      }
      for (int j = 0; j < 4; ++j) {
        if (is_placed(references[i][j]))
          TFE_TRY(tfe_mesh_link_tets(mesh, id, references[i][j], inward_face(mesh.tetras.vertices[id], j)));
      }
      written[i] = true;
      --left;
    }
  }
  if (left > 0) return kFailure;

  if (cover.current_triangle > 0) {
    for (int i = 0; i < n; ++i) cover.tetra_slots[cover.current_triangle][1 + i] = first + i;
  }
  return kOk;
}

// The harmonic mean of the six sizes when all are positive, else their mean.
double centroid_size(tfe_mesh_t& mesh, const std::array<int, 6>& prism) {
  double sum = 0;
  double reciprocals = 0;
  bool all_positive = true;
  for (const int v : prism) {
    const double size = tfe_mesh_vertex_size_ptr(mesh, v)[0];
    sum += size;
    all_positive = all_positive && size > 0;
    reciprocals += size > 0 ? 1 / size : 0;
  }
  const auto count = static_cast<double>(prism.size());
  return all_positive ? count / reciprocals : sum / count;
}

int split_around_centroid(tfe_mesh_t& mesh, tfe_cover_t& cover, const std::array<int, 6>& prism,
                          const std::array<Triangle, kSideTriangles>& sides) {
  Vec3 centre;
  for (const int v : prism) centre += mesh.point(v);
  centre = centre / static_cast<double>(prism.size());
  std::array<double, 6> size{centroid_size(mesh, prism)};  // as a metric, the other terms are 0

  const int x = tfe_mesh_new_vertex(mesh, VertexKind::Volume);
  if (x == 0) return kNoMemory;
  mesh.vertices.point[x] = centre;
  tfe_mesh_set_vertex_size(mesh, x, std::span<const double>(size.data(), mesh.params.metric_width()));

  std::array<Tetra, kMaxSplitTetras> split{};
  split[0] = {prism[kA], prism[kB], prism[kC], x};
  split[1] = {prism[kTopA], prism[kTopB], prism[kTopC], x};
  for (int i = 0; i < kSideTriangles; ++i) split[2 + i] = {sides[i][0], sides[i][1], sides[i][2], x};
  return insert_split_tets(mesh, cover, split);
}

}  // namespace

bool tfe_hybsplit_cuts_go_round(const PrismCuts& cuts) {
  unsigned ends = 0;
  for (int side = 0; side < kSides; ++side) {
    for (const int corner : kSideCuts[side][cuts[side]].diagonal) ends |= 1U << static_cast<unsigned>(corner);
  }
  return std::popcount(ends) == 2 * kSides;
}

int tfe_hybsplit_three_tets(const PrismCuts& cuts, std::array<Tetra, 3>& split) {
  if (tfe_hybsplit_cuts_go_round(cuts)) return kFailure;
  int found = 0;
  for (int side = 0; side < kSides && found < kFewestTetras; ++side) {
    const SideCut& cut = kSideCuts[side][cuts[side]];
    for (const Triangle& triangle : cut.triangles) {
      if (found == kFewestTetras) break;
      int w = kUncut;
      for (const int corner : triangle) w = holds(cut.diagonal, corner) ? w : corner;
      if (w == kUncut) return kFailure;
      int apex = kUncut;
      for (int other = 0; other < kSides && apex == kUncut; ++other) {
        if (other == side) continue;
        const SideCut& next = kSideCuts[other][cuts[other]];
        if (!holds(next.triangles[0], w) && !holds(next.triangles[1], w)) continue;
        const auto& ends = next.diagonal;
        if (holds(triangle, ends[0]) == holds(triangle, ends[1])) return kFailure;
        apex = holds(triangle, ends[0]) ? ends[1] : ends[0];
      }
      if (apex == kUncut) return kFailure;
      const Tetra tetra{triangle[0], triangle[1], triangle[2], apex};
      const bool seen = std::any_of(split.begin(), split.begin() + found,
                                    [&](const Tetra& t) { return std::popcount(positions_of(t, tetra)) == 4; });
      if (!seen) split[found++] = tetra;
    }
  }
  return found == kFewestTetras ? kOk : kFailure;
}

int tfe_hybsplit_prism(tfe_mesh_t& mesh, tfe_cover_t& cover, const std::array<int, 6>& prism) {
  Cuts cuts{kUncut, kUncut, kUncut};
  for (int side = 0; side < kSides; ++side) {
    for (int option = 0; option < 2 && cuts[side] == kUncut; ++option) {
      int tetra = 0;
      TFE_TRY(find_face_tet(mesh, cover, corners_of(prism, kSideCuts[side][option].triangles[0]), tetra));
      if (tetra > 0) cuts[side] = option;
    }
  }

  const bool all_fixed = std::ranges::none_of(cuts, [](int cut) { return cut == kUncut; });
  if (all_fixed && tfe_hybsplit_cuts_go_round(cuts)) {
    std::array<Triangle, kSideTriangles> sides{};
    for (int side = 0; side < kSides; ++side) {
      for (int k = 0; k < 2; ++k) sides[2 * side + k] = corners_of(prism, kSideCuts[side][cuts[side]].triangles[k]);
    }
    return split_around_centroid(mesh, cover, prism, sides);
  }

  complete_cuts(cuts);
  std::array<Tetra, kFewestTetras> split{};
  TFE_TRY(tfe_hybsplit_three_tets(cuts, split));
  for (Tetra& tetra : split) {
    for (int& corner : tetra) corner = prism[corner];
  }
  return insert_split_tets(mesh, cover, split);
}

}  // namespace tfe
