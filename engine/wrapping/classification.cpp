/*
 * Sorts the tetrahedra of the mesh into a seed side and the other side of a wrap, one class each
 * in `wrap.classes`. Anchors and barred tetrahedra come first, from the seeds or the bounding box
 * and a first flood. What is still undecided then goes to the stages of the wrap's mode. The exact
 * wrap may replace the classes, and a clean-up turns stray groups over before surface and tags are
 * made. Later stages rely on the earlier ones having run, and a failure stops the sequence with
 * the classes as they then stand.
 */
#include "wrapping/classification.h"

#include "kernel/mesh/messages.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/timers.h"
#include "wrapping/exact_wrap.h"
#include "wrapping/gap_detection.h"
#include "wrapping/internal_wrap_tags.h"
#include "wrapping/outside_sources.h"
#include "wrapping/wrap_flood.h"
#include "wrapping/wrap_search.h"
#include "wrapping/wrapped_surface.h"

namespace tfe {
namespace {

// The constant keeps the capacity above zero in a tiny mesh: 8 tetrahedra give 2 + 11 = 13.
int list_capacity_for_floods(const tfe_mesh_t& mesh) { return mesh.tetras.count / 4 + 11; }

void report_timers(tfe_mesh_t& mesh) { tfe_timer_report_step(mesh, kVerboseStages); }

// Without a seed there is no seed side: the whole mesh lies on the other side.
int bar_everything(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  for (const int t : LiveIds(mesh.tetras)) wrap.class_of(t) = kClassBarred;
  return kOk;
}

bool has_seeds(const tfe_wrap_t& wrap) { return wrap.seeds != nullptr && !wrap.seeds->empty(); }

int classify_outside(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  // The voxel shrink-wrap decides afresh every tetrahedron that the input wrapped surface decides, and the flood from
  // the anchors in between only turns such tetrahedra between classes 2 and 3: the classes from the input wrapped
  // surface never survive. Its grid and flood are therefore not run here.
  if (wrap.input_wrapped_surface != nullptr) {
    tfe_mesh_log(mesh, kVerboseStages, " Classifying using input wrapped surface\n");
    report_timers(mesh);
  }
  tfe_mesh_log(mesh, kVerboseStages, " Classifying using voxel shrink wrap\n");
  TFE_TRY(tfe_wrap_classify_vsw(mesh, wrap));
  report_timers(mesh);
  tfe_mesh_log(mesh, kVerboseStages, " Classifying gaps\n");
  TFE_TRY(tfe_wrap_classify_gaps(mesh, wrap));
  report_timers(mesh);
  return kOk;
}

int classify_inside(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  // The gaps must be classed before the flood below, which is forbidden to enter them.
  if (wrap.options.internal_gap_size > 0) {
    tfe_mesh_log(mesh, kVerboseStages, " Classifying gaps\n");
    TFE_TRY(tfe_wrap_classify_gaps(mesh, wrap));
  }
  tfe_intlist_t flooded;
  TFE_TRY(flooded.reserve(list_capacity_for_floods(mesh)));
  TFE_TRY(flooded.append(*wrap.seeds));
  TFE_TRY(tfe_wrap_flood_fill(mesh, flooded,
                              {.classes = &wrap.classes, .forbidden = kClassGap, .transparency = wrap.transparency}));
  // Only undecided tetrahedra change sides. Anchors and barred ones that the flood reached keep
  // their classes.
  for (const int t : flooded) {
    if (wrap.class_of(t) == kClassOtherSide) wrap.class_of(t) = kClassSeedSide;
  }
  return kOk;
}

int run_exact_wrap(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  tfe_mesh_log(mesh, kVerboseStages, " Performing exact wrap\n");
  // With no effort the classes stay as the floods and gap detection left them.
  if (!(wrap.options.optimisation_effort > 0)) return kOk;
  tfe_wrap_exact_t exact;
  TFE_TRY(tfe_wrap_exact_build(mesh, wrap, exact));
  TFE_TRY(tfe_wrap_optimize_surface(mesh, exact));
  // Read after the optimisation, so that tetrahedra it added get a class too. Slot 0 stands for
  // the space beyond the mesh, hence `count + 1` entries.
  const int count = mesh.tetras.count;
  if (wrap.classes.count() < count + 1) TFE_TRY(wrap.classes.resize(count + 1));
  for (int t = 0; t <= count; ++t) wrap.class_of(t) = tfe_wrap_class_or_none(exact.committed.classes, t);
  return kOk;
}

}  // namespace

int tfe_wrap_classify(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  if (!mesh.triangles.side_domains.exists()) return kFailure;
  tfe_mesh_log(mesh, kVerboseStages, " Initializing classification\n");
  TFE_TRY(wrap.classes.assign(mesh.tetras.count + 1, kClassNone));
  // An external wrap takes its anchors from the bounding box and needs no seeds. For the other
  // modes this return also guarantees that `wrap.seeds` is not null when the initial flood reads
  // it. The exact wrap, the clean-up and the surface are all skipped.
  if (wrap.mode != WrapMode::External && !has_seeds(wrap)) return bar_everything(mesh, wrap);

  TFE_TRY(tfe_wrap_init_seeds(mesh, wrap));
  TFE_TRY(tfe_wrap_flood_initial(mesh, wrap));
  // What the initial flood reached without fixing it starts on the other side. The stages below
  // then have to win it for the seed side.
  for (const int t : LiveIds(mesh.tetras)) {
    if (wrap.class_of(t) == kClassNone) wrap.class_of(t) = kClassOtherSide;
  }
  report_timers(mesh);

  if (wrap.mode == WrapMode::External) TFE_TRY(classify_outside(mesh, wrap));
  if (wrap.mode == WrapMode::Internal) TFE_TRY(classify_inside(mesh, wrap));
  for (const int v : LiveIds(mesh.vertices)) {
    if (mesh.vertices.kind(v) == VertexKind::OuterArmor) mesh.vertices.set_kind(v, VertexKind::InnerArmor);
  }

  TFE_TRY(run_exact_wrap(mesh, wrap));
  report_timers(mesh);
  // Has to come before the surface and the tags, which should follow the final classes.
  TFE_TRY(tfe_wrap_postprocess_classes(mesh, wrap));

  if (wrap.create_surface) {
    tfe_mesh_log(mesh, kVerboseStages, " Creating surface entitities\n");
    TFE_TRY(tfe_wrap_create_surface(mesh, wrap));
  }
  if (wrap.mode == WrapMode::Internal) {
    TFE_TRY(tfe_wrap_assign_tags(mesh, wrap));
    report_timers(mesh);
  }
  return kOk;
}

int tfe_wrap_init_seeds(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  if (wrap.mode != WrapMode::External) {
    if (wrap.seeds == nullptr) return kOk;
    for (const int t : *wrap.seeds) {
      // A seed may have been deleted since the list was made, and then gets no class.
      if (!mesh.tetras.is_deleted(t)) wrap.class_of(t) = kClassAnchor;
    }
    return kOk;
  }
  // A hull face has neighbour 0. Anchoring that slot puts the space beyond the mesh on the seed
  // side, so a hull face of a seed-side tetrahedron does not separate two sides.
  wrap.class_of(0) = kClassAnchor;
  for (const int t : LiveIds(mesh.tetras)) {
    if (tfe_wrap_touches_bounding_box(mesh, t)) wrap.class_of(t) = kClassAnchor;
  }
  return kOk;
}

// Needs the anchors from `tfe_wrap_init_seeds`. In the external wrap they are the start of the
// flood, and in the other modes the seed list is.
int tfe_wrap_flood_initial(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  tfe_intlist_t reached;
  TFE_TRY(reached.reserve(list_capacity_for_floods(mesh)));
  if (wrap.mode != WrapMode::External) {
    TFE_TRY(reached.append(*wrap.seeds));
    for (const int t : LiveIds(mesh.tetras)) {
      // There is no test for an anchor here, so a seed that touches the bounding box becomes
      // barred.
      if (tfe_wrap_touches_bounding_box(mesh, t)) wrap.class_of(t) = kClassBarred;
    }
  } else {
    for (const int t : LiveIds(mesh.tetras)) {
      if (wrap.class_of(t) == kClassAnchor) TFE_TRY(reached.push(t));
    }
  }
  // The flood is given no classes, so the barred tetrahedra set above are not made known to it.
  TFE_TRY(tfe_wrap_flood_fill(mesh, reached, {.transparency = wrap.transparency}));

  // A fresh stamp marks the reached tetrahedra without a separate array to clear. Whatever lacks
  // it is cut off from the start and gets barred.
  const std::uint32_t stamp = tfe_wrap_next_stamp(mesh, 1);
  for (const int t : reached) mesh.tetras.stamp[t] = stamp;
  for (const int t : LiveIds(mesh.tetras)) {
    if (mesh.tetras.stamp[t] != stamp && wrap.class_of(t) != kClassAnchor) wrap.class_of(t) = kClassBarred;
  }
  if (wrap.opposite != nullptr) {
    for (const int t : *wrap.opposite) {
      // A tetrahedron that is both an anchor and in the opposite list stays an anchor.
      if (wrap.class_of(t) != kClassAnchor) wrap.class_of(t) = kClassBarred;
    }
  }
  return kOk;
}

int tfe_wrap_postprocess_classes(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  tfe_intlist_t component;
  TFE_TRY(component.reserve(mesh.tetras.count / 10 + 111));
  IdArray<std::uint8_t> visited;
  TFE_TRY(visited.assign(mesh.tetras.count, 0));

  for (int t = 1, count = mesh.tetras.count; t <= count; ++t) {
    if (mesh.tetras.is_deleted(t) || visited[t] != 0) continue;
    const bool seed_side = tfe_wrap_class_is_seed_side(wrap.class_of(t));
    // The flood accepts only classes of the starting tetrahedron's own side, so a group ends where
    // the side changes.
    const std::array<int, 3> accepted = seed_side ? std::array{kClassAnchor, kClassSeedSide, kClassNone}
                                                  : std::array{kClassGap, kClassOtherSide, kClassBarred};
    component.clear();
    TFE_TRY(component.push(t));
    TFE_TRY(
        tfe_wrap_flood_fill(mesh, component, {.classes = &wrap.classes, .accepted = accepted, .transparency = true}));

    int anchors = 0;
    bool touches_input = false;
    for (const int u : component) {
      visited[u] = 1;
      const int c = wrap.class_of(u);
      // Barred counts like an anchor: both are fixed, and one such tetrahedron keeps its whole
      // group from turning.
      anchors += c == kClassAnchor || c == kClassBarred ? 1 : 0;
      for (int face = 0; face < 4 && !touches_input; ++face) {
        const int n = mesh.tetras.neighbours[u][face];
        // A triangle counts only with a live tetrahedron across it, so one on the hull does not
        // hold a group in place.
        touches_input = n != 0 && !mesh.tetras.is_deleted(n) && tfe_wrap_tetra_face_triangle(mesh, u, face) != 0;
      }
    }
    const bool flips = anchors == 0 && (!touches_input || (seed_side && wrap.mode == WrapMode::Internal));
    if (!flips) continue;
    // The flood does not look at `visited`. A group turned here can therefore be taken in by a
    // later neighbouring group of its new side, and is then judged again as part of it.
    for (const int u : component) wrap.class_of(u) = seed_side ? kClassOtherSide : kClassSeedSide;
  }
  return kOk;
}

}  // namespace tfe
