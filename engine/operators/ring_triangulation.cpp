/*
 * Chooses how to fill the ring of an edge once that edge is removed, without changing the mesh's
 * elements. The entry point rules out shells that may not lose their edge, derives the targets,
 * plans a surface swap where one is due and asks the kept refusals; only then does it search the
 * triangulations. The search rates ring triangles, each standing for two tetrahedra, one with
 * either end of the edge, and stores the ratings in the shell so that candidates share them. The
 * outcome is left in the shell's `choice`, empty when nothing was found.
 */
#include "operators/ring_triangulation.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/random.h"
#include "kernel/quality/tetra_measures.h"
#include "kernel/search/tetra_gathering.h"
#include "operators/edge_length_bounds.h"
#include "operators/element_quality.h"
#include "operators/overconstrained.h"
#include "operators/refused_removals.h"
#include "operators/shell_rules.h"
#include "operators/surface_entities.h"
#include "operators/surface_swap.h"

namespace tfe {
namespace {

using Rating = RingTriangle::Rating;

// Needs a shell with at least one tetrahedron, whose region is the measure for the rest.
bool lies_in_one_region(const tfe_mesh_t& mesh, const tfe_shell_t& shell) {
  const TetraRegion region = region_of(mesh, shell.tetras.front());
  return std::ranges::all_of(shell.tetras, [&](int t) { return region_of(mesh, t) == region; });
}

// The triangles (a, b, r) are the ones that vanish with the edge, so a single modified one among
// them forbids the removal.
bool has_modified_face(const tfe_mesh_t& mesh, const tfe_shell_t& shell) {
  return mesh.modified && !mesh.modified->faces.empty() && std::ranges::any_of(shell.ring, [&](int r) {
           return mesh.modified->faces.contains({shell.a, shell.b, r});
         });
}

// Another sub-domain holds the far side of such a face, and would not follow.
bool ends_at_interface(const tfe_mesh_t& mesh, const tfe_shell_t& shell) {
  // The ring of an open shell ends at two boundary faces, (a, b, front) and (a, b, back); one
  // whose three vertices are all on the interface is enough to refuse.
  const auto shared = [&](int v) { return mesh.vertices.has(v, VertexFlag::Interface); };
  return shell.open && shared(shell.a) && shared(shell.b) && (shared(shell.ring.front()) || shared(shell.ring.back()));
}

bool is_removable(const tfe_mesh_t& mesh, const tfe_shell_t& shell, const tfe_shell_opts_t& opts) {
  const int n = shell.ring.count();
  // The caller's limits are clamped to 3 and kMaxRingSize, the sizes that the triangulation table
  // covers.
  return n >= std::max(opts.min_ring, 3) && n <= std::min(opts.max_ring, kMaxRingSize) &&
         tfe_shell_may_lose_edge(mesh, shell, opts) &&
         (opts.has(SHELL_SURFACE_SWAP_OK) || lies_in_one_region(mesh, shell)) && !has_modified_face(mesh, shell) &&
         !ends_at_interface(mesh, shell);
}

// The first candidate of a search. From a random start, one draw, whether or not some candidate is taken.
int first_candidate(tfe_mesh_t& mesh, const tfe_shell_opts_t& opts, int count) {
  return opts.starts_at_random() ? tfe_rand_among(mesh, count) : 0;
}

// The defaults are those of a best that does not exist yet, which loses to whatever comes. A
// candidate under test starts from the opposite end, with the highest values, and is lowered
// triangle by triangle.
struct Candidate {
  Triangulation triangles;
  double volume = -kInfinity;      // of its smallest tetrahedron
  double quality = kUnsetQuality;  // of its worst
  int surface_score = 0;
};

// A branch and bound over the table. The triangulations share few triangles between many, so each triangle is rated at
// most once, only when it is needed, and dropped for good at its first failure: the bound only ever tightens.
class TriangulationSearch {
 public:
  TriangulationSearch(tfe_mesh_t& mesh, tfe_shell_t& shell, const tfe_shell_opts_t& opts, const ShellTargets& targets)
      : mesh_(mesh),
        shell_(shell),
        opts_(opts),
        targets_(targets),
        n_(shell.ring.count()),
        lengths_(mesh, opts.has(SHELL_MIN_LENGTH), opts.has(SHELL_MAX_LENGTH)) {
    // Only the ratings are reset. The volumes and qualities of an earlier search stay in the
    // shell, and must not be read before the rating says that they were computed anew.
    std::fill_n(shell.ratings.begin(), tfe_polygon_triangle_count(n_), Rating::None);
    // What the old shell already has is the allowance for the new one: the total of
    // over-constraints may stay equal but not grow.
    for (const int t : shell.tetras) old_overconstrained_ += overconstrained(mesh.tetras.vertices[t]);
    if (lengths_.binds()) old_length_violation_ = lengths_.violation(mesh.point(shell.a), mesh.point(shell.b));
  }

  int run() {
    const PolygonTriangulations all = tfe_polygon_triangulations(n_);
    int next = first_candidate(mesh_, opts_, all.count);
    for (int tried = 0; tried < all.count; ++tried) {
      Candidate candidate{.triangles = all[next], .volume = kInfinity, .quality = kAboveAnyQuality};
      next = next + 1 < all.count ? next + 1 : 0;
      // The tests run from cheap to dear. A candidate with one dropped triangle falls here without
      // any measure being taken.
      if (!is_still_possible(candidate.triangles) || !meets_volumes(candidate)) continue;
      // With no quality factor the qualities are never computed, and the volume alone ranks
      // candidates of equal surface score.
      if (opts_.quality_factor > 0 && !meets_qualities(candidate)) continue;
      if (opts_.takes_best() && !beats_best(candidate)) continue;

      bool duplicates = false;
      TFE_TRY(test_for_duplicates(candidate, duplicates));
      if (duplicates) continue;
      // From here on, the quality of this candidate is also the bar in `is_good_enough`, which
      // lets later triangles be dropped sooner.
      best_ = candidate;
      if (!opts_.takes_best()) {
        // From a random start the same search might choose another, unless every other one was refused before it.
        shell_.choice_repeats = !opts_.starts_at_random() || tried == all.count - 1;
        break;
      }
    }
    // A view into the static table, so it stays valid after the search object is gone.
    shell_.choice = best_.triangles;
    return kOk;
  }

  // Whether every candidate fell to the volumes and qualities of its own tetrahedra, so that nothing beyond the ring's
  // vertices had a say.
  bool refused_by_shape_alone() const { return best_.triangles.empty() && !looked_beyond_ring_; }

 private:
  int overconstrained(const Tetra& tetra) const {
    if (!opts_.has(SHELL_COUNT_EDGES | SHELL_COUNT_FACES)) return 0;
    return tfe_mesh_count_edge_faces(mesh_, tetra, opts_.has(SHELL_COUNT_EDGES), opts_.has(SHELL_COUNT_FACES));
  }

  // Whether `test` holds for a side of the triangle that is a diagonal of the ring.
  template <typename Test>
  bool any_diagonal(int index, Test test) const {
    // The sides of the ring exist already; only diagonals are new edges. In a ring of 5, the
    // triangle (0, 2, 4) has the diagonals 0-2 and 2-4, while 4-0 is a side, its gap being n - 1.
    const PolygonTriangle& at = tfe_polygon_triangles[index];
    return std::ranges::any_of(sides_of({at[0], at[1], at[2]}), [&](const Edge& side) {
      return is_diagonal(n_, side[0], side[1]) && test(shell_.ring[side[0]], shell_.ring[side[1]]);
    });
  }

  // Measured against the edge that goes, not against zero: a diagonal may break the bounds as long
  // as it does so no more than (a, b) did.
  bool worsens_lengths(int index) const {
    return lengths_.binds() && any_diagonal(index, [&](int u, int w) {
             return lengths_.violation(mesh_.point(u), mesh_.point(w)) > old_length_violation_;
           });
  }

  bool is_forbidden_edge(const Edge& edge) const {
    return (opts_.has(SHELL_PROTECT_EDGES) && mesh_.protected_sets && mesh_.protected_sets->edges.contains(edge)) ||
           tfe_topo_is_split_edge(mesh_, edge);
  }

  bool is_forbidden_face(const Triangle& face) const {
    return opts_.has(SHELL_PROTECT_FACES) && mesh_.protected_sets && mesh_.protected_sets->faces.contains(face);
  }

  // Whether one of the nine edges or seven faces of its two tetrahedra must not be made.
  bool is_forbidden(const Triangle& triangle) const {
    // Without protected sets and without edge links, nothing can be forbidden, and the lookups are
    // spared.
    if (!mesh_.protected_sets && !mesh_.edges.link.exists()) return false;
    for (const auto [u, w] : sides_of(triangle)) {
      if (is_forbidden_edge({u, w})) return true;
      for (const int end : {shell_.a, shell_.b}) {
        if (is_forbidden_edge({u, end}) || is_forbidden_face({u, w, end})) return true;
      }
    }
    return is_forbidden_face(triangle);
  }

  // A free edge on a diagonal counts in both triangles that share it. In a ring of 4 split along
  // 0-2, such an edge adds 1 + 1 = 2 to the candidate's score.
  int surface_score(const Triangle& triangle) const {
    int score = tfe_shell_find_free_triangle(mesh_, triangle) != 0 ? 1 : 0;
    for (const Edge& side : sides_of(triangle)) score += tfe_topo_find_free_edge(mesh_, side) != 0 ? 1 : 0;
    return score;
  }

  // Everything about a triangle but its qualities, which cost the most.
  Rating rate_volumes(int index) {
    const Triangle triangle = ring_triangle(shell_, index);
    // Different ring positions can hold the same vertex. This does not count as looking beyond the
    // ring, because a kept refusal compares the ring's vertices too.
    if (triangle[0] == triangle[1] || triangle[1] == triangle[2] || triangle[2] == triangle[0]) return Rating::Dropped;

    RingTriangle& rated = shell_.ring_triangles[index];
    const std::array<Tetra, 2> tetras = tetras_on_ring_triangle(shell_, index);
    for (int end = 0; end < 2; ++end) {
      rated.volumes[end] = tfe_mesh_volume(mesh_, tetras[end]);
      // Written as a negation so that a volume that is not a number is dropped as well.
      if (!(rated.volumes[end] >= targets_.volume)) return Rating::Dropped;
    }
    if (worsens_lengths(index) || is_forbidden(triangle)) {
      // The bounds and the protected sets are not part of a kept refusal. Without this mark, a
      // shell could still be refused after they had changed.
      looked_beyond_ring_ = true;
      return Rating::Dropped;
    }
    rated.overconstrained = overconstrained(tetras[0]) + overconstrained(tetras[1]);
    rated.surface_score = opts_.surface_score > 0 ? surface_score(triangle) : 0;
    return Rating::Volumes;
  }

  // Strictly above the target, but a tie with the best passes, so that the volume can decide it in
  // `beats_best`.
  bool is_good_enough(double quality) const { return quality > targets_.quality && quality >= best_.quality; }

  // Needs the volumes that `rate_volumes` stored. A drop is final because the bar never falls:
  // with a best of 0.4, a triangle of 0.35 spoils each candidate that holds it.
  Rating rate_qualities(int index) {
    RingTriangle& rated = shell_.ring_triangles[index];
    const std::array<Tetra, 2> tetras = tetras_on_ring_triangle(shell_, index);
    for (int end = 0; end < 2; ++end) {
      rated.qualities[end] = tfe_mesh_quality(mesh_, tetras[end], rated.volumes[end]);
      if (!is_good_enough(rated.qualities[end])) return Rating::Dropped;
    }
    return Rating::Qualities;
  }

  // The tests that need no geometry.
  bool is_still_possible(Triangulation triangles) const {
    for (const int index : triangles) {
      if (shell_.ratings[index] == Rating::Dropped) return false;
    }
    return !shell_.surface_swap || tfe_shell_holds_swapped_edge(shell_, triangles);
  }

  bool meets_volumes(Candidate& candidate) {
    int new_overconstrained = 0;
    for (const int index : candidate.triangles) {
      // A reference into the shell, so that the new rating is there for the later candidates that
      // share the triangle.
      Rating& rating = shell_.ratings[index];
      if (rating == Rating::None) rating = rate_volumes(index);
      if (rating == Rating::Dropped) return false;
      const RingTriangle& rated = shell_.ring_triangles[index];
      candidate.volume = std::min({candidate.volume, rated.volumes[0], rated.volumes[1]});
      candidate.surface_score += rated.surface_score;
      new_overconstrained += rated.overconstrained;
    }
    const bool meets = new_overconstrained <= old_overconstrained_ &&
                       (opts_.surface_score < 1 || candidate.surface_score >= opts_.surface_score);
    // These sums depend on surface entities round the ring, so a refusal for their sake must not
    // be kept.
    looked_beyond_ring_ = looked_beyond_ring_ || !meets;
    return meets;
  }

  bool meets_qualities(Candidate& candidate) {
    for (const int index : candidate.triangles) {
      Rating& rating = shell_.ratings[index];
      if (rating == Rating::Volumes) rating = rate_qualities(index);
      if (rating == Rating::Dropped) return false;
      const auto& qualities = shell_.ring_triangles[index].qualities;
      candidate.quality = std::min({candidate.quality, qualities[0], qualities[1]});
      // A triangle rated under an earlier, lower bar may fail now. Those before it in this
      // candidate passed the present bar, so the triangle just added is the one to blame, and
      // dropping it is right.
      if (!is_good_enough(candidate.quality)) {
        rating = Rating::Dropped;
        return false;
      }
    }
    return true;
  }

  // The surface score comes first. At equal scores, `meets_qualities` has let no candidate below
  // the best quality through, so the volume clause decides only between equal qualities, or alone
  // when there is no quality factor.
  bool beats_best(const Candidate& candidate) const {
    if (candidate.surface_score != best_.surface_score) return candidate.surface_score > best_.surface_score;
    return (opts_.quality_factor > 0 && candidate.quality > best_.quality) || candidate.volume > best_.volume;
  }

  // Rounding can let a nearly flat tetrahedron pass although one of its edges or faces exists outside the shell.
  int test_for_duplicates(const Candidate& candidate, bool& duplicates) {
    // The tolerance scales with the extent of the ring, and a candidate whose smallest tetrahedron
    // exceeds it skips the costly lookup.
    if (flat_volume_ == 0) flat_volume_ = tfe_mesh_bbox_tolerance(mesh_, shell_.ring);
    if (candidate.volume > flat_volume_) return kOk;
    looked_beyond_ring_ = true;
    // The surroundings are the same for all candidates, so they are gathered once in a search, and
    // only if some candidate is flat enough to ask.
    if (!knows_surroundings_) {
      TFE_TRY(tfe_mesh_vertex_balls_of_tets(mesh_, shell_.tetras, shell_.near_edges, shell_.near_faces,
                                            shell_.ball_tetras));
      knows_surroundings_ = true;
    }
    const tfe_tripleset_t& faces = shell_.near_faces;
    const auto exists_outside = [&](int u, int w) {
      return shell_.near_edges.contains({u, w}) || faces.contains({u, w, shell_.b}) || faces.contains({u, w, shell_.a});
    };
    // Covers what the candidate would newly make: its ring triangles, its diagonals, and the faces
    // that join a diagonal to a or b.
    duplicates = std::ranges::any_of(candidate.triangles, [&](int index) {
      return faces.contains(ring_triangle(shell_, index)) || any_diagonal(index, exists_outside);
    });
    return kOk;
  }

  tfe_mesh_t& mesh_;
  tfe_shell_t& shell_;
  // Held by reference, like the mesh and the shell, so the options must outlive the search.
  const tfe_shell_opts_t& opts_;
  const ShellTargets targets_;
  const int n_;
  const EdgeLengthBounds lengths_;
  double old_length_violation_ = 0;
  int old_overconstrained_ = 0;
  double flat_volume_ = 0;  // 0 until it is needed
  bool knows_surroundings_ = false;
  // Set by a single candidate and never cleared, since one refusal that rests on more than the
  // ring makes the whole answer unfit to keep.
  bool looked_beyond_ring_ = false;
  Candidate best_;
};

}  // namespace

// A refusal is no error: the result is kOk with `found` false, and other codes come from steps
// that failed. The fields of the last choice are cleared before the first return, so that no
// refusal leaves an old one standing.
int tfe_shell_best_triangulation(tfe_mesh_t& mesh, tfe_shell_t& shell, const tfe_shell_opts_t& opts, bool& found,
                                 RefusedRemovals* refusals) {
  found = false;
  shell.choice = {};
  shell.choice_repeats = true;
  shell.surface_swap.reset();
  ++mesh.counters.shell_choices.attempts;
  if (!is_removable(mesh, shell, opts)) return kOk;

  const std::optional<ShellTargets> targets = tfe_shell_targets(mesh, shell, opts);
  if (!targets) return kOk;

  // Where surface swaps are allowed, an edge of the surface may go only with a plan for the
  // triangles on it; an inner edge needs none.
  if (opts.has(SHELL_SURFACE_SWAP_OK) && tfe_mesh_find_surface_edge(mesh, {shell.a, shell.b}) != 0) {
    shell.surface_swap = tfe_shell_plan_surface_swap(mesh, shell);
    if (!shell.surface_swap) return kOk;
  }

  if (shell.surface_swap) refusals = nullptr;  // its plan reads the surface
  if (refusals != nullptr && refusals->holds(mesh, shell, opts, *targets)) {
    // Makes the draw that the skipped search would have made, so that the random sequence, and
    // with it the later choices, does not depend on whether refusals are kept.
    first_candidate(mesh, opts, tfe_polygon_triangulations(shell.ring.count()).count);
    return kOk;
  }

  TriangulationSearch search(mesh, shell, opts, *targets);
  TFE_TRY(search.run());
  if (refusals != nullptr && search.refused_by_shape_alone()) refusals->keep(mesh, shell, opts, *targets);
  found = !shell.choice.empty();
  if (found) ++mesh.counters.shell_choices.successes;
  return kOk;
}

}  // namespace tfe
