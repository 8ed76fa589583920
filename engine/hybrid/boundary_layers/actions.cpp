/*
 * Predicts the shape of the element each action would make, and follows the tetrahedra that fill a
 * prism as its points go in. For a rating, the corners are gathered from the extrusions first and
 * then measured; an extrusion without height or position gives no rating rather than an error. For
 * the tetrahedra, tfe_bl_action_reset carries the last one of a layer over as the starting point
 * of the next, and tfe_bl_ve_locate then claims up to three, each found across the face left by
 * the one before. Tetrahedron marks act as colours that tell the layers apart, so callers must
 * pass matching colours to these steps.
 */
#include "hybrid/boundary_layers/actions.h"

#include <cstring>

#include "hybrid/boundary_layers/layer_context.h"
#include "hybrid/element_shape.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

// The measure by which the generator judges the elements it is about to make: their corners and the flatness of their
// quadrangles, whatever their size.
constexpr QualityWeights kActionShape{.corner_angle = 0.5, .planarity = 0.5};

// Local faces run from 1 to 4, which leaves 0 free to mean none.
constexpr int kNoFace = 0;

// The range test comes first, so that 0 or an outdated number never indexes the arrays.
bool is_live_tetra(const tfe_mesh_t& mesh, int t) {
  return t >= 1 && t <= mesh.tetras.count && !mesh.tetras.is_deleted(t);
}

// The neighbour across local face f (1..4, opposite corner f) of t, 0 for none.
int neighbour_across(const tfe_mesh_t& mesh, int t, int face) {
  return is_live_tetra(mesh, t) && face >= 1 && face <= 4 ? mesh.tetras.neighbours[t][face - 1] : 0;
}

// An extrusion shared by the two prisms of a hexahedron is visited twice, and an empty slot is
// passed on as null, so visitors must cope with both.
template <typename Visit>
void for_each_prism_ve(const tfe_bl_action_t& action, Visit visit) {
  if (action.kind == ActionKind::Hexa) {
    for (const Owned<tfe_bl_action_t>& prism : action.sub_actions) {
      if (!prism) continue;
      for (tfe_bl_ve_t* ve : prism->slots()) visit(ve);
    }
  } else {
    for (tfe_bl_ve_t* ve : action.slots()) visit(ve);
  }
}

// The corners of the element that an action would make now: a prism's bottom and top triangles, or a hexahedron's
// bottom and top quadrangles. Not computed when an extrusion has no height or no position.
struct ElementCorners {
  std::array<Vec3, 8> points{};
  int count = 0;

  bool same_as(const ActionRating& rating) const {
    // Bit for bit, so that a rating is read again only where the shape would come out the same.
    return rating.valid &&
           std::memcmp(points.data(), rating.corners.data(), static_cast<std::size_t>(count) * sizeof(Vec3)) == 0;
  }
};

int hexa_corners(const tfe_mesh_t& mesh, const tfe_bl_action_t& hexa, ElementCorners& corners, ActionQuality& out) {
  out = {};
  for (int i = 0; i < 4; ++i) {
    const tfe_bl_ve_t* ve = hexa.ves[i];
    if (ve == nullptr) return kFailure;
    // Slots after an early return are not read, so `mandatory` covers all four only when
    // `computed` is set.
    out.mandatory = out.mandatory || ve->has(VeFlag::Mandatory);
    if (ve->height == 0) return kOk;
    const std::optional<Vec3> top = tfe_bl_ve_position(mesh, *ve, ve->height);
    if (!top) return kOk;
    corners.points[i] = mesh.point(ve->bottom);
    // Corner i + 4 stands above corner i: the top of slot 1 goes to index 5.
    corners.points[i + 4] = *top;
  }
  corners.count = 8;
  out.computed = true;
  return kOk;
}

int element_corners(const tfe_mesh_t& mesh, const tfe_bl_action_t& action, ElementCorners& corners,
                    ActionQuality& out) {
  out = {};
  switch (action.kind) {
    case ActionKind::Prism: {
      PrismPoints points;
      TFE_TRY(tfe_bl_action_points(mesh, action, points));
      out.mandatory = points.mandatory;
      if (!points.computed) return kOk;
      for (int i = 0; i < 3; ++i) {
        corners.points[i] = points.bottom[i];
        corners.points[i + 3] = points.top[i];
      }
      corners.count = 6;
      out.computed = true;
      return kOk;
    }
    case ActionKind::Hexa:
      return hexa_corners(mesh, action, corners, out);
    // Imprints make no volume element here, so they leave `computed` unset and still succeed.
    case ActionKind::ImprintEdge:
    case ActionKind::ImprintQuad:
      break;
  }
  return kOk;
}

// The measure follows the kind, and whatever is not a hexahedron is read as a prism from the first
// six points. Call it only once the corners are computed.
double shape_of(const tfe_bl_action_t& action, const ElementCorners& corners) {
  const std::array<Vec3, 8>& p = corners.points;
  if (action.kind == ActionKind::Hexa) return tfe_geom_hexa_quality(p, nullptr, kActionShape);
  return tfe_geom_prism_quality({p[0], p[1], p[2], p[3], p[4], p[5]}, nullptr, kActionShape);
}

// The quality of the action, read from its rating when its corners have not moved since.
int rate(const tfe_mesh_t& mesh, tfe_bl_action_t& action, Directions directions, ActionQuality& out) {
  ElementCorners corners;
  TFE_TRY(element_corners(mesh, action, corners, out));
  if (!out.computed) return kOk;
  if (corners.same_as(action.rating)) {
    out.quality = action.rating.quality;
    return kOk;
  }
  out.quality = shape_of(action, corners);
  // A shape rated under other directions is returned but not stored, so the stored rating still
  // fits when the standing corners come back.
  if (directions == Directions::Standing) {
    action.rating = {.corners = corners.points, .quality = out.quality, .valid = true};
  }
  return kOk;
}

}  // namespace

Owned<tfe_bl_action_t> tfe_bl_action_new(ActionKind kind) {
  Owned<tfe_bl_action_t> action = make_owned<tfe_bl_action_t>();
  if (action) action->kind = kind;
  return action;
}

// The list takes ownership; after a successful push the position of the action, counted from 1, is
// bl.actions.count().
int tfe_bl_ctx_add_action(tfe_bl_t& bl, Owned<tfe_bl_action_t> action) { return bl.actions.push(std::move(action)); }

bool tfe_bl_ve_is_usable(const tfe_mesh_t& mesh, const tfe_bl_ve_t* ve) {
  if (ve == nullptr) return false;
  const int b = ve->bottom;
  // An extrusion still at its surface vertex has not grown, and is accepted without a look at the
  // mesh. Once it has grown, its bottom must be a live vertex that belongs to a tetrahedron.
  if (b == ve->vertex) return true;
  return b >= 1 && b <= mesh.vertices.count && !mesh.vertices.is_deleted(b) && mesh.vertices.tetra[b] != 0;
}

bool tfe_bl_action_distinct_bottoms(const tfe_mesh_t& mesh, const tfe_bl_action_t& prism) {
  const auto& [a, b, c] = std::array{prism.ves[0], prism.ves[1], prism.ves[2]};
  if (!tfe_bl_ve_is_usable(mesh, a) || !tfe_bl_ve_is_usable(mesh, b) || !tfe_bl_ve_is_usable(mesh, c)) return false;
  // Bottoms 7, 9 and 7 would make a triangle without area, so such a prism is not valid.
  return a->bottom != b->bottom && b->bottom != c->bottom && c->bottom != a->bottom;
}

bool tfe_bl_action_is_valid(const tfe_mesh_t& mesh, const tfe_bl_action_t& action) {
  switch (action.kind) {
    case ActionKind::Prism:
      return tfe_bl_action_distinct_bottoms(mesh, action);
    case ActionKind::Hexa:
      // A null prism, as split_hexa leaves behind when it moves the prisms out, makes the
      // hexahedron invalid; callers rely on this before they read sub_actions.
      return std::ranges::all_of(action.sub_actions, [&](const Owned<tfe_bl_action_t>& prism) {
        return prism && tfe_bl_action_distinct_bottoms(mesh, *prism);
      });
    case ActionKind::ImprintEdge:
    case ActionKind::ImprintQuad:
      return std::ranges::all_of(action.slots(), [&](const tfe_bl_ve_t* ve) { return tfe_bl_ve_is_usable(mesh, ve); });
  }
  return false;
}

// A null extrusion counts as not inserted. With no extrusion to visit the answer is true, so
// validity is a separate question.
bool tfe_bl_action_is_done(const tfe_bl_action_t& action) {
  bool done = true;
  for_each_prism_ve(action,
                    [&](const tfe_bl_ve_t* ve) { done = done && ve != nullptr && ve->status == VeStatus::Inserted; });
  return done;
}

// One stopped extrusion is enough, while null ones are ignored. An action with one inserted and
// two uninserted extrusions is neither done nor stopped.
bool tfe_bl_action_is_stopped(const tfe_bl_action_t& action) {
  bool stopped = false;
  for_each_prism_ve(
      action, [&](const tfe_bl_ve_t* ve) { stopped = stopped || (ve != nullptr && ve->status == VeStatus::Stopped); });
  return stopped;
}

// `bottom` is where the extrusion stands now and `base` its surface vertex; the two agree until it
// has grown. An early return leaves the arrays partly filled, so read them only when `computed` is
// set.
int tfe_bl_action_points(const tfe_mesh_t& mesh, const tfe_bl_action_t& prism, PrismPoints& points) {
  points = {};
  for (int i = 0; i < 3; ++i) {
    const tfe_bl_ve_t* ve = prism.ves[i];
    if (ve == nullptr) return kFailure;
    points.bottom[i] = mesh.point(ve->bottom);
    points.base[i] = mesh.point(ve->vertex);
    points.mandatory = points.mandatory || ve->has(VeFlag::Mandatory);
    if (ve->height == 0) return kOk;
    const std::optional<Vec3> top = tfe_bl_ve_position(mesh, *ve, ve->height);
    if (!top) return kOk;
    points.top[i] = *top;
  }
  points.computed = true;
  return kOk;
}

// Always measures afresh and leaves the stored rating alone, which is what lets it take a const
// action.
int tfe_bl_action_quality(const tfe_mesh_t& mesh, const tfe_bl_action_t& action, ActionQuality& out) {
  ElementCorners corners;
  TFE_TRY(element_corners(mesh, action, corners, out));
  if (out.computed) out.quality = shape_of(action, corners);
  return kOk;
}

// Pass only an action of kind Hexa: the corners are gathered as eight points, but shape_of chooses
// the measure by kind.
int tfe_bl_action_quality_hexa(const tfe_mesh_t& mesh, const tfe_bl_action_t& hexa, ActionQuality& out) {
  ElementCorners corners;
  TFE_TRY(hexa_corners(mesh, hexa, corners, out));
  if (out.computed) out.quality = shape_of(hexa, corners);
  return kOk;
}

// Finds the lowest quality among the live actions that share an extrusion with this one, itself
// included where its extrusions list it. Prisms inside a hexahedron are skipped, and so is any
// action that uses the extrusion `check.without`. If nothing could be rated, `out.computed` stays
// unset.
int tfe_bl_action_check(const tfe_mesh_t& mesh, const tfe_bl_action_t& action, WorstAround& out,
                        const AroundCheck& check) {
  out = {};
  const std::span<tfe_bl_ve_t* const> slots = action.slots();
  // An action met through an earlier slot has already had its say in the minimum.
  const auto met_before = [&](std::size_t slot, const tfe_bl_action_t* around) {
    return std::ranges::any_of(slots.first(slot), [&](const tfe_bl_ve_t* earlier) {
      return earlier != nullptr && std::ranges::find(earlier->actions, around) != earlier->actions.end();
    });
  };
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    const tfe_bl_ve_t* ve = slots[slot];
    if (ve == nullptr) continue;
    for (tfe_bl_action_t* around : ve->actions) {
      if (!tfe_bl_action_is_valid(mesh, *around) || around->has(ActionFlag::Stopped) ||
          around->has(ActionFlag::SubAction) || met_before(slot, around) ||
          (check.without != nullptr && std::ranges::find(around->slots(), check.without) != around->slots().end())) {
        continue;
      }
      ActionQuality quality;
      TFE_TRY(rate(mesh, *around, check.directions, quality));
      if (!quality.computed) continue;
      // The first rating is taken as it is, so no starting value can pass for a result.
      out.worst = out.computed ? std::min(out.worst, quality.quality) : quality.quality;
      out.computed = true;
      // The answer may then lie above the true minimum: with a limit of 0.3 and qualities 0.7, 0.2
      // and 0.1, the walk ends at 0.2 and the last is not rated.
      if (check.stop_at && out.worst <= *check.stop_at) return kOk;
    }
  }
  return kOk;
}

// Works for any kind of action. The Counted flag stays set, so an extrusion shared by several
// actions is counted only with the first; `counts` starts from zero on each call, so totals over
// several actions are up to the caller.
void tfe_bl_action_count(const tfe_bl_action_t& hexa, ExtrusionCounts& counts) {
  counts = {};
  for_each_prism_ve(hexa, [&](tfe_bl_ve_t* ve) {
    if (ve == nullptr || ve->has(VeFlag::Counted)) return;
    ve->set(VeFlag::Counted);
    switch (ve->status) {
      case VeStatus::Unused:
        ++counts.unused;
        // Returning here keeps unused extrusions out of the warning, important and mandatory
        // counts.
        return;
      case VeStatus::Inserted:
        ++counts.inserted;
        break;
      case VeStatus::Stopped:
        ++counts.rejected;
        break;
      case VeStatus::Uninserted:
        ++counts.uninserted;
        break;
    }
    if (ve->has(VeFlag::Warning)) ++counts.warning;
    if (ve->has(VeFlag::Important)) ++counts.important;
    if (ve->has(VeFlag::Mandatory)) ++counts.mandatory;
  });
}

void tfe_bl_action_reset(const tfe_mesh_t& mesh, tfe_bl_action_t& action, int colour) {
  if (action.kind == ActionKind::Prism) {
    action.previous_tet = 0;
    action.previous_face = kNoFace;
    // Only the third tetrahedron closes the prism, so it alone can lead into the next layer. If it
    // is missing, gone or of another colour, previous_tet stays 0 and the next search starts from
    // the bottom triangle.
    const int last = action.tets[2];
    if (is_live_tetra(mesh, last) && mesh.tetras.mark[last] == colour) {
      action.previous_tet = last;
      action.previous_face = action.face;
    }
    action.tets = {};
    action.face = kNoFace;
  } else if (action.kind == ActionKind::Hexa) {
    for (const Owned<tfe_bl_action_t>& prism : action.sub_actions) {
      if (prism) tfe_bl_action_reset(mesh, *prism, colour);
    }
  }
  // Stopped itself is not cleared, so a stopped action stays out of the following layers.
  if (action.has(ActionFlag::Stopped)) action.set(ActionFlag::Retired);
  action.clear(ActionFlag::Protected);
  action.clear(ActionFlag::Extracted);
  action.element = 0;
}

// A corner without topology or extrusion leaves a null slot and is no error; validity tests catch
// it later. The extrusions keep the address of the prism, so the object must stay in place, and a
// second call would list it again.
int tfe_bl_selecter_collect(const tfe_bl_t& bl, tfe_bl_action_t& prism) {
  for (int i = 0; i < 3; ++i) {
    const tfe_bl_vtopo_t* vtopo = tfe_bl_topology_of(bl, prism.triangle[i]);
    tfe_bl_ve_t* ve = vtopo == nullptr ? nullptr : tfe_bl_ve_of_triangle(*vtopo, prism.triangle);
    prism.ves[i] = ve;
    if (ve != nullptr) TFE_TRY(ve->actions.push(&prism));
  }
  return kOk;
}

int tfe_bl_ve_find_tet(tfe_mesh_t& mesh, const tfe_bl_action_t& prism, const tfe_bl_ve_t* ve, int colour, int& tet) {
  tet = 0;
  const int bottom = ve == nullptr ? 0 : ve->bottom;
  int candidate = 0;
  // There are three starting points: the face left by the last tetrahedron of this layer, the
  // bottom triangle when no earlier layer is known, or the face on which the earlier layer ended.
  if (prism.face != kNoFace) {
    candidate = neighbour_across(mesh, prism.tets[1] != 0 ? prism.tets[1] : prism.tets[0], prism.face);
  } else if (prism.previous_tet == 0) {
    if (std::ranges::any_of(prism.slots(), [](const tfe_bl_ve_t* at) { return at == nullptr; })) return kOk;
    const Triangle bottoms{prism.ves[0]->bottom, prism.ves[1]->bottom, prism.ves[2]->bottom};
    TFE_TRY(tfe_mesh_triangle_tetra_on_side(mesh, bottoms, false, candidate));
  } else {
    candidate = neighbour_across(mesh, prism.previous_tet, prism.previous_face);
  }
  // A candidate that fails one of these tests is no error: `tet` stays 0, and the caller reads
  // that as not found.
  if (is_live_tetra(mesh, candidate) && holds(mesh.tetras.vertices[candidate], bottom) &&
      mesh.tetras.mark[candidate] == colour) {
    tet = candidate;
  }
  return kOk;
}

// Claims the tetrahedron between the bottom and the top of one extrusion. For a triangle a, b, c
// whose points go in as a', b', c', the three are (a, b, c, a'), (b, c, a', b') and (c, a', b',
// c'). Not for a prism already protected, whose three slots are full.
int tfe_bl_ve_locate(tfe_mesh_t& mesh, tfe_bl_action_t& prism, const tfe_bl_ve_t* ve, int colour, int new_colour) {
  int t = 0;
  TFE_TRY(tfe_bl_ve_find_tet(mesh, prism, ve, colour, t));
  if (t == 0 || !holds(mesh.tetras.vertices[t], ve->top)) return kOk;
  const int corner = position_of(mesh.tetras.vertices[t], ve->bottom);
  mesh.tetras.mark[t] = static_cast<std::uint8_t>(new_colour);
  // The face opposite the old bottom is the new front, from which the next search steps on. A
  // bottom at index 0 gives face 1.
  prism.face = corner + 1;
  for (int slot = 0; slot < 3; ++slot) {
    if (prism.tets[slot] != 0) continue;
    prism.tets[slot] = t;
    if (slot == 2) prism.set(ActionFlag::Protected);
    break;
  }
  return kOk;
}

int tfe_bl_action_find_tets(tfe_mesh_t& mesh, std::array<Owned<tfe_bl_action_t>, 2>& prisms, const tfe_bl_ve_t* ve,
                            std::array<int, 2>& tets, int colour, int previous_colour) {
  const auto search = [&] {
    tets = {};
    for (int i = 0; i < 2; ++i) {
      // A protected prism already has its three tetrahedra, so its entry stays 0. Both prisms must
      // exist.
      if (!prisms[i]->has(ActionFlag::Protected)) TFE_TRY(tfe_bl_ve_find_tet(mesh, *prisms[i], ve, colour, tets[i]));
    }
    return kOk;
  };
  TFE_TRY(search());
  if (tets[0] != 0 || tets[1] != 0) return kOk;

  // Both previous locations may lead into one tetrahedron of the previous layer that lies between the two prisms: step
  // over it through its two faces that leave that layer.
  const auto stepped = [&](const tfe_bl_action_t& prism) {
    // Applies only before anything is located in this layer; afterwards the search no longer uses
    // previous_tet.
    return prism.face == kNoFace && prism.previous_tet != 0
               ? neighbour_across(mesh, prism.previous_tet, prism.previous_face)
               : 0;
  };
  const int between = stepped(*prisms[0]);
  if (between == 0 || between != stepped(*prisms[1]) || mesh.tetras.mark[between] != previous_colour) return kOk;
  std::array<int, 2> exits{};
  int count = 0;
  for (int face = 0; face < 4; ++face) {
    const int next = mesh.tetras.neighbours[between][face];
    if (next == 0 || mesh.tetras.mark[next] == previous_colour) continue;
    // Counting goes on past two so that three exits are told from two, while the array is never
    // overrun. With faces 1 and 2 leading to the previous colour and 3 and 4 elsewhere, the exits
    // are 3 and 4.
    if (count < 2) exits[count] = face + 1;
    ++count;
  }
  if (count != 2) return kOk;
  for (int i = 0; i < 2; ++i) {
    // These stay changed even if the second search finds nothing, so later searches also start
    // beyond the tetrahedron in between.
    prisms[i]->previous_tet = between;
    prisms[i]->previous_face = exits[i];
  }
  return search();
}

}  // namespace tfe
