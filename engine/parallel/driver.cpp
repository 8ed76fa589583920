/*
 * Runs a compute or an update from the calling thread and hands the heavy work to a thread pool. A
 * compute prepares the root, splits and meshes it down to the leaves, matches their interfaces,
 * finishes them and builds the results. Ownership of a sub-domain moves into a task and, for a
 * leaf, back into run.leaves by its part. If the parameters ask for it, the first leaf lives on as
 * the session's KeptRun, from which an update builds the merged output again. A failing step ends
 * the sequence, and a failed compute releases the run.
 */
#include "parallel/driver.h"

#include "kernel/mesh/compaction.h"
#include "parallel/gathering.h"
#include "parallel/high_order.h"
#include "parallel/interface_matching.h"
#include "parallel/output_assembly.h"
#include "parallel/result_check.h"
#include "parallel/split.h"
#include "parallel/statistics.h"
#include "parallel/subdomain_count.h"
#include "parallel/thread_pool.h"
#include "pipeline/export.h"
#include "pipeline/life_cycle.h"
#include "session/messages.h"

namespace tfe {

struct KeptRun {
  KeptRun(Owned<tfe_subdomain_t> kept, MeshWatch of_kept) : root(std::move(kept)), watch(std::move(of_kept)) {}
  KeptRun(const KeptRun&) = delete;
  KeptRun& operator=(const KeptRun&) = delete;
  // The body runs before the members are destroyed, so the watch ends while the mesh it refers to
  // still exists.
  ~KeptRun() { watch.end(); }

  Owned<tfe_subdomain_t> root;  // it polls no one between two calls
  MeshWatch watch;              // of the root's mesh, for the views that a host holds
  InputPoints input_points;     // what the views give for the host's own vertices
};

namespace {

// The progress, in percent, at the end of each stage.
constexpr double kProgressSplit = 10;
constexpr double kProgressMeshed = 35;
constexpr double kProgressFinished = 95;
constexpr double kProgressDone = 100;

constexpr int kVerboseStatistics = 4;

struct Run {
  Session& session;
  IdList<Owned<tfe_subdomain_t>> leaves;  // by part; empty where the pool has the leaf
  // Declared last and so destroyed first, while the leaves are still there.
  tfe_pool_t pool;

  // A stage's share grows with the leaf count: from 10 to 35, with 2 of 5 leaves done, gives 10 +
  // 25 * 2 / 5 = 20.
  void report_progress(double from, double to, int done) const {
    tfe_session_report_progress(session, from + (to - from) * done / leaves.count());
  }

  // Tasks may finish in any order; the part number puts each leaf in its own place.
  void store(Owned<tfe_subdomain_t> leaf) {
    const int part = leaf->mesh->parts.first;
    leaves[part] = std::move(leaf);
  }
};

int tfe_parallel_task_split(tfe_task_t& task) {
  // Taking the parent out of the task frees it when the split returns. It also leaves
  // task.subdomain empty, by which mesh_leaves tells a split from a meshed leaf.
  const Owned<tfe_subdomain_t> parent = std::move(task.subdomain);
  tfe_subdomain_relocate_arrays(*parent);
  return tfe_tsplit_run(*parent, task.children[0], task.children[1]);
}

// The sub-domain stays in the task, which carries it back to the driver.
int tfe_parallel_task_mesh(tfe_task_t& task) {
  tfe_subdomain_relocate_arrays(*task.subdomain);
  return tfe_subdomain_final_mesh(*task.subdomain);
}

int tfe_parallel_task_finalize(tfe_task_t& task) {
  tfe_subdomain_relocate_arrays(*task.subdomain);
  tfe_mesh_t& mesh = *task.subdomain->mesh;
  TFE_TRY(tfe_subdomain_finish(*task.subdomain));

  // Volume connectivity, which the optimiser may have built to close the leaf, adds helper edges to every triangle:
  // they are no part of the result. Its triangles between leaves would show the cuts.
  TFE_TRY(tfe_mesh_remove_generated_edges(mesh));
  if (!mesh.single_subdomain) TFE_TRY(tfe_mesh_remove_generated_faces(mesh));
  tfe_subdomain_free_scratch(*task.subdomain);
  tfe_subdomain_shrink_mesh(*task.subdomain);
  return kOk;
}

int split_or_mesh(Run& run, Owned<tfe_subdomain_t> subdomain) {
  run.pool.watch(*subdomain);
  // Chosen before the push, which moves the sub-domain away.
  const auto work = subdomain->mesh->parts.is_leaf() ? &tfe_parallel_task_mesh : &tfe_parallel_task_split;
  return run.pool.push({.run = work, .subdomain = std::move(subdomain)});
}

// Splits down to the leaves, and puts the boundary of each in place.
int mesh_leaves(Run& run, Owned<tfe_subdomain_t> root) {
  // Starts at 1 for the root. Each split replaces one sub-domain by two and so adds one: with 4
  // leaves, 3 splits bring it to 4, and the reported progress goes 5, 7.5, 10.
  int created = 1;
  int meshed = 0;
  TFE_TRY(split_or_mesh(run, std::move(root)));
  while (run.pool.outstanding() > 0) {
    tfe_task_t task = run.pool.take_finished();
    // Checked before task.subdomain is looked at, since an empty one means two children only if
    // the split succeeded.
    TFE_TRY(task.result);
    if (task.subdomain) {
      run.store(std::move(task.subdomain));
      run.report_progress(kProgressSplit, kProgressMeshed, ++meshed);
    } else {
      run.report_progress(0, kProgressSplit, ++created);
      // The children are pushed in the same pass, so the loop cannot end between a split and the
      // work on its children.
      for (Owned<tfe_subdomain_t>& child : task.children) TFE_TRY(split_or_mesh(run, std::move(child)));
    }
  }
  return kOk;
}

int finish_leaves(Run& run) {
  for (Owned<tfe_subdomain_t>& leaf : run.leaves) {
    // The move empties each place in run.leaves; the loop below fills them again as the tasks come
    // back.
    TFE_TRY(run.pool.push({.run = &tfe_parallel_task_finalize, .subdomain = std::move(leaf)}));
  }
  for (int finished = 1; finished <= run.leaves.count(); ++finished) {
    tfe_task_t task = run.pool.take_finished();
    run.report_progress(kProgressMeshed, kProgressFinished, finished);
    TFE_TRY(task.result);
    run.store(std::move(task.subdomain));
  }
  return kOk;
}

// Everything lies outside a surface with a hole.
int check_enclosed_volume(Session& session, const IdRanges& gathered) {
  // The tetrahedron and the kinds after it are the volume elements, so this relies on the order of
  // ElementKind. Gathering gives a kind without elements the range {1, 0}; only when all of these
  // are empty is the volume missing.
  const auto volume_kinds = std::span(gathered.input).subspan(static_cast<int>(ElementKind::Tetrahedron));
  if (!std::ranges::all_of(volume_kinds, &IdRange::empty)) return kOk;
  tfe_session_send_message(session, -kMessageError,
                           session.params.idealisation
                               ? "No enclosed volume: the input surface may be open, or thinner everywhere than "
                                 "idealisation_tolerance\n"
                               : "No enclosed volume: the input surface may be open\n");
  return kFailure;
}

int export_subdomain(tfe_subdomain_t& leaf, SubdomainOutput& output) {
  tfe_mesh_t& mesh = *leaf.mesh;
  output.index = mesh.parts.first;

  // The export skips deleted entities and the lists do not.
  TFE_TRY(tfe_mesh_compress_edges_all(mesh));
  TFE_TRY(tfe_mesh_compress_triangles_all(mesh));

  TFE_TRY(tfe_output_export_mesh(mesh, *leaf.session.context, output.mesh, output.sizemap));
  TFE_TRY(tfe_subdomain_vertex_input_ids(leaf, output.vertices));
  TFE_TRY(tfe_subdomain_edge_input_ids(leaf, output.edges));
  TFE_TRY(tfe_subdomain_triangle_input_ids(leaf, output.triangles));
  return tfe_subdomain_tet_input_ids(leaf, output.tetrahedra);
}

int export_subdomains(Session& session, Leaves leaves) {
  for (const Owned<tfe_subdomain_t>& leaf : leaves) {
    SubdomainOutput output;
    TFE_TRY(tfe_mesh_poll_interrupt(*leaf->mesh));
    TFE_TRY(export_subdomain(*leaf, output));
    TFE_TRY(session.results.subdomains.push(std::move(output)));
  }
  return kOk;
}

int build_results(Session& session, Leaves leaves, tfe_pool_t& pool) {
  const SessionParameters& params = session.params;
  InputPoints input_points;
  TFE_TRY(input_points.read(session.input_mesh));
  // Comes before the orientation check and the exports, so that these work on the restored points.
  for (const Owned<tfe_subdomain_t>& leaf : leaves) input_points.restore(*leaf->mesh);

  // Has to come first among the steps on the numbering: it gives every leaf the same global
  // ranges, which is why the check below can read those of the first leaf alone.
  TFE_TRY(tfe_parallel_gather(session, leaves));
  TFE_TRY(check_enclosed_volume(session, leaves.front()->ids));
  TFE_TRY(tfe_parallel_check_orientation(session, leaves, pool));
  if (!params.merge_subdomains && params.verbose >= kVerboseStatistics) {
    TFE_TRY(tfe_parallel_report_statistics(session, leaves));
  }
  // Comes before the assembly, which may delete the leaves.
  if (!params.discard_subdomains) TFE_TRY(export_subdomains(session, leaves));
  for (const Owned<tfe_subdomain_t>& leaf : leaves) tfe_subdomain_refresh_qualities(*leaf);
  // Without a merge, neither the assembly nor the high-order step runs.
  if (!params.merge_subdomains) return kOk;

  // A kept run still needs its leaf once the output is written.
  const AfterWriting after = params.keeps_run() ? AfterWriting::KeepLeaves : AfterWriting::DeleteLeaves;
  TFE_TRY(tfe_parallel_assemble_output(session, leaves, input_points, after));
  return tfe_parallel_high_order(session);
}

int keep(Session& session, Owned<tfe_subdomain_t> root) {
  // The root outlives the pool that watched it during the compute, so it must not go on polling
  // through it.
  tfe_subdomain_set_interrupt(*root, nullptr, nullptr);
  MeshWatch watch;
  // Made before the root is moved. The move only passes on ownership, so the mesh that the watch
  // refers to stays where it is.
  TFE_TRY(MeshWatch::create(*root->mesh, watch));
  session.kept_run = make_owned<KeptRun>(std::move(root), std::move(watch));
  if (!session.kept_run) return kNoMemory;
  // If this fails, the session already holds the run, and tfe_parallel_compute releases it.
  return session.kept_run->input_points.read(session.input_mesh);
}

int compute(Session& session) {
  const SessionParameters& params = session.params;
  Owned<tfe_subdomain_t> root;
  TFE_TRY(tfe_subdomain_prepare_root(session, root));

  Run run{session};
  TFE_TRY(run.leaves.resize(params.number_of_subdomains));
  // std::clamp needs an upper bound of at least 1, so there must be at least one sub-domain. With
  // 8 threads allowed and 3 leaves, 3 workers are asked for.
  TFE_TRY(run.pool.start(std::clamp(params.max_number_of_threads, 1, run.leaves.count()), session.on_interrupt));

  TFE_TRY(mesh_leaves(run, std::move(root)));
  // Belongs between the two stages: all leaves are back in run.leaves by now, and finish_leaves
  // moves them out again.
  TFE_TRY(tfe_parallel_match_interfaces(session, run.leaves, run.pool));
  TFE_TRY(finish_leaves(run));
  TFE_TRY(build_results(session, run.leaves, run.pool));

  if (params.keeps_run()) return keep(session, std::move(run.leaves.front()));
  tfe_session_report_progress(session, kProgressDone);
  return kOk;
}

int rebuild_results(Session& session, Leaves leaves, tfe_pool_t& pool) {
  InputPoints input_points;
  TFE_TRY(input_points.read(session.input_mesh));
  TFE_TRY(tfe_parallel_gather(session, leaves));
  // An update reshapes the elements as a compute does, and is held to the same last look.
  TFE_TRY(tfe_parallel_check_orientation(session, leaves, pool));
  TFE_TRY(tfe_parallel_assemble_output(session, leaves, input_points, AfterWriting::KeepLeaves));
  return tfe_parallel_high_order(session);
}

int update(Session& session, Owned<tfe_subdomain_t>& root, tfe_pool_t& pool) {
  session.last_progress = 0;
  TFE_TRY(tfe_subdomain_refresh_vertex_sizes(*root));

  // The last output goes only once the sizes are refreshed, so a failure above leaves it in place.
  // A rebuild that fails is released below, so no half-built output stays.
  tfe_session_release_merged_output(session);
  const int status = rebuild_results(session, Leaves(&root, 1), pool);
  if (status == kOk) {
    tfe_session_report_progress(session, kProgressDone);
  } else {
    tfe_session_release_merged_output(session);
  }
  return status;
}

int watched_update(Session& session, Owned<tfe_subdomain_t>& root) {
  tfe_pool_t pool;
  // Started without workers; it serves the interrupt watch and is passed on to the orientation
  // check.
  TFE_TRY(pool.start(/*workers=*/0, session.on_interrupt));
  pool.watch(*root);
  // Held instead of returned at once, so that the interrupt is cleared after a failure too: the
  // pool ends with this function and the root does not.
  const int status = update(session, root, pool);
  tfe_subdomain_set_interrupt(*root, nullptr, nullptr);
  return status;
}

// The monitor asks the host once a period, so a stop asked for in a run's last period would be missed. Asked once more
// after the threads have ended, on the host's own thread.
int ask_host_once_more(const Session& session) {
  int stop = 0;
  const bool answered = session.on_interrupt && session.on_interrupt(&stop) == kOk;
  // A missing callback, or one that fails, counts as no wish to stop.
  return answered && stop != 0 ? kInterrupted : kOk;
}

}  // namespace

int tfe_parallel_compute(Session& session) {
  int status = compute(session);
  // compute has returned, so its pool is gone. A stop given here also discards results that were
  // already complete.
  if (status == kOk) status = ask_host_once_more(session);
  if (status != kOk) {
    tfe_session_release_run(session);
    return status;
  }
  return session.error_count > 0 ? kOkAfterErrors : kOk;
}

int tfe_parallel_update(Session& session) {
  if (!session.kept_run) {
    tfe_session_send_message(session, -kMessageError,
                             "No run to update: compute first with adaptation, morph, extract_vyrimshmesh or "
                             "extract_polybody set to yes, which keeps the run\n");
    return kFailure;
  }
  // Noted before the work starts, so it holds for an update that fails halfway as well.
  session.kept_run->watch.note_renumbering();
  // A stopped update leaves whatever results there are, as an update stopped earlier leaves the last ones.
  const int status = watched_update(session, session.kept_run->root);
  // A failed update returns its own status without asking the host, and the kept run stays for
  // another try.
  return status == kOk ? ask_host_once_more(session) : status;
}

// The reference leads into the run and is valid only as long as the run exists.
tfe_mesh_t& tfe_parallel_kept_mesh(KeptRun& run) { return *run.root->mesh; }

MeshWatch& tfe_parallel_kept_watch(KeptRun& run) { return run.watch; }

const InputPoints& tfe_parallel_kept_input_points(const KeptRun& run) { return run.input_points; }

}  // namespace tfe
