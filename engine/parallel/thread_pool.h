// The threads of a run: workers that take tasks in the order in which they were pushed, and a monitor that asks the
// host whether to stop. One thread, the driver, calls the methods.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pipeline/subdomain.h"

namespace tfe {

// Work on one sub-domain. Whoever holds the task owns its sub-domains.
struct tfe_task_t {
  int (*run)(tfe_task_t& task) = nullptr;
  Owned<tfe_subdomain_t> subdomain;
  std::array<Owned<tfe_subdomain_t>, 2> children;  // what a split leaves in place of the sub-domain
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
  List<std::thread> threads_;

  std::mutex mutex_;  // guards what follows, and is never held while a task or the host's callback runs
  Queue pending_;
  Queue done_;
  bool closing_ = false;
  std::condition_variable closed_;
};

}  // namespace tfe
