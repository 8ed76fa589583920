/*
 * Checks the kernel's containers, mostly by making the same random edits to a container and to a
 * plain vector or map and comparing the two. The engines have fixed seeds, so a failing step can
 * be repeated. Small traced cases cover failed growth, duplicate keys, edits during a walk and
 * ties in a sort. The last test makes one allocation after another fail and compares live
 * allocations. List counts from 0, while ids and map entries count from 1 and 0 means absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "kernel/containers/heap_sort.h"
#include "kernel/containers/id_array.h"
#include "kernel/containers/keyed_table.h"
#include "kernel/containers/linked_list.h"
#include "kernel/containers/tuple_map.h"
#include "support/failing_allocator.h"

namespace tfe::test {
namespace {

using Ints = std::vector<int>;

template <typename Range>
auto collect(const Range& range) {
  std::vector<std::decay_t<decltype(*range.begin())>> values;
  for (const auto& value : range) values.push_back(value);
  return values;
}

// Gives 0 to n - 1, so n must not be 0. Unlike std::uniform_int_distribution, the plain remainder
// gives the same numbers with every standard library.
int below(std::mt19937& random, std::size_t n) { return static_cast<int>(random() % n); }

TEST(List, FollowsAVectorThroughRandomEdits) {
  std::mt19937 random(1);
  List<int> list;
  Ints model;
  for (int step = 0; step < 3000; ++step) {
    const int action = below(random, 20);
    if (action < 12 || model.empty()) {
      ASSERT_EQ(list.push(step), kOk);
      model.push_back(step);
    } else if (action < 16) {
      const int i = below(random, model.size());
      // Values repeat after append() and resize(), so find() must give the first match, which need
      // not be i.
      ASSERT_EQ(list.find(model[i]), std::ranges::find(model, model[i]) - model.begin());
      list.swap_remove(i);
      model[i] = model.back();
      model.pop_back();
    } else if (action == 16) {
      ASSERT_EQ(list.pop(), model.back());
      model.pop_back();
    } else if (action == 17) {
      model.resize(below(random, model.size() + 40));
      ASSERT_EQ(list.resize(static_cast<int>(model.size())), kOk);
    } else if (action == 18) {
      const Ints more(below(random, 50), -step);
      ASSERT_EQ(list.append(more), kOk);
      model.insert(model.end(), more.begin(), more.end());
    } else {
      ASSERT_EQ(list.shrink_to_fit(), kOk);
    }
    ASSERT_EQ(collect(list), model);
  }
}

TEST(List, MovesAndFreesElementsThatOwnMemory) {
  const auto live = live_allocations();
  {
    IdList<List<int>> lists;
    for (int id = 1; id <= 100; ++id) {
      ASSERT_EQ(lists.push({}), kOk);
      ASSERT_EQ(lists[id].push(id), kOk);
    }
    // The last list, which holds 100, moves into id 1, and truncate() then keeps ids 1 to 50. The
    // block ends before the final count so that the lists are freed by then.
    lists.swap_remove(1);
    lists.truncate(50);
    EXPECT_EQ(lists[1].front(), 100);
    EXPECT_EQ(lists[50].front(), 50);
  }
  EXPECT_EQ(live_allocations(), live);
}

TEST(IdArray, ExistsAtCapacityZeroAndSurvivesAFailedGrowth) {
  IdArray<int> array;
  EXPECT_EQ(array.value_or(1, -1), -1);
  ASSERT_EQ(array.resize(0), kOk);
  EXPECT_TRUE(array.exists());
  ASSERT_EQ(array.assign(3, 7), kOk);

  const FailingAllocation failure(1);
  EXPECT_EQ(array.resize(1000), kNoMemory);
  EXPECT_EQ(array.capacity(), 3);
  EXPECT_EQ(array[3], 7);
}

TEST(LabelArray, ReadsZeroWhereNothingWasStored) {
  LabelArray labels;
  // Storing 0 needs no storage, since a missing label already reads 0, and so does an id past the
  // end, such as 6000.
  ASSERT_EQ(labels.set(5, 0), kOk);
  EXPECT_FALSE(labels.exists());
  ASSERT_EQ(labels.set(5, 9), kOk);
  ASSERT_EQ(labels.set(5000, 4), kOk);
  for (int id = 0; id <= 6000; ++id) ASSERT_EQ(labels[id], id == 5 ? 9 : id == 5000 ? 4 : 0);

  labels.reset(5000);
  ASSERT_EQ(labels.trim(), kOk);
  EXPECT_EQ(labels.length(), 5);
}

// `canonical` gives the same key for all that match.
template <typename Set, typename Canonical>
void check_map_against_model(Canonical canonical) {
  using Key = typename Set::Key;
  std::mt19937 random(2);
  TupleMap<Set, int> map;
  std::vector<std::pair<Key, int>> model;
  for (int step = 1; step <= 4000; ++step) {
    Key key{};
    for (int& id : key) id = below(random, key.size() == 2 ? 20 : 8);
    const auto found = std::ranges::find_if(model, [&](auto& item) { return canonical(item.first) == canonical(key); });
    const int entry = found == model.end() ? 0 : static_cast<int>(found - model.begin()) + 1;
    ASSERT_EQ(map.keys().find(key), entry);

    if (step % 1500 == 0) {
      map.clear();
      model.clear();
    } else if (step % 3 == 0) {
      // The last entry fills the gap, so entry numbers do not last: with 5 entries, removing entry
      // 2 turns entry 5 into entry 2.
      ASSERT_EQ(map.remove(key), entry);
      if (entry == 0) continue;
      *found = model.back();
      model.pop_back();
    } else {
      const bool replace = step % 3 == 1;
      ASSERT_EQ(replace ? map.set(key, step) : map.add_new(key, step), kOk);
      // For a key already present, set() changes the value and add_new() changes nothing, yet both
      // return kOk. The key keeps the form stored first: setting (5, 3) in a pairset that holds
      // (3, 5) leaves (3, 5), which the exact comparison at the end checks.
      if (entry != 0 && replace) found->second = step;
      if (entry == 0) model.emplace_back(key, step);
    }
    ASSERT_EQ(map.count(), std::ssize(model));
  }
  for (int entry = 1; entry <= map.count(); ++entry) {
    EXPECT_EQ(std::pair(map.key(entry), map.value(entry)), model[entry - 1]);
  }
}

TEST(TupleMap, FollowsAPlainModelUnderEveryMatchingRule) {
  const auto sorted = [](auto key) {
    std::ranges::sort(key);
    return key;
  };
  // Rotations match but reversals do not: (3, 1, 2) gives (1, 2, 3), while (2, 1, 3) gives (1, 3,
  // 2).
  const auto least_rotation = [](std::array<int, 3> k) {
    return std::min({k, {k[1], k[2], k[0]}, {k[2], k[0], k[1]}});
  };
  check_map_against_model<tfe_ordered_pairset_t>(std::identity{});
  check_map_against_model<tfe_pairset_t>(sorted);
  check_map_against_model<tfe_tripleset_t>(sorted);
  check_map_against_model<tfe_oriented_tripleset_t>(least_rotation);
}

TEST(TupleSet, FindsTheNewestDuplicateAcrossGrowth) {
  tfe_intset_t set;
  ASSERT_EQ(set.append(-7), kOk);
  // append() takes the same key twice, as entries 1 and 2, and the keys 0 to 99 follow as 3 to
  // 102. Removing -7 takes the newer entry 2, and the last entry, key 99, moves there.
  ASSERT_EQ(set.append(-7), kOk);
  for (int key = 0; key < 100; ++key) ASSERT_EQ(set.insert(key), kOk);
  EXPECT_EQ(set.remove(-7), 2);
  EXPECT_EQ(set.find(-7), 1);
  EXPECT_EQ(set.find(99), 2);
}

TEST(KeyedTable, ListsValuesBySubBucketThenByAge) {
  std::mt19937 random(3);
  constexpr int kSubBuckets = 4;
  tfe_keytable_t table(kSubBuckets);
  std::map<int, Ints> model;
  for (int step = 0; step < 3000; ++step) {
    const int key = below(random, 40);
    const int value = below(random, 30);
    Ints& values = model[key];
    const bool present = std::ranges::count(values, value) > 0;
    ASSERT_EQ(table.contains(key, value), present);
    if (step % 3 == 0) {
      ASSERT_EQ(table.remove(key, value), present);
      std::erase(values, value);
    } else {
      ASSERT_EQ(table.insert(key, value), kOk);
      if (!present) values.push_back(value);
    }
    // The sort is stable, so the older value stays first within a sub-bucket: 5, 2, 1 becomes 5,
    // 1, 2.
    std::ranges::stable_sort(values, {}, [](int v) { return v % kSubBuckets; });
    ASSERT_EQ(collect(table.values_of(key)), values);
  }
}

TEST(KeyedTable, MatchesKeysInAnyOrderAndValuesExactly) {
  tfe_triangle_to_pairs_t table(2);
  int entry = 0;
  ASSERT_EQ(table.insert({1, 2, 3}, {3, 4}, entry), kOk);
  EXPECT_EQ(table.find({2, 1, 3}, {3, 4}), entry);
  EXPECT_EQ(table.find({1, 2, 3}, {4, 3}), 0);
}

TEST(KeyedTable, CanBeEditedWhileItIsWalked) {
  tfe_keytable_t table(1);
  for (int value = 1; value <= 4; ++value) ASSERT_EQ(table.insert(7, value), kOk);
  Ints seen;
  for (const int value : table.values_of(7)) {
    seen.push_back(value);
    table.remove(7, value);
    // Removing the value ahead must not break the walk: the pass for 1 also removes 2, so 3 comes
    // next. The 100 pairs added in each pass may make the table grow or reuse freed entries
    // meanwhile.
    table.remove(7, value + 1);
    for (int key = 100; key < 200; ++key) ASSERT_EQ(table.insert(key, value), kOk);
  }
  EXPECT_EQ(seen, (Ints{1, 3}));
  EXPECT_TRUE(table.values_of(7).empty());
}

TEST(LinkedList, FollowsAPlainModelAndReusesItsNodes) {
  std::mt19937 random(4);
  tfe_list_t list;
  Ints model;
  std::size_t longest = 0;
  for (int step = 1; step <= 2000; ++step) {
    const int size = static_cast<int>(model.size());
    tfe_list_cursor_t cursor{&list, 0, step % 2 == 0};
    const int sign = cursor.forward ? 1 : -1;
    const int advances = below(random, size + 1);
    for (int i = 0; i < advances; ++i) ASSERT_TRUE(cursor.advance());
    // The cursor starts at node 0, outside the list. With 5 values, two advances lead to index 1
    // going forward and to index 3 going backward.
    const int at = cursor.forward ? advances - 1 : size - advances;

    if (advances == 0 || below(random, 2) == 0) {
      ASSERT_EQ(cursor.insert(step), kOk);
      model.insert(model.begin() + (advances == 0 ? 0 : at + 1), step);
    } else {
      const int steps = below(random, 7) - 3;
      // Offsets wrap round the ends. Adding 3 * size keeps the dividend from going negative: going
      // forward with size 2, at 0 and steps -3, (0 - 3 + 6) % 2 = 1.
      const int target = (at + sign * steps + 3 * size) % size;
      ASSERT_EQ(cursor.value_at(steps), model[target]);
      const int following = cursor.next_node();
      cursor.remove_at(steps);
      ASSERT_EQ(target == at ? cursor.next_node() : cursor.value(), target == at ? following : model[at]);
      model.erase(model.begin() + target);
    }
    longest = std::max(longest, model.size());
    ASSERT_EQ(collect(list), model);
    ASSERT_EQ(list.count(), std::ssize(model));
    // The tail's node number may not pass the greatest length so far, so removed nodes have to be
    // used again.
    ASSERT_LE(list.tail(), static_cast<int>(longest));
  }
}

TEST(HeapSort, SortsEveryLengthAndKeepsItsOrderOfTies) {
  std::mt19937 random(5);
  for (int n = 0; n < 40; ++n) {
    IdList<double> keys;
    for (int i = 0; i < n; ++i) ASSERT_EQ(keys.push(below(random, 10)), kOk);
    Ints ids(n);
    std::iota(ids.begin(), ids.end(), 1);
    const Ints all = ids;
    tfe_sort_indices_by_key(ids, keys);
    EXPECT_TRUE(std::ranges::is_sorted(ids, {}, [&](int id) { return keys[id]; }));
    EXPECT_TRUE(std::ranges::is_permutation(ids, all));
  }

  // The heap is 2 1 3; then 3 sinks past 1.
  Ints ties{1, 2, 3};
  // All keys are equal, so a stable sort would leave 1 2 3. The expected order pins how this sort
  // treats ties.
  tfe_heap_sort(std::span(ties), [](int) { return 0.0; });
  EXPECT_EQ(ties, (Ints{3, 1, 2}));
}

// Fails each allocation of a filling in turn: the insertion reports it, changes nothing, and can be repeated.
template <typename Make, typename Add, typename Holds>
void check_failed_insertions(Make make, Add add, Holds holds) {
  constexpr int kValues = 100;
  const auto live = live_allocations();
  // The container is made before the failure is set up, so n counts only allocations made after
  // that. A single one fails, which is why the same insertion must succeed when repeated at once.
  for (int n = 1;; ++n) {
    auto container = make();
    const FailingAllocation failure(n);
    int refusals = 0;
    for (int value = 1; value <= kValues; ++value) {
      if (add(container, value) == kOk) continue;
      ++refusals;
      ASSERT_EQ(container.count(), value - 1);
      ASSERT_FALSE(holds(container, value));
      ASSERT_EQ(add(container, value), kOk);
    }
    for (int value = 1; value <= kValues; ++value) ASSERT_TRUE(holds(container, value));
    // A failed allocation must show up as exactly one refusal. The loop ends at the first n that a
    // whole filling does not reach.
    ASSERT_EQ(refusals, failure.happened() ? 1 : 0);
    if (!failure.happened()) break;
  }
  EXPECT_EQ(live_allocations(), live);
}

TEST(Containers, StayUsableWhenMemoryRunsOut) {
  check_failed_insertions([] { return List<int>(); }, [](auto& list, int v) { return list.push(v); },
                          [](auto& list, int v) { return list.contains(v); });
  check_failed_insertions([] { return tfe_intmap_t(); }, [](auto& map, int v) { return map.set(v, -v); },
                          [](auto& map, int v) { return map.value_or(v, 0) == -v; });
  // v / 2 puts 2 and 3 under key 1, so failures can hit a new key as well as one that already has
  // a value.
  check_failed_insertions([] { return tfe_keytable_t(3); }, [](auto& table, int v) { return table.insert(v / 2, v); },
                          [](auto& table, int v) { return table.contains(v / 2, v); });
  check_failed_insertions([] { return tfe_list_t(); }, [](auto& list, int v) { return list.push_back(v); },
                          [](auto& list, int v) { return std::ranges::count(collect(list), v) == 1; });
}

}  // namespace
}  // namespace tfe::test
