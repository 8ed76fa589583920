/*
 * Finds the tetrahedra that already fit the size field and marks them done, so that no volume
 * vertices are generated there. Each open tetrahedron is judged by its edges, and the verdict on
 * an edge is kept for the other tetrahedra around it. Marks set during the pass count at once for
 * the tetrahedra that follow, so the outcome depends on their order.
 */
#include "insertion/complying_marks.h"

#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/vertex_size_access.h"
#include "sizing/edge_length.h"

namespace tfe {
namespace {

// 2.01 sqrt 2, for a tetrahedron of four surface vertices.
constexpr double kLongestEdgeOnSurface = 2.842569260369921;

// Three values rather than a yes or no, because an edge can belong both to a tetrahedron with four
// surface vertices and to one without.
enum class Compliance : std::uint8_t { Never, OnSurface, Always };

// A length depends on the end that it is measured from, so an edge keeps the verdict of its first measurement.
using Verdicts = TupleMap<tfe_pairset_t, Compliance>;

// Only the upper bound is relaxed on the surface; an edge that is too short never complies. A
// length that is not a number fails each comparison and gives Never.
Compliance compliance_of(double length) {
  if (length >= kShortestComplyingEdge && length <= kLongestComplyingEdge) return Compliance::Always;
  if (length >= kShortestComplyingEdge && length <= kLongestEdgeOnSurface) return Compliance::OnSurface;
  return Compliance::Never;
}

int judge_edge(tfe_mesh_t& mesh, const Edge& edge, Verdicts& verdicts, Compliance& verdict) {
  if (const Compliance* known = verdicts.find(edge)) {
    verdict = *known;
    return kOk;
  }
  const auto [a, b] = edge;
  double length = 0;
  TFE_TRY(tfe_size_edge_length(mesh, mesh.point(a), tfe_mesh_vertex_size_ptr(mesh, a), mesh.point(b),
                               tfe_mesh_vertex_size_ptr(mesh, b), length));
  verdict = compliance_of(length);
  return verdicts.add_new(edge, verdict);
}

int judge_tetra(tfe_mesh_t& mesh, int t, int done, Verdicts& verdicts, bool& complies) {
  const TetraStore& tetras = mesh.tetras;
  // A neighbour of 0 means that there is nothing across the face.
  const auto is_done_across = [&](int face) {
    const int neighbour = tetras.neighbours[t][face];
    return neighbour != 0 && tetras.mark[neighbour] == done;
  };
  const bool on_surface = std::ranges::all_of(tetras.vertices[t], [&](int v) { return mesh.vertices.is_surface(v); });

  complies = true;
  for (int k = 0; k < 6 && complies; ++k) {
    // The faces opposite the two corners off an edge are the two that contain it. For edge ab of
    // abcd these are abd and abc; if either leads to a done neighbour, the edge is not measured.
    if (std::ranges::any_of(kCornersOffEdge[k], is_done_across)) continue;
    Compliance verdict = Compliance::Never;
    TFE_TRY(judge_edge(mesh, tetra_edge(tetras.vertices[t], k), verdicts, verdict));
    complies = verdict == Compliance::Always || (on_surface && verdict == Compliance::OnSurface);
  }
  return kOk;
}

}  // namespace

int tfe_insert_mark_complying_tets(tfe_mesh_t& mesh, const FillMarks& marks) {
  Verdicts verdicts;
  int considered = 0;
  int marked = 0;
  for (const int t : LiveIds(mesh.tetras)) {
    // Excluded tetrahedra are skipped here too, as resetting the marks sets them to done.
    if (mesh.tetras.mark[t] == marks.done) continue;
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, ++considered));
    bool complies = false;
    TFE_TRY(judge_tetra(mesh, t, marks.done, verdicts, complies));
    if (!complies) continue;
    mesh.tetras.mark[t] = marks.done;
    ++marked;
  }
  tfe_mesh_log(mesh, kVerboseStages, "  Marked %d/%d = %.2f %% tetra already complying with the size specifications\n",
               marked, considered, percentage(marked, considered));
  return kOk;
}

}  // namespace tfe
