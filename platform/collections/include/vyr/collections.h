// Base collections: a root class, raw collections of untyped pointers and of integers, a sort, and the report of a
// broken contract. Positions count from 1.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

#define VYR_COLLECTIONS_API __attribute__((visibility("default")))

namespace VyrCollec {
// What emptying a collection does with its storage.
enum MemoryHandling : int { KeepMemory = 0, FreeMemory = 1 };
}  // namespace VyrCollec

// What VyrFatalError throws.
class VYR_COLLECTIONS_API VyrFatalErrorException : public std::logic_error {
 public:
  VyrFatalErrorException(const char* text, const char* source, int line);
  ~VyrFatalErrorException() override;

  const char* source() const { return source_; }
  int line() const { return line_; }

 private:
  const char* source_;
  int line_;
};

// Reports a broken contract, such as a position out of range, and does not return: it throws VyrFatalErrorException.
// A host that does not catch it ends its process; the classes built on these collections turn it into a status. The
// three unused pointers are kept for callers written against the full report.
[[noreturn]] VYR_COLLECTIONS_API void VyrFatalError(const char* text, const void* unused1, const void* unused2,
                                                    const void* unused3, const char* source, int line);

class VYR_COLLECTIONS_API VyrCollecRoot {
 public:
  virtual ~VyrCollecRoot();
};

// A growable array of values. An allocation failure throws std::bad_alloc.
template <class T>
class VYR_COLLECTIONS_API VyrRawColl : public VyrCollecRoot {
 public:
  explicit VyrRawColl(int capacity = 0) { items_.reserve(capacity > 0 ? static_cast<std::size_t>(capacity) : 0); }

  int Size() const { return static_cast<int>(items_.size()); }
  void Append(T item) { items_.push_back(item); }

  void RemoveAll(VyrCollec::MemoryHandling handling = VyrCollec::KeepMemory) {
    items_.clear();
    if (handling == VyrCollec::FreeMemory) items_.shrink_to_fit();
  }

  // Position 1 to Size(); any other is a fatal error.
  T& operator[](int position) { return items_[checked(position)]; }
  const T& operator[](int position) const { return items_[checked(position)]; }

 private:
  std::size_t checked(int position) const {
    if (position < 1 || position > Size()) {
      VyrFatalError("AssertionFailed:iPos > 0 && iPos <= _Size", nullptr, nullptr, nullptr, kSource, __LINE__);
    }
    return static_cast<std::size_t>(position - 1);
  }

  static constexpr const char* kSource = "platform/collections/include/vyr/collections.h";

  std::vector<T> items_;
};

using VyrRawCollPV = VyrRawColl<void*>;
using VyrRawCollint = VyrRawColl<int>;

namespace nqe::internal {

// Sorts the items by compare(a, b), negative when a goes first; equal items keep their order. A merge sort written
// out, so that no instance of a standard algorithm for the caller's type is made public with it.
template <class T>
void VyrListQSort(T* items, int count, int (*compare)(T, T)) {
  if (items == nullptr || count < 2) return;
  std::unique_ptr<T[]> buffer(new T[count]);
  T* from = items;
  T* to = buffer.get();
  for (int width = 1; width < count; width *= 2) {
    for (int low = 0; low < count; low += 2 * width) {
      const int middle = std::min(low + width, count), high = std::min(low + 2 * width, count);
      int i = low, j = middle, k = low;
      while (i < middle && j < high) to[k++] = compare(from[j], from[i]) < 0 ? from[j++] : from[i++];
      while (i < middle) to[k++] = from[i++];
      while (j < high) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != items) {
    for (int k = 0; k < count; ++k) items[k] = from[k];
  }
}

}  // namespace nqe::internal
