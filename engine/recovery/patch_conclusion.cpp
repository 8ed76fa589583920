/*
 * Settles an attempt on a triangle once its front has stopped growing. The patch is copied into
 * fans, and its new apexes are merged into neighbours in the mesh, with the fans updated after
 * each merge so that they keep describing the patch. What remains then decides the outcome: the
 * triangle itself is there, or the leftover pieces take its place on the surface, or the attempt
 * has failed.
 */
#include "kernel/domains/tags.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/messages.h"
#include "kernel/search/tetra_search.h"
#include "operators/surface_entities.h"
#include "recovery/bookkeeping.h"
#include "recovery/patch.h"
#include "recovery/vertex_elimination.h"

namespace tfe {
namespace {

// For each vertex of the patch, the far sides of its triangles. The width of the table orders the new triangles.
using Fans = tfe_int_to_pairs_t;
constexpr int kFanWidth = 11;

// The first case also holds closed patches to 21 passes. An open front still gets 71 in the last
// case, because eliminating its vertices can bring the triangle about all the same.
EliminationEffort effort_for(const Patch& patch) {
  const bool closed = patch.front.front_edges() <= 0;
  const bool may_split_surface = patch.params.intersection_phase;
  const int splits = elimination_splits(closed, may_split_surface);
  if (may_split_surface || patch.variant == PatchVariant::AtResolution) {
    return {.passes = 21, .passes_without_gain = 3, .splits = splits};
  }
  if (closed) return {.passes = 211, .passes_without_gain = 7, .splits = splits};
  return {.passes = 71, .passes_without_gain = 5, .splits = splits};
}

// Enters the triangle under each of its corners: (1, 2, 3) gives vertex 1 the side between 2 and
// 3, and likewise for the others. Removal has to take out all three entries.
int add_to_fans(Fans& fans, const Triangle& triangle) {
  for (int i = 0; i < 3; ++i) TFE_TRY(fans.insert(triangle[i], opposite_sides_of(triangle)[i]));
  return kOk;
}

// Follows in the fans what the merge did in the mesh. With (9, 5, 6), (9, 6, 7) and (9, 7, 5),
// merging 9 into 5 drops the two triangles that hold 5, as they collapse, and turns the other into
// (5, 6, 7).
int merge_in_fans(Fans& fans, int v, int target) {
  for (const Edge& side : fans.values_of(v)) {
    const Triangle triangle{v, side[0], side[1]};
    for (int i = 0; i < 3; ++i) fans.remove(triangle[i], opposite_sides_of(triangle)[i]);
    if (!holds(side, target)) TFE_TRY(add_to_fans(fans, {target, side[0], side[1]}));
  }
  return kOk;
}

// Merges v into one of its neighbours in the patch, which so stays in its plane.
int eliminate(Patch& patch, Fans& fans, int v, int max_splits, bool& merged) {
  // A scratch set of the recovery state, refilled for each vertex. As the target set it confines
  // the merge to vertices that share a patch triangle with v.
  tfe_intset_t& neighbours = patch.state.chain_set;
  neighbours.clear();
  for (const Edge& side : fans.values_of(v)) {
    for (const int end : side) TFE_TRY(neighbours.insert(end));
  }
  const auto operation =
      patch.variant == PatchVariant::Exact ? tfe_recover_eliminate_vertex : tfe_recover_eliminate_vertex_alt;
  int target = 0;
  TFE_TRY(operation(patch.mesh, v, {.target_set = &neighbours, .max_splits = max_splits}, patch.params, patch.state,
                    target));
  merged = target != 0;
  return merged ? merge_in_fans(fans, v, target) : kOk;
}

// Surface vertices among the apexes are passed over. They are counted once at the start, and the
// work is done when only they are left.
int eliminate_inner_vertices(Patch& patch, Fans& fans, tfe_intlist_t& inner) {
  const auto is_surface = [&](int v) { return patch.mesh.vertices.is_surface(v); };
  const auto staying = std::count_if(inner.begin(), inner.end(), is_surface);
  const EliminationEffort effort = effort_for(patch);
  bool gained = false;
  for (int pass = 1; pass <= effort.passes && inner.count() > staying; ++pass) {
    // With a limit of 7, passes 1 to 7 run in any case, and a later one only if the pass before it
    // merged something.
    if (pass > effort.passes_without_gain && !gained) break;
    gained = false;
    for (int i = 0; i < inner.count();) {
      TFE_TRY(tfe_mesh_poll_interrupt(patch.mesh));
      bool merged = false;
      // The first pass allows no splits, so whatever it merges costs none.
      if (!is_surface(inner[i])) TFE_TRY(eliminate(patch, fans, inner[i], pass == 1 ? 0 : effort.splits, merged));
      gained = gained || merged;
      if (merged) {
        // The last vertex takes the freed place, so the index stays to visit it.
        inner.swap_remove(i);
      } else {
        ++i;
      }
    }
  }
  return kOk;
}

// Each triangle comes up three times, once from each corner, and the set keeps it once.
int list_triangles(const Fans& fans, tfe_tripleset_t& triangles) {
  for (const int v : fans.keys()) {
    for (const Edge& side : fans.values_of(v)) TFE_TRY(triangles.insert({v, side[0], side[1]}));
  }
  return kOk;
}

bool has_split_side(const tfe_mesh_t& mesh, const Triangle& triangle) {
  const std::array<Edge, 3> sides = sides_of(triangle);
  return std::any_of(sides.begin(), sides.end(),
                     [&](const Edge& side) { return tfe_recover_boundary_edge_between(mesh, side) != 0; });
}

// Makes a piece part of the surface under the tags of the whole triangle. A face that exists
// already is reused and merges those tags with its own; a new one copies the attributes.
int add_to_surface(Patch& patch, const Triangle& piece) {
  tfe_mesh_t& mesh = patch.mesh;
  const int whole = patch.surface_triangle;
  for (const int v : piece) mesh.vertices.set_kind(v, VertexKind::Surface);
  int f = tfe_mesh_find_face(mesh, piece);
  if (f != 0) {
    ++patch.triangles_reused;
    mesh.triangles.side_domains.set_if_exists(f, {});
    return tfe_mesh_merge_face_tags(mesh, f, whole);
  }
  ++patch.triangles_created;
  TFE_TRY(tfe_mesh_add_face(mesh, piece, f));
  TFE_TRY(tfe_mesh_copy_triangle_attrs(mesh, whole, f, mesh.triangles.has(whole, TriangleFlag::Input)));
  mesh.triangles.input_id.reset(f);  // pieces that shared an id would share one slot of the output
  return kOk;
}

int replace_triangle(Patch& patch, const Fans& fans, bool& replaced) {
  tfe_tripleset_t pieces;
  TFE_TRY(list_triangles(fans, pieces));
  // All pieces are examined before the first is added, so a refusal leaves the surface as it was.
  replaced = std::none_of(pieces.begin(), pieces.end(),
                          [&](const Triangle& piece) { return has_split_side(patch.mesh, piece); });
  if (!replaced) {
    tfe_mesh_log(patch.mesh, kVerboseStages, "Almost unexpected non-compatible edge \n");
    return kOk;
  }
  for (const Triangle& piece : pieces) TFE_TRY(add_to_surface(patch, piece));
  // When the patch has come down to the triangle itself, it is its own piece and is not struck off
  // here.
  if (!pieces.contains(patch.triangle)) {
    tfe_recover_mark_triangle_recovered(patch.mesh, patch.state, patch.surface_triangle);
  }
  return kOk;
}

}  // namespace

int tfe_triins_conclude(Patch& patch, bool& present) {
  const tfe_triins_t& front = patch.front;
  Fans fans(kFanWidth);
  for (const Triangle& triangle : front.patch_triangles()) TFE_TRY(add_to_fans(fans, triangle));
  // Has to be a different list from chain_set, which eliminate refills while this one is being
  // walked.
  tfe_intlist_t& inner = patch.state.chain_done;
  TFE_TRY(inner.assign(front.new_apexes()));
  TFE_TRY(eliminate_inner_vertices(patch, fans, inner));

  const bool closed = front.front_edges() == 0;
  const bool sides_whole = front.split_links() == 0;
  // A closed patch with unsplit sides and no apex left can only be the triangle itself.
  present = closed && sides_whole && inner.empty();
  if (present) return kOk;
  if (closed && patch.params.intersection_phase) {
    // Without a surface triangle there is nothing to replace, and the closed patch counts as
    // success.
    present = true;
    return patch.surface_triangle == 0 ? kOk : replace_triangle(patch, fans, present);
  }
  // The triangle may exist although the front stayed open or vertices remain, so the mesh is
  // asked. A split side rules it out without a search.
  int t = 0;
  if (sides_whole) TFE_TRY(tfe_mesh_find_tetra_of_triangle(patch.mesh, patch.triangle, /*global=*/false, t));
  present = t != 0;
  return kOk;
}

}  // namespace tfe
