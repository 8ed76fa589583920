// The size and quality of sub-domains that stay separate, and how evenly the work was spread over them.
#pragma once

#include "parallel/leaves.h"

namespace tfe {

// Stands for one sub-domain or, after accumulation, for several.
struct tfe_sdstats_t {
  // The entities of one kind.
  struct Counts {
    int least = std::numeric_limits<int>::max();
    int most = 0;
    int sum = 0;
    int highest_global_id = 0;
  };

  int subdomains = 0;
  Counts vertices;
  Counts faces;
  Counts tetrahedra;

  // Of the aspect ratios of the tetrahedra.
  double best = kInfinity;
  double worst = 0;
  double mean = 0;
  double variance = 0;  // of the population
};

// The leaf must have been gathered.
[[nodiscard]] int tfe_sdstats_collect(tfe_sdstats_t& stats, const tfe_subdomain_t& leaf);

void tfe_sdstats_accumulate(const tfe_sdstats_t& stats, tfe_sdstats_t& global);

// The index names the record when it stands for one sub-domain.
void tfe_sdstats_print(const tfe_sdstats_t& stats, Session& session, int index);

// Prints the record of each leaf, then the global one.
[[nodiscard]] int tfe_parallel_report_statistics(Session& session, Leaves leaves);

}  // namespace tfe
