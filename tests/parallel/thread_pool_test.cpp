/*
 * Exercises a pool of workers in its two uses: tasks pushed and later taken back with their
 * results, and a visit that runs one function over a list of leaves. A subdomain's first part
 * number serves as its label, so results show which task or leaf they came from. The pool also
 * polls a host callback, and a stop reaches the tasks through the subdomains it watches.
 */
#include "parallel/thread_pool.h"

#include <gmock/gmock.h>

#include <chrono>

#include "kernel/mesh/messages.h"
#include "support/failing_allocator.h"
#include "support/session_fixture.h"

namespace tfe {
namespace {

using Clock = std::chrono::steady_clock;

int tell_part(tfe_task_t& task) { return task.subdomain->mesh->parts.first; }

// Ends only when an interrupt reaches the subdomain, so it has to be watched by a pool that will
// be stopped.
int run_until_interrupted(tfe_task_t& task) {
  while (tfe_mesh_poll_interrupt(*task.subdomain->mesh) == kOk) std::this_thread::yield();
  return kInterrupted;
}

class ThreadPool : public testing::Test {
 protected:
  void push(tfe_pool_t& pool, int (*run)(tfe_task_t&), int part = 0) {
    tfe_task_t task{.run = run, .subdomain = tfe_subdomain_new(*host.session)};
    task.subdomain->mesh->parts.first = part;
    // Comes before the push, which moves the subdomain out of this task.
    pool.watch(*task.subdomain);
    ASSERT_EQ(pool.push(std::move(task)), kOk);
  }

  test::TestHost host;
};

TEST_F(ThreadPool, TasksComeBackOnceEachAndInOrderFromOneWorker) {
  for (const int workers : {1, 4}) {
    tfe_pool_t pool;
    ASSERT_EQ(pool.start(workers, {}), kOk);
    std::vector<int> parts;
    for (int part = 1; part <= 50; ++part) {
      push(pool, &tell_part, part);
      parts.push_back(part);
    }
    std::vector<int> results;
    while (pool.outstanding() > 0) results.push_back(pool.take_finished().result);
    // Several workers may finish in any order. Sorted, the results still show a lost or repeated
    // task.
    if (workers > 1) std::ranges::sort(results);
    EXPECT_EQ(results, parts);
  }
}

TEST_F(ThreadPool, DeletionStopsAndFreesEveryTaskWithoutAWait) {
  const auto never_stop = [](int*, void*) { return 0; };
  const auto live = test::live_allocations();
  const Clock::time_point start = Clock::now();
  for (int round = 0; round < 20; ++round) {
    tfe_pool_t pool;
    ASSERT_EQ(pool.start(2, {never_stop}), kOk);
    push(pool, &tell_part);
    // Two workers can run at most two of these four, so each deletion meets tasks that are still
    // queued.
    for (int k = 0; k < 4; ++k) push(pool, &run_until_interrupted);
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << "the monitor slept through its period";
  EXPECT_EQ(test::live_allocations(), live);
}

TEST_F(ThreadPool, AStopAtALaterPollReachesARunningTask) {
  // The first answer fails, and so does not count.
  const auto stop_at_second_poll = [](int* stop, void* polls) {
    *stop = 5;
    return ++*static_cast<int*>(polls) == 1 ? kFailure : kOk;
  };
  int polls = 0;
  tfe_pool_t pool;
  ASSERT_EQ(pool.start(1, {stop_at_second_poll, &polls}), kOk);
  push(pool, &run_until_interrupted);
  EXPECT_EQ(pool.take_finished().result, kInterrupted);

  int state = 0;
  // The state is the callback's own value, 5, and not just a yes or no.
  EXPECT_EQ(tfe_pool_t::get_state(&state, &pool), kOk);
  EXPECT_EQ(state, 5);
  // One failed answer and one stop: polling ends there.
  EXPECT_EQ(polls, 2);
}

// Each leaf fails with its part when that is odd and above 1: the first in leaf order is part 3, wherever the workers
// finish.
TEST_F(ThreadPool, AVisitReachesEachLeafInPlaceAndGivesTheFirstFailureInLeafOrder) {
  constexpr int kLeaves = 8;
  for (const int workers : {0, 1, 4}) {
    std::vector<Owned<tfe_subdomain_t>> leaves(kLeaves);
    for (int k = 0; k < kLeaves; ++k) {
      leaves[k] = tfe_subdomain_new(*host.session);
      leaves[k]->mesh->parts.first = k + 1;
    }
    tfe_pool_t pool;
    ASSERT_EQ(pool.start(workers, {}), kOk);
    std::vector<int> seen(kLeaves, 0);
    const int status = pool.visit_each(leaves, [&](tfe_subdomain_t& leaf, int k) {
      // Each leaf writes its own element, so the workers need no lock.
      seen[k] = leaf.mesh->parts.first;
      const int part = leaf.mesh->parts.first;
      // Parts 3, 5 and 7 return -3, -5 and -7.
      return part > 1 && part % 2 == 1 ? -part : kOk;
    });
    EXPECT_EQ(status, -3) << workers << " workers";
    EXPECT_EQ(pool.outstanding(), 0);
    for (int k = 0; k < kLeaves; ++k) {
      ASSERT_TRUE(leaves[k]);
      EXPECT_EQ(leaves[k]->mesh->parts.first, k + 1);
    }
    // Without workers the visit stops at the failure; with them every leaf is visited.
    const int visited = workers == 0 ? 3 : kLeaves;
    for (int k = 0; k < kLeaves; ++k) EXPECT_EQ(seen[k], k < visited ? k + 1 : 0) << workers << " workers";
  }
}

}  // namespace
}  // namespace tfe
