// The flip of a group of tetrahedra to the other side of the wrap, and the pass that looks for one.
#include <algorithm>

#include "kernel/mesh/random.h"
#include "kernel/mesh/stamps.h"
#include "wrapping/exact_wrap.h"
#include "wrapping/wrap_flood.h"

namespace tfe {
namespace {

// A flip must take away this much more than it brings.
constexpr double kGainFactor = 1.00001;

// The two sides of the trade a flip makes: the weighted face area and the external penalties that
// would vanish from the wrap, and those that would appear.
struct Balance {
  double removed = 0;
  double added = 0;
};

bool is_movable(int wrap_class) { return wrap_class == kClassSeedSide || wrap_class == kClassOtherSide; }

// The direction of a threshold allows only one of the two classes.
bool direction_allows(double threshold, int wrap_class) {
  // A positive threshold lets only kClassSeedSide groups move, a negative one only kClassOtherSide
  // groups, and 0 lets both move.
  return !(threshold > 0 && wrap_class == kClassOtherSide) && !(threshold < 0 && wrap_class == kClassSeedSide);
}

// Prices the flip without changing anything. The group must already carry the stamp in_group,
// since that stamp alone tells an inner face from one on the group's border. A border face that
// separates the two sides now will stop doing so, so its cost counts as removed; a border face
// between equal sides will start to separate them, so its cost counts as added.
Balance weigh(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, const tfe_intlist_t& group, std::uint32_t in_group,
              int wrap_class) {
  Balance balance;
  const auto on_seed_side = [&](int t) { return tfe_wrap_exact_on_seed_side(exact, t); };
  for (const int u : group) {
    for (int face = 0; face < 4; ++face) {
      const int n = mesh.tetras.neighbours[u][face];
      // Both tetrahedra of an inner face move together, so no area changes there, only the
      // penalty. The face is met from both of them, and u < n counts it once.
      if (n != 0 && mesh.tetras.stamp[n] == in_group) {
        const double penalty = tfe_wrap_exact_external_penalty(mesh, exact, u, face);
        if (penalty != 0 && u < n) (wrap_class == kClassOtherSide ? balance.added : balance.removed) += penalty;
        continue;
      }
      const double cost =
          tfe_wrap_exact_face_area(mesh, exact, u, face) * tfe_wrap_exact_face_weight(mesh, exact, u, face);
      (tfe_wrap_exact_sides_differ(exact, u, n) ? balance.removed : balance.added) += cost;
      // With a neighbour on the seed side, the penalty applies while u is on that side too. The
      // flip therefore ends it if u is there now and starts it if not.
      if (on_seed_side(n)) {
        const double penalty = tfe_wrap_exact_external_penalty(mesh, exact, u, face);
        (on_seed_side(u) ? balance.removed : balance.added) += penalty;
      }
    }
  }
  return balance;
}

// Decides from the balance alone, in order: no removed cost refuses, a clear gain accepts, and a
// loss is left to chance only when the threshold is not 0.
bool accepts(tfe_mesh_t& mesh, const Balance& balance, double threshold) {
  if (balance.removed <= 0) return false;
  // With 100 added, more than 100.001 must be removed. Because of this margin, a flip and its
  // exact reverse can't both pass this test, so rounding can't make a group swing back and forth.
  if (balance.removed > kGainFactor * balance.added) return true;
  if (threshold == 0) return false;
  // q is the relative loss, so the value handed on is the square of removed / added. With 80
  // removed and 100 added, q = 0.2 and the value is 0.8 * 0.8 = 0.64.
  const double q = balance.added > 0 ? (balance.added - balance.removed) / balance.added : 0;
  return tfe_rand_accept(mesh, (1 - q) * (1 - q));
}

// Whether the flip replaces one disc of the wrapped surface by another with the same border.
int keeps_genus(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, const tfe_intlist_t& group, std::uint32_t in_group,
                bool& kept) {
  // Set first, so that each early return of kOk below means a refusal.
  kept = false;
  WrapFaceSet& set = exact.face_set;
  set.clear();
  tfe_intlist_t& near = exact.lists[4];
  // The list starts as a copy of the group and serves as its own queue: the loop below reads the
  // count anew each round and walks on into what it pushes.
  TFE_TRY(near.assign(std::span<const int>(group)));
  const std::uint32_t vertex_stamp = tfe_mesh_next_vertex_stamp(mesh);
  for (const int u : group) {
    for (const int v : mesh.tetras.vertices[u]) mesh.vertices.stamp[v] = vertex_stamp;
  }
  // This second stamp value is free because the caller reserves two in a row.
  const std::uint32_t in_near = in_group + 1;
  for (int i = 0; i < near.count(); ++i) {
    for (const int n : mesh.tetras.neighbours[near[i]]) {
      if (n == 0 || mesh.tetras.is_deleted(n) || mesh.tetras.stamp[n] == in_group || mesh.tetras.stamp[n] == in_near) {
        continue;
      }
      const Tetra& corners = mesh.tetras.vertices[n];
      // Growth stops at tetrahedra that share no vertex with the group, so the list ends as the
      // group and a layer round it.
      if (std::ranges::none_of(corners, [&](int v) { return mesh.vertices.stamp[v] == vertex_stamp; })) continue;
      mesh.tetras.stamp[n] = in_near;
      TFE_TRY(near.push(n));
    }
  }

  // Here a missing neighbour, or one of class 0, counts as the seed side.
  const auto seed_side = [&](int t) {
    const int c = tfe_wrap_class_or_none(exact.working.classes, t);
    return t == 0 || c == kClassNone || tfe_wrap_class_is_seed_side(c);
  };
  bool accepted = true;
  for (const int u : group) {
    for (int face = 0; face < 4 && accepted; ++face) {
      const int n = mesh.tetras.neighbours[u][face];
      if (n != 0 && mesh.tetras.stamp[n] == in_group) continue;
      // These faces form the patch. Equal sides now mean that the flip puts the face on the
      // surface, different sides that it takes the face off.
      const int code = seed_side(n) == seed_side(u) ? kPatchAdded : kPatchRemoved;
      TFE_TRY(tfe_wrap_face_set_add_patch_face(set, outward_face(mesh.tetras.vertices[u], face), code, accepted));
    }
    if (!accepted) return kOk;
  }
  for (const int t : near) {
    // The group's own tetrahedra are in the list too, but their border faces are already in the
    // patch.
    if (mesh.tetras.stamp[t] != in_near) continue;
    for (int face = 0; face < 4; ++face) {
      const int n = mesh.tetras.neighbours[t][face];
      // A face between two tetrahedra of the layer is taken from the one with the lower id only.
      // Faces towards the group, or out of the layer, are passed over.
      if (n != 0 && !(mesh.tetras.stamp[n] == in_near && n > t)) continue;
      if (seed_side(n) == seed_side(t)) continue;
      TFE_TRY(tfe_wrap_face_set_add_frame_face(set, outward_face(mesh.tetras.vertices[t], face), accepted));
      if (!accepted) return kOk;
    }
  }
  return tfe_wrap_face_set_components(set, kept);
}

// Carries out a flip that has been accepted. For each tetrahedron the faces are edited before its
// class, because the comparison of sides needs the old class. Inner faces are skipped: both their
// tetrahedra end in the same class.
void flip(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, const tfe_intlist_t& group, std::uint32_t in_group, int wrap_class,
          int& flips) {
  const int new_class = wrap_class == kClassOtherSide ? kClassSeedSide : kClassOtherSide;
  for (const int u : group) {
    ++flips;
    for (int face = 0; face < 4; ++face) {
      const int n = mesh.tetras.neighbours[u][face];
      if (n != 0 && mesh.tetras.stamp[n] == in_group) continue;
      // A neighbour of class 0 lies opposite to both sides, so that face stays on the wrapped surface.
      if (tfe_wrap_class_or_none(exact.working.classes, n) == kClassNone) continue;
      if (tfe_wrap_exact_sides_differ(exact, u, n)) {
        tfe_wrap_exact_remove_face(mesh, exact, u, face);
      } else {
        tfe_wrap_exact_add_face(mesh, exact, u, face);
      }
    }
    tfe_wrap_exact_set_class(exact, u, new_class);
  }
  // A separate loop, since whether a vertex is on the surface is known only when all faces are
  // edited. The stamp test keeps a vertex shared by several tetrahedra from being entered twice.
  for (const int u : group) {
    for (const int v : mesh.tetras.vertices[u]) {
      if (tfe_wrap_exact_on_surface(exact, v) && exact.vertex_stamps[v] != exact.next_stamp) {
        tfe_wrap_exact_stamp_for_next(exact, v);
      }
    }
  }
}

}  // namespace

// Tries to flip the whole group at once. A refusal isn't an error: it returns kOk with flips at 0,
// so callers must read flips to learn what happened.
int tfe_wrap_local_operations(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, const tfe_intlist_t& group, double threshold,
                              int& flips) {
  flips = 0;
  if (group.empty()) return kOk;
  const std::uint32_t in_group = tfe_wrap_next_stamp(mesh, 2);
  const int wrap_class = exact.working.classes[group[0]];
  if (!is_movable(wrap_class) || !direction_allows(threshold, wrap_class)) return kOk;
  if (std::ranges::any_of(group, [&](int u) { return exact.working.classes[u] != wrap_class; })) return kOk;
  // The stamps must be in place before the weighing, the genus test and the flip, which all read
  // them.
  for (const int u : group) mesh.tetras.stamp[u] = in_group;

  const Balance balance = weigh(mesh, exact, group, in_group, wrap_class);
  if (!accepts(mesh, balance, threshold)) return kOk;
  if (exact.options.preserve_surface_genus) {
    bool kept = false;
    TFE_TRY(keeps_genus(mesh, exact, group, in_group, kept));
    if (!kept) return kOk;
  }
  exact.pending_gain += balance.removed - balance.added;
  flip(mesh, exact, group, in_group, wrap_class, flips);
  // The flip itself returns nothing, so a failure to record it shows up only here, after the
  // classes have changed.
  return exact.journal.out_of_memory ? kNoMemory : kOk;
}

// Splits the candidates into connected groups of one class and stops after the first group that
// flips. Groups that were refused leave the list, so every round shortens it.
int tfe_wrap_exact_local_pass(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, std::span<const int> candidates,
                              double threshold, int& flips) {
  flips = 0;
  if (candidates.empty()) return kOk;
  tfe_intlist_t& remaining = exact.lists[0];
  tfe_intlist_t& group = exact.lists[1];
  TFE_TRY(remaining.assign(candidates));
  while (!remaining.empty()) {
    const int u = remaining.back();
    const int wrap_class = tfe_wrap_class_or_none(exact.working.classes, u);
    if (mesh.tetras.is_deleted(u) || !is_movable(wrap_class) || !direction_allows(threshold, wrap_class)) {
      remaining.pop();
      continue;
    }
    group.clear();
    TFE_TRY(group.push(u));
    TFE_TRY(tfe_wrap_flood_fill(mesh, group,
                                {.region = &remaining,
                                 .classes = &exact.working.classes,
                                 .accepted = {wrap_class, kClassNone, kClassNone},
                                 .transparency = false}));
    TFE_TRY(tfe_wrap_local_operations(mesh, exact, group, threshold, flips));
    if (flips > 0) return kOk;
    const std::uint32_t in_group = tfe_wrap_next_stamp(mesh, 1);
    for (const int t : group) mesh.tetras.stamp[t] = in_group;
    int kept = 0;
    for (const int t : remaining) {
      // Compacts in place: the write position never passes the read position, and the order is
      // kept.
      if (mesh.tetras.stamp[t] != in_group) remaining[kept++] = t;
    }
    remaining.truncate(kept);
  }
  return kOk;
}

}  // namespace tfe
