#pragma once

#include <tessiva/allocator.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "kernel/containers/status.h"

namespace tfe {

// Owns uninitialised storage from the mesh-data allocator. The containers are built on it.
template <typename T>
class Block {
 public:
  Block() = default;
  Block(Block&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
  Block& operator=(Block&& other) noexcept {
    Block taken(std::move(other));
    std::swap(data_, taken.data_);
    return *this;
  }
  ~Block() { release(); }

  // Makes room for exactly `count` elements and keeps the bytes that fit. A failure changes nothing.
  [[nodiscard]] int reallocate(std::size_t count) {
    void* moved = tessiva_realloc(static_cast<void*>(data_), count * sizeof(T));
    if (moved == nullptr) return kNoMemory;
    data_ = static_cast<T*>(moved);
    return kOk;
  }

  // Moves the first `used` elements into a fresh allocation of `count`, made by the calling thread; the others are
  // left uninitialised. A failure leaves the storage where it is.
  [[nodiscard]] int relocate(std::size_t count, std::size_t used) {
    if (data_ == nullptr) return kOk;
    void* fresh = tessiva_malloc(count * sizeof(T));
    if (fresh == nullptr) return kNoMemory;
    std::memcpy(fresh, static_cast<void*>(data_), std::min(used, count) * sizeof(T));
    tessiva_free(std::exchange(data_, static_cast<T*>(fresh)));
    return kOk;
  }

  void release() {
    if (data_ != nullptr) tessiva_free(std::exchange(data_, nullptr));
  }

  T* data() const { return data_; }

 private:
  T* data_ = nullptr;
};

}  // namespace tfe
