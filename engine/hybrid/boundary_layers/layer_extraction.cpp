#include "hybrid/boundary_layers/layer_extraction.h"

#include "hybrid/boundary_layers/action_checks.h"
#include "hybrid/element_shape.h"
#include "kernel/geometry/predicates.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/run_context.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

// How much the top of a prism may grow over its base: more inside a mandatory layer.
constexpr double kMandatoryGrowth = 3.0;
constexpr double kOrdinaryGrowth = 2.0;

// Beyond this edge ratio a prism is thin, and extracted with a poor shape and no shape test.
constexpr double kThinRatio = 5.0;

// The shape tests of an ordinary prism: in an isotropic run its shape against its edge ratio, in an anisotropic run its
// angles and planarity.
constexpr QualityWeights kShapeOnly{.shape = 1};
constexpr QualityWeights kAnglesAndPlanarity{.dihedral = 1, .corner_angle = 1, .planarity = 1};
constexpr double kMinAnisotropicShape = 0.3;

// Collapses along a wire that try to join the bottom and top of an imprint_edge.
constexpr int kMaxWireCollapses = 50;

bool rejects_isotropic_shape(double r, double q) {
  return (r > 3.0 && q < 0.2) || (r > 2.0 && q < 0.3) || (r < 2.0 && q < 0.6);
}

// ---- selection

int bind_hexa(const tfe_mesh_t& mesh, const tfe_bl_t& bl, tfe_bl_action_t& hexa) {
  for (const Owned<tfe_bl_action_t>& prism : hexa.sub_actions) {
    if (!prism) return kFailure;
    TFE_TRY(tfe_bl_selecter_collect(bl, *prism));
    prism->set(ActionFlag::SubAction);
  }
  const tfe_bl_action_t& first = *hexa.sub_actions[0];
  const tfe_bl_action_t& second = *hexa.sub_actions[1];
  const int f = tfe_mesh_find_face(mesh, first.triangle);
  const int s = f == 0 ? 0 : tfe_surface_complex_of_triangle(mesh, f);
  if (s == 0) return kOk;
  const std::span<const int> q = tfe_surface_complex_get_vertices(mesh, s);
  if (q.size() != 4) return kOk;
  const auto runs_back = [&](const Triangle& triangle) {
    return std::ranges::any_of(sides_of(triangle), [&](const Edge& side) { return side == Edge{q[1], q[0]}; });
  };
  std::array<int, 4> corners{q[0], q[1], q[2], q[3]};
  if (runs_back(first.triangle) || runs_back(second.triangle)) corners = {q[0], q[3], q[2], q[1]};
  for (int j = 0; j < 4; ++j) {
    tfe_bl_ve_t* found = nullptr;
    for (const Owned<tfe_bl_action_t>& prism : hexa.sub_actions) {
      for (tfe_bl_ve_t* ve : prism->slots()) {
        if (ve != nullptr && ve->vertex == corners[j]) found = ve;
      }
    }
    // At the free border of a sheet a corner may have no extrusion: the action then stays invalid.
    hexa.ves[j] = found;
    if (found != nullptr) TFE_TRY(found->actions.push(&hexa));
  }
  return kOk;
}

// A wire keeps the winding of the side it was followed on, which may be the other side of the surface: the extrusion
// bound is that of the side the action was built on.
int bind_imprint_edge(const tfe_bl_t& bl, tfe_bl_action_t& action) {
  if (action.wire == nullptr) return kOk;
  for (int i = 1; i <= action.wire->count(); ++i) {
    const WireEdge edge = tfe_bl_wire_find_edge(*action.wire, i);
    if (!holds(edge.edge, action.vertex)) continue;
    const tfe_bl_vtopo_t* vtopo = tfe_bl_topology_of(bl, action.vertex);
    tfe_bl_ve_t* ve = vtopo == nullptr ? nullptr : tfe_bl_ve_of_triangle(*vtopo, action.triangle);
    action.ves[0] = ve;
    if (ve != nullptr) TFE_TRY(ve->actions.push(&action));
    return kOk;
  }
  return kOk;
}

int bind_imprint_quad(const tfe_bl_t& bl, tfe_bl_action_t& action) {
  for (int i = 0; i < 2; ++i) {
    const tfe_bl_vtopo_t* vtopo = tfe_bl_topology_of(bl, action.edge[i]);
    tfe_bl_ve_t* ve = vtopo == nullptr ? nullptr : tfe_bl_ve_of_triangle(*vtopo, action.layered);
    action.ves[i] = ve;
    if (ve != nullptr) TFE_TRY(ve->actions.push(&action));
  }
  return kOk;
}

// ---- extraction

// Why the points of an action are not all in: none when one of its corners has no layer asked, else what stopped the
// first one refused; a cavity that could not be made means that the room is taken.
LayerStop unplaced_reason(const tfe_bl_action_t& action) {
  LayerStop reason = LayerStop::ThinWall;
  bool found = false;
  const auto look = [&](const tfe_bl_action_t& prism) {
    for (const tfe_bl_ve_t* ve : prism.slots()) {
      if (ve == nullptr || ve->status != VeStatus::Stopped) continue;
      if (ve->rejection == LayerStop::None || !found) reason = ve->rejection;
      found = true;
    }
  };
  if (action.kind == ActionKind::Hexa) {
    for (const Owned<tfe_bl_action_t>& prism : action.sub_actions) {
      if (prism) look(*prism);
    }
  } else {
    look(action);
  }
  return reason;
}

// A base triangle whose least altitude is below the height of the layer over it cannot carry a prism of any shape.
bool is_needle(const std::array<Vec3, 6>& grown, const std::array<Vec3, 6>& p) {
  double height = 0;
  for (int i = 0; i < 3; ++i) height = std::max(height, distance(p[i], p[i + 3]));
  return tfe_geom_is_narrower_than(grown[0], grown[1], grown[2], height);
}

int extract_prism(tfe_mesh_t& mesh, const tfe_bl_t& bl, tfe_bl_action_t& prism) {
  std::array<int, 6> ids{};
  std::array<Vec3, 6> p;
  std::array<Vec3, 6> grown;  // the surface vertices, then the tops
  bool mandatory = false;
  for (int i = 0; i < 3; ++i) {
    const tfe_bl_ve_t* ve = prism.ves[i];
    ids[i] = ve->bottom;
    ids[i + 3] = ve->top;
    mandatory = mandatory || ve->has(VeFlag::Mandatory);
    grown[i] = mesh.point(ve->vertex);
  }
  for (int i = 0; i < 6; ++i) p[i] = mesh.point(ids[i]);
  for (int i = 3; i < 6; ++i) grown[i] = p[i];
  const auto reject = [&](LayerStop reason) {
    prism.stop_for(is_needle(grown, p) ? LayerStop::Needle : reason);
    return kOk;
  };
  for (int i = 0; i < 6; ++i) {
    for (int j = i + 1; j < 6; ++j) {
      if (ids[i] == ids[j]) return reject(LayerStop::ThinWall);
    }
  }
  if (tfe_geom_prism_quality(p, nullptr, {}) < 0) return reject(LayerStop::Inverted);

  bool poor = false;
  const double growth = tfe_geom_prism_area_ratio(grown);
  if (mandatory) {
    if (growth > kMandatoryGrowth) return reject(LayerStop::KnifeEdge);
  } else {
    if (growth > kOrdinaryGrowth) return reject(LayerStop::KnifeEdge);
    const double r = tfe_geom_prism_edge_ratio(p);
    if (r > kThinRatio) {
      poor = true;
    } else if (mesh.params.is_anisotropic()) {
      if (tfe_geom_prism_quality(p, nullptr, kAnglesAndPlanarity) < kMinAnisotropicShape) {
        return reject(LayerStop::KnifeEdge);
      }
    } else if (rejects_isotropic_shape(r, tfe_geom_prism_quality(p, nullptr, kShapeOnly))) {
      return reject(LayerStop::KnifeEdge);
    }
  }

  if (poor || mandatory) {
    for (tfe_bl_ve_t* ve : prism.slots()) ve->set(VeFlag::CareAsked);
  }
  prism.set(ActionFlag::Extracted);
  if (!tfe_mesh_has_layer_constraints(mesh)) return kOk;
  int c = 0;
  TFE_TRY(tfe_complex_add(mesh, ComplexType::Prism, ids, c));
  mesh.complexes.groups[c].priority = bl.layer;
  prism.element = c;
  // A protected prism has located its three tetrahedra; they become the complex's unless another took one.
  const bool located = prism.has(ActionFlag::Protected) &&
                       std::ranges::none_of(prism.tets, [&](int t) { return tfe_complex_of_tetra(mesh, t) != 0; });
  if (located) TFE_TRY(tfe_complex_set_tetras(mesh, c, prism.tets));
  return kOk;
}

int edge_in_mesh(tfe_mesh_t& mesh, const Edge& edge, bool& present) {
  int t = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, edge, false, t));
  present = t != 0;
  return kOk;
}

// Collapses one free vertex of the wire into an end of the imprinted edge; `collapsed` tells whether one went, and
// `stuck` that a ball could not be collected.
int collapse_towards(tfe_mesh_t& mesh, tfe_bl_work_t& work, const tfe_bl_wire_t& wire, int end, bool& collapsed,
                     bool& stuck) {
  collapsed = stuck = false;
  bool collected = false;
  work.ball.reset();
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, work.ball, end, collected));
  if (!collected) {
    stuck = true;
    return kOk;
  }
  work.forced.clear();
  for (const int w : work.ball.vertices) TFE_TRY(work.forced.push(w));
  for (const int w : work.forced) {
    const VertexStore& vertices = mesh.vertices;
    if (!vertices.is_surface(w) || vertices.layer_root[w] != 0 || !tfe_bl_wire_has_vertex(wire, w)) continue;
    int t = 0;
    TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, {w, end}, false, t));
    if (t == 0) continue;
    tfe_smo_t& smo = *work.smo;
    tfe_smo_reset(smo);
    tfe_smo_set_protect_complexes(smo, true);
    tfe_smo_set_protect_linked_vertices(smo, true);
    tfe_smo_set_no_volume_repair(smo, true);
    tfe_smo_set_keep_tag_boundaries(smo, true);
    tfe_smo_set_check_sharp_angles(smo, true);
    tfe_smo_set_surface_edges_only(smo, true);
    // The free vertex w goes, so that the edge ends at the layer's points.
    TFE_TRY(
        tfe_smo_collapse_edge(mesh, smo, t, tfe_mesh_tetra_local_edge(mesh.tetras.vertices[t], {w, end}), collapsed));
    if (collapsed) return kOk;
  }
  return kOk;
}

int extract_imprint_edge(tfe_mesh_t& mesh, tfe_bl_work_t& work, tfe_bl_action_t& action) {
  const tfe_bl_ve_t& ve = *action.ves[0];
  const Edge edge{ve.bottom, ve.top};
  bool present = false;
  TFE_TRY(edge_in_mesh(mesh, edge, present));
  for (int round = 0; !present && action.wire != nullptr && round < kMaxWireCollapses; ++round) {
    bool collapsed = false;
    for (const int end : edge) {
      bool stuck = false;
      TFE_TRY(collapse_towards(mesh, work, *action.wire, end, collapsed, stuck));
      if (stuck) return kOk;
      if (collapsed) break;
    }
    if (!collapsed) return kOk;
    TFE_TRY(edge_in_mesh(mesh, edge, present));
  }
  if (present) action.set(ActionFlag::Extracted);
  return kOk;
}

int test_action(tfe_mesh_t& mesh, const tfe_bl_t& bl, tfe_bl_work_t& work, tfe_bl_action_t& action) {
  switch (action.kind) {
    case ActionKind::Prism:
      return extract_prism(mesh, bl, action);
    case ActionKind::Hexa:
      return tfe_bl_check_hexa_extraction(mesh, action, &bl);
    case ActionKind::ImprintEdge:
      return extract_imprint_edge(mesh, work, action);
    case ActionKind::ImprintQuad:
      return tfe_bl_check_quad_extraction(mesh, action, &bl);
  }
  return kOk;
}

bool holds_an_element(const tfe_bl_ve_t& ve) {
  return std::ranges::any_of(ve.actions, [](const tfe_bl_action_t* action) {
    return action->has(ActionFlag::Extracted) && !action->has(ActionFlag::Stopped);
  });
}

// A point of the layer in the volume that no element holds must recede, and it cannot while the elements of the layer
// stand close round it: the elements next to the actions of its extrusion go too, as far as a corner reaches. An
// imprint point is a vertex of the surface, which stays where it is whether an element holds it or not, so nothing
// round it need go. The orphans are taken as they stand after the withdrawal by sides, so that this reach does not
// spread from one to the next.
int withdraw_round_orphans(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work) {
  List<const tfe_bl_ve_t*>& orphans = work.orphans;
  orphans.clear();
  for (const Owned<tfe_bl_vtopo_t>& vtopo : bl.topology) {
    for (const Owned<tfe_bl_ve_t>& ve : vtopo->ves) {
      if (ve->status != VeStatus::Inserted || mesh.vertices.kind(ve->top) != VertexKind::Volume) continue;
      if (!holds_an_element(*ve)) TFE_TRY(orphans.push(ve.get()));
    }
  }
  for (const tfe_bl_ve_t* ve : orphans) {
    for (const tfe_bl_action_t* action : ve->actions) {
      if (tfe_bl_action_is_valid(mesh, *action)) {
        tfe_bl_withdraw_extracted_neighbours(mesh, *action, WithdrawalReach::Corners);
      }
    }
  }
  return kOk;
}

}  // namespace

int tfe_bl_selecter(const tfe_mesh_t& mesh, tfe_bl_t& bl) {
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (!action) return kFailure;
    switch (action->kind) {
      case ActionKind::Prism:
        TFE_TRY(tfe_bl_selecter_collect(bl, *action));
        break;
      case ActionKind::Hexa:
        TFE_TRY(bind_hexa(mesh, bl, *action));
        break;
      case ActionKind::ImprintEdge:
        TFE_TRY(bind_imprint_edge(bl, *action));
        break;
      case ActionKind::ImprintQuad:
        TFE_TRY(bind_imprint_quad(bl, *action));
        break;
    }
  }
  return kOk;
}

void tfe_bl_layer_reset(const tfe_mesh_t& mesh, tfe_bl_t& bl, int frozen_colour) {
  constexpr std::uint8_t kKept = static_cast<std::uint8_t>(VeFlag::OnRidgeInFan);
  for (const Owned<tfe_bl_vtopo_t>& vtopo : bl.topology) {
    for (const Owned<tfe_bl_ve_t>& ve : vtopo->ves) {
      ve->forced_tetras.clear();
      ve->bottom = ve->top;
      ve->previous_height = ve->height;
      ve->top = 0;
      ve->height = 0;
      ve->status = VeStatus::Unused;
      ve->rejection = LayerStop::None;
      const bool snapped = ve->has(VeFlag::SurfaceChecked);
      const bool care = ve->has(VeFlag::CareAsked);
      ve->flags &= kKept;
      if (snapped) ve->set(VeFlag::WasSurfaceChecked);
      if (care) ve->set(VeFlag::Important);
    }
  }
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (action) tfe_bl_action_reset(mesh, *action, frozen_colour);
  }
}

int tfe_bl_extract(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work) {
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (!action || !tfe_bl_action_is_valid(mesh, *action) || action->has(ActionFlag::Stopped)) continue;
    if (!tfe_bl_action_is_done(*action)) {
      action->stop_for(unplaced_reason(*action));
      continue;
    }
    TFE_TRY(test_action(mesh, bl, work, *action));
    if (!action->has(ActionFlag::Extracted)) action->stop_for(LayerStop::KnifeEdge);
  }
  // Only the actions of this layer withdraw. One stopped in an earlier layer took its neighbours with it then; the
  // prisms that go on growing beyond those face the tetrahedra there with side quadrangles, in every layer as in that
  // one, and complex conformity caps them. A triangle without width takes back only its neighbour across its longest
  // side: those across its short sides then face the tetrahedra over that one, which conformity caps as well.
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (action && tfe_bl_action_is_valid(mesh, *action)) {
      tfe_bl_withdraw_extracted_neighbours(
          mesh, *action, tfe_bl_has_no_width(mesh, *action) ? WithdrawalReach::LongestSide : WithdrawalReach::Sides);
    }
  }
  return withdraw_round_orphans(mesh, bl, work);
}

}  // namespace tfe
