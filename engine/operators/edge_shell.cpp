#include "operators/edge_shell.h"

#include "kernel/mesh/incidence_lists.h"
#include "kernel/search/tetra_search.h"
#include "operators/surface_entities.h"

namespace tfe {
namespace {

// The two corners off an edge, such that (a, b, first, second) is an even permutation. The ring goes on across the
// face opposite `first` and comes from the face opposite `second`.
struct RingCorners {
  std::int8_t first = kNoPosition;
  std::int8_t second = kNoPosition;
};

// By the corners at which a and b stand, with a fifth row and column for a vertex that is absent.
constexpr auto tfe_shell_edge_faces = [] {
  std::array<std::array<RingCorners, 5>, 5> table{};
  for (std::size_t edge = 0; edge < kTetraEdges.size(); ++edge) {
    const auto [i, j] = kTetraEdges[edge];
    const auto k = static_cast<std::int8_t>(kCornersOffEdge[edge][0]);
    const auto l = static_cast<std::int8_t>(kCornersOffEdge[edge][1]);
    table[i][j] = {k, l};
    table[j][i] = {l, k};
  }
  return table;
}();

int corner_or_absent(const Tetra& t, int v) {
  constexpr unsigned kAbsent = 1U << 4U;
  return std::countr_zero(positions_of(t, v) | kAbsent);
}

RingCorners ring_corners(const Tetra& t, const tfe_shell_t& shell) {
  return tfe_shell_edge_faces[corner_or_absent(t, shell.a)][corner_or_absent(t, shell.b)];
}

bool holds_edge(const tfe_mesh_t& mesh, int t, const tfe_shell_t& shell) {
  return t >= 1 && t <= mesh.tetras.count && !mesh.tetras.is_deleted(t) &&
         ring_corners(mesh.tetras.vertices[t], shell).first != kNoPosition;
}

enum class RingEnd { Closed, Boundary, Refused };

// Tetrahedra of disagreeing orientation, which a host can hand in, make no ring: they could be circled for ever.
int walk_forward(const tfe_mesh_t& mesh, tfe_shell_t& shell, RingEnd& end) {
  end = RingEnd::Refused;
  shell.tetras.clear();
  shell.ring.clear();
  int ring_vertex = 0;
  int t = shell.start_tetra;
  do {
    if (!has_colour(mesh, t, shell.colour) || (shell.max_tetra != 0 && t > shell.max_tetra)) return kOk;
    mesh.tetras.neighbours.prefetch(t);
    mesh.tetras.quality.prefetch(t);
    mesh.tetras.volume.prefetch(t);
    const Tetra& corners = mesh.tetras.vertices[t];
    const auto [first, second] = ring_corners(corners, shell);
    if (first == kNoPosition || (ring_vertex != 0 && corners[first] != ring_vertex)) return kOk;
    if (shell.tetras.count() == mesh.tetras.count) return kOk;
    TFE_TRY(shell.tetras.push(t));
    TFE_TRY(shell.ring.push(corners[first]));
    ring_vertex = corners[second];
    t = mesh.tetras.neighbours[t][first];
  } while (t != 0 && t != shell.start_tetra);

  if (t == 0) TFE_TRY(shell.ring.push(ring_vertex));
  end = t == 0 ? RingEnd::Boundary : RingEnd::Closed;
  return kOk;
}

// The tetrahedron at the boundary behind the start, 0 when turning backwards meets none.
int first_of_open_ring(const tfe_mesh_t& mesh, const tfe_shell_t& shell) {
  int t = shell.start_tetra;
  for (int steps = 0; steps < mesh.tetras.count; ++steps) {
    const int face = ring_corners(mesh.tetras.vertices[t], shell).second;
    if (face == kNoPosition) break;
    if (mesh.tetras.neighbours[t][face] == 0) return t;
    t = mesh.tetras.neighbours[t][face];
  }
  return 0;
}

bool is_manifold_surface_edge(const tfe_mesh_t& mesh, const Edge& edge) {
  if (mesh.connectivity != Connectivity::Volume) return false;
  const int e = tfe_topo_find_free_edge(mesh, edge);
  return e != 0 && tfe_mesh_edge_faces(mesh, e).count() == 2;
}

}  // namespace

int tfe_shell_build(tfe_mesh_t& mesh, tfe_shell_t& shell, bool& built) {
  built = shell.open = shell.complete = false;
  shell.choice = {};
  ++mesh.counters.shell_builds.attempts;
  if (shell.a == shell.b) return kOk;

  if (!holds_edge(mesh, shell.start_tetra, shell)) {
    TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, {shell.a, shell.b}, false, shell.start_tetra));
    if (shell.start_tetra == 0) return kOk;
  }
  shell.new_tetras.clear();

  RingEnd end = RingEnd::Refused;
  TFE_TRY(walk_forward(mesh, shell, end));
  if (end == RingEnd::Boundary) {
    if (!shell.open_allowed) return kOk;
    shell.open = true;
    shell.start_tetra = first_of_open_ring(mesh, shell);
    if (shell.start_tetra == 0) return kOk;
    TFE_TRY(walk_forward(mesh, shell, end));
  }
  if (end == RingEnd::Refused) return kOk;

  shell.complete = !shell.open || is_manifold_surface_edge(mesh, {shell.a, shell.b});
  built = true;
  ++mesh.counters.shell_builds.successes;
  return kOk;
}

}  // namespace tfe
