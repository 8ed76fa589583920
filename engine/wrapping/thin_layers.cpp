/*
 * Looks for thin tetrahedra in what a component still has in one domain, one flooded part at a
 * time. Each part gets its own working sets: probes through its outer faces fill a front, and
 * waves carry that front inward while the tetrahedra they take leave the eligible set. The
 * selection is shared by the parts and swapped at most once, after the last part, because a swap
 * changes the domains that the flood of the next part reads.
 */
#include "wrapping/thin_layers.h"

#include "kernel/mesh/element_geometry.h"
#include "wrapping/thin_part_swap.h"
#include "wrapping/thin_parts.h"

namespace tfe {
namespace {

// Far more waves than a layer has tetrahedra across: the bound only keeps a runaway growth finite.
constexpr int kMaxWaves = 101;

// The working state for one part. The selection belongs to the caller and may already hold
// tetrahedra, so count rises only on a fresh insertion.
struct Layers {
  double tolerance = 0;
  tfe_intset_t& selection;
  tfe_intset_t eligible;  // the part's tetrahedra that no probe has taken yet
  tfe_intset_t probed;
  tfe_intset_t front;
  tfe_intset_t next;
  tfe_intlist_t crossed;
  int count = 0;
};

// A face of zero area gives distance 0 and passes here; the probe that follows turns it away by
// its area.
bool is_thin_across(const tfe_mesh_t& mesh, const Triangle& face, int apex, double tolerance) {
  return tfe_point_plane_dist2(mesh.point(apex), mesh.point(face[0]), mesh.point(face[1]), mesh.point(face[2])) <=
         square(tolerance);
}

// The thin tetrahedra of the part that touch its boundary start the front.
int seed_front(tfe_mesh_t& mesh, Layers& layers) {
  const TetraStore& tetras = mesh.tetras;
  for (const int t : layers.eligible) {
    for (int j = 0; j < 4; ++j) {
      const int m = tetras.neighbours[t][j];
      // Only faces that look out of the part are probed; a missing neighbour, 0, counts as
      // outside.
      if (m != 0 && layers.eligible.contains(m)) continue;
      if (!is_thin_across(mesh, inward_face(tetras.vertices[t], j), tetras.vertices[t][j], layers.tolerance)) continue;
      TFE_TRY(tfe_ideal_probe_face(mesh, layers.tolerance, t, j, layers.eligible, layers.probed, layers.crossed));
    }
  }
  for (const int p : layers.probed) {
    if (!layers.eligible.contains(p)) continue;
    TFE_TRY(layers.front.insert(p));
    // An already selected tetrahedron still joins the front, so growth goes on through it without
    // counting it again.
    if (!layers.selection.contains(p)) {
      TFE_TRY(layers.selection.insert(p));
      ++layers.count;
    }
  }
  return kOk;
}

// Probes from the front into the thin neighbours behind it; tells how many tetrahedra it selected.
int advance_wave(tfe_mesh_t& mesh, Layers& layers, int& added) {
  added = 0;
  layers.probed.clear();
  const TetraStore& tetras = mesh.tetras;
  int taken = 0;  // the probe results seen so far
  for (const int q : layers.front) {
    for (int j = 0; j < 4; ++j) {
      const int m = tetras.neighbours[q][j];
      if (m == 0 || !layers.eligible.contains(m)) continue;
      const Triangle face = inward_face(tetras.vertices[q], j);
      if (!is_thin_across(mesh, face, vertex_off(tetras.vertices[m], face), layers.tolerance)) continue;
      const int k = position_of(tetras.neighbours[m], q);
      TFE_TRY(tfe_ideal_probe_face(mesh, layers.tolerance, m, k, layers.eligible, layers.probed, layers.crossed));
      // Within a wave probed only grows, so taken marks where the new results start: if the first
      // probe leaves 3 keys and the second brings them to 5, the second pass handles keys 4 and 5.
      for (; taken < layers.probed.count(); ++taken) {
        const int p = layers.probed.key(taken + 1);
        if (!layers.eligible.contains(p)) continue;
        if (!layers.front.contains(p) && !layers.selection.contains(p)) {
          TFE_TRY(layers.next.insert(p));
          TFE_TRY(layers.selection.insert(p));
          ++layers.count;
          ++added;
        }
        // Taken out at once, whether new or not, so that later probes of this wave pass it by.
        layers.eligible.remove(p);
      }
    }
  }
  std::swap(layers.front, layers.next);
  layers.next.clear();
  return kOk;
}

// Takes the tetrahedra lower than the tolerance that the waves left without a neighbour in the part.
int absorb_isolated_thin_tetras(const tfe_mesh_t& mesh, Layers& layers) {
  const TetraStore& tetras = mesh.tetras;
  tfe_intset_t& eligible = layers.eligible;
  const int positions = eligible.count();
  for (int i = 1; i <= positions && i <= eligible.count(); ++i) {
    const int t = eligible.key(i);
    const bool isolated =
        std::ranges::none_of(tetras.neighbours[t], [&](int n) { return n != 0 && eligible.contains(n); });
    if (!isolated || !(tfe_tetra_min_height(mesh, t) < layers.tolerance)) continue;
    eligible.remove(t);
    TFE_TRY(layers.selection.insert(t));
    ++layers.count;
  }
  return kOk;
}

int grow_thin_layers(tfe_mesh_t& mesh, double tolerance, const tfe_intlist_t& part, tfe_intset_t& selection,
                     int& count) {
  Layers layers{.tolerance = tolerance, .selection = selection};
  for (const int t : part) TFE_TRY(layers.eligible.insert(t));
  TFE_TRY(seed_front(mesh, layers));
  if (!layers.front.empty()) {
    // The seeds count as taken before the first wave; otherwise its probes could find them again.
    for (const int q : layers.front) layers.eligible.remove(q);
    for (int wave = 0; wave < kMaxWaves; ++wave) {
      int added = 0;
      TFE_TRY(advance_wave(mesh, layers, added));
      if (added == 0) break;
    }
    if (layers.count > 0) TFE_TRY(absorb_isolated_thin_tetras(mesh, layers));
  }
  count = layers.count;
  return kOk;
}

}  // namespace

int tfe_ideal_treat_remaining_parts(tfe_mesh_t& mesh, double tolerance, int domain, const tfe_intset_t& component,
                                    tfe_intset_t& selection, int& added) {
  added = 0;
  tfe_intset_t visited;
  tfe_intlist_t part;
  for (const int t : component) {
    if (mesh.tetras.domain[t] != domain || visited.contains(t)) continue;
    TFE_TRY(tfe_ideal_flood_component(mesh, t, part));
    for (const int p : part) TFE_TRY(visited.insert(p));
    int count = 0;
    TFE_TRY(grow_thin_layers(mesh, tolerance, part, selection, count));
    added += count;
  }
  // Tetrahedra that were in the selection on entry do not start a swap by themselves, but they go
  // along with one.
  return added > 0 ? tfe_ideal_swap_tetras(mesh, selection, domain) : kOk;
}

}  // namespace tfe
