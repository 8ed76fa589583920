// A sort whose order among equal keys is the same with every compiler and library, so that a run repeats itself.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include "kernel/containers/list.h"

namespace tfe {

// Sorts by increasing key(item). It is not stable, and takes any key, NaN included.
template <typename T, typename Key>
void tfe_heap_sort(std::span<T> items, Key key) {
  // The hole at `top` sinks to a leaf along the larger children, then the item rises from there.
  const auto sift = [&](T item, std::size_t top, std::size_t size) {
    std::size_t hole = top;
    for (std::size_t child = 2 * hole + 1; child < size; child = 2 * hole + 1) {
      if (child + 1 < size && key(items[child + 1]) > key(items[child])) ++child;
      items[hole] = items[child];
      hole = child;
    }
    while (hole > top && key(item) > key(items[(hole - 1) / 2])) {
      items[hole] = items[(hole - 1) / 2];
      hole = (hole - 1) / 2;
    }
    items[hole] = item;
  };
  for (std::size_t top = items.size() / 2; top > 0; --top) sift(items[top - 1], top - 1, items.size());
  for (std::size_t size = items.size(); size > 1; --size) sift(std::exchange(items[size - 1], items[0]), 0, size - 1);
}

// Orders the ids by increasing keys[id].
inline void tfe_sort_indices_by_key(std::span<int> ids, const IdList<double>& keys) {
  tfe_heap_sort(ids, [&](int id) { return keys[id]; });
}

}  // namespace tfe
