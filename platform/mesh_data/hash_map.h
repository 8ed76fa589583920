// A map from an integer, or a fixed number of them, to a plain value. Entries are never removed.
#pragma once

#include <cstdint>
#include <span>

#include "allocation.h"

namespace tessiva {

inline std::uint32_t hash(std::span<const int> key) {
  constexpr std::uint64_t kGoldenRatio = 0x9e3779b97f4a7c15;
  std::uint64_t state = 0;
  for (int part : key) state = (state ^ (state >> 32) ^ static_cast<std::uint32_t>(part)) * kGoldenRatio;
  return static_cast<std::uint32_t>(((state ^ (state >> 32)) * kGoldenRatio) >> 32);
}

inline std::uint32_t hash(int key) { return hash({&key, 1}); }

template <class Key, class Value>
class HashMap {
 public:
  std::size_t size() const { return entries_.size(); }

  // Null for an unknown key. The pointer lasts until the next insertion.
  const Value* find(const Key& key) const {
    if (slots_.empty()) return nullptr;
    const std::uint32_t entry = slots_[slot_of(key)];
    return entry == 0 ? nullptr : &entries_[entry - 1].value;
  }
  Value* find(const Key& key) { return const_cast<Value*>(std::as_const(*this).find(key)); }

  // A key that is already there keeps its value.
  [[nodiscard]] bool insert(const Key& key, const Value& value) {
    if (find(key) != nullptr) return true;
    if (2 * size() >= slots_.size() && !grow()) return false;
    if (!entries_.push({key, value})) return false;
    slots_[slot_of(key)] = static_cast<std::uint32_t>(size());
    return true;
  }

  // Fills an empty map.
  [[nodiscard]] bool copy(const HashMap& other) {
    return entries_.assign(other.entries_) && slots_.assign(other.slots_);
  }

 private:
  static constexpr std::size_t kFirstSlotCount = 16;

  struct Entry {
    Key key;
    Value value;
  };

  // The slot that holds the key, or the free one where it belongs.
  std::size_t slot_of(const Key& key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash(key) & mask;
    while (slots_[slot] != 0 && entries_[slots_[slot] - 1].key != key) slot = (slot + 1) & mask;
    return slot;
  }

  bool grow() {
    Array<std::uint32_t> slots;
    if (!slots.resize(std::max(kFirstSlotCount, 2 * slots_.size()))) return false;
    slots_ = std::move(slots);
    std::uint32_t number = 0;
    for (const Entry& entry : entries_) slots_[slot_of(entry.key)] = ++number;
    return true;
  }

  Array<Entry> entries_;
  Array<std::uint32_t> slots_;  // entry numbers from 1, or 0; a power of two of them, at most half in use
};

}  // namespace tessiva
