// The test programs define the mesh-data allocator themselves, and the dynamic linker gives that definition to both
// shared libraries. Tests can so count blocks and make any allocation fail, with no hook in the product.
#pragma once

#include <cstdint>

namespace tfe::test {

// Blocks allocated and not yet freed, in the whole process.
std::int64_t live_allocations();

// Calls of malloc, calloc and realloc since the process started.
std::int64_t allocation_calls();

// While it lives, the n-th allocation from now (counted from 1) fails.
class FailingAllocation {
 public:
  enum class Mode { Once, FromThenOn };

  explicit FailingAllocation(std::int64_t n, Mode mode = Mode::Once);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // Whether the failing call was reached.
  bool happened() const;

 private:
  std::int64_t call_;
};

}  // namespace tfe::test
