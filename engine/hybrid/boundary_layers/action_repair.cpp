/*
 * Corrects the extrusion directions of a layer, then counts the poor shapes that are left.
 * Smoothing comes first and walks the actions in list order; repair re-aims or stops the live
 * ones, and only after that whole walk looks for hexahedra to split. A split covers both
 * orientations of the quadrangle found in hexa_map and appends the prisms to bl.actions. The
 * closing count walks the grown list, so it takes in the new prisms and passes over the stopped
 * hexahedra.
 */
#include "hybrid/boundary_layers/action_repair.h"

#include "hybrid/boundary_layers/action_checks.h"
#include "hybrid/element_shape.h"
#include "kernel/geometry/predicates.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/run_context.h"
#include "kernel/mesh/surface_complexes.h"

namespace tfe {
namespace {

// A predicted shape below this is bad; below 0 it is inverted.
constexpr double kBadShape = 0.5;

bool repairs(const tfe_mesh_t& mesh) {
  return tfe_mesh_has_layer_constraints(mesh) && mesh.params.boundary_layer.smoothing;
}

// A stop can show in the action's own flag or in the status of an extrusion it shares with other
// actions, so both are tested.
bool is_live_action(const tfe_mesh_t& mesh, const tfe_bl_action_t& action) {
  return tfe_bl_action_is_valid(mesh, action) && !action.has(ActionFlag::Stopped) && !tfe_bl_action_is_stopped(action);
}

// Swapping the last two corners turns the triangle over: {4, 7, 9} becomes {4, 9, 7}, the key of
// the other orientation.
Triangle reversed(const Triangle& f) { return {f[0], f[2], f[1]}; }

// The extrusions of an imprint_quad, laid into the plane of the unlayered triangle.
void lay_into_unlayered_plane(const tfe_mesh_t& mesh, tfe_bl_action_t& quad) {
  const Vec3 m = tfe_geom_triangle_normal(mesh, quad.unlayered);
  for (tfe_bl_ve_t* ve : quad.slots()) {
    if (ve == nullptr) continue;
    const Vec3 along = ve->normal - dot(m, ve->normal) * m;
    // With m = (0, 0, 1) and a normal of (0.6, 0, 0.8), the part left in the plane is (0.6, 0, 0)
    // and the direction becomes (1, 0, 0). A normal parallel to m leaves nothing to normalize, so
    // the direction stays as it was.
    if (squared_norm(along) > 0) ve->direction = normalized(along);
    ve->height_factor = 1.0;
  }
}

// Splits the hexahedral action of this quadrangle side into its two prisms, each an action of its own with its
// directions repaired; the quadrangle's surface complex goes.
int split_hexa(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_action_t& hexa) {
  // From here tfe_bl_action_check passes over the hexahedron, and is_live_action keeps the later
  // loops from taking it up again.
  hexa.set(ActionFlag::Stopped);
  for (Owned<tfe_bl_action_t>& owned : hexa.sub_actions) {
    if (!owned) continue;
    tfe_bl_action_t& prism = *owned;
    // Without this, tfe_bl_action_check would go on skipping the prism as a part of a hexahedron.
    prism.clear(ActionFlag::SubAction);
    bool outside = false;
    TFE_TRY(tfe_bl_repair_prism_direction(mesh, prism, &bl, outside));
    const int f = tfe_mesh_find_face(mesh, prism.triangle);
    if (f != 0) tfe_surface_complex_delete_of_triangle(mesh, f);
    const Triangle triangle = prism.triangle;
    TFE_TRY(tfe_bl_ctx_add_action(bl, std::move(owned)));
    // The prism was just pushed last, so the count is its position counted from 1; lookups
    // subtract 1, as split_inverted_hexa does for hexa_map.
    TFE_TRY(bl.prism_map.set(triangle, bl.actions.count()));
  }
  return kOk;
}

int split_inverted_hexa(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_action_t& hexa, int& split) {
  ActionQuality quality;
  TFE_TRY(tfe_bl_action_quality_hexa(mesh, hexa, quality));
  if (!quality.computed || quality.quality > 0 || bl.layer != 1) return kOk;
  const Triangle first = hexa.sub_actions[0]->triangle;
  for (const Triangle& oriented : {first, reversed(first)}) {
    const int* position = bl.hexa_map.find(oriented);
    if (position == nullptr) return kFailure;
    tfe_bl_action_t& action = *bl.actions[*position - 1];
    // A side that is already stopped is left alone, while the other side can still be split.
    if (action.kind != ActionKind::Hexa || action.has(ActionFlag::Stopped)) continue;
    TFE_TRY(split_hexa(mesh, bl, action));
    ++split;
  }
  return kOk;
}

}  // namespace

int tfe_bl_smooth_actions(const tfe_mesh_t& mesh, tfe_bl_t& bl, SmoothingCounts& counts) {
  counts = {};
  if (bl.layer == 1) {
    for (const Owned<tfe_bl_action_t>& action : bl.actions) {
      if (!action) return kFailure;
      if (action->kind == ActionKind::ImprintQuad && is_live_action(mesh, *action)) {
        lay_into_unlayered_plane(mesh, *action);
      }
    }
  }
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (!action) return kFailure;
    if (!tfe_bl_action_is_valid(mesh, *action) || action->has(ActionFlag::Stopped)) continue;
    // Counted before the settings are looked at, so `tried` is filled even when smoothing is off.
    ++counts.tried;
    if (!repairs(mesh)) continue;
    bool changed = false;
    switch (action->kind) {
      case ActionKind::Prism:
        TFE_TRY(tfe_bl_smooth_prism_action(mesh, *action, bl, changed));
        break;
      case ActionKind::Hexa: {
        bool second = false;
        TFE_TRY(tfe_bl_smooth_prism_action(mesh, *action->sub_actions[0], bl, changed));
        // A flag of its own keeps this call from overwriting what the first prism reported.
        TFE_TRY(tfe_bl_smooth_prism_action(mesh, *action->sub_actions[1], bl, second));
        changed = changed || second;
        break;
      }
      case ActionKind::ImprintQuad:
        TFE_TRY(tfe_bl_smooth_action_tets(mesh, *action, changed));
        break;
      case ActionKind::ImprintEdge:
        break;
    }
    if (changed) ++counts.smoothed;
  }
  return kOk;
}

int tfe_bl_repair_actions(tfe_mesh_t& mesh, tfe_bl_t& bl, RepairCounts& counts) {
  counts = {};
  if (repairs(mesh)) {
    // Splitting a hexahedron appends its prisms: they are repaired as they are split, not walked again.
    const int count = bl.actions.count();
    for (int i = 0; i < count; ++i) {
      tfe_bl_action_t* action = bl.actions[i].get();
      if (action == nullptr) return kFailure;
      if (!is_live_action(mesh, *action)) continue;
      bool outside = false;
      if (action->kind == ActionKind::Hexa) {
        TFE_TRY(tfe_bl_repair_hexa_direction(mesh, *action, &bl, outside));
      } else if (action->kind == ActionKind::Prism) {
        TFE_TRY(tfe_bl_repair_prism_direction(mesh, *action, &bl, outside));
      }
      if (outside) {
        ++counts.outside;
        action->stop_for(LayerStop::Outside);
      }
    }
    for (int i = 0; i < count; ++i) {
      tfe_bl_action_t* action = bl.actions[i].get();
      // The walk above has already failed on a null entry, so these pointers need no second test.
      if (action->kind == ActionKind::Hexa && is_live_action(mesh, *action)) {
        TFE_TRY(split_inverted_hexa(mesh, bl, *action, counts.split));
      }
    }
  }
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (!action || !is_live_action(mesh, *action)) continue;
    ActionQuality quality;
    TFE_TRY(tfe_bl_action_quality(mesh, *action, quality));
    if (!quality.computed) continue;
    ++counts.examined;
    // A shape of -0.1 counts as inverted, 0.3 as bad, and 0.5 as neither; an inverted one is not
    // counted as bad as well.
    if (quality.quality < kBadShape) ++(quality.quality < 0 ? counts.inverted : counts.bad);
  }
  return kOk;
}

}  // namespace tfe
