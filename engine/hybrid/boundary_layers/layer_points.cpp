/*
 * Gives each extrusion of a layer its height and then its top vertex in the tetrahedral mesh.
 * Heights go from the triangle sides to the extrusions first, since an extrusion with height 0 is
 * rejected when its point is due. A pass then walks the actions kind by kind; their extrusions
 * take a surface vertex, a free volume vertex or a new one as top, and a new one enters through a
 * cavity. The first pass forces into the cavity the tetrahedra that the elements will replace,
 * while the retry pass does without them and makes room by removing edges. Extrusions are shared
 * between actions, so their status carries the outcome from one action to the next.
 */
#include "hybrid/boundary_layers/layer_points.h"

#include <cmath>

#include "hybrid/element_shape.h"
#include "kernel/geometry/predicates.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "operators/edge_removal.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_insertion.h"
#include "sizing/point_filter.h"
#include "sizing/point_size.h"

namespace tfe {
namespace {

// A metric whose sizes agree within this share is given the axes as directions.
constexpr double kIsotropyTolerance = 1e-4;

// Rounds of edge removal, round the bottom of an extrusion or round a vertex in the way, before giving up. Each
// removal raises the worst quality of its shell, so the rounds end anyway; the bound keeps a pathological ball short.
constexpr int kMaxRoomRounds = 50;

// ---- heights

void take_height(tfe_bl_ve_t& ve, const SideHeight& side, bool& first) {
  if (!side.set || side.height == 0) return;
  // The first side with a height replaces whatever the extrusion held, and later sides can only
  // lower it: 0.3 then 0.2 gives 0.2. When no side has one, the old height stays.
  ve.height = first ? side.height : std::min(ve.height, side.height);
  first = false;
  // One side within its first segment makes the whole extrusion mandatory, even if another side
  // sets the height.
  if (side.first_segment) ve.set(VeFlag::Mandatory);
}

// ---- the point of an extrusion

// The tetrahedra that the elements of the extrusion will replace, for the cavity of its point to take in.
int collect_forced_tetras(tfe_mesh_t& mesh, tfe_bl_work_t& work, tfe_bl_ve_t& ve) {
  ve.forced_tetras.clear();
  // Zero stands for no tetrahedron found, and elements round one extrusion can name the same
  // tetrahedron, so both cases are dropped here.
  const auto add = [&](int t) { return t == 0 || ve.forced_tetras.contains(t) ? kOk : ve.forced_tetras.push(t); };
  for (tfe_bl_action_t* action : ve.actions) {
    // Sub-actions are skipped because their hexahedron looks up the tetrahedra of both its prisms
    // together. Protected elements have theirs already.
    if (!tfe_bl_action_is_valid(mesh, *action) || action->has(ActionFlag::Stopped) ||
        action->has(ActionFlag::Protected) || tfe_bl_action_is_stopped(*action) || action->has(ActionFlag::SubAction)) {
      continue;
    }
    if (action->kind == ActionKind::Prism) {
      int t = 0;
      TFE_TRY(tfe_bl_ve_find_tet(mesh, *action, &ve, work.free_colour, t));
      TFE_TRY(add(t));
    } else if (action->kind == ActionKind::Hexa) {
      std::array<int, 2> tets{};
      TFE_TRY(tfe_bl_action_find_tets(mesh, action->sub_actions, &ve, tets, work.free_colour, work.frozen_colour));
      for (const int t : tets) TFE_TRY(add(t));
    }
  }
  return kOk;
}

// Records, for each element of the extrusion, the tetrahedron that now joins its bottom to its top.
int locate_elements(tfe_mesh_t& mesh, tfe_bl_work_t& work, tfe_bl_ve_t& ve) {
  for (tfe_bl_action_t* action : ve.actions) {
    if (!tfe_bl_action_is_valid(mesh, *action) || action->has(ActionFlag::Stopped) ||
        tfe_bl_action_is_stopped(*action) || action->has(ActionFlag::SubAction)) {
      continue;
    }
    if (action->kind == ActionKind::Prism) {
      if (!action->has(ActionFlag::Protected)) {
        TFE_TRY(tfe_bl_ve_locate(mesh, *action, &ve, work.free_colour, work.frozen_colour));
      }
    } else if (action->kind == ActionKind::Hexa) {
      // A hexahedron counts as protected only when all its prisms are. The flag is read again
      // after the lookup, so a prism protected by that very call is included.
      bool all = true;
      for (const Owned<tfe_bl_action_t>& prism : action->sub_actions) {
        if (!prism->has(ActionFlag::Protected)) {
          TFE_TRY(tfe_bl_ve_locate(mesh, *prism, &ve, work.free_colour, work.frozen_colour));
        }
        all = all && prism->has(ActionFlag::Protected);
      }
      if (all) action->set(ActionFlag::Protected);
    }
  }
  return kOk;
}

// Removes one edge at v whose shell lies in the colour (0 for any); `removed` tells whether one went.
int remove_one_edge(tfe_mesh_t& mesh, tfe_bl_work_t& work, int v, int colour, bool& removed) {
  removed = false;
  bool collected = false;
  work.room_ball.reset();
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, work.room_ball, v, collected));
  if (!collected) return kOk;
  // The ball's lists are reused by the shell's stamps: copy the link first.
  work.forced.clear();
  for (const int w : work.room_ball.vertices) TFE_TRY(work.forced.push(w));
  for (const int w : work.forced) {
    if (w == v) continue;
    work.shell.reset();
    // The shell is limited to the colour so that making room does not alter tetrahedra the layer
    // must leave.
    work.shell.colour = colour;
    bool built = false;
    TFE_TRY(tfe_shell_build(mesh, work.shell, v, w, 0, built));
    if (!built) continue;
    TFE_TRY(tfe_shell_remove_edge(mesh, work.shell, kLayerShell, removed));
    // Stops at the first success: the removal changes the ball of v, so the copied link no longer
    // describes it. Callers that need more room call again.
    if (removed) return kOk;
  }
  return kOk;
}

// Makes the top vertex of the extrusion, or takes a free volume vertex that already stands there. `rejected` when a
// vertex of another layer stands too close.
int make_top_vertex(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, tfe_bl_ve_t& ve, double r) {
  // Picks the place from the extrusion's height, then the size there, then looks for vertices in
  // the way. The outcome is either a top vertex or a stopped status; a new vertex has coordinates
  // and a metric but is not yet joined to any tetrahedron.
  const std::optional<Vec3> p = tfe_bl_ve_position(mesh, ve, ve.height);
  if (!p) {
    tfe_bl_reject(ve, LayerStop::Inverted);
    return kOk;
  }
  const bool special = ve.has(VeFlag::Mandatory) || ve.has(VeFlag::Important);
  tfe_point_size_t size{};
  TFE_TRY(tfe_bl_point_size(mesh, ve, r, *p, special, size));
  // Mandatory and important points skip the closeness test and are made even next to another
  // vertex.
  if (!special) {
    const int w = tfe_volins_point_too_close(mesh, *p, size);
    if (w != 0 && mesh.vertices.kind(w) == VertexKind::Volume) {
      if (mesh.vertices.layer_root[w] != 0) {
        tfe_bl_reject(ve, LayerStop::ThinWall);
      } else {
        ve.top = w;
      }
      return kOk;
    }
    // A close vertex that is not a volume vertex cannot serve as top, so the mesh is asked to give
    // it up. The new point is made whether or not that succeeds.
    if (w != 0) TFE_TRY(tfe_bl_clear_close_vertex(mesh, work, w, work.free_colour));
  }
  const int v = tfe_mesh_new_vertex(mesh, VertexKind::Volume);
  if (v == 0) return kNoMemory;
  mesh.vertices.point[v] = *p;
  // The root ties the vertex to the base of its extrusion, which is how a later extrusion
  // recognises it as another layer's.
  mesh.vertices.layer_root[v] = ve.vertex;
  mesh.vertices.layer_index[v] = ve.has(VeFlag::Mandatory) ? bl.layer : 0;
  tfe_size_set_vertex_metric(mesh, v, size);
  TFE_TRY(tfe_volins_octree_add_vertex(mesh, v));
  ve.top = v;
  return kOk;
}

// Tries the cavity of the top vertex once; `inserted` when it went in, `refused_for_colour` when the point would take a
// tetrahedron that the layer must leave.
int try_insertion(tfe_mesh_t& mesh, tfe_bl_work_t& work, tfe_bl_ve_t& ve, PointPass pass, bool& inserted,
                  bool& refused_for_colour) {
  inserted = refused_for_colour = false;
  tfe_insert_ws_t& ws = work.insertion;
  ws.reset();
  ws.vertex = ve.top;
  ws.colour = work.free_colour;
  // The search starts from a tetrahedron at the bottom vertex, which is in the mesh while the top
  // is not.
  ws.start_tet = mesh.vertices.tetra[ve.bottom];
  TFE_TRY(collect_forced_tetras(mesh, work, ve));
  bool valid = false;
  if (pass == PointPass::First) {
    TFE_TRY(tfe_insert_find_cavity_forced(mesh, ws, ve.forced_tetras, work.point_insertion, valid));
  } else {
    TFE_TRY(tfe_insert_find_cavity(mesh, ws, work.point_insertion, valid));
  }
  if (valid) {
    TFE_TRY(tfe_insert_commit(mesh, ws, inserted));
    return kOk;
  }
  // Only this status is reported as a refusal. Other invalid cavities, and a commit that inserts
  // nothing, leave both results false, so that the caller may make room and try again.
  refused_for_colour = ws.status == CavityStatus::SeedColour;
  return kOk;
}

// Brings one extrusion as far as the pass allows. The top is chosen once: a retry finds it set and
// goes straight to the insertion. Rejections and failed insertions are recorded in the status and
// flags, and the return value reports only errors that must end the run.
int insert_point(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, tfe_bl_ve_t& ve, PointPass pass) {
  if (ve.top == 0) {
    if (ve.height == 0) {
      tfe_bl_reject(ve, LayerStop::None);
      return kOk;
    }
    const double r = tfe_bl_growth_ratio(ve);
    // Must come before the snap, which requires the bottom's root to be this extrusion's base and
    // compares layer indices with the bottom's. In an extrusion's first layer the bottom is the
    // base itself.
    tfe_bl_mark_base(mesh, ve.vertex);
    if (mesh.params.boundary_layer.snapping && ve.has(VeFlag::OnRidgeInFan)) {
      TFE_TRY(tfe_bl_ve_snap(mesh, work, ve, ve.normal));
      if (ve.has(VeFlag::WasSurfaceChecked) && ve.top == 0) {
        tfe_bl_reject(ve, LayerStop::ThinWall);
        return kOk;
      }
    }
    if (ve.top == 0) TFE_TRY(make_top_vertex(mesh, bl, work, ve, r));
    if (ve.status == VeStatus::Stopped) return kOk;
  }
  // A snapped vertex or a reused volume vertex is in the mesh already and needs no cavity.
  if (!tfe_bl_vertex_in_mesh(mesh, ve.top)) {
    if (ve.status == VeStatus::Unused) ve.status = VeStatus::Uninserted;
    bool inserted = false;
    for (int round = 0; round < kMaxRoomRounds; ++round) {
      bool refused_for_colour = false;
      TFE_TRY(try_insertion(mesh, work, ve, pass, inserted, refused_for_colour));
      if (inserted) break;
      if (refused_for_colour) {
        tfe_bl_reject(ve, LayerStop::ThinWall);
        return kOk;
      }
      // The first pass tries once. The retry pass alternates between a try and the removal of one
      // edge at the bottom, until the point goes in, no edge can be removed or the rounds run out.
      if (pass != PointPass::Retry) break;
      bool removed = false;
      TFE_TRY(remove_one_edge(mesh, work, ve.bottom, work.free_colour, removed));
      if (!removed) break;
    }
    if (!inserted && pass == PointPass::Retry) ve.set(VeFlag::Warning);
  }
  // Reached for vertices that were in the mesh beforehand too, so their elements are located in
  // the same way as those of inserted points.
  if (tfe_bl_vertex_in_mesh(mesh, ve.top)) {
    ve.status = VeStatus::Inserted;
    TFE_TRY(locate_elements(mesh, work, ve));
  }
  return kOk;
}

bool has_rejected(const tfe_bl_action_t& prism) {
  return std::ranges::any_of(prism.slots(), [](const tfe_bl_ve_t* ve) { return ve->status == VeStatus::Stopped; });
}

int insert_prism_points(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, tfe_bl_action_t& prism, PointPass pass) {
  for (tfe_bl_ve_t* ve : prism.slots()) {
    if (ve == nullptr) return kFailure;
    // Asked before every slot, because one stopped extrusion already rules out the prism. If the
    // first point is rejected, the other two are not made on this prism's account; a point that
    // merely failed to go in does not stop the rest.
    if (has_rejected(prism)) return kOk;
    if (ve->status != VeStatus::Inserted) TFE_TRY(insert_point(mesh, bl, work, *ve, pass));
  }
  return kOk;
}

int process_action(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, tfe_bl_action_t& action, PointPass pass) {
  switch (action.kind) {
    case ActionKind::ImprintEdge:
      if (action.ves[0]->status == VeStatus::Unused && action.wire != nullptr) {
        TFE_TRY(tfe_bl_insert_ve_point(mesh, bl, work, *action.ves[0], *action.wire));
      }
      return kOk;
    case ActionKind::ImprintQuad: {
      // Both normals are taken before any point goes in, so all slots are checked against the same
      // pair.
      const Vec3 layered = tfe_geom_triangle_normal(mesh, action.layered);
      const Vec3 unlayered = tfe_geom_triangle_normal(mesh, action.unlayered);
      for (tfe_bl_ve_t* ve : action.slots()) {
        if (ve->status == VeStatus::Unused)
          TFE_TRY(tfe_bl_insert_ve_point_checked(mesh, bl, work, *ve, layered, unlayered));
      }
      return kOk;
    }
    case ActionKind::Hexa: {
      tfe_bl_action_t& first = *action.sub_actions[0];
      tfe_bl_action_t& second = *action.sub_actions[1];
      if (!tfe_bl_action_is_done(first)) TFE_TRY(insert_prism_points(mesh, bl, work, first, pass));
      // The second prism is left alone when the first has a rejected extrusion, since the
      // hexahedron needs both.
      if (!has_rejected(first) && !tfe_bl_action_is_done(second)) {
        TFE_TRY(insert_prism_points(mesh, bl, work, second, pass));
      }
      return kOk;
    }
    case ActionKind::Prism:
      return insert_prism_points(mesh, bl, work, action, pass);
  }
  return kOk;
}

// New tetrahedra of the cavities carry the free colour already; this gives the excluded ones the frozen colour again
// and any tetrahedron that a surface operation made without a colour the free one.
void repaint(tfe_mesh_t& mesh, const tfe_bl_work_t& work) {
  TetraStore& tetras = mesh.tetras;
  for (const int t : LiveIds(tetras)) {
    // Exclusion is tested before the mark, so an excluded tetrahedron gets the frozen colour
    // whatever it carried. Marks are 8 bits wide, and the colours must fit in them.
    if (tetras.is_excluded(t)) {
      tetras.mark[t] = static_cast<std::uint8_t>(work.frozen_colour);
    } else if (tetras.mark[t] == 0) {
      tetras.mark[t] = static_cast<std::uint8_t>(work.free_colour);
    }
  }
}

}  // namespace

// Stopped is what the prism loops look for, so a rejection also holds back the other elements on
// this extrusion.
void tfe_bl_reject(tfe_bl_ve_t& ve, LayerStop reason) {
  ve.status = VeStatus::Stopped;
  ve.rejection = reason;
}

// Tries to collapse w into a neighbour, and when that fails removes one edge at w and tries again
// with the smaller ball. It also returns kOk when w stays in the mesh, so callers must not take it
// as gone.
int tfe_bl_clear_close_vertex(tfe_mesh_t& mesh, tfe_bl_work_t& work, int w, int colour) {
  for (int round = 0; round < kMaxRoomRounds && tfe_bl_vertex_in_mesh(mesh, w); ++round) {
    bool collected = false;
    work.ball.reset();
    work.ball.colour = colour;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, work.ball, w, collected));
    if (!collected) return kOk;
    int merged_into = 0;
    TFE_TRY(tfe_op_collapse_vertex(mesh, work.ball, kLayerBall, merged_into));
    if (merged_into != 0) {
      tfe_mesh_delete_vertex(mesh, w);
      return kOk;
    }
    bool removed = false;
    TFE_TRY(remove_one_edge(mesh, work, w, colour, removed));
    if (!removed) return kOk;
  }
  return kOk;
}

// A base is its own root with index 0, from which the layers above it are counted.
void tfe_bl_mark_base(tfe_mesh_t& mesh, int base) {
  mesh.vertices.layer_index[base] = 0;
  mesh.vertices.layer_root[base] = base;
}

// The natural logarithm of the growth: 0.12 over 0.1 gives about 0.18, and equal heights give 0,
// as does a missing previous height. The current height must be positive, which insert_point
// ensures by rejecting 0 first.
double tfe_bl_growth_ratio(const tfe_bl_ve_t& ve) {
  return ve.previous_height > 0 ? std::log(ve.height / ve.previous_height) : 0;
}

// On entry the metric is that of the bottom vertex, and on return that of p. A p that coincides
// with the bottom leaves it unchanged.
void tfe_bl_point_metric(const tfe_mesh_t& mesh, const tfe_bl_ve_t& ve, double r, const Vec3& p, tfe_metric_t& metric) {
  const Vec3 step = p - mesh.point(ve.bottom);
  const double s = norm(step);
  if (s == 0) return;
  // The result goes to a copy, so the source is not overwritten while it is still being read.
  tfe_metric_t carried = metric;
  tfe_size_propagate_metric(mesh, metric, ve.direction, s, r, carried);
  metric = carried;
  const auto& sizes = metric.sizes;
  // The test takes the sizes as ascending. Sizes from 1 to 1.00008 differ by less than 1e-4 of the
  // smallest, so the directions become the axes while the sizes stay.
  if (metric.has_axes && sizes[0] > 0 && sizes[2] - sizes[0] <= kIsotropyTolerance * sizes[0]) {
    metric.directions = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
  }
}

int tfe_bl_point_size(tfe_mesh_t& mesh, const tfe_bl_ve_t& ve, double r, const Vec3& p, bool carried,
                      tfe_point_size_t& size) {
  int hint = mesh.vertices.tetra[ve.bottom];
  const std::array<int, 1> bottom{ve.bottom};
  TFE_TRY(tfe_size_at_point(mesh, p, size, bottom, hint, r));
  // In an anisotropic mesh a carried point takes its metric from the bottom vertex along the
  // extrusion, in place of the one just found for the place.
  if (carried && mesh.params.is_anisotropic()) {
    size.metric = mesh.vertices.metric[ve.bottom];
    tfe_bl_point_metric(mesh, ve, r, p, size.metric);
  }
  return kOk;
}

// Looks for a surface vertex one layer above the bottom, joined to it by a mesh edge and of the
// same root, and takes the one closest in direction to aim. Without a candidate the top stays 0,
// which the caller reads as a rejection or as leave to make a volume point.
int tfe_bl_ve_snap(tfe_mesh_t& mesh, tfe_bl_work_t& work, tfe_bl_ve_t& ve, const Vec3& aim) {
  const int b = ve.bottom;
  const VertexStore& vertices = mesh.vertices;
  if (vertices.layer_root[b] != ve.vertex || !vertices.is_surface(b)) return kOk;
  // Above the base, only an extrusion flagged as surface checked before may go on following the
  // surface.
  if (b != ve.vertex && !ve.has(VeFlag::WasSurfaceChecked)) return kOk;
  bool collected = false;
  work.ball.reset();
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, work.ball, b, collected));
  int best = 0;
  double best_gap = kInfinity;
  for (const int w : work.ball.vertices) {
    if (!vertices.is_surface(w) || tfe_mesh_find_edge(mesh, {b, w}) == 0) continue;
    if (vertices.layer_root[w] != vertices.layer_root[b] || vertices.layer_index[w] != vertices.layer_index[b] + 1) {
      continue;
    }
    const Vec3 u = normalized(mesh.point(w) - mesh.point(b));
    if (dot(aim, u) < 0) continue;
    // The gap is the distance between two directions, so aim must have unit length. A candidate 60
    // degrees off has a gap of 1, one along aim a gap of 0.
    const double gap = norm(u - aim);
    if (gap < best_gap) {
      best_gap = gap;
      best = w;
    }
  }
  if (best != 0) {
    ve.top = best;
    ve.set(VeFlag::SurfaceChecked);
  }
  return kOk;
}

// Needs the heights of this layer in the store. Each patch of triangles round a vertex passes its
// sides' heights to the one extrusion that stands for it.
int tfe_bl_assign_layer_heights(const tfe_mesh_t& mesh, tfe_bl_t& bl) {
  for (const Owned<tfe_bl_vtopo_t>& vtopo : bl.topology) {
    if (!vtopo) return kFailure;
    for (int patch = 1; patch <= vtopo->patches.count(); ++patch) {
      // Positions count from 1, and 0 marks a patch without an extrusion.
      const int position = vtopo->patch_ve[patch];
      if (position == 0) continue;
      tfe_bl_ve_t& ve = *vtopo->ves[position - 1];
      bool first = true;
      for (const Triangle& f : vtopo->patches[patch]) {
        if (!tfe_bl_is_surface_triangle(mesh, f)) continue;
        const int id = tfe_mesh_find_face(mesh, f);
        // The patch may list the corners in the other order than the stored triangle, so the side
        // comes from comparing the two.
        const int side = tfe_triangle_same_orientation(mesh.triangles.vertices[id], f) > 0 ? kFrontSide : kBackSide;
        const SideHeight* height = bl.heights.of(id, side);
        if (height != nullptr) take_height(ve, *height, first);
      }
    }
  }
  return kOk;
}

int tfe_bl_insert_points_pass(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, PointPass pass) {
  // The order matters because extrusions are shared: a point that a hexahedron has inserted is
  // skipped when a prism meets it later.
  constexpr std::array<ActionKind, 4> kOrder{ActionKind::ImprintEdge, ActionKind::ImprintQuad, ActionKind::Hexa,
                                             ActionKind::Prism};
  // What came before the first pass may have made tetrahedra without a colour. The retry pass follows the first, whose
  // last repaint left every tetrahedron painted.
  bool unpainted = pass == PointPass::First;
  for (const ActionKind kind : kOrder) {
    const bool imprint = kind == ActionKind::ImprintEdge || kind == ActionKind::ImprintQuad;
    if (pass == PointPass::Retry && imprint) continue;
    for (const Owned<tfe_bl_action_t>& action : bl.actions) {
      if (!action) return kFailure;
      // Validity is asked right before each action, since the points inserted for earlier ones
      // change the mesh.
      if (action->kind != kind || action->has(ActionFlag::Stopped) || !tfe_bl_action_is_valid(mesh, *action)) continue;
      if (tfe_bl_action_is_done(*action) || tfe_bl_action_is_stopped(*action)) continue;
      TFE_TRY(process_action(mesh, bl, work, *action, pass));
      unpainted = true;
    }
    // A kind that processed nothing left the mesh as the last repaint did.
    if (unpainted) repaint(mesh, work);
    unpainted = false;
  }
  return kOk;
}

// Extrusions are counted for every valid action, finished or not, but elements only for finished
// ones. A prism with two points inserted and one rejected, none of them met before, adds 2 and 1
// to those counts and no prism.
int tfe_bl_count_actions(const tfe_mesh_t& mesh, tfe_bl_t& bl, LayerOutcome& outcome) {
  outcome = {};
  ExtrusionCounts& counts = outcome.extrusions;
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (!action) return kFailure;
    if (!tfe_bl_action_is_valid(mesh, *action)) continue;
    // Each extrusion once per layer, whichever action meets it first.
    ExtrusionCounts one;
    tfe_bl_action_count(*action, one);
    counts.inserted += one.inserted;
    counts.uninserted += one.uninserted;
    counts.rejected += one.rejected;
    counts.unused += one.unused;
    counts.warning += one.warning;
    counts.important += one.important;
    counts.mandatory += one.mandatory;
    if (!tfe_bl_action_is_done(*action)) continue;
    switch (action->kind) {
      case ActionKind::ImprintEdge:
        ++outcome.imprint_edge;
        break;
      case ActionKind::ImprintQuad:
        ++outcome.imprint_quad;
        break;
      case ActionKind::Prism:
        ++outcome.extrusion_prism;
        break;
      case ActionKind::Hexa:
        ++outcome.extrusion_hexa;
        break;
    }
  }
  return kOk;
}

}  // namespace tfe
