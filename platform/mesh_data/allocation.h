// Objects and arrays over the library's allocator. Nothing here throws: whatever allocates says whether it could.
#pragma once

#include <tessiva/allocator.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace tessiva {

// Runs the destructor by hand and then frees the block, since create() builds the object in memory
// from tessiva_malloc, which delete must not be given.
template <class T>
void destroy(T* object) {
  if (object == nullptr) return;
  object->~T();
  tessiva_free(object);
}

struct Destroy {
  template <class T>
  void operator()(T* object) const {
    destroy(object);
  }
};

template <class T>
using Owned = std::unique_ptr<T, Destroy>;

// Null when memory runs out.
template <class T>
Owned<T> create() {
  void* block = tessiva_malloc(sizeof(T));
  return Owned<T>(block == nullptr ? nullptr : new (block) T());
}

// An array of plain values, indexed from 0. A call that fails leaves it as it was.
template <class T>
class Array {
  // Entries are moved as raw bytes by the reallocation and dropped without a destructor, so only
  // types that allow both fit.
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Array() = default;
  Array(Array&& other) noexcept { swap(other); }
  // Frees nothing itself: the other array takes over this one's old block and releases it when it
  // dies.
  Array& operator=(Array&& other) noexcept {
    swap(other);
    return *this;
  }
  ~Array() { tessiva_free(data_); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  const T* begin() const { return data_; }
  T* end() { return data_ + size_; }
  const T* end() const { return data_ + size_; }

  T& operator[](std::size_t i) {
    assert(i < size_);
    return data_[i];
  }
  const T& operator[](std::size_t i) const {
    assert(i < size_);
    return data_[i];
  }

  // New entries are zero.
  [[nodiscard]] bool resize(std::size_t size) {
    if (data_ == nullptr && size > 0) {
      // The system hands out zeroed pages without touching them.
      data_ = static_cast<T*>(tessiva_calloc(size, sizeof(T)));
      if (data_ == nullptr) return false;
      capacity_ = size;
    } else if (size > size_) {
      // Grows to exactly this size, without the slack that append adds. The fill below is needed
      // because reallocated memory is not zeroed and entries dropped by truncate still hold their
      // old values.
      if (!reserve(size)) return false;
      std::fill(data_ + size_, data_ + size, T{});
    }
    size_ = size;
    return true;
  }

  void truncate(std::size_t size) { size_ = std::min(size_, size); }

  [[nodiscard]] bool assign(std::span<const T> values) {
    if (!reserve(values.size())) return false;
    std::copy(values.begin(), values.end(), data_);
    size_ = values.size();
    return true;
  }

  [[nodiscard]] bool append(std::span<const T> values) {
    const std::size_t size = size_ + values.size();
    // The slack keeps a run of pushes from reallocating each time: the first push into an empty
    // array reserves 1 + 0 + 8 = 9 entries, the tenth 10 + 5 + 8 = 23. The values must not lie in
    // this array, since growing may move its block.
    if (size > capacity_ && !reserve(size + size / 2 + kLeastGrowth)) return false;
    std::copy(values.begin(), values.end(), end());
    size_ = size;
    return true;
  }

  // The value is taken by copy, so an entry of this same array can be pushed even when growth
  // moves the block.
  [[nodiscard]] bool push(T value) { return append({&value, 1}); }

  // Keeps the order of the other entries.
  void erase(T* entry) {
    std::copy(entry + 1, end(), entry);
    --size_;
  }

 private:
  static constexpr std::size_t kLeastGrowth = 8;

  bool reserve(std::size_t capacity) {
    if (capacity <= capacity_) return true;
    void* block = tessiva_realloc(data_, capacity * sizeof(T));
    // A failed reallocation leaves the old block valid, so data_ changes only after this check.
    if (block == nullptr) return false;
    data_ = static_cast<T*>(block);
    capacity_ = capacity;
    return true;
  }

  void swap(Array& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

inline int allocation_status(bool allocated) { return allocated ? TESSIVA_STATUS_OK : TESSIVA_STATUS_NO_MEMORY; }

}  // namespace tessiva
