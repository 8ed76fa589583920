/*
 * Tasks move from the pending queue to a worker and on to the finished queue, where the driver
 * picks them up; one mutex guards both queues and the closing flag. The stop state is atomic, so
 * running tasks can poll it without that mutex. It is set by the host's answer or by the
 * destructor, which then wakes and joins the threads.
 */
#include "parallel/thread_pool.h"

#include <chrono>
#include <exception>

namespace tfe {
namespace {

constexpr std::chrono::seconds kPollPeriod{1};
constexpr int kStateShuttingDown = 2;

}  // namespace

tfe_pool_t::~tfe_pool_t() {
  state_ = kStateShuttingDown;
  {
    // Without the lock, a worker could find the flag unset, miss the notification and then sleep
    // for good.
    const std::scoped_lock lock(mutex_);
    closing_ = true;
  }
  pending_.changed.notify_all();
  closed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

int tfe_pool_t::start(int workers, Callback<tessiva_interrupt_cb_t> on_interrupt) {
  on_interrupt_ = on_interrupt;
  // No monitor is needed once the host has asked for a stop at this first call.
  if (on_interrupt_ && !host_wants_stop()) TFE_TRY(start_thread(&tfe_pool_t::monitor));
  for (; workers_ < workers; ++workers_) TFE_TRY(start_thread(&tfe_pool_t::work));
  return kOk;
}

int tfe_pool_t::get_state(int* stop, void* pool) {
  *stop = static_cast<const tfe_pool_t*>(pool)->state_;
  return kOk;
}

int tfe_pool_t::push(tfe_task_t task) {
  const std::scoped_lock lock(mutex_);

  // The task's place among the finished ones is made now, so that a worker has no way to fail.
  TFE_TRY(done_.tasks.reserve_more(pending_.tasks.count() + 1 - done_.tasks.count()));
  TFE_TRY(pending_.tasks.push(std::move(task)));
  pending_.changed.notify_one();
  return kOk;
}

tfe_task_t tfe_pool_t::take_finished() {
  assert(outstanding() > 0);
  std::unique_lock lock(mutex_);
  done_.changed.wait(lock, [this] { return !done_.empty(); });
  return done_.pop();
}

int tfe_pool_t::start_thread(void (tfe_pool_t::*body)()) {
  TFE_TRY(threads_.reserve_more(1));
  try {
    threads_.push_reserved(std::thread(body, this));
  } catch (const std::exception&) {
    return kNoMemory;
  }
  return kOk;
}

void tfe_pool_t::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    pending_.changed.wait(lock, [this] { return closing_ || !pending_.empty(); });
    // Closing is tested before the queue, so tasks still pending at that point are not run.
    if (closing_) return;
    tfe_task_t task = pending_.pop();

    lock.unlock();
    // Runs unlocked, so that other workers can take and finish tasks meanwhile.
    task.result = task.run(task);
    lock.lock();

    done_.tasks.push_reserved(std::move(task));
    done_.changed.notify_one();
  }
}

void tfe_pool_t::monitor() {
  const auto closes_within_period = [this] {
    std::unique_lock lock(mutex_);
    return closed_.wait_for(lock, kPollPeriod, [this] { return closing_; });
  };
  while (!closes_within_period()) {
    if (host_wants_stop()) return;
  }
}

// A callback that fails has given no answer.
bool tfe_pool_t::host_wants_stop() {
  int stop = 0;
  if (on_interrupt_(&stop) != kOk || stop == 0) return false;
  state_ = stop;
  return true;
}

}  // namespace tfe
