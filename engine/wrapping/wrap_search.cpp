/*
 * Lowers the objective of the wrapped surface by repeated local changes to the working classes,
 * while the committed classes keep the best state found. Each step starts again from the committed
 * state and alternates run_iteration, which visits the stamped vertices at the head of the surface
 * list, with after_iteration, which commits a gain, goes back or perturbs. Two vertex stamps link
 * the iterations: current_stamp marks what is being visited, next_stamp what is scheduled for the
 * next one. A negative pending gain means that the working surface is worse than the committed
 * one.
 */
#include "wrapping/wrap_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/random.h"
#include "kernel/mesh/timers.h"
#include "operators/edge_split.h"
#include "wrapping/gap_detection.h"

namespace tfe {
namespace {

constexpr int kSteps = 3;
constexpr std::uint32_t kLastStamp = 2147483646;
constexpr int kQuietEvery = 72;
constexpr int kReportEvery = 10000;
constexpr double kImprovingRatio = 1e-12;
constexpr int kCreaseBudget = 5;
constexpr double kCreaseLengthResolutions = 10;
constexpr double kGapModeShare = 0.1;
constexpr int kSmallCapacity = 111;
constexpr int kLargeCapacity = 11111;
constexpr tfe_shell_opts_t kCreaseShellOptions{.min_volume = 1e-8, .flags = SHELL_KEEP_CONSTRAINTS};

// The fields restart, local_flip, gap and crease are probabilities for `passes`; 0 switches the
// move off for the step. The allowance is the number of iterations a step may go on after its last
// improvement.
struct StepSettings {
  int max_iterations;
  int allowance;
  double restart;
  double local_flip;
  double gap;
  double crease;
  int cycle_start;
  int cycle_max;
};

// With effort 1, step 1 has at most 200001 iterations and an allowance of 20000, step 2 has 100001
// and 10000. Step 0 ignores the effort.
StepSettings settings_of(int step, double effort) {
  const int max = tfe_wrap_step_iterations(step, effort);
  switch (step) {
    case 0:
      return {.max_iterations = max,
              .allowance = 16666,
              .restart = 0.01,
              .local_flip = 1.0,
              .gap = 0,
              .crease = 0,
              .cycle_start = 0,
              .cycle_max = 31};
    case 1:
      return {.max_iterations = max,
              .allowance = max / 10,
              .restart = 1.0,
              .local_flip = 1.0,
              .gap = 1.0,
              .crease = 0,
              .cycle_start = 4,
              .cycle_max = 1001};
    default:
      return {.max_iterations = max,
              .allowance = max / 10,
              .restart = 1.0,
              .local_flip = 0,
              .gap = 1.0,
              .crease = 1.0,
              .cycle_start = 4,
              .cycle_max = 1001};
  }
}

struct Perturbation {
  int below;  // cycle values under this one
  double p;
  int run_modulus;
};

// The first row whose bound exceeds the cycle applies. Step 0 goes through cycles 1 to 31 and then
// back to 0, so p falls from 1.0 to 0.001 and starts over. Steps 1 and 2 begin at 5, run to 1001
// and return to 4: they never use the first row, and from cycle 102 on they pick a single vertex.
constexpr std::array<Perturbation, 5> kPerturbations{{
    {2, 1.0, 2},
    {12, 0.1, 3},
    {22, 0.01, 4},
    {102, 0.001, 5},
    {std::numeric_limits<int>::max(), 0, 11},
}};

struct Search {
  tfe_mesh_t& mesh;
  tfe_wrap_exact_t& exact;
  tfe_shell_t shell;
  tfe_intlist_t links;
  int step = 0;
  StepSettings settings{};
  int iteration = 0;
  // 0 means plain descent. In a perturbed run its sign also decides which neighbours off the
  // surface local_flips considers.
  double threshold = 0;
  double pick = 1.0;
  // Iterations left in the perturbed run, the present one included.
  int run_length = 0;
  int quiet_counter = 0;
  int cycle = 0;
  int last_improving = 0;
  int flips = 0;
  int gaps = 0;
  int creases = 0;
  int creases_total = 0;
  int creases_first = 0;
};

bool passes(tfe_mesh_t& mesh, double q) { return tfe_rand_accept(mesh, q); }

// Turns what was scheduled into what is visited now. At the limit the old stamps are folded first:
// scheduled vertices get 1 and the others 0, so after the step current_stamp is 1, next_stamp is 2
// and no stale stamp can match either.
void advance_stamp(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact) {
  if (exact.next_stamp >= kLastStamp) {
    for (int v = 1; v <= exact.vertex_count; ++v) {
      exact.vertex_stamps[v] = exact.vertex_stamps[v] == exact.next_stamp ? 1 : 0;
    }
    exact.next_stamp = 1;
  }
  exact.current_stamp = exact.next_stamp;
  exact.next_stamp = exact.current_stamp + 1;
  (void)mesh;
}

// Clears the schedule of the listed vertices. It has to follow a restore, which changes the list,
// and precede the next random pick, whose stamps it would erase.
void unstamp_listed(tfe_wrap_exact_t& exact) {
  for (int v = exact.working.list.head; v != 0; v = exact.working.list.next[v]) exact.vertex_stamps[v] = 0;
}

// Makes a positive pending gain permanent and reports it relative to the objective before the
// commit: a gain of 2 on an objective of 8 gives 0.25 and leaves 6. Without a gain the ratio is 0
// and the working state is left as it is.
int commit(Search& search, double& ratio) {
  tfe_wrap_exact_t& exact = search.exact;
  ratio = 0;
  if (!(exact.pending_gain > 0)) return exact.journal.out_of_memory ? kNoMemory : kOk;
  ratio = exact.objective == 0 ? 1 : exact.pending_gain / exact.objective;
  exact.objective -= exact.pending_gain;
  exact.pending_gain = 0;
  return tfe_wrap_exact_commit(exact);
}

// Tries ever smaller groups around v: the whole ball, then the tetrahedra around each edge from v,
// then single tetrahedra. It ends as soon as v has left the wrapped surface. The ball must have
// been collected for v.
int local_flips(Search& search, int v) {
  tfe_mesh_t& mesh = search.mesh;
  tfe_wrap_exact_t& exact = search.exact;
  tfe_ball_t& ball = exact.ball;
  const double t = search.threshold;
  int flips = 0;
  if (passes(mesh, search.settings.local_flip)) {
    TFE_TRY(tfe_wrap_exact_local_pass(mesh, exact, ball.tetras, t, flips));
    search.flips += flips;
    if (!tfe_wrap_exact_on_surface(exact, v)) return kOk;
    TFE_TRY(search.links.assign(std::span<const int>(ball.vertices)));
    TFE_TRY(search.exact.lists[3].assign(std::span<const int>(ball.vertex_tetras)));
    for (int i = search.links.count() - 1; i >= 0; --i) {
      const int w = search.links[i];
      const int hint = search.exact.lists[3][i];
      // An edge that leaves the surface is tried only in a perturbed run, and only towards the
      // seed side for a positive threshold or the other side for a negative one.
      if (!tfe_wrap_exact_on_surface(exact, w)) {
        const int c = tfe_wrap_class_or_none(exact.working.classes, hint);
        if (!((t > 0 && c == kClassSeedSide) || (t < 0 && c == kClassOtherSide))) continue;
      }
      if (!passes(mesh, search.settings.local_flip)) continue;
      search.shell.reset();
      bool built = false;
      TFE_TRY(tfe_shell_build(mesh, search.shell, v, w, hint, built));
      if (!built) continue;
      TFE_TRY(tfe_wrap_exact_local_pass(mesh, exact, search.shell.tetras, t, flips));
      search.flips += flips;
      if (!tfe_wrap_exact_on_surface(exact, v)) return kOk;
    }
  }
  // The list is free again here, since the loop over the edges has finished with its hints. Single
  // tetrahedra are tried even when local_flip is 0, as in step 2.
  TFE_TRY(search.exact.lists[3].assign(std::span<const int>(ball.tetras)));
  for (int i = search.exact.lists[3].count() - 1; i >= 0; --i) {
    const int s = search.exact.lists[3][i];
    // In plain descent only tetrahedra with all four corners on the surface are tried; a perturbed
    // run tries the whole ball.
    if (t == 0 &&
        !std::ranges::all_of(mesh.tetras.vertices[s], [&](int u) { return tfe_wrap_exact_on_surface(exact, u); })) {
      continue;
    }
    tfe_intlist_t& single = exact.lists[2];
    single.clear();
    TFE_TRY(single.push(s));
    TFE_TRY(tfe_wrap_local_operations(mesh, exact, single, t, flips));
    search.flips += flips;
    if (!tfe_wrap_exact_on_surface(exact, v)) return kOk;
  }
  return kOk;
}

int smooth_creases(Search& search, int v) {
  tfe_mesh_t& mesh = search.mesh;
  tfe_wrap_exact_t& exact = search.exact;
  // A split at the midpoint halves the edge, so twice the minimum length keeps both halves at or
  // above that minimum.
  const double shortest =
      std::max(2 * mesh.params.min_surface_edge_length.length, kCreaseLengthResolutions * tfe_wrap_resolution(mesh));
  TFE_TRY(search.links.assign(std::span<const int>(exact.ball.vertices)));
  for (int i = search.links.count() - 1; i >= 0; --i) {
    const int w = search.links[i];
    // Skipping w > v leaves each edge to its higher-numbered end, so it is not tried from both.
    if (!tfe_wrap_exact_on_surface(exact, w) || w > v || norm(mesh.point(w) - mesh.point(v)) < shortest) continue;
    search.shell.reset();
    bool built = false;
    TFE_TRY(tfe_shell_build(mesh, search.shell, v, w, 0, built));
    if (!built) continue;
    bool done = false;
    TFE_TRY(tfe_wrap_exact_smooth(mesh, exact, search.shell, done));
    if (!done) continue;
    ++search.creases;
    ++search.creases_total;
    if (search.iteration == 0) ++search.creases_first;
    bool collected = false;
    // The split has replaced tetrahedra around v, so the collected ball is out of date.
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, exact.ball, v, collected));
    if (!collected || !tfe_wrap_exact_on_surface(exact, v)) break;
  }
  return kOk;
}

// With 200001 iterations, step 1 releases gaps at spikes up to iteration 20000 and at folds as
// well from 20001 on.
GapRelease gap_release_of(const Search& search) {
  if (search.step != 1) return GapRelease::Never;
  return search.iteration < kGapModeShare * search.settings.max_iterations ? GapRelease::AtSpikes
                                                                           : GapRelease::AtSpikesAndFolds;
}

// Works on one vertex in a fixed order: flips, then gap release, then creases. `resume` gives
// run_iteration a place to go on when v or its successor drops out of the list; it stays 0 when
// there is none.
int visit(Search& search, int v, int& resume) {
  tfe_mesh_t& mesh = search.mesh;
  tfe_wrap_exact_t& exact = search.exact;
  bool collected = false;
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, exact.ball, v, collected, mesh.vertices.tetra.value_or(v, 0)));
  resume = 0;
  if (!collected) return kOk;
  // Looked up before the flips, while v still has its place in the list. A vertex outside the ball
  // shares no tetrahedron with v, so flips of tetrahedra around v leave it alone.
  for (int u = exact.working.list.next[v]; u != 0; u = exact.working.list.next[u]) {
    if (!tfe_ball_has_vertex(mesh, exact.ball, u)) {
      resume = u;
      break;
    }
  }
  TFE_TRY(local_flips(search, v));

  // Gap release and crease splitting wait until the search is descending and the working surface
  // is no worse than the committed one.
  const bool calm = search.threshold == 0 && exact.pending_gain >= 0;
  if (calm && !mesh.vertices.is_surface(v) && tfe_wrap_exact_on_surface(exact, v) &&
      passes(mesh, search.settings.gap)) {
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, exact.ball, v, collected));
    if (collected) {
      int changes = 0;
      TFE_TRY(tfe_wrap_reclassify_gaps(mesh, exact, gap_release_of(search), changes));
      search.gaps += changes != 0 ? 1 : 0;
    }
  }
  // The first iteration is unlimited and sets the scale: with effort 1 and 40 creases split there,
  // later visits may split while the total is at most 200. If the first split none, later visits
  // may go on until one splits a crease.
  const bool budget =
      search.iteration == 0 ||
      search.creases_total <= kCreaseBudget * exact.options.smooth_surface_effort * search.creases_first;
  if (exact.options.smooth_surface && calm && passes(mesh, search.settings.crease) && budget &&
      tfe_wrap_exact_on_surface(exact, v)) {
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, exact.ball, v, collected));
    if (collected) TFE_TRY(smooth_creases(search, v));
  }
  return exact.journal.out_of_memory ? kNoMemory : kOk;
}

// Relies on the scheduled vertices being together at the head of the list: the walk ends at the
// first vertex that is neither current nor scheduled for the next iteration.
int run_iteration(Search& search) {
  tfe_mesh_t& mesh = search.mesh;
  tfe_wrap_exact_t& exact = search.exact;
  advance_stamp(mesh, exact);
  search.flips = search.gaps = search.creases = 0;
  int v = exact.working.list.head;
  while (v != 0 && exact.vertex_stamps[v] == exact.current_stamp) {
    int resume = 0;
    TFE_TRY(visit(search, v, resume));
    int next = tfe_wrap_exact_on_surface(exact, v) ? exact.working.list.next[v] : 0;
    // The successor is no use if it has left the surface or was rescheduled, because rescheduling
    // moves a vertex to the head and following it from there would lose the place.
    if (next == 0 || !tfe_wrap_exact_on_surface(exact, next) || exact.vertex_stamps[next] == exact.next_stamp) {
      next = resume;
    }
    while (next != 0 && exact.vertex_stamps[next] == exact.next_stamp) next = exact.working.list.next[next];
    v = next;
  }
  return kOk;
}

void report(Search& search) {
  tfe_mesh_t& mesh = search.mesh;
  const tfe_wrap_exact_t& exact = search.exact;
  const int members = exact.working.list.members;
  if (search.threshold == 0) {
    tfe_mesh_log(mesh, kVerboseDetails,
                 " Surface wrapper performed %d + %d + %d operations to optimise wrapped surface : %e / %e - %d (step "
                 "%d / %d iteration %d / %d)\n",
                 search.flips, search.gaps, search.creases, exact.pending_gain, exact.objective, members, search.step,
                 kSteps - 1, search.iteration, search.settings.max_iterations);
  } else {
    tfe_mesh_log(mesh, kVerboseDetails,
                 " Surface wrapper performed %d + %d + %d operations to potentially (%e - %d - %e) optimise wrapped "
                 "surface : %e / %e - %d (step %d / %d iteration %d / %d)\n",
                 search.flips, search.gaps, search.creases, search.threshold, search.run_length, search.pick,
                 exact.pending_gain, exact.objective, members, search.step, kSteps - 1, search.iteration,
                 search.settings.max_iterations);
  }
  if (search.iteration % kReportEvery == 0) {
    tfe_mesh_log(mesh, kVerboseStages + 1,
                 " Surface wrapper objective : %e - %d (step %d / %d iteration %d / %d - %d)\n", exact.objective,
                 exact.committed.list.members, search.step, kSteps - 1, search.iteration,
                 search.settings.max_iterations, search.last_improving);
    tfe_timer_report_step(mesh, kVerboseIterations);
  }
}

// Starts a perturbed run of 1 to run_modulus iterations and schedules the vertices for its first
// one.
void perturb(Search& search) {
  tfe_mesh_t& mesh = search.mesh;
  search.cycle = search.cycle + 1 > search.settings.cycle_max ? search.settings.cycle_start : search.cycle + 1;
  const int r = tfe_rand_next(mesh);
  const int x = tfe_rand_next(mesh);
  const Perturbation& row =
      *std::ranges::find_if(kPerturbations, [&](const Perturbation& p) { return search.cycle < p.below; });
  search.pick = row.p;
  search.run_length = 1 + x % row.run_modulus;
  constexpr int kSteps1e6 = 1000000;
  // Maps the draw to a value above -1 and up to 1: a remainder of 0 gives 1, 250000 gives 0.5 and
  // 750000 gives -0.5.
  search.threshold = 1 - std::min(2.0, 2.0 * (r % kSteps1e6) / kSteps1e6);
  tfe_wrap_random_pick(mesh, search.exact, search.pick);
}

// Plain descent goes on, uncommitted, until an iteration changes nothing; then the gain is
// committed and a perturbation follows. Perturbed iterations commit any gain at once, and when
// their run is used up the threshold returns to 0 and descent resumes.
int after_iteration(Search& search) {
  tfe_wrap_exact_t& exact = search.exact;
  bool quiet = search.flips == 0 && search.gaps == 0 && search.creases == 0;
  // Descent could go on changing the surface for very long, so every 72nd iteration counts as
  // quiet even if something changed. The count starts again when a perturbed run ends.
  if (++search.quiet_counter == kQuietEvery) {
    search.quiet_counter = 0;
    quiet = true;
  }
  double ratio = 0;
  if (!quiet) {
    if (search.threshold == 0) return kOk;
    TFE_TRY(commit(search, ratio));
    if (ratio > kImprovingRatio) search.last_improving = search.iteration;
    if (--search.run_length < 1) {
      search.threshold = 0;
      search.pick = 1.0;
      search.run_length = 0;
      search.quiet_counter = 0;
    }
    return kOk;
  }
  TFE_TRY(commit(search, ratio));
  // Without a restart the search goes on from the worse surface and keeps its negative gain. Step
  // 0 restarts with probability 0.01, the later steps whenever they are behind.
  if (ratio == 0 && exact.pending_gain < 0 && passes(search.mesh, search.settings.restart)) {
    tfe_mesh_log(search.mesh, kVerboseDetails, " Surface wrapper restarting from best known so far (%e)\n",
                 search.settings.restart);
    exact.pending_gain = 0;
    tfe_wrap_exact_restore(exact);
    unstamp_listed(exact);
  }
  if (ratio > kImprovingRatio) search.last_improving = search.iteration;
  perturb(search);
  return kOk;
}

int run_step(Search& search) {
  tfe_mesh_t& mesh = search.mesh;
  tfe_wrap_exact_t& exact = search.exact;
  search.settings = settings_of(search.step, exact.options.optimisation_effort);
  // Step 0 has treated these tetrahedra as gaps. Both states are changed, so that the restore
  // below cannot bring the class back, and the objective is computed afterwards to match.
  if (search.step == 1 && !exact.options.enforce_gap_filling) {
    for (int t = 1; t <= mesh.tetras.count; ++t) {
      if (!mesh.tetras.is_deleted(t) && exact.committed.classes[t] == kClassGap) {
        tfe_wrap_exact_set_both_classes(exact, t, kClassOtherSide);
      }
    }
  }
  tfe_wrap_exact_objective(mesh, exact);
  exact.pending_gain = 0;
  tfe_wrap_exact_restore(exact);
  unstamp_listed(exact);
  search.threshold = 0;
  search.pick = 1.0;
  search.run_length = 0;
  search.quiet_counter = 0;
  search.cycle = search.settings.cycle_start;
  search.last_improving = 0;
  // Advancing first gives the pick below a fresh next_stamp, which the first run_iteration turns
  // into current_stamp; the first iteration therefore visits the whole list.
  advance_stamp(mesh, exact);
  tfe_wrap_random_pick(mesh, exact, 1.0);

  // A gain still pending when the loop ends is not kept: the next step restores the committed
  // state, and that state is the result.
  for (search.iteration = 0; search.iteration < search.settings.max_iterations; ++search.iteration) {
    if (exact.objective <= 0 || search.iteration > search.last_improving + search.settings.allowance) break;
    TFE_TRY(run_iteration(search));
    report(search);
    TFE_TRY(after_iteration(search));
  }
  return kOk;
}

}  // namespace

int tfe_wrap_optimize_surface(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact) {
  Search search{.mesh = mesh, .exact = exact};
  TFE_TRY(exact.ball.tetras.reserve(kLargeCapacity));
  TFE_TRY(search.shell.tetras.reserve(kSmallCapacity));
  TFE_TRY(search.links.reserve(kLargeCapacity));
  const WrapOptions& options = exact.options;
  // Set before any step runs, because run_step computes the objective from `exact`.
  exact.external_penalty = options.avoid_external_surfaces ? options.avoid_external_surfaces_effort : 0;
  for (search.step = 0; search.step < kSteps; ++search.step) TFE_TRY(run_step(search));
  return kOk;
}

// `step` must be 0, 1 or 2. The added 1 gives even a zero or negative effort one iteration; an
// effort of 0.5 gives 100001 in step 1 and 50001 in step 2. Efforts above 5000 count as 5000.
int tfe_wrap_step_iterations(int step, double effort) {
  constexpr int kFirstStep = 50000;
  constexpr std::array<double, 2> kPerEffort{200000, 100000};
  if (step == 0) return kFirstStep;
  // Far above any useful effort, and below the largest int.
  constexpr double kLargest = 1e9;
  const double iterations = std::floor(std::clamp(effort, 0.0, kLargest / kPerEffort[0]) * kPerEffort[step - 1]);
  return static_cast<int>(iterations) + 1;
}

int tfe_wrap_random_pick(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, double p) {
  const int members = exact.working.list.members;
  const int r = members >= 2 ? tfe_rand_next(mesh) % members : 0;
  int taken = 0;
  int position = 0;
  for (int v = exact.working.list.head; v != 0; ++position) {
    // Read first, because stamping moves v to the head and its link would then lead back to the
    // start.
    const int following = exact.working.list.next[v];
    const bool take = position == r || (p > 0 && passes(mesh, p));
    if (take) {
      tfe_wrap_exact_stamp_for_next(exact, v);
      ++taken;
      // With p at 0 the vertex at the random position is the only one wanted, so the rest of the
      // list need not be walked.
      if (p <= 0) break;
    }
    v = following;
  }
  return taken;
}

// `done` stays false with kOk when there is nothing to split or the split is refused; only an
// error gives another status.
int tfe_wrap_exact_smooth(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, tfe_shell_t& shell, bool& done) {
  done = false;
  const int a = shell.a;
  const int b = shell.b;
  if (mesh.vertices.is_surface(a) && mesh.vertices.is_surface(b)) {
    const int e = tfe_mesh_find_edge(mesh, {a, b});
    if (e != 0 && tfe_mesh_edge_link(mesh, e) == 0) return kOk;
  }
  std::array<int, 2> folds{};
  int found = 0;
  for (int i = 0; i < shell.tetras.count(); ++i) {
    const int t = shell.tetras[i];
    const int c = shell.ring[i];
    if (!tfe_wrap_exact_on_surface(exact, c)) continue;
    const Tetra& corners = mesh.tetras.vertices[t];
    for (int face = 0; face < 4; ++face) {
      // Picks the face through a, b and this tetrahedron's own ring vertex. The other face on the
      // edge is left to the neighbour in the shell, so that none counts twice.
      if (holds(outward_face(corners, face), c) && corners[face] != a && corners[face] != b &&
          tfe_wrap_exact_is_wrap_face(mesh, exact, t, face)) {
        if (found < 2) folds[found] = c;
        ++found;
      }
    }
  }
  // Counting goes on past two to detect an edge where several sheets of the wrap meet; only a
  // single sheet has one well-defined fold.
  if (found != 2) return kOk;
  if (tfe_wrap_dihedral_angle(mesh, {a, b, folds[0]}, {a, folds[1], b}) < exact.options.smooth_surface_angle) {
    return kOk;
  }

  const int m = tfe_mesh_new_vertex(mesh, VertexKind::Steiner);
  if (m == 0) return kNoMemory;
  mesh.vertices.point[m] = 0.5 * (mesh.point(a) + mesh.point(b));
  // The ids are copied before the split, since the halves take over the classes of the tetrahedra
  // they replace: those of replaced[3] are new_tetras[6] and new_tetras[7].
  tfe_intlist_t& replaced = exact.lists[3];
  TFE_TRY(replaced.assign(std::span<const int>(shell.tetras)));
  bool split = false;
  const int status = tfe_shell_split_edge(mesh, shell, m, kCreaseShellOptions, split);
  if (!split) {
    tfe_mesh_delete_vertex(mesh, m);
    return status;
  }
  // The new tetrahedra are in the mesh now: a structure that cannot follow them would be read beyond its arrays.
  TFE_TRY(status);
  TFE_TRY(tfe_wrap_exact_sync_arrays(mesh, exact));
  for (int i = 0; i < replaced.count(); ++i) {
    const int c = exact.working.classes[replaced[i]];
    const int committed = exact.committed.classes[replaced[i]];
    for (const int half : {shell.new_tetras[2 * i], shell.new_tetras[2 * i + 1]}) {
      tfe_wrap_exact_set_both_classes(exact, half, c);
      // The call above wrote the working class into both states. The committed one may differ
      // while a gain is pending, and a later restore needs it.
      exact.committed.classes[half] = committed;
      tfe_wrap_exact_invalidate_faces(mesh, exact, half);
    }
  }
  tfe_wrap_exact_put_on_surface(exact, m);
  // Schedules the midpoint for the next iteration, so that the surface around it is worked on
  // again.
  exact.vertex_stamps[m] = exact.next_stamp;
  done = true;
  return kOk;
}

}  // namespace tfe
