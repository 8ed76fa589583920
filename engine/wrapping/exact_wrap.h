// The exact wrap's working structure: two copies of the classes and of the list of vertices on the wrapped surface,
// one that flips change and one that holds the best state so far, with the objective, the weighted area of the
// wrapped surface.
#pragma once

#include "kernel/mesh/ball.h"
#include "operators/edge_shell.h"
#include "operators/insertion_workspace.h"
#include "wrapping/genus_test.h"
#include "wrapping/wrap_context.h"

namespace tfe {

constexpr double kAreaUnset = -2.0;

// The vertices of the wrap faces, each with the number of wrap faces that hold it, as a doubly linked list.
struct WrapVertexList {
  IdArray<int> use_count;
  IdArray<int> next;
  IdArray<int> previous;
  int head = 0;
  int members = 0;
};

// What a flip, a commit or a restart changes.
struct WrapState {
  List<int> classes;  // entry 0 included
  WrapVertexList list;
};

// Every change of the working state since the last commit, so that a commit copies and a restart restores only what
// changed, in the same order.
struct WrapJournal {
  enum class Field : std::uint8_t { Class, UseCount, Next, Previous, Head, Members };
  struct Change {
    Field field;
    int id;
    int old_value;
  };
  List<Change> changes;
  IdArray<int> pinned;  // per tetrahedron: both states were set when the journal had this length plus 1
  tfe_intlist_t pinned_ids;
  bool out_of_memory = false;  // a change could not be noted: the search must stop with kNoMemory
};

struct tfe_wrap_exact_t {
  WrapMode mode = WrapMode::External;
  WrapOptions options;
  bool transparency = true;

  int tetra_count = 0;
  int triangle_count = 0;
  int vertex_count = 0;
  int first_new_vertex = 0;  // the vertices from this id on were made during the search
  int tetra_capacity = 0;
  int triangle_capacity = 0;
  int vertex_capacity = 0;

  WrapState working;
  WrapState committed;
  WrapJournal journal;

  IdArray<std::uint32_t> vertex_stamps;
  std::uint32_t current_stamp = 0;
  std::uint32_t next_stamp = 1;

  IdArray<std::array<double, 4>> face_areas;  // kAreaUnset until computed
  IdArray<double> triangle_factors;
  double objective = 0;
  double pending_gain = 0;
  double external_penalty = 0;

  std::array<tfe_intlist_t, 5> lists;
  tfe_ball_t ball;
  tfe_shell_t shell;
  tfe_insert_ws_t insertion;
  WrapFaceSet face_set;
};

// Builds the structure from the classes of a classified context, and registers every wrap face.
[[nodiscard]] int tfe_wrap_exact_build(tfe_mesh_t& mesh, const tfe_wrap_t& wrap, tfe_wrap_exact_t& exact);

// Grows the structure to the mesh's counts. New tetrahedra have class 0 until the caller gives them one.
[[nodiscard]] int tfe_wrap_exact_sync_arrays(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact);

// The objective of the committed classes.
void tfe_wrap_exact_objective(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact);

// Sides, by the working classes. A neighbour of class 0 lies opposite to the tetrahedron that it faces.
inline bool tfe_wrap_exact_on_seed_side(const tfe_wrap_exact_t& exact, int t) {
  return tfe_wrap_class_is_seed_side(tfe_wrap_class_or_none(exact.working.classes, t));
}
inline bool tfe_wrap_exact_sides_differ(const tfe_wrap_exact_t& exact, int t, int n) {
  const int other = tfe_wrap_class_or_none(exact.working.classes, n);
  return other == kClassNone || tfe_wrap_exact_on_seed_side(exact, t) != tfe_wrap_class_is_seed_side(other);
}

// Whether face k of t lies on the wrapped surface: it carries no triangle, and its sides differ.
bool tfe_wrap_exact_is_wrap_face(tfe_mesh_t& mesh, const tfe_wrap_exact_t& exact, int t, int face);

// The area of face k of t, cached for t and the neighbour across it; the first form fills the cache.
double tfe_wrap_exact_compute_face_area(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, int t, int face);
inline double tfe_wrap_exact_face_area(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, int t, int face) {
  if (t <= exact.tetra_count && exact.face_areas[t][face] != kAreaUnset) return exact.face_areas[t][face];
  return tfe_wrap_exact_compute_face_area(mesh, exact, t, face);
}
void tfe_wrap_exact_invalidate_faces(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, int t);

// The weight of face k of t in the objective: 1 off the input, the triangle's factor on it. The penalty is that of a
// face triangle with the outside on both sides: each of its two sides is charged like a face of the wrapped surface.
// For one side alone, a thin part under a hole in the input would cost less to drop (its far side exposed) than to
// close (a created face over the hole, and the far side on the wrapped surface), and the wrap would take it away.
inline double tfe_wrap_exact_face_weight(tfe_mesh_t& mesh, const tfe_wrap_exact_t& exact, int t, int face) {
  const int f = tfe_wrap_tetra_face_triangle(mesh, t, face);
  if (f == 0) return 1;
  return f <= exact.triangle_count ? exact.triangle_factors[f] : exact.options.cost_factor_for_boundary_surface_face;
}
inline double tfe_wrap_exact_external_penalty(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, int t, int face) {
  if (exact.external_penalty == 0) return 0;
  const int f = tfe_wrap_tetra_face_triangle(mesh, t, face);
  if (!tfe_wrap_face_blocks(mesh, f, exact.transparency)) return 0;
  constexpr double kExposedSides = 2;
  return kExposedSides * tfe_wrap_exact_face_area(mesh, exact, t, face) * exact.external_penalty;
}

// The working state, changed through the journal.
void tfe_wrap_exact_set_class(tfe_wrap_exact_t& exact, int t, int wrap_class);
void tfe_wrap_exact_set_both_classes(tfe_wrap_exact_t& exact, int t, int wrap_class);
void tfe_wrap_exact_add_face(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, int t, int face);
void tfe_wrap_exact_remove_face(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, int t, int face);
void tfe_wrap_exact_move_to_head(tfe_wrap_exact_t& exact, int v);

// Puts a new vertex of the wrapped surface at the head of the list, with a use count of at least 1.
void tfe_wrap_exact_put_on_surface(tfe_wrap_exact_t& exact, int v);
inline bool tfe_wrap_exact_on_surface(const tfe_wrap_exact_t& exact, int v) {
  return v >= 1 && v <= exact.vertex_count && exact.working.list.use_count[v] > 0;
}

// Stamps the vertex for the next iteration and moves it to the head of the list.
void tfe_wrap_exact_stamp_for_next(tfe_wrap_exact_t& exact, int v);

// Makes the working state the committed one, or goes back to the committed state.
[[nodiscard]] int tfe_wrap_exact_commit(tfe_wrap_exact_t& exact);
void tfe_wrap_exact_restore(tfe_wrap_exact_t& exact);

// Flips the group of tetrahedra, all of class 2 or all of class 3, to the other side when the rule of the threshold
// accepts it: with 0 only a gain, otherwise a loss at random, in the threshold's direction only.
[[nodiscard]] int tfe_wrap_local_operations(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, const tfe_intlist_t& group,
                                            double threshold, int& flips);

// Flips the first accepted group among the candidates; a group is a face-connected set of candidates of one class.
[[nodiscard]] int tfe_wrap_exact_local_pass(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, std::span<const int> candidates,
                                            double threshold, int& flips);

}  // namespace tfe
