/*
 * Sorts a range by splitting it in half, sorting the halves and merging copies of them back into
 * place, with each id moved beside its value. The whole recursion shares the scratch lists in the
 * argument, which works because a merge fills them only after both recursive calls have returned.
 */
#include "surface_optimisation/value_sort.h"

namespace tfe {

int tfe_so_sort_merge(tfe_so_lists_t& lists, int lo, int hi) {
  if (lo >= hi) return kOk;
  const int mid = lo + (hi - lo) / 2;
  TFE_TRY(tfe_so_sort_merge(lists, lo, mid));
  TFE_TRY(tfe_so_sort_merge(lists, mid + 1, hi));
  return tfe_so_sort_merge_step(lists, lo, mid, hi);
}

int tfe_so_sort_merge_step(tfe_so_lists_t& lists, int lo, int mid, int hi) {
  // `to` is inclusive, hence the + 1: lo 0 and hi 4 give mid 2, so the runs copied are 0..2 and
  // 3..4.
  const auto copy_out = [&](int from, int to, List<double>& values, List<int>& ids) {
    TFE_TRY(values.assign(std::span<const double>(lists.values.begin() + from, lists.values.begin() + to + 1)));
    return ids.assign(std::span<const int>(lists.ids.begin() + from, lists.ids.begin() + to + 1));
  };
  TFE_TRY(copy_out(lo, mid, lists.left_values, lists.left_ids));
  TFE_TRY(copy_out(mid + 1, hi, lists.right_values, lists.right_ids));

  int left = 0;
  int right = 0;
  for (int out = lo; out <= hi; ++out) {
    // The left entry wins ties, which keeps the sort stable.
    const bool take_left = right == lists.right_values.count() ||
                           (left < lists.left_values.count() && !(lists.right_values[right] < lists.left_values[left]));
    lists.values[out] = take_left ? lists.left_values[left] : lists.right_values[right];
    lists.ids[out] = take_left ? lists.left_ids[left++] : lists.right_ids[right++];
  }
  return kOk;
}

}  // namespace tfe
