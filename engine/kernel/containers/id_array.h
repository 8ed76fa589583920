#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "kernel/containers/block.h"

namespace tfe {

// One plain value for each id in 1..capacity. It keeps no count: the entities' store does. An array that was never
// allocated, or was released, is absent; one of capacity 0 exists.
template <typename T>
class IdArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  using value_type = T;

  IdArray() = default;
  IdArray(IdArray&& other) noexcept : block_(std::move(other.block_)), capacity_(std::exchange(other.capacity_, 0)) {}
  IdArray& operator=(IdArray&& other) noexcept {
    block_ = std::move(other.block_);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  bool exists() const { return block_.data() != nullptr; }
  int capacity() const { return capacity_; }
  bool covers(int id) const { return id >= 1 && id <= capacity_; }

  T& operator[](int id) {
    assert(covers(id));
    return block_.data()[id];
  }
  const T& operator[](int id) const {
    assert(covers(id));
    return block_.data()[id];
  }

  // The entry, or `absent` when the array is absent.
  T value_or(int id, T absent) const { return exists() ? (*this)[id] : absent; }

  // Writes the entry when the array exists.
  void set_if_exists(int id, const T& value) {
    if (exists()) (*this)[id] = value;
  }

  // Starts to load the entry into the processor's cache, when the array exists. The id may be 0. A function that only
  // prefetches must always be inlined, or the compiler takes it for one without effect and drops the call.
  [[gnu::always_inline]] void prefetch(int id) const {
    if (exists()) __builtin_prefetch(block_.data() + id);
  }

  // Keeps the entries that fit and leaves new ones uninitialised. A failure changes nothing.
  [[nodiscard]] int resize(int capacity) {
    assert(capacity >= 0);
    if (exists() && capacity == capacity_) return kOk;
    TFE_TRY(block_.reallocate(static_cast<std::size_t>(capacity) + 1));
    capacity_ = capacity;
    return kOk;
  }

  // Moves the entries up to `used`, slot 0 included, into a fresh block of the same capacity; the later ones are left
  // uninitialised. A failure changes nothing.
  [[nodiscard]] int relocate(int used) {
    return block_.relocate(static_cast<std::size_t>(capacity_) + 1, static_cast<std::size_t>(std::max(used, 0)) + 1);
  }

  // Resizes, and sets every entry.
  [[nodiscard]] int assign(int capacity, const T& value) {
    TFE_TRY(resize(capacity));
    fill(capacity, value);
    return kOk;
  }

  // Sets the entries 1..count.
  void fill(int count, const T& value) {
    assert(count <= capacity_);
    if (count > 0) std::fill_n(block_.data() + 1, count, value);
  }

  // Moves each entry down to the id that the map gives it, or drops it for a 0. The map must keep the order.
  void pack(const IdArray<int>& map) {
    assert(map.capacity() <= capacity_);
    T* const entries = block_.data();
    for (int id = 1, last = map.capacity(); id <= last; ++id) entries[map[id]] = entries[id];
  }

  void release() {
    block_.release();
    capacity_ = 0;
  }

 private:
  Block<T> block_;  // slot 0 only takes what `pack` drops
  int capacity_ = 0;
};

// Entry i is the id that entity i has after a compaction, 0 when it is gone.
using IdMap = IdArray<int>;

// Tags or input ids: an array with a length of its own, past which every id reads 0.
class LabelArray {
 public:
  bool exists() const { return values_.exists(); }
  int length() const { return values_.capacity(); }
  int operator[](int id) const { return values_.covers(id) ? values_[id] : 0; }

  // Stores the value, growing the array when it is too short. Storing 0 never allocates and never fails.
  [[nodiscard]] int set(int id, int value) {
    if (id > length()) {
      if (value == 0) return kOk;
      const std::int64_t grown = std::int64_t{length()} + length() / 5 + kGrowthStep;
      TFE_TRY(resize(static_cast<int>(std::clamp<std::int64_t>(grown, id, INT32_MAX - 1))));
    }
    values_[id] = value;
    return kOk;
  }

  void reset(int id) {
    if (values_.covers(id)) values_[id] = 0;
  }

  [[nodiscard]] int relocate() { return values_.relocate(length()); }

  // New entries are 0. A length of 0 frees the array.
  [[nodiscard]] int resize(int new_length) {
    const int old_length = length();
    if (new_length <= 0) {
      values_.release();
      return kOk;
    }
    TFE_TRY(values_.resize(new_length));
    for (int id = old_length + 1; id <= new_length; ++id) values_[id] = 0;
    return kOk;
  }

  // As IdArray::pack.
  void pack(const IdMap& map) {
    if (!exists()) return;
    for (int id = 1; id <= map.capacity(); ++id) {
      if (values_.covers(map[id])) values_[map[id]] = (*this)[id];
    }
  }

  // Drops the zeros at the end.
  [[nodiscard]] int trim() {
    int last = length();
    while (last > 0 && values_[last] == 0) --last;
    return resize(last);
  }

  void release() { values_.release(); }

 private:
  static constexpr int kGrowthStep = 1000;

  IdArray<int> values_;
};

}  // namespace tfe
