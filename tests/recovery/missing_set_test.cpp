/*
 * Drives a list of ids through its cursor, first in order and then at random, while entries are
 * removed, added and compacted. The cursor is made once and has to cope with whatever the list
 * holds at its next call. It answers 0 when nothing is left, which is why the ids here start at
 * 10.
 */
#include "recovery/missing_set.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

// The ids 10, 20, ...
MissingList list_of(int count) {
  MissingList list;
  for (int i = 1; i <= count; ++i) EXPECT_EQ(list.push(10 * i), kOk);
  return list;
}

TEST(MissingList, ACursorSurvivesRemovalsAndAdditionsAndCompactionKeepsTheOrder) {
  MissingList list = list_of(5);
  tfe_missing_iter_t cursor(list);
  std::vector<int> seen;
  while (const int id = cursor.next_in_order()) {
    seen.push_back(id);
    if (id != 20) continue;
    list.remove_at(cursor.position());
    list.remove(40);
    for (const int added : {30, 40}) ASSERT_EQ(list.push(added), kOk);
  }
  // 30 was still listed, so pushing it again adds nothing, while 40 returns behind 50. The places
  // of 20 and 40 stay cleared until compact().
  EXPECT_EQ(seen, (std::vector{10, 20, 30, 50, 40}));
  EXPECT_EQ(list.cleared_count(), 2);

  list.compact();
  list.remove(50);
  // The 0 that ended the first round also sent the cursor back to the start.
  seen.clear();
  while (const int id = cursor.next_in_order()) seen.push_back(id);
  EXPECT_EQ(seen, (std::vector{10, 30, 40}));
}

TEST(MissingList, ARandomCursorReachesEveryEntryAndEndsOnlyWhenNoneIsLeft) {
  const TestMesh mesh;
  for (const int count : {1, 5, 16, 17, 200}) {
    SCOPED_TRACE(count);
    MissingList list = list_of(count);
    tfe_missing_iter_t cursor(list);
    std::set<int> seen;
    for (int draw = 0; draw < 30 * count; ++draw) seen.insert(cursor.next_at_random(*mesh));
    EXPECT_EQ(std::ssize(seen), count);
    EXPECT_FALSE(seen.contains(0));

    for (int left = count; left > 0; --left) {
      const int id = cursor.next_at_random(*mesh);
      ASSERT_TRUE(list.contains(id));
      ASSERT_EQ(list.at(cursor.position()), id);
      list.remove(id);
    }
    EXPECT_EQ(cursor.next_at_random(*mesh), 0);
    EXPECT_EQ(cursor.position(), 0);
  }
}

}  // namespace
}  // namespace tfe::test
