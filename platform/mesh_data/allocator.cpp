// Nothing else belongs in this file: a program may define these four functions itself, in place of these.
#include <tessiva/allocator.h>

#include <algorithm>
#include <cstdlib>

namespace {

size_t at_least_one(size_t size) { return std::max<size_t>(size, 1); }

}  // namespace

void* tessiva_malloc(size_t size) { return std::malloc(at_least_one(size)); }

void* tessiva_calloc(size_t count, size_t size) {
  return count == 0 || size == 0 ? std::calloc(1, 1) : std::calloc(count, size);
}

void* tessiva_realloc(void* block, size_t size) { return std::realloc(block, at_least_one(size)); }

void tessiva_free(void* block) { std::free(block); }
