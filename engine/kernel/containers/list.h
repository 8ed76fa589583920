#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "kernel/containers/block.h"

namespace tfe {

// A growable sequence whose positions count from `First`. It allocates nothing until it is filled, converts to
// std::span, and is left as it was by a growth that fails. Growth invalidates references and iterators.
template <typename T, int First>
class Sequence {
 public:
  using value_type = T;

  Sequence() = default;
  Sequence(Sequence&& other) noexcept { swap(other); }
  Sequence& operator=(Sequence&& other) noexcept {
    Sequence(std::move(other)).swap(*this);
    return *this;
  }
  ~Sequence() { clear(); }

  int count() const { return count_; }
  int capacity() const { return capacity_; }
  bool empty() const { return count_ == 0; }
  bool has_position(int i) const { return i >= First && i - First < count_; }

  T& operator[](int i) {
    assert(has_position(i));
    return begin()[i - First];
  }
  const T& operator[](int i) const {
    assert(has_position(i));
    return begin()[i - First];
  }
  T& front() { return (*this)[First]; }
  const T& front() const { return (*this)[First]; }
  T& back() { return (*this)[First + count_ - 1]; }
  const T& back() const { return (*this)[First + count_ - 1]; }

  T* begin() { return block_.data(); }
  T* end() { return begin() + count_; }
  const T* begin() const { return block_.data(); }
  const T* end() const { return begin() + count_; }

  // The position of the first element equal to `value`; First - 1 when there is none.
  int find(const T& value) const {
    const T* found = std::find(begin(), end(), value);
    return found == end() ? First - 1 : First + static_cast<int>(found - begin());
  }
  bool contains(const T& value) const { return find(value) >= First; }

  [[nodiscard]] int push(T value) {
    if (count_ == capacity_) [[unlikely]]
      TFE_TRY(reserve_more(1));
    push_reserved(std::move(value));
    return kOk;
  }

  // Appends into room that was reserved before, for the stretch of an operator in which nothing may fail.
  void push_reserved(T value) {
    assert(count_ < capacity_);
    std::construct_at(end(), std::move(value));
    ++count_;
  }

  // Appends the value only when `wanted`, but needs the room either way. It has no branch, which makes it several times
  // faster than an `if` where the processor cannot guess the condition, as in a walk through the mesh.
  void push_reserved_if(bool wanted, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    assert(count_ < capacity_);
    const int count = count_;
    std::construct_at(begin() + count, value);
    count_ = count + static_cast<int>(wanted);
  }

  // `values` must not lie in this sequence.
  [[nodiscard]] int append(std::span<const T> values) {
    TFE_TRY(reserve_more(static_cast<std::int64_t>(values.size())));
    for (const T& value : values) push_reserved(value);
    return kOk;
  }

  [[nodiscard]] int assign(std::span<const T> values) {
    clear();
    return append(values);
  }

  // Makes the sequence `count` copies of `value`.
  [[nodiscard]] int assign(int count, const T& value) {
    TFE_TRY(reserve(count));
    clear();
    std::uninitialized_fill_n(begin(), count, value);
    count_ = count;
    return kOk;
  }

  // Cuts the sequence, or extends it with value-initialised elements.
  [[nodiscard]] int resize(int count) {
    if (count <= count_) {
      truncate(count);
      return kOk;
    }
    TFE_TRY(reserve_more(count - count_));
    std::uninitialized_value_construct(end(), begin() + count);
    count_ = count;
    return kOk;
  }

  // Room for `capacity` elements in all, and no more than that.
  [[nodiscard]] int reserve(int capacity) { return capacity <= capacity_ ? kOk : set_capacity(capacity); }

  // Room for `more` further elements, growing geometrically.
  [[nodiscard]] int reserve_more(std::int64_t more) {
    const std::int64_t need = count_ + more;
    if (need <= capacity_) return kOk;
    if (need > kMaxCount) return kNoMemory;
    return set_capacity(static_cast<int>(std::clamp(2 * std::int64_t{capacity_} + kGrowthStep, need, kMaxCount)));
  }

  [[nodiscard]] int shrink_to_fit() { return count_ == capacity_ ? kOk : set_capacity(count_); }

  T pop() {
    T last = std::move(back());
    truncate(count_ - 1);
    return last;
  }

  // Removes the element at position i by moving the last one into its place.
  void swap_remove(int i) {
    std::swap((*this)[i], back());
    truncate(count_ - 1);
  }

  void truncate(int count) {
    assert(count >= 0 && count <= count_);
    std::destroy(begin() + count, end());
    count_ = count;
  }

  // Empties the sequence and keeps its storage.
  void clear() { truncate(0); }

  // Empties the sequence and frees its storage.
  void release() {
    clear();
    block_.release();
    capacity_ = 0;
  }

  void swap(Sequence& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  static constexpr std::int64_t kGrowthStep = 11;
  static constexpr std::int64_t kMaxCount = std::numeric_limits<int>::max() - 1;

  [[gnu::noinline]] int set_capacity(int capacity) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      TFE_TRY(block_.reallocate(capacity));
    } else {
      Block<T> moved;
      TFE_TRY(moved.reallocate(capacity));
      std::uninitialized_move(begin(), end(), moved.data());
      std::destroy(begin(), end());
      block_ = std::move(moved);
    }
    capacity_ = capacity;
    return kOk;
  }

  Block<T> block_;
  int count_ = 0;
  int capacity_ = 0;
};

// A plain list, with positions from 0.
template <typename T>
using List = Sequence<T, 0>;

// A table of records addressed by ids from 1; after a push, the new record's id is count().
template <typename T>
using IdList = Sequence<T, 1>;

using tfe_intlist_t = List<int>;

// Whether the lists are equally long and every value of each occurs in the other.
inline bool tfe_intlist_same_set(const tfe_intlist_t& a, const tfe_intlist_t& b) {
  return a.count() == b.count() && std::all_of(a.begin(), a.end(), [&](int value) { return b.contains(value); }) &&
         std::all_of(b.begin(), b.end(), [&](int value) { return a.contains(value); });
}

}  // namespace tfe
