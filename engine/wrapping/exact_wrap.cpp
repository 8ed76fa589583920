/*
 * Keeps the state of the exact wrap while an optimiser tries out changes. Edits go to the working
 * state, and a journal notes each old value; a commit copies the changed fields to the committed
 * state, a restore rolls them back. Each state holds the classes and a linked list of the vertices
 * on the wrap surface, with counts of the wrap faces that use them. Build comes first, and the
 * arrays must be synced after the mesh grows, before new ids are used. Face areas are cached
 * beside the states, and the objective is summed from the committed classes.
 */
#include "wrapping/exact_wrap.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/random.h"
#include "kernel/mesh/stamps.h"

namespace tfe {
namespace {

constexpr int kWorkListCapacity = 1111;

// Spare room saves a reallocation at each new element: 1000 gives 1000 + 11 + 50 = 1061.
int grown_capacity(int count) { return count + 11 + count / 20; }

using Field = WrapJournal::Field;

// The head and the member count are single values, so `id` is ignored for them.
int& field_of(WrapState& state, Field field, int id) {
  switch (field) {
    case Field::Class:
      return state.classes[id];
    case Field::UseCount:
      return state.list.use_count[id];
    case Field::Next:
      return state.list.next[id];
    case Field::Previous:
      return state.list.previous[id];
    case Field::Head:
      return state.list.head;
    case Field::Members:
      break;
  }
  return state.list.members;
}

// Writes a field of the working state, noting its old value.
void write(tfe_wrap_exact_t& exact, Field field, int id, int value) {
  int& slot = field_of(exact.working, field, id);
  // A write that changes nothing leaves no journal entry, which keeps commit and restore short.
  if (slot == value) return;
  // This function returns nothing, so a failed push is only flagged here and reported by the next
  // commit.
  if (exact.journal.changes.push({.field = field, .id = id, .old_value = slot}) != kOk) {
    exact.journal.out_of_memory = true;
  }
  slot = value;
}

// Id 0 ends the list in both directions. From 7, 3, 9, taking out 3 sets the next of 7 to 9 and
// the previous of 9 to 7, then clears both links of 3. The neighbours are read first because the
// writes change the same list.
void unlink(tfe_wrap_exact_t& exact, int v) {
  const WrapVertexList& list = exact.working.list;
  const int before = list.previous[v];
  const int after = list.next[v];
  if (before != 0) {
    write(exact, Field::Next, before, after);
  } else {
    write(exact, Field::Head, 0, after);
  }
  if (after != 0) write(exact, Field::Previous, after, before);
  write(exact, Field::Next, v, 0);
  write(exact, Field::Previous, v, 0);
}

// `v` must not be in the list already, or its old neighbours would keep pointing at it.
void link_at_head(tfe_wrap_exact_t& exact, int v) {
  const int head = exact.working.list.head;
  write(exact, Field::Next, v, head);
  write(exact, Field::Previous, v, 0);
  if (head != 0) write(exact, Field::Previous, head, v);
  write(exact, Field::Head, 0, v);
}

void change_use(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, int t, int face, int step) {
  // Faces on input triangles do not count as wrap surface, so their corners gain no use from them.
  if (tfe_wrap_tetra_face_triangle(mesh, t, face) != 0) return;
  WrapVertexList& list = exact.working.list;
  for (const int v : outward_face(mesh.tetras.vertices[t], face)) {
    const int count = list.use_count[v] + step;
    write(exact, Field::UseCount, v, count);
    // A vertex enters the list when its count goes from 0 to 1 and leaves when it goes from 1 to
    // 0. Going from 2 to 1 changes the count alone.
    if (step > 0 && count == 1) {
      link_at_head(exact, v);
      write(exact, Field::Members, 0, list.members + 1);
    } else if (step < 0 && count == 0) {
      unlink(exact, v);
      write(exact, Field::Members, 0, list.members - 1);
    }
  }
}

template <typename T>
int grow(IdArray<T>& array, int old_count, int capacity, const T& value) {
  if (array.exists() && array.capacity() >= capacity) return kOk;
  TFE_TRY(array.resize(capacity));
  // Fills right up to the capacity, so that ids handed out later find a defined value.
  for (int id = old_count + 1; id <= capacity; ++id) array[id] = value;
  return kOk;
}

int grow_list(WrapVertexList& list, int old_count, int capacity) {
  TFE_TRY(grow(list.use_count, old_count, capacity, 0));
  TFE_TRY(grow(list.next, old_count, capacity, 0));
  return grow(list.previous, old_count, capacity, 0);
}

}  // namespace

bool tfe_wrap_exact_is_wrap_face(tfe_mesh_t& mesh, const tfe_wrap_exact_t& exact, int t, int face) {
  return tfe_wrap_tetra_face_triangle(mesh, t, face) == 0 &&
         tfe_wrap_exact_sides_differ(exact, t, mesh.tetras.neighbours[t][face]);
}

// Brings the arrays up to the mesh's present counts and sets defaults for the new ids only;
// entries of known ids stay.
int tfe_wrap_exact_sync_arrays(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact) {
  const int tetras = mesh.tetras.count;
  const int triangles = mesh.triangles.count;
  const int vertices = mesh.vertices.count;
  if (tetras > exact.tetra_capacity) {
    const int capacity = grown_capacity(tetras);
    for (WrapState* state : {&exact.working, &exact.committed}) {
      TFE_TRY(state->classes.reserve(capacity + 1));
    }
    TFE_TRY(grow(exact.face_areas, exact.tetra_count, capacity, {kAreaUnset, kAreaUnset, kAreaUnset, kAreaUnset}));
    TFE_TRY(grow(exact.journal.pinned, exact.tetra_count, capacity, 0));
    // Set only once all the arrays have grown. After a failure the old capacity stands, and the
    // next call tries again, passing over arrays already large enough.
    exact.tetra_capacity = capacity;
  }
  if (triangles > exact.triangle_capacity) {
    const int capacity = grown_capacity(triangles);
    TFE_TRY(grow(exact.triangle_factors, exact.triangle_count, capacity, 0.0));
    exact.triangle_capacity = capacity;
  }
  if (vertices > exact.vertex_capacity) {
    const int capacity = grown_capacity(vertices);
    TFE_TRY(grow_list(exact.working.list, exact.vertex_count, capacity));
    TFE_TRY(grow_list(exact.committed.list, exact.vertex_count, capacity));
    TFE_TRY(grow(exact.vertex_stamps, exact.vertex_count, capacity, 0U));
    exact.vertex_capacity = capacity;
  }

  // Relies on the room reserved above. With 8 tetrahedra it stops at nine entries, slots 0 to 8.
  for (WrapState* state : {&exact.working, &exact.committed}) {
    while (state->classes.count() <= tetras) state->classes.push_reserved(kClassNone);
  }
  for (int t = exact.tetra_count + 1; t <= tetras; ++t) {
    exact.face_areas[t] = {kAreaUnset, kAreaUnset, kAreaUnset, kAreaUnset};
    exact.journal.pinned[t] = 0;
  }
  const double factor = exact.options.cost_factor_for_boundary_surface_face;
  for (int f = exact.triangle_count + 1; f <= triangles; ++f) {
    // A transparent triangle gets factor 0 when transparency is on. The factor is set once, when
    // the triangle is first seen.
    const bool clear = exact.transparency && tfe_wrap_face_is_transparent(mesh, f);
    exact.triangle_factors[f] = clear ? 0 : factor;
  }
  for (int v = exact.vertex_count + 1; v <= vertices; ++v) {
    exact.vertex_stamps[v] = 0;
    for (WrapState* state : {&exact.working, &exact.committed}) {
      state->list.use_count[v] = state->list.next[v] = state->list.previous[v] = 0;
    }
  }
  // The counts never go down. If the mesh shrinks and grows again, the ids seen before keep their
  // entries and are not reset.
  exact.tetra_count = std::max(exact.tetra_count, tetras);
  exact.triangle_count = std::max(exact.triangle_count, triangles);
  exact.vertex_count = std::max(exact.vertex_count, vertices);
  return kOk;
}

// Expects a fresh `exact`, because the faces found here add to whatever use counts it holds.
int tfe_wrap_exact_build(tfe_mesh_t& mesh, const tfe_wrap_t& wrap, tfe_wrap_exact_t& exact) {
  exact.mode = wrap.mode;
  exact.options = wrap.options;
  exact.transparency = wrap.transparency;
  // Taken before any insertion, so ids from here on belong to vertices added later.
  exact.first_new_vertex = mesh.vertices.count + 1;
  for (tfe_intlist_t& list : exact.lists) TFE_TRY(list.reserve(kWorkListCapacity));
  TFE_TRY(exact.ball.tetras.reserve(kWorkListCapacity));
  TFE_TRY(exact.shell.tetras.reserve(kWorkListCapacity));
  TFE_TRY(exact.insertion.tets.reserve(kWorkListCapacity));
  TFE_TRY(tfe_wrap_exact_sync_arrays(mesh, exact));
  for (WrapState* state : {&exact.working, &exact.committed}) {
    // Both states start equal, so these writes bypass the journal. Slot 0 is copied too, as hull
    // faces compare against it.
    for (int t = 0; t <= exact.tetra_count; ++t) state->classes[t] = tfe_wrap_context_get_class(wrap, t);
  }
  for (int t = 1; t <= exact.tetra_count; ++t) {
    if (mesh.tetras.is_deleted(t)) continue;
    for (int face = 0; face < 4; ++face) {
      const int n = mesh.tetras.neighbours[t][face];
      // Takes each face once, from the tetrahedron with the higher id: the face between 5 and 9 is
      // added at 9. A hull face has neighbour 0 and always passes.
      if (n <= t && tfe_wrap_exact_sides_differ(exact, t, n)) tfe_wrap_exact_add_face(mesh, exact, t, face);
    }
  }
  // The faces were added to the working state only; this copies the vertex list to the committed
  // one and reports a failed journal push.
  return tfe_wrap_exact_commit(exact);
}

double tfe_wrap_exact_compute_face_area(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, int t, int face) {
  const auto area = [&] { return tfe_geom_triangle_area(mesh, outward_face(mesh.tetras.vertices[t], face)); };
  // A tetrahedron newer than the last sync has no cache entry, so its area is computed each time.
  if (t > exact.tetra_count) return area();
  double& cached = exact.face_areas[t][face];
  if (cached != kAreaUnset) return cached;
  cached = area();
  const int n = mesh.tetras.neighbours[t][face];
  if (n != 0 && n <= exact.tetra_count) {
    // The same face has another index in the neighbour, so it is looked up. Storing the area there
    // as well spares a second computation.
    const int across = position_of(mesh.tetras.neighbours[n], t);
    if (across != kNoPosition) exact.face_areas[n][across] = cached;
  }
  return cached;
}

// Clears the areas of all four faces on both sides, since the neighbour's copy would otherwise
// still give the old value. It finds the copies through the present neighbour links, so these must
// be valid when it is called.
void tfe_wrap_exact_invalidate_faces(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, int t) {
  if (t > exact.tetra_count) return;
  exact.face_areas[t] = {kAreaUnset, kAreaUnset, kAreaUnset, kAreaUnset};
  for (const int n : mesh.tetras.neighbours[t]) {
    if (n == 0 || n > exact.tetra_count) continue;
    const int across = position_of(mesh.tetras.neighbours[n], t);
    if (across != kNoPosition) exact.face_areas[n][across] = kAreaUnset;
  }
}

void tfe_wrap_exact_objective(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact) {
  const List<int>& classes = exact.committed.classes;
  const auto seed_side = [&](int t) { return tfe_wrap_class_is_seed_side(tfe_wrap_class_or_none(classes, t)); };
  double sum = 0;
  for (int t = 1; t <= mesh.tetras.count; ++t) {
    if (mesh.tetras.is_deleted(t)) continue;
    for (int face = 0; face < 4; ++face) {
      const int n = mesh.tetras.neighbours[t][face];
      if (seed_side(t)) {
        // Between two seed-side tetrahedra the face costs a penalty, counted once through `n <=
        // t`.
        if (n <= t && seed_side(n)) sum += tfe_wrap_exact_external_penalty(mesh, exact, t, face);
      } else if (n == 0 || seed_side(n)) {
        sum += tfe_wrap_exact_face_area(mesh, exact, t, face) * tfe_wrap_exact_face_weight(mesh, exact, t, face);
      }
    }
  }
  exact.objective = sum;
}

// Changes the class alone. The vertex use counts follow only through `tfe_wrap_exact_add_face` and
// `tfe_wrap_exact_remove_face`.
void tfe_wrap_exact_set_class(tfe_wrap_exact_t& exact, int t, int wrap_class) {
  write(exact, Field::Class, t, wrap_class);
}

// Bypasses the journal, so a restore cannot take this class back.
void tfe_wrap_exact_set_both_classes(tfe_wrap_exact_t& exact, int t, int wrap_class) {
  exact.working.classes[t] = wrap_class;
  exact.committed.classes[t] = wrap_class;
  WrapJournal& journal = exact.journal;
  if (journal.pinned[t] == 0 && journal.pinned_ids.push(t) != kOk) journal.out_of_memory = true;
  // Notes how far the journal had come; the 1 keeps the mark nonzero when it is empty. After 3
  // changes the mark is 4: a restore skips this tetrahedron's class changes at indices 0 to 2 and
  // undoes those from index 3 on.
  journal.pinned[t] = journal.changes.count() + 1;
}

void tfe_wrap_exact_add_face(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, int t, int face) {
  change_use(mesh, exact, t, face, 1);
}

// Must run while `t` still has the vertices it had when the face was added, or the counts of the
// wrong vertices drop.
void tfe_wrap_exact_remove_face(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, int t, int face) {
  change_use(mesh, exact, t, face, -1);
}

// Changes only the order of the list; the use count and the number of members stay.
void tfe_wrap_exact_move_to_head(tfe_wrap_exact_t& exact, int v) {
  if (!tfe_wrap_exact_on_surface(exact, v) || exact.working.list.head == v) return;
  unlink(exact, v);
  link_at_head(exact, v);
}

void tfe_wrap_exact_put_on_surface(tfe_wrap_exact_t& exact, int v) {
  if (tfe_wrap_exact_on_surface(exact, v)) return;
  // This use has no face behind it. A face added later raises the count to 2 and does not link the
  // vertex again.
  write(exact, Field::UseCount, v, 1);
  link_at_head(exact, v);
  write(exact, Field::Members, 0, exact.working.list.members + 1);
}

void tfe_wrap_exact_stamp_for_next(tfe_wrap_exact_t& exact, int v) {
  // The stamp is not journaled and survives a restore, whereas the move to the head is undone.
  exact.vertex_stamps[v] = exact.next_stamp;
  tfe_wrap_exact_move_to_head(exact, v);
}

int tfe_wrap_exact_commit(tfe_wrap_exact_t& exact) {
  for (const WrapJournal::Change& change : exact.journal.changes) {
    // Copies the present working value, not a recorded one, so a field changed several times ends
    // up right in any order. The cost follows the number of changes, not the size of the mesh.
    field_of(exact.committed, change.field, change.id) = field_of(exact.working, change.field, change.id);
  }
  exact.journal.changes.clear();
  for (const int t : exact.journal.pinned_ids) exact.journal.pinned[t] = 0;
  exact.journal.pinned_ids.clear();
  // The flag is not cleared here, so later commits fail as well.
  return exact.journal.out_of_memory ? kNoMemory : kOk;
}

void tfe_wrap_exact_restore(tfe_wrap_exact_t& exact) {
  WrapJournal& journal = exact.journal;
  // Goes backwards, so that a field changed from 1 to 2 to 3 returns to 2 and then to 1.
  for (int i = journal.changes.count() - 1; i >= 0; --i) {
    const WrapJournal::Change& change = journal.changes[i];
    // A class set in both states stays, against what came before; what came after is undone.
    if (change.field == Field::Class && journal.pinned[change.id] > i + 1) continue;
    field_of(exact.working, change.field, change.id) = change.old_value;
  }
  journal.changes.clear();
  for (const int t : journal.pinned_ids) journal.pinned[t] = 0;
  journal.pinned_ids.clear();
}

}  // namespace tfe
