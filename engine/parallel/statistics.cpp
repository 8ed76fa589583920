/*
 * Measures each leaf through its exported mesh, prints the leaf's record and folds it into a
 * global record, which is printed last. The same type serves both: a collected record has one
 * sub-domain and equal least, most and sum, while the global one starts from defaults that give
 * way to the first values merged in. The ratios themselves are not stored, so the mean is updated
 * as they arrive and later merged by the number of tetrahedra.
 */
#include "parallel/statistics.h"

#include "pipeline/export.h"
#include "session/messages.h"

namespace tfe {
namespace {

using Counts = tfe_sdstats_t::Counts;

constexpr int kVerbose = 1;
constexpr double kPercent = 100;

// Nothing out of nothing is 0.
double quotient(double part, double whole) { return part == 0 ? 0 : part / whole; }

int collect_counts(const tessiva_mesh_t& mesh, int (*get_count)(const tessiva_mesh_t*, int*),
                   const LabelArray& global_ids, Counts& counts) {
  TFE_TRY(get_count(&mesh, &counts.sum));
  counts.least = counts.most = counts.sum;
  // Indices start at 1. Interface vertices have the same id in both their sub-domains, so the
  // highest id does not grow with such copies, as a sum over the leaves does.
  for (int id = 1; id <= global_ids.length(); ++id) {
    counts.highest_global_id = std::max(counts.highest_global_id, global_ids[id]);
  }
  return kOk;
}

int collect_aspect_ratios(const tessiva_mesh_t& mesh, tfe_sdstats_t& stats) {
  double sum = 0;
  for (int t = 1; t <= stats.tetrahedra.sum; ++t) {
    double ratio = 0;
    TFE_TRY(tessiva_mesh_get_tetrahedron_aspect_ratio(&mesh, t, &ratio));
    stats.worst = std::max(stats.worst, ratio);
    stats.best = std::min(stats.best, ratio);

    sum += ratio;
    const double mean = sum / t;
    // Updates the population variance without keeping the ratios: the old part is moved to the new
    // mean and weighted by (t - 1) / t, then the new ratio adds its share. Ratios 1 and 3 give
    // mean 1 and variance 0, then mean 2 and variance (0 + 1) / 2 + 1 / 2 = 1. The old mean is
    // needed here, so stats.mean changes afterwards.
    stats.variance = (t - 1.0) / t * (stats.variance + square(stats.mean - mean)) + square(ratio - mean) / t;
    stats.mean = mean;
  }
  return kOk;
}

void accumulate(const Counts& counts, Counts& global) {
  global.least = std::min(global.least, counts.least);
  global.most = std::max(global.most, counts.most);
  global.sum += counts.sum;
  global.highest_global_id = std::max(global.highest_global_id, counts.highest_global_id);
}

void print_quality(const tfe_sdstats_t& stats, Session& session) {
  const int count = stats.tetrahedra.sum;
  // With no tetrahedra the best is still infinity, so 0 is printed instead.
  tfe_session_log(session, kVerbose, "    min : %5.5le\n", count > 0 ? stats.best : 0);
  tfe_session_log(session, kVerbose, "    max : %5.5le\n", stats.worst);
  tfe_session_log(session, kVerbose, "    avg : %5.5le\n", stats.mean);
  // Turns the population variance into that of a sample: a variance of 1 over 2 ratios prints as 1
  // * 2 / 1 = 2. A single ratio would divide by 0, so its variance is left as it is.
  tfe_session_log(session, kVerbose, "    var : %5.5le\n",
                  count > 1 ? stats.variance * count / (count - 1) : stats.variance);
}

void print_subdomain(const tfe_sdstats_t& stats, Session& session, int index) {
  tfe_session_log(session, kVerbose, "Subdomain #%d stats :\n", index);
  tfe_session_log(session, kVerbose, "  Geometry :\n");
  tfe_session_log(session, kVerbose, "    vertices   : %d\n", stats.vertices.sum);
  tfe_session_log(session, kVerbose, "    faces      : %d\n", stats.faces.sum);
  tfe_session_log(session, kVerbose, "    tetrahedra : %d\n", stats.tetrahedra.sum);
  tfe_session_log(session, kVerbose, "  Quality :\n");
  print_quality(stats, session);
}

void print_repartition(const tfe_sdstats_t& stats, Session& session) {
  const auto mean_of = [&](const Counts& counts) { return quotient(counts.sum, stats.subdomains); };
  const auto print = [&](const char* label, const Counts& counts) {
    tfe_session_log(session, kVerbose, "    %s : %d %5.1le %d\n", label, counts.least, mean_of(counts), counts.most);
  };

  // Sub-domains share one memory and send each other nothing.
  constexpr Counts kNoMessages{.least = 0};
  // The least is set to 0 above because its default would print as the largest int.
  print("number of vertex messages (min, avg, max)", kNoMessages);
  print("number of triangle messages (min, avg, max) ", kNoMessages);

  tfe_session_log(session, kVerbose, "  Repartition :\n");
  print("vertices   (min, avg, max)", stats.vertices);
  print("faces      (min, avg, max)", stats.faces);
  print("tetrahedra (min, avg, max)", stats.tetrahedra);

  // A sub-domain without tetrahedra counts as having one where it divides.
  const Counts& work = stats.tetrahedra;
  const double mean = mean_of(work);
  // The first figure is the greater distance from the mean, the second the whole spread against
  // the least. Counts of 100 and 300 have mean 200 and give 50% and 200%; 0 and 300 give 100% and
  // 30000%, with the least taken as 1.
  tfe_session_log(session, kVerbose, "    deviation (avg, minmax) :  %5.1le%% %5.1le%%\n",
                  quotient(kPercent * std::max(mean - work.least, work.most - mean), mean),
                  quotient(kPercent * (work.most - work.least), std::max(work.least, 1)));
}

void print_global(const tfe_sdstats_t& stats, Session& session) {
  tfe_session_log(session, kVerbose, "Global stats (%d subdomains) :\n", stats.subdomains);
  tfe_session_log(session, kVerbose, "  Global geometry :\n");
  tfe_session_log(session, kVerbose, "  vertices   : %d\n", stats.vertices.highest_global_id);
  tfe_session_log(session, kVerbose, "  faces      : %d\n", stats.faces.highest_global_id);
  tfe_session_log(session, kVerbose, "  tetrahedrag: %d\n", stats.tetrahedra.highest_global_id);
  tfe_session_log(session, kVerbose, "  tetrahedra : %d\n", stats.tetrahedra.sum);
  tfe_session_log(session, kVerbose, "  Global quality :\n");
  print_quality(stats, session);
  print_repartition(stats, session);
}

}  // namespace

int tfe_sdstats_collect(tfe_sdstats_t& stats, const tfe_subdomain_t& leaf) {
  const tfe_mesh_t& mesh = *leaf.mesh;
  Owned<tessiva_mesh_t> exported;
  Owned<tessiva_sizemap_t> sizes;
  TFE_TRY(tfe_output_export_mesh(mesh, *leaf.session.context, exported, sizes));

  // Drops whatever the record held and puts the other fields back to their defaults, such as
  // infinity for best.
  stats = {.subdomains = 1};
  TFE_TRY(collect_counts(*exported, tessiva_mesh_get_vertex_count, mesh.vertices.input_id, stats.vertices));
  TFE_TRY(collect_counts(*exported, tessiva_mesh_get_triangle_count, mesh.triangles.input_id, stats.faces));
  TFE_TRY(collect_counts(*exported, tessiva_mesh_get_tetrahedron_count, mesh.tetras.input_id, stats.tetrahedra));
  // Comes last, since it loops up to the tetrahedron count collected above.
  return collect_aspect_ratios(*exported, stats);
}

void tfe_sdstats_accumulate(const tfe_sdstats_t& stats, tfe_sdstats_t& global) {
  // Both weights are read before the counts are merged below, which changes global.tetrahedra.sum.
  // For the mean, 100 tetrahedra at 2 and 300 at 4 give (200 + 1200) / 400 = 3.5, and two empty
  // records give 0 by quotient.
  const double added = stats.tetrahedra.sum;
  const double before = global.tetrahedra.sum;
  global.mean = quotient(added * stats.mean + before * global.mean, before + added);
  global.variance = quotient(added * stats.variance + before * global.variance, before + added);
  global.best = std::min(global.best, stats.best);
  global.worst = std::max(global.worst, stats.worst);

  global.subdomains += stats.subdomains;
  accumulate(stats.vertices, global.vertices);
  accumulate(stats.faces, global.faces);
  accumulate(stats.tetrahedra, global.tetrahedra);
}

void tfe_sdstats_print(const tfe_sdstats_t& stats, Session& session, int index) {
  if (stats.subdomains == 1) {
    print_subdomain(stats, session, index);
  } else {
    print_global(stats, session);
  }
}

int tfe_parallel_report_statistics(Session& session, Leaves leaves) {
  tfe_sdstats_t global;
  for (const Owned<tfe_subdomain_t>& leaf : leaves) {
    tfe_sdstats_t stats;
    TFE_TRY(tfe_sdstats_collect(stats, *leaf));
    tfe_sdstats_print(stats, session, leaf->mesh->parts.first);
    tfe_sdstats_accumulate(stats, global);
  }
  tfe_sdstats_print(global, session, 0);
  return kOk;
}

}  // namespace tfe
