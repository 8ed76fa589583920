#include "hybrid/boundary_layers/action_checks.h"

#include "hybrid/element_shape.h"
#include "kernel/geometry/predicates.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/run_context.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/quality/hybrid_shape.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

// How much the top of an element may grow over its base: more inside a mandatory layer.
constexpr double kMandatoryGrowth = 3.0;
constexpr double kOrdinaryGrowth = 2.0;

// Beyond this ratio of its longest edge to its shortest an element is thin, and extracted without the shape test.
constexpr double kThinRatio = 5.0;

// The shape an ordinary hexahedron must reach in an anisotropic run, by its dihedral and corner angles and planarity.
constexpr QualityWeights kAnglesAndPlanarity{.dihedral = 1, .corner_angle = 1, .planarity = 1};
constexpr double kMinHexaShape = 0.3;

// An imprinted quadrangle: its growth along the layer.
constexpr double kMaxQuadGrowth = 2.0;
constexpr double kMaxCarefulQuadGrowth = 1.5;
constexpr double kMinQuadAngles = 0.5;

// A predicted shape above this needs no repair.
constexpr double kRepairThreshold = 0.5;

// Blends of a direction towards the normal, in tenths.
constexpr int kBlendSteps = 10;

constexpr std::array<std::array<int, 2>, 12> kHexaEdges{
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};

template <std::size_t N>
bool all_different(const std::array<int, N>& ids) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (ids[i] == ids[j]) return false;
    }
  }
  return true;
}

int layer_of(const tfe_bl_t* bl) { return bl == nullptr ? 0 : bl->layer; }

bool is_extractable_kind(ActionKind kind) {
  return kind == ActionKind::Prism || kind == ActionKind::Hexa || kind == ActionKind::ImprintQuad;
}

// The two extrusions at the ends of the longest side of a prism's base; none for another kind of action.
std::array<const tfe_bl_ve_t*, 2> longest_side(const tfe_mesh_t& mesh, const tfe_bl_action_t& prism) {
  std::array<const tfe_bl_ve_t*, 2> ends{};
  if (prism.kind != ActionKind::Prism) return ends;
  double longest = -1;
  for (int i = 0; i < 3; ++i) {
    const tfe_bl_ve_t* a = prism.ves[i];
    const tfe_bl_ve_t* b = prism.ves[(i + 1) % 3];
    if (a == nullptr || b == nullptr) continue;
    const double length = distance(mesh.point(a->vertex), mesh.point(b->vertex));
    if (length > longest) {
      longest = length;
      ends = {a, b};
    }
  }
  return ends;
}

// Whether `other` holds both extrusions.
bool holds_both(const tfe_bl_action_t& other, const std::array<const tfe_bl_ve_t*, 2>& ends) {
  const std::span<tfe_bl_ve_t* const> theirs = other.slots();
  return std::ranges::all_of(
      ends, [&](const tfe_bl_ve_t* ve) { return ve != nullptr && std::ranges::find(theirs, ve) != theirs.end(); });
}

// Whether the element of `other` must go with the action that was not extracted: only one that shares a side, two
// extrusions, with it. Between two extrusions the side quadrangle would face the tetrahedra left there; an imprinted
// quadrangle is the side of the extrusion over its layered triangle, the one extrusion whose two extrusions it holds,
// and without it that side would face the triangles of the surface. An element that shares a corner alone meets the
// tetrahedra or triangles left there at an edge. On coarse parts, whose triangles run from one end of a face to the
// other, a corner reaches far: one triangle without a layer would take every layer along the face.
bool shares_a_side(const tfe_bl_action_t& action, const tfe_bl_action_t& other) {
  const std::span<tfe_bl_ve_t* const> theirs = other.slots();
  return std::ranges::count_if(action.slots(), [&](const tfe_bl_ve_t* ve) {
           return ve != nullptr && std::ranges::find(theirs, ve) != theirs.end();
         }) >= 2;
}

// Whether the side that the oriented triangle faces lies outside the domains: no tetrahedron there, or an excluded one.
int faces_outside(tfe_mesh_t& mesh, const Triangle& triangle, bool& outside) {
  int t = 0;
  TFE_TRY(tfe_mesh_triangle_tetra_on_side(mesh, triangle, false, t));
  outside = t == 0 || mesh.tetras.is_excluded(t);
  return kOk;
}

bool improves(const WorstAround& before, const WorstAround& after) {
  return after.computed && after.worst > 0 && (!before.computed || after.worst > before.worst);
}

// A trial of other directions, which need only be followed while it can still improve on `before`.
AroundCheck trial_against(const WorstAround& before) {
  return {.directions = Directions::Tried, .stop_at = before.computed ? std::max(0.0, before.worst) : 0.0};
}

// A trial that must leave every action round positive.
constexpr AroundCheck kTrialOfSign{.directions = Directions::Tried, .stop_at = 0.0};

void pull_together(tfe_bl_ve_t& ve, const tfe_bl_ve_t& other, double w) {
  ve.direction = normalized((1 - w) * ve.direction + w * other.direction);
}

bool is_extrusion(ActionKind kind) { return kind == ActionKind::Prism || kind == ActionKind::Hexa; }

// An action that may still grow in this layer.
bool is_live(const tfe_mesh_t& mesh, const tfe_bl_action_t& action) {
  return tfe_bl_action_is_valid(mesh, action) && !action.has(ActionFlag::Stopped);
}

// Calls `act` on each quadrangle imprinted beside an extrusion: its sides on the surface, which go with it.
template <typename Act>
void for_each_side_on_surface(const tfe_bl_action_t& extrusion, Act act) {
  for (const tfe_bl_ve_t* corner : extrusion.slots()) {
    if (corner == nullptr) continue;
    for (tfe_bl_action_t* side : corner->actions) {
      if (side->kind == ActionKind::ImprintQuad && shares_a_side(extrusion, *side)) act(*side);
    }
  }
}

// An element of the layer that was extracted and still stands.
bool stands(const tfe_mesh_t& mesh, const tfe_bl_action_t& action) {
  return is_extractable_kind(action.kind) && action.has(ActionFlag::Extracted) && !action.has(ActionFlag::Stopped) &&
         tfe_bl_action_is_valid(mesh, action);
}

// Deletes the element of an action, unless already deleted, and stops it for good.
void take_back(tfe_mesh_t& mesh, tfe_bl_action_t& action, LayerStop reason) {
  if (action.element != 0) {
    if (action.kind == ActionKind::ImprintQuad) {
      if (!tfe_surface_complex_is_deleted(mesh, action.element)) tfe_surface_complex_delete(mesh, action.element);
    } else if (!tfe_complex_is_deleted(mesh, action.element)) {
      tfe_complex_delete(mesh, action.element);
    }
  }
  action.stop_for(reason);
}

// Whether the base triangle of a prism action is narrower than `width`.
bool is_narrower_than(const tfe_mesh_t& mesh, const tfe_bl_action_t& action, double width) {
  if (action.kind != ActionKind::Prism) return false;
  std::array<Vec3, 3> p;
  for (int i = 0; i < 3; ++i) {
    if (action.ves[i] == nullptr) return false;
    p[i] = mesh.point(action.ves[i]->vertex);
  }
  return tfe_geom_is_narrower_than(p[0], p[1], p[2], width);
}

// The tallest extrusion of this layer over the corners of a prism action.
double layer_height_over(const tfe_bl_action_t& prism) {
  double height = 0;
  for (const tfe_bl_ve_t* ve : prism.slots()) {
    if (ve != nullptr) height = std::max(height, ve->height * ve->height_factor);
  }
  return height;
}

}  // namespace

int tfe_bl_check_hexa_extraction(tfe_mesh_t& mesh, tfe_bl_action_t& hexa, const tfe_bl_t* bl) {
  std::array<int, 8> ids{};
  std::array<Vec3, 8> p;
  std::array<Vec3, 8> grown;  // the surface vertices, then the tops
  bool mandatory = false;
  for (int i = 0; i < 4; ++i) {
    const tfe_bl_ve_t* ve = hexa.ves[i];
    if (ve == nullptr) return kFailure;
    ids[i] = ve->bottom;
    ids[i + 4] = ve->top;
    mandatory = mandatory || ve->has(VeFlag::Mandatory);
  }
  if (!all_different(ids)) return kOk;
  for (int i = 0; i < 8; ++i) p[i] = mesh.point(ids[i]);
  for (int i = 0; i < 4; ++i) {
    grown[i] = mesh.point(hexa.ves[i]->vertex);
    grown[i + 4] = p[i + 4];
  }
  if (tfe_geom_hexa_quality(p, nullptr, {}) < 0) return kOk;

  bool care = false;
  if (tfe_geom_hexa_area_ratio(grown) > (mandatory ? kMandatoryGrowth : kOrdinaryGrowth)) return kOk;
  if (!mandatory) {
    double shortest = kInfinity;
    double longest = 0;
    for (const auto& [a, b] : kHexaEdges) {
      const double length = distance(p[a], p[b]);
      shortest = std::min(shortest, length);
      longest = std::max(longest, length);
    }
    if (shortest > 0 && longest / shortest > kThinRatio) {
      care = true;
    } else if (mesh.params.is_anisotropic() && tfe_geom_hexa_quality(p, nullptr, kAnglesAndPlanarity) < kMinHexaShape) {
      return kOk;
    }
  }

  if (care || mandatory) {
    for (const Owned<tfe_bl_action_t>& prism : hexa.sub_actions) {
      for (tfe_bl_ve_t* ve : prism->slots()) {
        if (ve != nullptr) ve->set(VeFlag::CareAsked);
      }
    }
  }
  hexa.set(ActionFlag::Extracted);
  if (!tfe_mesh_has_layer_constraints(mesh)) return kOk;
  int c = 0;
  TFE_TRY(tfe_complex_add(mesh, ComplexType::Hexahedron, ids, c));
  mesh.complexes.groups[c].priority = layer_of(bl);
  hexa.element = c;
  return kOk;
}

int tfe_bl_check_quad_extraction(tfe_mesh_t& mesh, tfe_bl_action_t& quad, const tfe_bl_t* bl) {
  const tfe_bl_ve_t* first = quad.ves[0];
  const tfe_bl_ve_t* second = quad.ves[1];
  if (first == nullptr || second == nullptr) return kFailure;
  const Vec3 b1 = mesh.point(first->bottom);
  const Vec3 t1 = mesh.point(first->top);
  const Vec3 b2 = mesh.point(second->bottom);
  const Vec3 t2 = mesh.point(second->top);

  // The quadrangle is the side of the prism over its layered triangle, and is judged as that prism is: by its growth
  // and, unless thin, its angles. How high it stands against its width is the layer's height against the border's
  // edges, which the prism does not bound either; a bound there ended every layer thicker than its border's edges.
  const std::array<int, 4> ids{first->bottom, first->top, second->top, second->bottom};
  if (!all_different(ids)) return kOk;
  const Quadrangle q{b1, t1, t2, b2};
  if (!(tfe_geom_pyramid_quality_from_quad(q, nullptr, {.shape = 1}) > 0)) return kOk;

  const bool mandatory = first->has(VeFlag::Mandatory) || second->has(VeFlag::Mandatory);
  bool care = false;
  if (!mandatory) {
    const double base = distance(mesh.point(first->vertex), mesh.point(second->vertex));
    const double growth = base > 0 ? distance(t1, t2) / base : 0;
    if (growth > kMaxQuadGrowth) return kOk;
    if (tfe_geom_quad_side_ratio(q) > kThinRatio) {
      care = true;
    } else if (growth > kMaxCarefulQuadGrowth ||
               tfe_geom_pyramid_quality_from_quad(q, nullptr, {.corner_angle = 1}) < kMinQuadAngles) {
      return kOk;
    }
  }
  if (care || mandatory) {
    quad.ves[0]->set(VeFlag::CareAsked);
    quad.ves[1]->set(VeFlag::CareAsked);
  }
  quad.set(ActionFlag::Extracted);
  int s = 0;
  TFE_TRY(tfe_surface_complex_add(mesh, SurfaceComplexKind::Quadrangle, ids, s));
  mesh.surface_complexes.groups[s].priority = layer_of(bl);
  quad.element = s;
  return kOk;
}

void tfe_bl_withdraw_extracted_neighbours(tfe_mesh_t& mesh, const tfe_bl_action_t& action, WithdrawalReach reach) {
  if (!is_extractable_kind(action.kind) || action.has(ActionFlag::Extracted) || action.has(ActionFlag::Retired)) return;
  const LayerStop reason = action.stop == LayerStop::None ? LayerStop::Border : action.stop;
  const auto within_reach = [&, ends = longest_side(mesh, action)](const tfe_bl_action_t& other) {
    switch (reach) {
      case WithdrawalReach::Sides:
        return shares_a_side(action, other);
      case WithdrawalReach::LongestSide:
        return action.kind == ActionKind::Prism ? holds_both(other, ends) : shares_a_side(action, other);
      case WithdrawalReach::Corners:
        return true;
    }
    return true;
  };
  for (const tfe_bl_ve_t* ve : action.slots()) {
    if (ve == nullptr) continue;
    for (tfe_bl_action_t* other : ve->actions) {
      if (!stands(mesh, *other) || !within_reach(*other)) continue;
      take_back(mesh, *other, reason);
      if (other->kind == ActionKind::ImprintQuad) continue;
      // They would stand on the surface with the tetrahedra left in its place behind them.
      for_each_side_on_surface(*other, [&](tfe_bl_action_t& side) {
        if (stands(mesh, side)) take_back(mesh, side, reason);
      });
    }
  }
}

bool tfe_bl_has_no_width(const tfe_mesh_t& mesh, const tfe_bl_action_t& action) {
  return is_narrower_than(mesh, action, mesh.params.scaled_resolution);
}

void tfe_bl_yield_to_triangles_without_width(const tfe_mesh_t& mesh, tfe_bl_t& bl) {
  const auto yield = [](tfe_bl_action_t& action) {
    action.stop_for(LayerStop::Needle);
    action.set(ActionFlag::Retired);
  };
  for (const Owned<tfe_bl_action_t>& flat : bl.actions) {
    // A triangle as wide as its layer is high carries a prism of its own beside the one across its longest side.
    if (!flat || !is_live(mesh, *flat) || !tfe_bl_has_no_width(mesh, *flat) ||
        !is_narrower_than(mesh, *flat, layer_height_over(*flat))) {
      continue;
    }
    const std::array<const tfe_bl_ve_t*, 2> ends = longest_side(mesh, *flat);
    for (const tfe_bl_ve_t* ve : ends) {
      if (ve == nullptr) continue;
      for (tfe_bl_action_t* other : ve->actions) {
        if (other == flat.get() || !is_extrusion(other->kind) || !is_live(mesh, *other) || !holds_both(*other, ends)) {
          continue;
        }
        yield(*other);
        for_each_side_on_surface(*other, [&](tfe_bl_action_t& side) {
          if (is_live(mesh, side)) yield(side);
        });
      }
    }
  }
}

int tfe_bl_repair_prism_direction(tfe_mesh_t& mesh, tfe_bl_action_t& prism, const tfe_bl_t* bl, bool& outside) {
  outside = false;
  if (layer_of(bl) == 1) {
    TFE_TRY(faces_outside(mesh, prism.triangle, outside));
    if (outside) return kOk;
  }
  ActionQuality quality;
  TFE_TRY(tfe_bl_action_quality(mesh, prism, quality));
  if (!quality.computed || quality.quality > kRepairThreshold) return kOk;
  WorstAround before;
  TFE_TRY(tfe_bl_action_check(mesh, prism, before));

  const Vec3 n = tfe_geom_triangle_normal(mesh.point(prism.ves[0]->vertex), mesh.point(prism.ves[1]->vertex),
                                          mesh.point(prism.ves[2]->vertex));
  std::array<Vec3, 3> saved;
  for (int i = 0; i < 3; ++i) {
    saved[i] = prism.ves[i]->direction;
    prism.ves[i]->direction = n;
  }
  WorstAround after;
  TFE_TRY(tfe_bl_action_check(mesh, prism, after, trial_against(before)));
  if (improves(before, after)) return kOk;
  for (int i = 0; i < 3; ++i) prism.ves[i]->direction = saved[i];
  if (quality.quality > 0) return kOk;

  for (int i = 0; i < 3; ++i) {
    // The actions that do not use this extrusion keep their shape whatever its direction: when one of them is
    // already flat or inverted, no blend can lift the worst above zero.
    WorstAround unmoved;
    TFE_TRY(tfe_bl_action_check(mesh, prism, unmoved, {.without = prism.ves[i], .stop_at = 0.0}));
    if (unmoved.computed && unmoved.worst <= 0) continue;
    for (int k = 0; k <= kBlendSteps; ++k) {
      const double w = static_cast<double>(k) / kBlendSteps;
      prism.ves[i]->direction = (1 - w) * n + w * saved[i];
      WorstAround blended;
      TFE_TRY(tfe_bl_action_check(mesh, prism, blended, kTrialOfSign));
      if (blended.computed && blended.worst > 0) return kOk;
    }
    prism.ves[i]->direction = saved[i];
  }

  // A narrow triangle between two ridges, its corners all pulled in towards each other as the neighbouring faces
  // draw them along, turns over whichever one corner is held back: blend the three together.
  for (int k = 1; k < kBlendSteps; ++k) {
    const double w = static_cast<double>(k) / kBlendSteps;
    for (int i = 0; i < 3; ++i) prism.ves[i]->direction = (1 - w) * n + w * saved[i];
    WorstAround blended;
    TFE_TRY(tfe_bl_action_check(mesh, prism, blended, kTrialOfSign));
    if (blended.computed && blended.worst > 0) return kOk;
  }
  for (int i = 0; i < 3; ++i) prism.ves[i]->direction = saved[i];
  return kOk;
}

int tfe_bl_repair_hexa_direction(tfe_mesh_t& mesh, tfe_bl_action_t& hexa, const tfe_bl_t* bl, bool& outside) {
  outside = false;
  if (layer_of(bl) == 1) {
    TFE_TRY(faces_outside(mesh, hexa.sub_actions[0]->triangle, outside));
    if (outside) return kOk;
  }
  ActionQuality quality;
  TFE_TRY(tfe_bl_action_quality(mesh, hexa, quality));
  if (!quality.computed || quality.quality > kRepairThreshold) return kOk;

  std::array<Vec3, 4> saved;
  std::array<Vec3, 4> base;
  for (int i = 0; i < 4; ++i) {
    saved[i] = hexa.ves[i]->direction;
    base[i] = mesh.point(hexa.ves[i]->vertex);
  }
  const Vec3 n = tfe_quality_quad_mean_normal(base[0], base[1], base[2], base[3]);
  WorstAround before;
  TFE_TRY(tfe_bl_action_check(mesh, hexa, before));
  for (tfe_bl_ve_t* ve : hexa.slots()) ve->direction = n;
  WorstAround after;
  TFE_TRY(tfe_bl_action_check(mesh, hexa, after, trial_against(before)));
  if (!improves(before, after)) {
    for (int i = 0; i < 4; ++i) hexa.ves[i]->direction = saved[i];
  }
  return kOk;
}

int tfe_bl_smooth_prism_action(const tfe_mesh_t& mesh, tfe_bl_action_t& prism, const tfe_bl_t& bl, bool& changed) {
  changed = false;
  PrismPoints points;
  TFE_TRY(tfe_bl_action_points(mesh, prism, points));
  if (!points.computed) return kOk;
  const auto& [b, t] = std::tie(points.bottom, points.top);
  const double r = tfe_geom_prism_edge_ratio({b[0], b[1], b[2], t[0], t[1], t[2]});
  // A prism whose shortest edge has no length gives no weight: leave it to the repair.
  if (!(r > 0)) return kOk;
  const double w = 1 / r;
  for (int i = 0; i < 3; ++i) {
    tfe_bl_ve_t& ve = *prism.ves[i];
    const tfe_bl_vtopo_t* vtopo = tfe_bl_topology_of(bl, ve.vertex);
    if (vtopo != nullptr && !vtopo->ridge_edges.empty()) continue;
    for (int j = 0; j < 3; ++j) {
      if (j == i) continue;
      pull_together(ve, *prism.ves[j], w);
      changed = true;
    }
  }
  return kOk;
}

int tfe_bl_smooth_action_tets(const tfe_mesh_t& mesh, tfe_bl_action_t& quad, bool& changed) {
  changed = false;
  std::array<Vec3, 2> bottom;
  std::array<Vec3, 2> top;
  for (int i = 0; i < 2; ++i) {
    const tfe_bl_ve_t* ve = quad.ves[i];
    if (ve == nullptr || ve->height == 0) return kOk;
    const std::optional<Vec3> p = tfe_bl_ve_position(mesh, *ve, ve->height);
    if (!p) return kOk;
    bottom[i] = mesh.point(ve->bottom);
    top[i] = *p;
  }
  const double r = tfe_geom_quad_side_ratio({bottom[0], top[0], top[1], bottom[1]});
  if (!(r > 0)) return kOk;
  const double w = 1 / r;
  pull_together(*quad.ves[0], *quad.ves[1], w);
  pull_together(*quad.ves[1], *quad.ves[0], w);
  changed = true;
  return kOk;
}

}  // namespace tfe
