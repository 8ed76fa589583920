/*
 * Turns the vertex count of the input and the share of its box that the body fills into a number
 * of sub-domains, and records it in the root as the part range that later splits divide. A number
 * given by the session wins; the estimate is then made just for the log, if at all.
 */
#include "parallel/subdomain_count.h"

#include <numeric>

#include "kernel/search/voxel_grid.h"
#include "pipeline/life_cycle.h"
#include "session/messages.h"

namespace tfe {
namespace {

constexpr double kVerticesPerSubdomain = 50'000;
constexpr double kStrongOptimisationDivisor = 5;
constexpr double kSubdomainsPerThread = 4;

// Shares of its box that a body fills. A sparse body gains little from a few more parts, a solid one much.
constexpr double kRatioWhenNoneFound = 0.01;
constexpr double kSparseRatio = 0.1;
constexpr double kSolidRatio = 0.9;
constexpr double kSparseMaxHalved = 6;
constexpr double kSolidLeastSplit = 4;

double volume_ratio_of(const tfe_subdomain_t& root) {
  if (!root.mesh->voxel_grid) return 1;
  const double ratio = tfe_voxgrid_volume_ratio(*root.mesh->voxel_grid);
  tfe_session_log(root.session, kVerboseDetails, "Ratio of volume compared to a bounding box (estimation) : %e\n",
                  ratio);
  // A ratio of 0 would make the ideal count 0 whatever the number of vertices.
  return ratio > 0 ? ratio : kRatioWhenNoneFound;
}

}  // namespace

double tfe_subdomain_ideal_count(const SessionParameters& params, int vertices, double volume_ratio) {
  // For 1,000,000 vertices and a quarter of the box this is 0.5 * 20 = 10, which optimisation
  // above the standard level raises to 12.
  double count = std::sqrt(volume_ratio) * vertices / kVerticesPerSubdomain;
  if (params.optimisation_level > OptimisationLevel::Standard) count += count / kStrongOptimisationDivisor;
  if (!params.internal_points) count = 1;
  if (volume_ratio <= kSparseRatio && count > 2 && count <= kSparseMaxHalved) count = 2;
  if (volume_ratio >= kSolidRatio && count >= 2) count = std::max(kSolidLeastSplit, count);
  // Returned before the limit by threads, so that the count is the same for any number of them.
  // Otherwise 12 with 2 threads becomes 8.
  if (params.parallel_strategy == ParallelStrategy::Reproducible) return count;
  return std::min(kSubdomainsPerThread * params.max_number_of_threads, count);
}

int tfe_subdomain_round_count(double ideal) {
  const int count = static_cast<int>(std::round(std::max(ideal, 1.0)));
  // An ideal of 2.6 rounds to 3 and becomes 2, while 3.5 gives 4.
  return count == 3 ? 2 : count;
}

int tfe_subdomain_estimate_count(const tfe_subdomain_t& root, int& count) {
  int vertices = 0;
  TFE_TRY(tessiva_mesh_get_vertex_count(root.session.input_mesh, &vertices));
  const double ideal = tfe_subdomain_ideal_count(root.session.params, vertices, volume_ratio_of(root));
  count = tfe_subdomain_round_count(ideal);
  tfe_session_log(root.session, kVerboseDetails, "Estimation of best number of subdomains : %d (%e)\n", count, ideal);
  return kOk;
}

int tfe_subdomain_prepare_root(Session& session, Owned<tfe_subdomain_t>& root) {
  TFE_TRY(tfe_subdomain_create_root(session, root));

  // A reference, so that the estimate is stored in the session's parameters.
  int& count = session.params.number_of_subdomains;
  if (count < 1) {
    TFE_TRY(tfe_subdomain_estimate_count(*root, count));
  } else if (session.params.verbose >= kVerboseStages) {
    int guess = 0;
    TFE_TRY(tfe_subdomain_estimate_count(*root, guess));
    tfe_session_log(session, kVerboseStages, "Guess for optimal number of subdomains is : %d\n", guess);
  }

  root->mesh->parts = {.first = 1, .middle = std::midpoint(1, count), .last = count, .total = count};
  root->mesh->single_subdomain = count == 1;
  return kOk;
}

}  // namespace tfe
