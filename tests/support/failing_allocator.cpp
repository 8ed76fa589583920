/*
 * Backs the tessiva allocator with the C heap, counts calls and live blocks, and returns null for
 * calls numbered first_failing to last_failing. FailingAllocation sets that one process-wide
 * window and its destructor closes it, so two alive together would overwrite each other.
 */
#include "support/failing_allocator.h"

#include <tessiva/allocator.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>

namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> calls{0};
std::atomic<std::int64_t> first_failing{kNever};
std::atomic<std::int64_t> last_failing{kNever};

bool this_call_fails() {
  const std::int64_t call = ++calls;
  return call >= first_failing && call <= last_failing;
}

void* counted(void* block) {
  if (block != nullptr) ++live;
  return block;
}

// The C library may answer a request for zero bytes with null, which would look like a failure.
std::size_t at_least_one(std::size_t size) { return std::max<std::size_t>(size, 1); }

}  // namespace

void* tessiva_malloc(size_t size) { return this_call_fails() ? nullptr : counted(std::malloc(at_least_one(size))); }

void* tessiva_calloc(size_t count, size_t size) {
  return this_call_fails() ? nullptr : counted(std::calloc(at_least_one(count), at_least_one(size)));
}

void* tessiva_realloc(void* block, size_t size) {
  if (block == nullptr) return tessiva_malloc(size);
  // live does not change: a resized block replaces the old one, and a refused call leaves the old
  // one allocated.
  return this_call_fails() ? nullptr : std::realloc(block, at_least_one(size));
}

void tessiva_free(void* block) {
  if (block != nullptr) --live;
  std::free(block);
}

namespace tfe::test {

std::int64_t live_allocations() { return live; }
std::int64_t allocation_calls() { return calls; }

// After 10 calls, n = 3 makes call 13 fail.
FailingAllocation::FailingAllocation(std::int64_t n, Mode mode) : call_(calls + n) {
  last_failing = mode == Mode::Once ? call_ : kNever;
  first_failing = call_;
}

FailingAllocation::~FailingAllocation() { first_failing = kNever; }

bool FailingAllocation::happened() const { return calls >= call_; }

}  // namespace tfe::test
