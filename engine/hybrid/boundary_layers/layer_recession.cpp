#include "hybrid/boundary_layers/layer_recession.h"

#include <algorithm>
#include <array>
#include <map>

#include "hybrid/boundary_layers/layer_points.h"
#include "hybrid/element_shape.h"
#include "kernel/containers/tuple_map.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/run_context.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/surface_complexes.h"

namespace tfe {
namespace {

// Rounds over the points whose collapse was refused.
constexpr int kMaxRounds = 5;

int surface_vertex_under(const tfe_mesh_t& mesh, int v) {
  const int root = mesh.vertices.layer_root.value_or(v, 0);
  return root > 0 ? root : v;
}

// The action that built the layer element c, found by the surface triangle under its base; null when none.
tfe_bl_action_t* action_of_element(const tfe_mesh_t& mesh, const tfe_bl_t& bl, int c) {
  const std::span<const int> vertices = tfe_complex_vertices(mesh, c);
  const bool prism = vertices.size() == 6;
  if (!prism && vertices.size() != 8) return nullptr;
  std::array<int, 4> base{};
  for (std::size_t i = 0; i < vertices.size() / 2; ++i) base[i] = surface_vertex_under(mesh, vertices[i]);
  const std::array<Triangle, 4> candidates{Triangle{base[0], base[1], base[2]}, Triangle{base[0], base[2], base[3]},
                                           Triangle{base[0], base[1], base[3]}, Triangle{base[1], base[2], base[3]}};
  for (std::size_t i = 0; i < (prism ? 1 : candidates.size()); ++i) {
    const int* position = (prism ? bl.prism_map : bl.hexa_map).find(candidates[i]);
    if (position == nullptr) continue;
    tfe_bl_action_t* action = bl.actions[*position - 1].get();
    if (action != nullptr && action->kind == (prism ? ActionKind::Prism : ActionKind::Hexa)) return action;
  }
  return nullptr;
}

// The imprint quadrangles on the sides of a prism or hexahedron of the layers that goes: they would stand on the
// surface with the tetrahedra left in its place behind them.
void drop_imprints_beside(tfe_mesh_t& mesh, int c) {
  const std::span<const int> corners = tfe_complex_vertices(mesh, c);
  if (corners.size() != 6 && corners.size() != 8) return;
  const std::size_t half = corners.size() / 2;
  std::array<int, 8> vertices{};
  std::copy(corners.begin(), corners.end(), vertices.begin());
  for (std::size_t i = 0; i < half; ++i) {
    const std::size_t j = (i + 1) % half;
    const int b0 = vertices[i];
    const int b1 = vertices[j];
    const int t0 = vertices[i + half];
    const int t1 = vertices[j + half];
    for (const Triangle& f : {Triangle{b0, b1, t1}, Triangle{b0, b1, t0}}) {
      const int face = tfe_mesh_find_surface_triangle(mesh, f);
      const int s = face == 0 ? 0 : tfe_surface_complex_of_triangle(mesh, face);
      if (s == 0 || mesh.surface_complexes.groups[s].priority < 1) continue;
      const std::span<const int> quad = tfe_surface_complex_get_vertices(mesh, s);
      const bool beside = quad.size() == 4 &&
                          std::ranges::all_of(quad, [&](int v) { return v == b0 || v == b1 || v == t0 || v == t1; });
      if (beside) {
        tfe_surface_complex_delete(mesh, s);
        break;
      }
    }
  }
}

// The layers' complexes that never got their tetrahedra go, and the actions that made them in the last layer stop:
// their points are then free. One of an earlier layer counts against its action too, and takes the action's complexes
// of the layers above it along, which would otherwise stand over tetrahedra. A layer's complexes have its number as
// priority.
void drop_uninserted(tfe_mesh_t& mesh, tfe_bl_t& bl) {
  std::map<const tfe_bl_action_t*, int> lowest_dropped;
  const auto drop = [&](int c, tfe_bl_action_t* action) {
    if (action != nullptr && action->element != c) {
      --action->layers;
      action->stop_for(LayerStop::Unrecovered);
    }
    drop_imprints_beside(mesh, c);
    tfe_complex_delete(mesh, c);
  };
  for (int c = tfe_complex_count(mesh); c >= 1; --c) {
    const int priority = mesh.complexes.groups[c].priority;
    if (tfe_complex_is_deleted(mesh, c) || priority < 1 || priority > bl.layer) continue;
    if (tfe_complex_first_tetra(mesh, c) != 0) continue;
    tfe_bl_action_t* action = action_of_element(mesh, bl, c);
    if (action != nullptr) {
      const auto [entry, added] = lowest_dropped.try_emplace(action, priority);
      if (!added) entry->second = std::min(entry->second, priority);
    }
    drop(c, action);
  }
  for (int c = tfe_complex_count(mesh); c >= 1 && !lowest_dropped.empty(); --c) {
    const int priority = mesh.complexes.groups[c].priority;
    if (tfe_complex_is_deleted(mesh, c) || priority < 1 || priority > bl.layer) continue;
    tfe_bl_action_t* action = action_of_element(mesh, bl, c);
    const auto dropped = lowest_dropped.find(action);
    if (dropped != lowest_dropped.end() && priority > dropped->second) drop(c, action);
  }
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (!action || action->kind == ActionKind::ImprintQuad || action->element == 0) continue;
    if (action->element <= tfe_complex_count(mesh) && !tfe_complex_is_deleted(mesh, action->element)) continue;
    action->element = 0;
    --action->layers;
    action->stop_for(LayerStop::Unrecovered);
  }
}

bool is_layer_point(const tfe_mesh_t& mesh, int v) {
  const VertexStore& vertices = mesh.vertices;
  const int base = vertices.layer_root[v];
  return vertices.kind(v) == VertexKind::Volume && base != 0 && base != v && vertices.tetra[v] != 0;
}

// The layer points that no complex holds, in id order. The stamps are free again when it returns.
int list_free_points(tfe_mesh_t& mesh, bool inserted_only, tfe_intlist_t& points) {
  points.clear();
  const std::uint32_t held = tfe_mesh_next_vertex_stamp(mesh);
  if (held == 0) return kFailure;
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (tfe_complex_is_deleted(mesh, c) || (inserted_only && tfe_complex_first_tetra(mesh, c) == 0)) continue;
    for (const int v : tfe_complex_vertices(mesh, c)) mesh.vertices.stamp[v] = held;
  }
  for (const int v : LiveIds(mesh.vertices)) {
    if (is_layer_point(mesh, v) && mesh.vertices.stamp[v] != held) TFE_TRY(points.push(v));
  }
  return kOk;
}

// Merges the point into a neighbour, removing edges round it where no collapse is allowed at first; `removed` when it
// went. Any colour will do: the tetrahedra located for the prisms that failed are frozen until the next layer.
int collapse_point(tfe_mesh_t& mesh, tfe_bl_work_t& work, int v, bool& removed) {
  TFE_TRY(tfe_bl_clear_close_vertex(mesh, work, v, 0));
  removed = mesh.vertices.is_deleted(v);
  return kOk;
}

// ---- the warning

constexpr int kReasonCount = static_cast<int>(LayerStop::Outside) + 1;

const char* reason_text(LayerStop reason) {
  switch (reason) {
    case LayerStop::Needle:
      return "needles below the layer height";
    case LayerStop::ThinWall:
      return "a wall thinner than the layers";
    case LayerStop::KnifeEdge:
      return "a knife edge";
    case LayerStop::Inverted:
      return "an inverted direction";
    case LayerStop::Unrecovered:
      return "elements that could not be recovered";
    case LayerStop::Unconformable:
      return "elements that could not be made conformal";
    case LayerStop::Outside:
      return "a side that faces out of the domain";
    case LayerStop::Border:
    case LayerStop::None:
      break;
  }
  return "the end of the layers next to it";
}

// The triangle of the prism, and whether its side was asked for a first layer.
int asked_triangle(const tfe_mesh_t& mesh, const tfe_bl_heights_t& heights, const Triangle& triangle) {
  const int id = tfe_mesh_find_face(mesh, triangle);
  if (id == 0) return 0;
  const int side = tfe_triangle_same_orientation(mesh.triangles.vertices[id], triangle) > 0 ? kFrontSide : kBackSide;
  const SideHeight* height = heights.of(id, side);
  return height != nullptr && height->set && height->height != 0 ? id : 0;
}

void record_action(const tfe_mesh_t& mesh, const tfe_bl_heights_t& heights, const tfe_bl_action_t& action,
                   std::span<const Triangle> triangles, IdArray<TriangleLayers>& records) {
  const bool short_of_layers = action.has(ActionFlag::Stopped) && action.stop != LayerStop::None;
  for (const Triangle& triangle : triangles) {
    const int id = asked_triangle(mesh, heights, triangle);
    if (id == 0) continue;
    TriangleLayers& record = records[id];
    record.asked = true;
    if (short_of_layers && record.stop == 0) record.stop = static_cast<std::uint8_t>(action.stop);
  }
}

// The layer elements standing on each triangle that asked for layers: the inserted prisms and hexahedra of the layers,
// found by the surface vertices under their first corners. A hexahedron stands on both halves of its quadrangle.
int count_layer_elements(const tfe_mesh_t& mesh, const IdArray<TriangleLayers>& records, IdArray<int>& kept) {
  const TriangleStore& triangles = mesh.triangles;
  TFE_TRY(kept.assign(triangles.count, 0));
  TupleMap<tfe_tripleset_t, int> asked;
  for (const int f : LiveIds(triangles)) {
    if (records[f].asked) TFE_TRY(asked.set(triangles.vertices[f], f));
  }
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (tfe_complex_is_deleted(mesh, c) || mesh.complexes.groups[c].priority < 1) continue;
    if (tfe_complex_first_tetra(mesh, c) == 0) continue;
    const std::span<const int> vertices = tfe_complex_vertices(mesh, c);
    if (vertices.size() != 6 && vertices.size() != 8) continue;
    std::array<int, 4> base{};
    for (std::size_t i = 0; i < vertices.size() / 2; ++i) base[i] = surface_vertex_under(mesh, vertices[i]);
    const std::array<Triangle, 4> halves{Triangle{base[0], base[1], base[2]}, Triangle{base[0], base[2], base[3]},
                                         Triangle{base[0], base[1], base[3]}, Triangle{base[1], base[2], base[3]}};
    for (std::size_t i = 0; i < (vertices.size() == 6 ? 1 : halves.size()); ++i) {
      if (const int* f = asked.find(halves[i]); f != nullptr) ++kept[*f];
    }
  }
  return kOk;
}

struct TagShortfall {
  int asked = 0;  // triangles with layers asked of them
  int short_of_layers = 0;
  int bare = 0;  // asked, and without any layer
  std::array<int, kReasonCount> reasons{};
};

int send_warning(tfe_mesh_t& mesh, int tag, const TagShortfall& shortfall) {
  const auto most = std::ranges::max_element(shortfall.reasons);
  const auto reason = static_cast<LayerStop>(most - shortfall.reasons.begin());
  const int receded = std::max(shortfall.short_of_layers, shortfall.bare);
  const std::array<int, 4> data{tag, receded, shortfall.asked, static_cast<int>(reason)};
  std::array<char, 256> text;
  if (shortfall.bare == shortfall.asked) {
    std::snprintf(text.data(), text.size(),
                  "No boundary layer on tag %d : none of its %d triangles got one, mostly for %s\n", tag,
                  shortfall.asked, reason_text(reason));
  } else {
    std::snprintf(text.data(), text.size(),
                  "Boundary layers receded on tag %d : %d of its %d triangles got fewer layers than asked, mostly for "
                  "%s\n",
                  tag, receded, shortfall.asked, reason_text(reason));
  }
  return tfe_mesh_send_message_data(mesh, kMessageLayersReceded, data, {}, text.data());
}

}  // namespace

int tfe_bl_record_shortfall(tfe_mesh_t& mesh, const tfe_bl_t& bl) {
  if (!tfe_mesh_has_layer_constraints(mesh)) return kOk;
  IdArray<TriangleLayers>& records = mesh.triangles.layers;
  // A mesh meshed again, as in an update, holds the layers of the earlier run, and no layer grows through them: what
  // that run found of a triangle stands, unless it left the triangle bare and these layers grew on it.
  const IdArray<TriangleLayers> earlier = std::move(records);
  TFE_TRY(create_array(mesh.triangles, records));
  tfe_bl_heights_t heights;
  TFE_TRY(tfe_bl_heights_new(mesh, heights));
  TFE_TRY(tfe_bl_compute_heights(mesh, heights, 1));
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (!action) continue;
    if (action->kind == ActionKind::Prism) {
      record_action(mesh, heights, *action, std::span(&action->triangle, 1), records);
    } else if (action->kind == ActionKind::Hexa && action->sub_actions[0] && action->sub_actions[1]) {
      const std::array<Triangle, 2> triangles{action->sub_actions[0]->triangle, action->sub_actions[1]->triangle};
      record_action(mesh, heights, *action, triangles, records);
    }
  }
  const auto earlier_record = [&](int f) { return earlier.covers(f) && earlier[f].asked ? &earlier[f] : nullptr; };
  for (const int f : LiveIds(mesh.triangles)) {
    if (earlier_record(f) != nullptr) records[f].asked = true;
  }
  IdArray<int> kept;
  TFE_TRY(count_layer_elements(mesh, records, kept));
  for (const int f : LiveIds(mesh.triangles)) {
    const TriangleLayers* before = earlier_record(f);
    if (before != nullptr && (before->kept > 0 || kept[f] == 0)) {
      records[f] = *before;
    } else {
      records[f].kept = kept[f];
    }
  }
  return kOk;
}

int tfe_bl_warn_receded(tfe_mesh_t& mesh) {
  IdArray<TriangleLayers>& records = mesh.triangles.layers;
  if (!records.exists()) return kOk;
  IdArray<int> kept;
  TFE_TRY(count_layer_elements(mesh, records, kept));
  std::map<int, TagShortfall> tags;
  for (const int f : LiveIds(mesh.triangles)) {
    TriangleLayers& record = records[f];
    if (!record.asked) continue;
    // An element that stood when the layers ended and is gone now was taken out to make the mesh conformal.
    if (kept[f] < record.kept && record.stop == 0) record.stop = static_cast<std::uint8_t>(LayerStop::Unconformable);
    record.kept = kept[f];
    TagShortfall& tag = tags[mesh.triangles.tag[f]];
    ++tag.asked;
    if (kept[f] == 0) ++tag.bare;
    if (record.stop != 0) {
      ++tag.short_of_layers;
      ++tag.reasons[record.stop];
    }
  }
  for (const auto& [tag, shortfall] : tags) {
    if (shortfall.short_of_layers > 0 || shortfall.bare > 0) TFE_TRY(send_warning(mesh, tag, shortfall));
  }
  return kOk;
}

int tfe_bl_recede(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, bool inserted_only, RecessionCounts& counts) {
  counts = {};
  if (inserted_only) drop_uninserted(mesh, bl);
  tfe_intlist_t& points = work.receding;
  TFE_TRY(list_free_points(mesh, inserted_only, points));
  // A point whose collapse is refused may go once its neighbours have: the rounds end when one takes none.
  for (int round = 0; round < kMaxRounds && !points.empty(); ++round) {
    int kept = 0;
    for (const int v : points) {
      if (!is_layer_point(mesh, v)) continue;
      bool removed = false;
      TFE_TRY(collapse_point(mesh, work, v, removed));
      if (removed) {
        ++counts.removed;
      } else {
        points[kept++] = v;
      }
    }
    const bool progress = kept < points.count();
    points.truncate(kept);
    if (!progress) break;
  }
  counts.kept = points.count();
  return kOk;
}

}  // namespace tfe
