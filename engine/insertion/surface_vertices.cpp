/*
 * Inserts the free surface and input vertices into an existing tetrahedral mesh, with options that
 * grow more permissive. SurfaceInsertion carries the id range, the counts and the reusable
 * workspaces through the phases: preparation, an optional centre, a sparse sample, the table of
 * passes, and last chances that displace an obstacle or the vertex itself. Phases find their work
 * by testing which vertices are still free, and nearly all attempts go through try_vertex, which
 * keeps `remaining` up to date. What is left at the end is merged or reported. Stamps exist only
 * between the preparation and the final release.
 */
#include "insertion/surface_vertices.h"

#include "insertion/close_entities.h"
#include "insertion/insertion_options.h"
#include "insertion/uninserted_vertices.h"
#include "kernel/domains/tags.h"
#include "kernel/mesh/ball.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/random.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/mesh/timers.h"
#include "kernel/quality/selection.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_move.h"
#include "optimisation/special_passes.h"

namespace tfe {
namespace {

// The absolute volume floor is the same for all these rows; they differ only in the flags and the
// relative factor.
constexpr tfe_op_opts_t pass_row(std::uint32_t flags, double volume_factor) {
  return with_full_repair(flags, kLeastInsertionVolume, volume_factor);
}

// The first pass takes only the vertices whose Delaunay cavity is sound as it stands; the later ones accept ever
// flatter tetrahedra.
constexpr std::array<tfe_op_opts_t, 19> tfe_surface_pass_table{
    tfe_op_opts_t{.flags = kInsertKeepingFaces, .min_volume = 1e-6, .volume_factor = 0x1p-8},
    pass_row(kInsertKeepingFaces, 0x1p-9),
    pass_row(kInsertKeepingFaces, 0x1p-10),
    pass_row(kInsertKeepingFaces, 0x1p-12),
    pass_row(kInsertKeepingFaces, 0x1p-13),
    pass_row(kInsertKeepingFaces, 0x1p-14),
    pass_row(kInsertKeepingFaces, 0x1p-15),
    pass_row(kInsertKeepingFaces, 0x1p-16),
    pass_row(kInsertKeepingVertices, 0x1p-17),
    pass_row(kInsertKeepingVertices, 0x1p-18),
    pass_row(kInsertKeepingVertices, 0x1p-19),
    pass_row(kInsertKeepingVertices, 0x1p-20),
    pass_row(kInsertKeepingVertices, 0x1p-21),
    pass_row(kInsertKeepingVertices, 0x1p-22),
    pass_row(kInsertKeepingVertices, 0x1p-23),
    pass_row(kInsertKeepingVertices, 0x1p-24),
    pass_row(kInsertKeepingVertices, 0x1p-24),
    pass_row(kInsertKeepingVertices, 0),
    pass_row(kInsertKeepingVertices, 0),
};
// The index of the last row, 18, as the passes count from 0.
constexpr int kLastPass = tfe_surface_pass_table.size() - 1;
constexpr int kFirstPassWithTwoSweeps = 3;
constexpr int kFirstPassWithSwaps = 5;
constexpr int kDryPassesBeforeSkipping = 2;

constexpr tfe_op_opts_t tfe_surface_conservative_opts = pass_row(kInsertKeepingVertices, 0);
// Touching tetrahedra are not gathered here, since the vertex is tried away from its true place.
constexpr tfe_op_opts_t tfe_surface_nonconformal_opts = pass_row(kInsertKeepingFaces & ~TFE_INS_GATHER_TOUCHING, 0);
constexpr tfe_op_opts_t tfe_surface_ball_opts{.min_volume = kLeastInsertionVolume};

// Any positive volume will do. A floor of 0 would let a vertex return onto its twin and flatten the tetrahedra between.
constexpr tfe_op_opts_t tfe_surface_move_back_opts{.min_volume = std::numeric_limits<double>::min()};

// adapted() adds or clears these two flags together. The table's rows hold at most the one for
// triangles, so edges are kept only where adapted() asks for it.
constexpr std::uint32_t kKeepSurface = TFE_INS_KEEP_MESH_EDGES | TFE_INS_KEEP_MESH_TRIANGLES;

// A large surface gets a vertex at its centre, which keeps the cavities of the others small.
constexpr int kVerticesNeedingCentre = 3334;
// A distance of about 0.032 in the mesh's frame.
constexpr double kCentreClearanceSquared = 0.001;

constexpr int kSampledVertices = 100;
constexpr int kAttemptsPerPoll = 27000;
// A size up to this counts as unset, and the insertion gets a reference of 0.
constexpr double kLeastScalarSize = 1e-8;

// A pass that may stop early does so beyond both of these.
constexpr int kToleratedFailures = 911;
constexpr double kToleratedFailureShare = 0.1;

// Random displacements, in the mesh's frame, whose amplitude grows tenfold after each round of tries.
struct Jitter {
  // Nine rounds from 1e-9 reach an amplitude of 0.1, with at most 9 * 21 = 189 tries for an
  // obstacle. Eight rounds from 1e-8 reach 0.1 as well, with at most 48 tries for a vertex.
  double first_amplitude;
  int rounds;
  int tries;
  double shortest_step;  // of the moves that go with it
};
constexpr Jitter kObstacleJitter{.first_amplitude = 1e-9, .rounds = 9, .tries = 21, .shortest_step = 1e-6};
constexpr Jitter kVertexJitter{.first_amplitude = 1e-8, .rounds = 8, .tries = 6, .shortest_step = 0.1};

struct SurfaceInsertion {
  tfe_mesh_t& mesh;
  bool keeps_surface = false;  // the edges and triangles that the tetrahedra already have must stay
  // Both ends are included. Ids in between may belong to vertices that need no insertion, so loops
  // over the range must test each one.
  int first = 0;               // the ids between which the vertices to insert lie
  int last = 0;
  int total = 0;
  // Lowered only by try_vertex; the centre is inserted directly, as it is not part of `total`.
  int remaining = 0;
  int never_inserted = 0;  // free vertices of kind Uninserted
  Vec3 mean{};
  int attempts = 0;
  tfe_insert_ws_t ws{};
  tfe_ball_t ball{};
  tfe_intlist_t located{};
};

struct Tally {
  int insertions = 0;
  int failures = 0;
};

template <typename Store, typename Flag>
bool any_has(const Store& store, Flag flag) {
  for (const int id : LiveIds(store)) {
    if (store.has(id, flag)) return true;
  }
  return false;
}

// Keeping the surface takes precedence over insert_surface: pass 8, whose row no longer protects
// triangles, gets that protection back when `keeps_surface` is set. If neither condition holds,
// the row is used unchanged.
tfe_op_opts_t adapted(const SurfaceInsertion& insertion, tfe_op_opts_t opts) {
  if (insertion.keeps_surface) {
    opts.flags |= kKeepSurface;
  } else if (!insertion.mesh.params.insert_surface) {
    opts.flags &= ~kKeepSurface;
  }
  return opts;
}

// Vertices of kind Uninserted are counted too, although is_insertable turns them away. They
// therefore stay in `remaining` to the end.
bool is_counted(const tfe_mesh_t& mesh, int v) {
  return tfe_vertex_is_free(mesh, v) && (mesh.vertices.is_surface(v) || mesh.vertices.has(v, VertexFlag::Input));
}

bool is_insertable(const tfe_mesh_t& mesh, int v) {
  return is_counted(mesh, v) && mesh.vertices.kind(v) != VertexKind::Uninserted;
}

// Neighbours in the input's order tend to be neighbours in space.
int tetra_of_predecessor(const tfe_mesh_t& mesh, int v) { return v > 2 ? mesh.vertices.tetra[v - 1] : 0; }

int prepare_mesh(tfe_mesh_t& mesh) {
  tfe_mesh_install_quality_insertion(mesh);
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  // Released before the rebuilding below, so that no vertex link, volume or quality from earlier
  // work is carried into the insertion.
  mesh.vertices.tetra.release();
  mesh.tetras.volume.release();
  mesh.tetras.quality.release();
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_spheres(mesh));
  return tfe_tags_build_tag_system(mesh);
}

void count_vertices(SurfaceInsertion& insertion) {
  const tfe_mesh_t& mesh = insertion.mesh;
  insertion.first = mesh.vertices.cube_corners + 1;
  for (int v = insertion.first; v <= mesh.vertices.count; ++v) {
    if (tfe_vertex_is_free(mesh, v) && mesh.vertices.kind(v) == VertexKind::Uninserted) ++insertion.never_inserted;
    if (!is_counted(mesh, v)) continue;
    // A double, so that the divisions below are not integer ones. The mean is updated in place:
    // coordinates 2 and then 4 give 2 * 1/2 + 4/2 = 3. If nothing is counted, `last` stays 0 and
    // the loops from `first` to `last` do not run.
    const double n = ++insertion.total;
    insertion.mean = insertion.mean * (n - 1) / n + mesh.point(v) / n;
    insertion.last = v;
  }
  insertion.remaining = insertion.total;
}

// `start` is the tetrahedron from which the point is looked for, or 0 when there is none to
// suggest. The attempts are counted over all phases, so interrupts are polled at the same rate
// however short a sweep is.
int try_vertex(SurfaceInsertion& insertion, int v, int start, const tfe_op_opts_t& opts, bool& inserted) {
  tfe_mesh_t& mesh = insertion.mesh;
  if (++insertion.attempts == kAttemptsPerPoll) {
    insertion.attempts = 0;
    TFE_TRY(tfe_mesh_poll_interrupt(mesh));
  }
  const double size = mesh.vertices.scalar_size[v];
  insertion.ws.vertex = v;
  insertion.ws.start_tet = start;
  insertion.ws.reference = size > kLeastScalarSize ? square(size) : 0;
  TFE_TRY(tfe_insert_point_commit(mesh, insertion.ws, opts, inserted));
  if (inserted) --insertion.remaining;
  return kOk;
}

int insert_centre(SurfaceInsertion& insertion) {
  tfe_mesh_t& mesh = insertion.mesh;
  double squared = 0;
  for (int v = 1; v <= mesh.vertices.count; ++v) {
    squared = squared_distance(insertion.mean, mesh.point(v));
    // One vertex this close to the mean, whatever its kind, already serves as the centre; a second
    // beside it would only make tiny edges.
    if (squared < kCentreClearanceSquared) return kOk;
  }
  const int centre = tfe_mesh_new_vertex(mesh, VertexKind::InnerArmor);
  if (centre == 0) return kNoMemory;
  mesh.vertices.point[centre] = insertion.mean;

  // These options already keep the mesh's triangles; the flags added below extend that to its
  // edges.
  tfe_op_opts_t opts = tfe_single_insert_opts;
  if (insertion.keeps_surface) opts.flags |= kKeepSurface;
  insertion.ws.vertex = centre;
  insertion.ws.start_tet = 0;
  bool inserted = false;
  TFE_TRY(tfe_insert_point_commit(mesh, insertion.ws, opts, inserted));
  if (inserted) tfe_mesh_log(mesh, kVerboseDetails, "  Gravity center inserted (%e) \n", squared);
  return kOk;
}

// A sample from all over the surface keeps the cavities of the first full pass small.
int insert_sample(SurfaceInsertion& insertion) {
  tfe_mesh_t& mesh = insertion.mesh;
  const tfe_op_opts_t opts = adapted(insertion, tfe_surface_pass_table[0]);
  // Spreads about a hundred tries over the ids: a last id of 1000 gives a stride of 11 and at most
  // 91 tries. Below 100 the stride is 1 and the whole range is tried.
  const int stride = insertion.last / kSampledVertices + 1;
  for (int v = insertion.first; v <= insertion.last; v += stride) {
    bool inserted = false;
    if (tfe_vertex_is_free(mesh, v) && mesh.vertices.is_surface(v))
      TFE_TRY(try_vertex(insertion, v, 0, opts, inserted));
  }
  TFE_TRY(tfe_mesh_compress_tetra_auto(mesh));
  tfe_timer_report_step(mesh, kVerboseIterations);
  return kOk;
}

// Both limits must be exceeded: 1000 failures with 5000 insertions are a share of 0.17 and stop
// the sweep, with 10000 insertions they are 0.09 and do not.
bool fails_too_often(const Tally& tally) {
  return tally.failures > kToleratedFailures &&
         static_cast<double>(tally.failures) / (tally.failures + tally.insertions) > kToleratedFailureShare;
}

int sweep(SurfaceInsertion& insertion, const tfe_op_opts_t& opts, Tally& tally) {
  tfe_mesh_t& mesh = insertion.mesh;
  for (int v = insertion.first; v <= insertion.last; ++v) {
    // Tested anew in each sweep, which is how vertices inserted earlier drop out.
    if (!is_insertable(mesh, v)) continue;
    bool inserted = false;
    TFE_TRY(try_vertex(insertion, v, tetra_of_predecessor(mesh, v), opts, inserted));
    if (inserted) {
      ++tally.insertions;
      TFE_TRY(tfe_mesh_compress_tetra_auto(mesh));
    } else {
      ++tally.failures;
      // Giving up early loses nothing for good, since the vertices not reached stay free for later
      // passes.
      if (opts.no_early_stop < 1 && fails_too_often(tally)) break;
    }
  }
  return kOk;
}

int run_pass(SurfaceInsertion& insertion, int pass, bool swap, Tally& tally) {
  tfe_mesh_t& mesh = insertion.mesh;
  const tfe_op_opts_t opts = adapted(insertion, tfe_surface_pass_table[pass]);
  tfe_rand_next(mesh);
  TFE_TRY(sweep(insertion, opts, tally));
  if (swap) {
    TFE_TRY(tfe_mesh_poll_interrupt(mesh));
    TFE_TRY(tfe_opt_run_swap_pass(mesh));
  }
  // A second sweep makes sense only if the mesh differs from the one that refused the vertices.
  // Both sweeps share the tally, so a vertex refused twice counts as two failures.
  const bool mesh_changed = swap || tally.insertions > 0;
  return pass >= kFirstPassWithTwoSweeps && mesh_changed ? sweep(insertion, opts, tally) : kOk;
}

int run_passes(SurfaceInsertion& insertion) {
  tfe_mesh_t& mesh = insertion.mesh;
  // With vertices that are never inserted, `remaining` cannot reach 0 and end the passes.
  const bool may_skip = insertion.keeps_surface && insertion.never_inserted > 0;
  // A skipped pass has an empty tally and counts as dry, so skipping goes on once it has begun: if
  // passes 6 and 7 insert nothing, 8 to 17 are skipped and only 18 still runs.
  int dry_passes = 0;
  // After a pass with swaps this restarts from that pass's own insertions. If pass 5 inserts 4
  // vertices, pass 6 swaps; if pass 6 then inserts none, pass 7 does not.
  int insertions_since_swaps = 0;
  for (int pass = 0; pass <= kLastPass; ++pass) {
    Tally tally;
    if (!may_skip || dry_passes < kDryPassesBeforeSkipping || pass == kLastPass) {
      const bool swap = pass == kFirstPassWithSwaps || (pass > kFirstPassWithSwaps && insertions_since_swaps > 0);
      TFE_TRY(run_pass(insertion, pass, swap, tally));
      insertions_since_swaps = (swap ? 0 : insertions_since_swaps) + tally.insertions;
    }
    dry_passes = tally.insertions > 0 ? 0 : dry_passes + 1;
    tfe_mesh_log(mesh, kVerboseStages, "Partial surface vertices insertion %d : %d - %d : %d remaining (%d) \n", pass,
                 tally.insertions, tally.failures, insertion.remaining, insertion.total);
    tfe_timer_report_step(mesh, kVerboseIterations);
    if (insertion.remaining == 0) break;
  }
  return tfe_mesh_poll_interrupt(mesh);
}

// Calls attempt(point) with random points ever farther around `origin`, until it sets `done`.
template <typename Attempt>
int jitter_around(tfe_mesh_t& mesh, Vec3 origin, const Jitter& jitter, const bool& done, Attempt attempt) {
  // `origin` is a copy on purpose: the attempts move mesh points, and a reference to one of them
  // would let the centre of the search drift. `done` is a reference, because the attempt sets the
  // caller's flag, which is read again before each try.
  double amplitude = jitter.first_amplitude;
  for (int round = 0; round < jitter.rounds; ++round, amplitude *= 10) {
    for (int i = 0; i < jitter.tries && !done; ++i) {
      const Vec3 direction{tfe_rand_symmetric(mesh), tfe_rand_symmetric(mesh), tfe_rand_symmetric(mesh)};
      TFE_TRY(attempt(origin + amplitude * direction));
    }
  }
  return kOk;
}

int collect_ball(SurfaceInsertion& insertion, int v, bool& collected) {
  insertion.ball.reset();
  insertion.ball.centre = v;
  return tfe_mesh_collect_ball(insertion.mesh, insertion.ball, collected);
}

// Shakes the vertex nearest to v out of its way, when that is one that may move.
int insert_by_moving_obstacle(SurfaceInsertion& insertion, int v, Tally& tally) {
  tfe_mesh_t& mesh = insertion.mesh;
  NearestCorner nearest;
  TFE_TRY(tfe_locate_nearest_corner(mesh, mesh.point(v), insertion.located, nearest));
  const int obstacle = nearest.vertex;
  // Surface and required vertices must keep their place, so v gets no help here when one of them
  // is nearest.
  if (obstacle == 0 || mesh.vertices.is_surface(obstacle) || mesh.vertices.is_required(obstacle)) return kOk;
  bool collected = false;
  TFE_TRY(collect_ball(insertion, obstacle, collected));
  if (!collected) return kOk;

  const tfe_op_opts_t opts = adapted(insertion, tfe_surface_conservative_opts);
  bool inserted = false;
  // The ball collected above serves all the tries, as moving the obstacle does not change which
  // tetrahedra touch it. An insertion could change that, but it also ends the tries. The obstacle
  // stays where its last move left it, whether or not v went in.
  const auto shake_and_try = [&](const Vec3& target) {
    bool moved = false;
    TFE_TRY(tfe_op_move_vertex_search12(mesh, insertion.ball, target, kObstacleJitter.shortest_step,
                                        tfe_surface_ball_opts, moved));
    return moved ? try_vertex(insertion, v, nearest.tetra, opts, inserted) : kOk;
  };
  TFE_TRY(jitter_around(mesh, mesh.point(obstacle), kObstacleJitter, inserted, shake_and_try));
  if (inserted) ++tally.insertions;
  return kOk;
}

// Inserts v a little away from its place, then brings it back as far as the mesh allows.
int insert_by_moving_vertex(SurfaceInsertion& insertion, int v, Tally& tally) {
  tfe_mesh_t& mesh = insertion.mesh;
  const tfe_op_opts_t opts = adapted(insertion, tfe_surface_nonconformal_opts);
  // Copied before the tries, since each of them overwrites the point in the mesh.
  const Vec3 place = mesh.point(v);
  bool inserted = false;
  const int status = jitter_around(mesh, place, kVertexJitter, inserted, [&](const Vec3& point) {
    mesh.vertices.point[v] = point;
    return try_vertex(insertion, v, tetra_of_predecessor(mesh, v), opts, inserted);
  });
  // The status is not returned at once, because the vertex must first get its own place back,
  // after an error as well as after a refusal.
  if (status != kOk || !inserted) {
    mesh.vertices.point[v] = place;
    ++tally.failures;
    return status;
  }

  ++tally.insertions;
  bool collected = false;
  TFE_TRY(collect_ball(insertion, v, collected));
  // The vertex is in the mesh by now, so without a ball it simply stays at the displaced point.
  // The same holds if the move back finds no valid step: `moved` is not examined.
  if (!collected) return kOk;
  bool moved = false;
  return tfe_op_move_vertex_search12(mesh, insertion.ball, place, kVertexJitter.shortest_step,
                                     tfe_surface_move_back_opts, moved);
}

// `insert` makes all the tries for one vertex and updates the tally itself. A TFE_TRY failure
// stops the phase, whereas a refused vertex does not.
int give_last_chance(SurfaceInsertion& insertion, const char* name, int (*insert)(SurfaceInsertion&, int, Tally&)) {
  tfe_mesh_t& mesh = insertion.mesh;
  if (insertion.remaining == 0) return kOk;
  Tally tally;
  for (int v = insertion.first; v <= insertion.last; ++v) {
    if (is_insertable(mesh, v)) TFE_TRY(insert(insertion, v, tally));
  }
  tfe_mesh_log(mesh, kVerboseStages, "Partial surface vertices insertion last %s : %d - %d : %d remaining (%d) \n",
               name, tally.insertions, tally.failures, insertion.remaining, insertion.total);
  tfe_timer_report_step(mesh, kVerboseIterations);
  return kOk;
}

bool may_move_surface_vertices(const MeshParameters& params) {
  return params.non_conformal_insertion || (params.resilient_insertion && params.resilient.move_surface_entities);
}

// A resilient run hands the leftovers to the merging and never reaches the report. Otherwise one
// error is enough to fail, with the message number negated; warnings alone send it as positive and
// let the run go on.
int settle_free_vertices(tfe_mesh_t& mesh) {
  if (mesh.params.resilient_insertion) return tfe_merge_close_entities(mesh);
  int warnings = 0;
  int errors = 0;
  TFE_TRY(tfe_report_uninserted_vertices(mesh, warnings, errors));
  if (errors > 0) {
    tfe_mesh_send_message(mesh, -kMessageSurfaceIncomplete, "");
    return kFailure;
  }
  if (warnings > 0) tfe_mesh_send_message(mesh, kMessageSurfaceIncomplete, "");
  return kOk;
}

}  // namespace

int tfe_insert_surface_vertices(tfe_mesh_t& mesh) {
  tfe_timer_reset(mesh);
  tfe_timer_report_step(mesh, kVerboseIterations);
  // `keeps_surface` is settled before any insertion, so the InTetra flags it looks at are those of
  // edges and triangles that were in the tetrahedra from the start.
  SurfaceInsertion insertion{.mesh = mesh,
                             .keeps_surface = mesh.params.non_conformal_insertion ||
                                              any_has(mesh.edges, EdgeFlag::InTetra) ||
                                              any_has(mesh.triangles, TriangleFlag::InTetra)};
  TFE_TRY(prepare_mesh(mesh));
  count_vertices(insertion);

  // Has to come after count_vertices, which supplies both the total and the mean.
  if (insertion.total >= kVerticesNeedingCentre) TFE_TRY(insert_centre(insertion));
  TFE_TRY(tfe_mesh_compress_tetra_auto(mesh));
  TFE_TRY(insert_sample(insertion));
  TFE_TRY(run_passes(insertion));
  TFE_TRY(give_last_chance(insertion, "conservative chance", insert_by_moving_obstacle));
  if (may_move_surface_vertices(mesh.params)) {
    TFE_TRY(give_last_chance(insertion, "non-conformal chance :", insert_by_moving_vertex));
  }
  // Last, because it treats the vertices still free as final: neither of the chances above follows
  // it.
  if (insertion.remaining > 0) TFE_TRY(settle_free_vertices(mesh));

  mesh.tetras.stamp.release();
  mesh.vertices.stamp.release();
  mesh.tetras.quality.release();
  return tfe_mesh_compress_tetra_all(mesh);
}

}  // namespace tfe
