// The named parameters of a session (docs/parameters.md).
#pragma once

#include <string_view>

#include "kernel/containers/list.h"
#include "kernel/mesh/parameters.h"

namespace tfe {

// The thread limit caps the estimated number of sub-domains under every strategy but Reproducible.
enum class ParallelStrategy { Reproducible, ReproducibleGivenThreads, Aggressive };

// A length in input units, or a fraction of a reference length of the input. Setting one form makes the other -1.
struct SizeParameter {
  double absolute = 0;
  double relative = 0;
};

// Fields are named for the parameters. Their defaults are in the table of parameters.cpp.
struct SessionParameters : SharedParameters {
  SessionParameters();

  bool valid{};
  bool output_interfaces{};

  SizeParameter min_size;
  SizeParameter max_size;
  SizeParameter min_edge_length;
  SizeParameter max_edge_length;
  SizeParameter min_surface_edge_length;
  SizeParameter max_surface_edge_length;

  bool internal_points{};
  bool boundary_layer_auto_adaptation{};
  tfe_intlist_t given_cfd_box;  // surface tags, each once

  double seam_crack_normalized_density{};
  int seam_crack_num_local_layers{};
  int seam_crack_num_transition_layers{};

  int number_of_subdomains{};  // 0 asks for an estimate, which then takes its place
  int max_number_of_threads{};
  ParallelStrategy parallel_strategy{};
  bool merge_subdomains{};
  bool discard_subdomains{};
  double jacobian_threshold{};
  bool use_modquad_jacobian{};
};

// Reads the value of one parameter, whatever the locale. kFailure for an unknown name or a value that does not parse.
[[nodiscard]] int tfe_parameters_set(SessionParameters& params, std::string_view name, std::string_view value);

}  // namespace tfe
