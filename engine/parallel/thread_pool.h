// The threads of a run: workers that take tasks in the order in which they were pushed, and a monitor that asks the
// host whether to stop. One thread, the driver, calls the methods.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "parallel/leaves.h"

namespace tfe {

// Work on one sub-domain. Whoever holds the task owns its sub-domains.
struct tfe_task_t {
  int (*run)(tfe_task_t& task) = nullptr;
  Owned<tfe_subdomain_t> subdomain;
  std::array<Owned<tfe_subdomain_t>, 2> children;  // what a split leaves in place of the sub-domain
  const void* visit = nullptr;                     // of a visit, which works on a leaf that its caller keeps
  int leaf = 0;                                    // the place of that leaf among those visited
  int result = kOk;
};

class tfe_pool_t {
 public:
  tfe_pool_t() = default;
  tfe_pool_t(const tfe_pool_t&) = delete;
  tfe_pool_t& operator=(const tfe_pool_t&) = delete;

  // Interrupts the running tasks and waits for them. The tasks that were not taken back are deleted.
  ~tfe_pool_t();

  // Asks the host for the first time, and starts the threads. kNoMemory when one cannot start. Without workers the
  // pool only watches the host.
  [[nodiscard]] int start(int workers, Callback<tessiva_interrupt_cb_t> on_interrupt);

  // From now on the sub-domain's mesh is interrupted when the host has asked for a stop or the pool shuts down.
  void watch(tfe_subdomain_t& subdomain) { tfe_subdomain_set_interrupt(subdomain, &get_state, this); }

  // The interrupt function of the sub-domains; any thread may call it. Writes 0 while the run may go on.
  static int get_state(int* stop, void* pool);

  [[nodiscard]] int push(tfe_task_t task);

  // The number of tasks that were pushed and not taken back.
  int outstanding() const { return pending_.tasks.count() - done_.head; }

  // Waits for an outstanding task to finish.
  tfe_task_t take_finished();

  // Calls work(leaf, k) for each leaf k on the workers, or in turn on the caller's thread when there are none, and
  // waits for all of them. The leaves stay with the caller, who leaves them alone meanwhile; no other task may be
  // outstanding. Gives the first failure in the order of the leaves.
  template <typename Work>
  [[nodiscard]] int visit_each(Leaves leaves, const Work& work);

 private:
  // Taken tasks leave an empty record, so that the count is that of all that ever entered.
  struct Queue {
    List<tfe_task_t> tasks;
    int head = 0;
    std::condition_variable changed;

    bool empty() const { return head == tasks.count(); }
    tfe_task_t pop() { return std::move(tasks[head++]); }
  };

  int start_thread(void (tfe_pool_t::*body)());
  void work();
  void monitor();
  bool host_wants_stop();

  Callback<tessiva_interrupt_cb_t> on_interrupt_;
  std::atomic<int> state_{0};
  int workers_ = 0;
  List<std::thread> threads_;

  std::mutex mutex_;  // guards what follows, and is never held while a task or the host's callback runs
  Queue pending_;
  Queue done_;
  bool closing_ = false;
  std::condition_variable closed_;
};

template <typename Work>
int tfe_pool_t::visit_each(Leaves leaves, const Work& work) {
  assert(outstanding() == 0);
  struct Visit {
    const Work& work;
    Leaves leaves;
  };
  const Visit visit{work, leaves};
  const auto run = [](tfe_task_t& task) {
    const Visit& of = *static_cast<const Visit*>(task.visit);
    return of.work(*of.leaves[task.leaf], task.leaf);
  };

  const int count = static_cast<int>(leaves.size());
  int pushed = kOk;
  for (int k = 0; k < count && pushed == kOk; ++k) {
    tfe_task_t task{.run = run, .visit = &visit, .leaf = k};
    if (workers_ == 0) {
      TFE_TRY(run(task));
    } else {
      pushed = push(std::move(task));
    }
  }
  // The tasks that were pushed refer to this frame: all of them come back before it ends.
  int first_failed = count;
  int failure = kOk;
  while (outstanding() > 0) {
    const tfe_task_t task = take_finished();
    if (task.result != kOk && task.leaf < first_failed) {
      first_failed = task.leaf;
      failure = task.result;
    }
  }
  return pushed != kOk ? pushed : failure;
}

}  // namespace tfe
