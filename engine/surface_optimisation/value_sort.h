// A stable ascending sort of values that carry ids, for the passes of the surface optimiser.
#pragma once

#include "kernel/containers/list.h"

namespace tfe {

// The values and their ids, and the halves that a merge copies out. Positions count from 0.
struct tfe_so_lists_t {
  List<double> values;
  List<int> ids;
  List<double> left_values;
  List<double> right_values;
  List<int> left_ids;
  List<int> right_ids;
};

// Sorts positions lo..hi of the values, carrying the ids along; equal values keep their order. Nothing when lo >= hi.
[[nodiscard]] int tfe_so_sort_merge(tfe_so_lists_t& lists, int lo, int hi);

// Merges the sorted runs lo..mid and mid+1..hi.
[[nodiscard]] int tfe_so_sort_merge_step(tfe_so_lists_t& lists, int lo, int mid, int hi);

}  // namespace tfe
