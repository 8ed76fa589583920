/*
 * Fills a marked region in iterations: the front's faces propose vertices, the kernel tries to
 * insert them, and the front moves on over the tetrahedra that were accepted. One FrontalPass
 * carries the mesh, marks, front and effort through an iteration, which trims and filters,
 * inserts, checks, forces or optimises if need be, and then advances. Faces refer to tetrahedra by
 * number, so a compaction has to renumber the front before those numbers are read again. The
 * iterations end when the front is empty or makes no more progress. With a host size function
 * there are two passes, the first without that function.
 */
#include "insertion/frontal_insertion.h"

#include "insertion/front_filter.h"
#include "insertion/front_optimisation.h"
#include "insertion/frontal_pass.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/quality/selection.h"
#include "operators/missing_entities.h"
#include "operators/vertex_insertion.h"
#include "sizing/host_sizes.h"
#include "sizing/size_bounds.h"

namespace tfe {
namespace {

constexpr std::array tfe_frontal_factors_minimal{1.0, 1.01, 1.1, 1.3, 1.5};
constexpr std::array tfe_frontal_factors_iso{1.0, 1.0, 1.01, 1.05, 1.1, 1.2, 1.5, 2.0, 4.0, 5.0, 11.0};
constexpr std::array tfe_frontal_factors_aniso{2.0, 5.0, 11.0, 21.0, 101.0};
constexpr std::array tfe_frontal_factors_maximal{1.0, 1.0, 1.01};

constexpr tfe_op_opts_t frontal_options(double min_volume, double volume_factor, int limit) {
  return {.flags = TFE_INS_KEEP_EVERYTHING,
          .min_volume = min_volume,
          .volume_factor = volume_factor,
          .max_cavity = limit,
          .no_early_stop = limit,
          .max_removals = limit,
          .max_additions = limit};
}

// One row for each round over the points that are still out.
constexpr std::array tfe_frontal_insert_opts{
    frontal_options(1e-8, 0, kUnlimited),
    frontal_options(1e-9, 0x1p-15, kUnlimited),
    frontal_options(1e-9, 0x1p-15, 1111),
    frontal_options(1e-12, 0, kUnlimited),
};

// The front is optimised when too many points fail or too many faces stall, but not at every iteration.
constexpr int kIterationsPerOptimisation = 4;
constexpr double kToleratedFailures = 0.03;
constexpr double kToleratedStalls = 0.7;

// Of the iterations in a row that insert nothing.
constexpr int kMaxIdleIterations = 2;

// Standard and Strong force tetrahedra only in isotropic runs, Maximal also under a metric.
// Standard forces at ages 3 and 4, then at 5, 10, 15 and so on. The return after the switch also
// serves a value that no case names.
FrontalEffort effort_of(const MeshParameters& params) {
  const bool isotropic = !params.is_anisotropic();
  // The spans view tables at namespace scope, which outlive the pass; a local array would leave
  // them dangling.
  std::span<const double> usual = tfe_frontal_factors_aniso;
  if (isotropic) usual = tfe_frontal_factors_iso;

  switch (params.volume_insertion_regularity_effort) {
    case Effort::Minimal:
      return {.factors = tfe_frontal_factors_minimal};
    case Effort::Light:
      return {.factors = usual};
    case Effort::Standard:
      return {.factors = usual, .enforces = isotropic, .min_age = 3, .early_ages = 4, .age_step = 5};
    case Effort::Strong:
      return {.factors = usual, .enforces = isotropic, .min_age = 0, .early_ages = 2, .age_step = 5};
    case Effort::Maximal:
      break;
  }
  return {.factors = tfe_frontal_factors_maximal, .enforces = true, .min_age = 0, .early_ages = 11, .age_step = 2};
}

// One round of insertions. A point that is rejected for good does not count as failed.
struct Round {
  int inserted = 0;
  int failed = 0;
  // A part of `failed`, not an addition to it.
  int unsizable = 0;
};

struct Iterations {
  FrontalPass& pass;
  FrontFilterWorkspace filter{};
  tfe_insert_ws_t insertion{};
  int number = 0;
  int since_optimisation = 0;
  int idle = 0;
};

// Of the pass, only `other` in the faces is renumbered here, so `newly_done` must be empty at each
// call.
int compact_when_worthwhile(FrontalPass& pass) {
  Compaction& compaction = pass.compaction;
  TFE_TRY(tfe_mesh_compress_tetra_map(pass.mesh, compaction));
  if (compaction.removed == 0) return kOk;
  for (tfe_front_face_t& face : pass.front) face.other = renumbered(compaction.map, face.other);
  return kOk;
}

// For a metric, the harmonic mean of the squared sizes along its axes.
double squared_size_of(const tfe_mesh_t& mesh, int v) {
  if (!mesh.params.is_anisotropic()) return square(mesh.vertices.size[v]);
  const Tensor& metric = mesh.vertices.tensor[v];
  // Entries 0, 2 and 5 are the diagonal, and their sum is that of 1/h² over the axes. Sizes 1, 1
  // and 2 give 2.25, hence 3 / 2.25 = 1.33. A trace that is not positive gives 0.
  const double trace = metric[0] + metric[2] + metric[5];
  return trace > 0 ? 3 / trace : 0;
}

// Whether it is the place of the point that was refused, which no other options would change.
bool is_rejected_for_good(CavityStatus status) {
  using enum CavityStatus;
  return status == PointOutside || status == SeedColour || status == SeedEnclosesEdge || status == SeedEnclosesFace ||
         status == SeedInComplex || status == ForcedInComplex;
}

int insert_point(Iterations& run, tfe_front_face_t& face, const tfe_op_opts_t& opts, Round& round) {
  tfe_mesh_t& mesh = run.pass.mesh;
  tfe_insert_ws_t& ws = run.insertion;
  ws.vertex = face.vertex;
  // Read afresh for each point, since the compaction after the previous one may have renumbered
  // the tetrahedra. A face without a tetrahedron behind it starts from the one stored for its
  // first vertex.
  ws.start_tet = face.other != 0 ? run.pass.across_other(face) : mesh.vertices.tetra[face.face[0]];
  ws.reference = squared_size_of(mesh, face.vertex);
  ws.colour = run.pass.marks.base;

  bool inserted = false;
  TFE_TRY(tfe_insert_point_commit(mesh, ws, opts, inserted));
  if (inserted) {
    face.state |= FRONT_IN_MESH;
    ++round.inserted;
  } else if (is_rejected_for_good(ws.status)) {
    face.state |= FRONT_REJECTED;
  } else {
    ++round.failed;
    if (tfe_vertex_is_unsizable(mesh, face.vertex)) ++round.unsizable;
  }
  return compact_when_worthwhile(run.pass);
}

int insert_points(Iterations& run, int& inserted, Round& last_round) {
  tfe_mesh_t& mesh = run.pass.mesh;
  for (const tfe_op_opts_t& opts : tfe_frontal_insert_opts) {
    // Reset for each row, so the caller sees the failures of the last round alone, while
    // `inserted` adds up over all of them.
    last_round = {};
    for (tfe_front_face_t& face : run.pass.front) {
      if (!face.is_pending()) continue;
      TFE_TRY(tfe_mesh_poll_interrupt(mesh));  // a few thousand insertions into a hollow volume can take a second
      TFE_TRY(insert_point(run, face, opts, last_round));
    }
    inserted += last_round.inserted;
    tfe_mesh_log(mesh, kVerboseStages, "   iteration %d : %d vertices inserted and %d (%d) rejected\n", run.number,
                 last_round.inserted, last_round.failed, last_round.unsizable);
    if (last_round.failed == 0) return kOk;
  }
  // Reached only when the last row still had failures. These points will not be tried again in
  // this iteration, so they leave the octree.
  for (const tfe_front_face_t& face : run.pass.front) {
    if (face.is_pending()) tfe_frontal_octree_remove_vertex(mesh, face.vertex);
  }
  return kOk;
}

// The margin takes over above 8 insertions: 5 allow 11 failures, 20 allow 23.
int max_forcing_failures(const Round& last_round) {
  constexpr int kMargin = 3;
  constexpr int kLeast = 11;
  return std::max(last_round.inserted + kMargin, kLeast);
}

int optimise_when_stuck(Iterations& run, int inserted, int failed, const FrontTally& tally) {
  // The counter goes back to 0 only when the front is optimised, so from the fourth iteration on
  // the test is made every time until it succeeds. With 97 insertions, 4 failures are enough, as
  // 0.03 * 101 = 3.03.
  if (++run.since_optimisation < kIterationsPerOptimisation) return kOk;
  const bool stuck = failed > kToleratedFailures * (failed + inserted) ||
                     tally.stalled > kToleratedStalls * (tally.propagated + tally.stalled);
  if (!stuck) return kOk;
  run.since_optimisation = 0;
  tfe_mesh_log(run.pass.mesh, kVerboseDetails, "   Front optimization\n");
  return tfe_frontal_optimize_front(run.pass.mesh, run.pass.front, run.pass.marks.base);
}

int iterate(Iterations& run, bool& exhausted) {
  FrontalPass& pass = run.pass;
  ++run.number;
  TFE_TRY(tfe_mesh_poll_interrupt(pass.mesh));
  TFE_TRY(pass.front.trim());
  TFE_TRY(tfe_frontal_filter_vertices(pass.mesh, pass.front, run.filter));

  int inserted = 0;
  Round last_round;
  TFE_TRY(insert_points(run, inserted, last_round));

  FrontTally checked;
  // The check has to follow the insertions and precede the advance: it marks the tetrahedra that
  // join faces to their vertices, and its count of stalled faces decides on forcing and
  // optimising.
  TFE_TRY(check_propagation(pass, checked));
  if (pass.effort.enforces && checked.stalled > 0) TFE_TRY(enforce_front(pass, max_forcing_failures(last_round)));
  TFE_TRY(optimise_when_stuck(run, inserted, last_round.failed, checked));

  FrontTally advanced;
  TFE_TRY(advance_front(pass, advanced));
  run.idle = inserted > 0 ? 0 : run.idle + 1;
  // An iteration without insertions ends the run at once if the front did not advance either;
  // otherwise a second one in a row does.
  exhausted = run.idle > 0 && (advanced.advances() == 0 || run.idle >= kMaxIdleIterations);
  return compact_when_worthwhile(pass);
}

int run_front(tfe_mesh_t& mesh, const FillMarks& marks) {
  FrontalPass pass{.mesh = mesh, .marks = marks, .effort = effort_of(mesh.params)};
  TFE_TRY(open_front(pass));
  Iterations run{.pass = pass};
  for (bool exhausted = false; !exhausted && !pass.front.empty();) TFE_TRY(iterate(run, exhausted));
  return kOk;
}

int tfe_frontal_insert_pass(tfe_mesh_t& mesh, const FillMarks& marks) {
  tfe_mesh_log(mesh, kVerboseStages, "Inserting volume vertices using regular hybrid frontal-Delaunay\n");
  TFE_TRY(tfe_mesh_compress_tetra_auto(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_spheres(mesh));
  tfe_mesh_install_quality_plain_generic(mesh);

  TFE_TRY(run_front(mesh, marks));

  TFE_TRY(tfe_mesh_compress_tetra_all(mesh));
  tfe_recover_debug_report_missing(mesh);
  return kOk;
}

}  // namespace

int tfe_frontal_insert_vertices(tfe_mesh_t& mesh, const FillMarks& marks) {
  if (tfe_size_has_host_function(mesh)) {
    const auto size_function = std::exchange(mesh.params.size_function, {});
    const int status = tfe_frontal_insert_pass(mesh, marks);
    // Restored before the status is examined, so that the host's function is back in place after a
    // failed pass too.
    mesh.params.size_function = size_function;
    TFE_TRY(status);
    // Without this, what the first pass marked done would not be base for the second, which has to
    // refine the whole region.
    tfe_volins_reset_marks(mesh, marks);
  }
  return tfe_frontal_insert_pass(mesh, marks);
}

}  // namespace tfe
