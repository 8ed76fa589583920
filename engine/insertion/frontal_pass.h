// What the phases of one pass of the frontal insertion share. Private: callers use frontal_insertion.h.
#pragma once

#include <span>

#include "insertion/fill_marks.h"
#include "insertion/front.h"
#include "kernel/mesh/compaction.h"

namespace tfe {

// The longest edge, in the size field, of a tetrahedron that needs no further vertex.
constexpr double kLongestGoodEdge = 1.4142135623730951;

// How long the front insists on regular tetrahedra.
struct FrontalEffort {
  // By the age of a face, the multiple of kLongestGoodEdge up to which it settles for the tetrahedron that is there.
  std::span<const double> factors;

  // Whether missing tetrahedra are forced, and at which ages.
  bool enforces = false;
  int min_age = 0;
  int early_ages = 0;  // up to this age every time, and then at the multiples of the step
  int age_step = 0;
};

// What became of the faces when the front was last examined.
struct FrontTally {
  int propagated = 0;
  int stalled = 0;
  int rejected = 0;
  int done_by_size = 0;
  int pockets = 0;

  int advances() const { return propagated + done_by_size + pockets; }
};

struct FrontalPass {
  static constexpr int kPrefetchDistance = 6;

  tfe_mesh_t& mesh;
  const FillMarks marks;
  const FrontalEffort effort;
  Front front{mesh};
  tfe_intlist_t newly_done{};  // empty whenever the tetrahedra may be compacted
  Compaction compaction{};     // kept for the storage of its map

  bool is_base(int t) const { return t != 0 && mesh.tetras.mark[t] == marks.base; }
  bool is_done(int t) const { return mesh.tetras.mark[t] == marks.done; }

  // The tetrahedron in front of a face that knows the one behind it.
  int across_other(const tfe_front_face_t& face) const {
    return mesh.tetras.neighbours[face.other][face.other_face_index];
  }

  // For a loop over the front that has reached this face: asks ahead for the tetrahedra at the faces to come. The one
  // behind a face is asked for first, as it tells which is the one in front.
  [[gnu::always_inline]] void prefetch_after(const tfe_front_face_t& face) const {
    if (front.end() - &face <= 2 * kPrefetchDistance) return;
    mesh.tetras.neighbours.prefetch((&face)[2 * kPrefetchDistance].other);
    if (const tfe_front_face_t& next = (&face)[kPrefetchDistance]; next.other != 0) {
      mesh.tetras.prefetch(across_other(next));
    }
  }

  // The same for a loop over the neighbours of `newly_done` that has reached position i, going up (+1) or down (-1).
  [[gnu::always_inline]] void prefetch_after(int i, int direction) const {
    const int step = direction * kPrefetchDistance;
    if (!newly_done.has_position(i + 2 * step)) return;
    mesh.tetras.neighbours.prefetch(newly_done[i + 2 * step]);
    mesh.tetras.prefetch_neighbours(newly_done[i + step]);
  }
};

// Makes the front of the faces that bound the region to fill, or lie on a surface inside it.
[[nodiscard]] int open_front(FrontalPass& pass);

// Marks done the tetrahedra that join a face to its own vertex.
[[nodiscard]] int check_propagation(FrontalPass& pass, FrontTally& tally);

// Tries to make such tetrahedra by flips. After `max_failures` only the youngest faces are still tried.
[[nodiscard]] int enforce_front(FrontalPass& pass, int max_failures);

// Drops the faces that are settled, spreads the done region over what is fine enough, and adds the faces of its new
// border.
[[nodiscard]] int advance_front(FrontalPass& pass, FrontTally& tally);

}  // namespace tfe
