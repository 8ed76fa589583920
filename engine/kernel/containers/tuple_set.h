#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "kernel/containers/list.h"

namespace tfe {

// The rules by which two keys are the same. Keys that match have the same hash.
namespace match {

constexpr std::uint64_t scatter(int id) {
  const std::uint64_t x = static_cast<std::uint32_t>(id) * 0x9E3779B97F4A7C15ULL;
  return x ^ (x >> 29U);
}

// Does not depend on the order of the ids. Take the high bits of the result.
template <std::size_t N>
constexpr std::uint32_t hash(const std::array<int, N>& key) {
  std::uint64_t sum = 0;
  for (const int id : key) sum += scatter(id);
  return static_cast<std::uint32_t>((sum * 0xBF58476D1CE4E5B9ULL) >> 32U);
}

constexpr std::uint32_t hash(int key) { return static_cast<std::uint32_t>(key) * 0x9E3779B1U; }

struct Exact {
  static constexpr bool same(int a, int b) { return a == b; }

  template <std::size_t N>
  static constexpr bool same(const std::array<int, N>& a, const std::array<int, N>& b) {
    for (std::size_t i = 0; i < N; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
};

// Triangles of the same orientation.
struct Rotation {
  static constexpr bool same(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    return Exact::same(a, b) || Exact::same(a, {b[1], b[2], b[0]}) || Exact::same(a, {b[2], b[0], b[1]});
  }
};

struct AnyOrder {
  static constexpr bool same(const std::array<int, 2>& a, const std::array<int, 2>& b) {
    return Exact::same(a, b) || Exact::same(a, {b[1], b[0]});
  }
  static constexpr bool same(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    return Rotation::same(a, b) || Rotation::same(a, {b[2], b[1], b[0]});
  }
};

// An edge in either order, followed by a triangle matched by `TriangleRule`.
template <typename TriangleRule>
struct EdgeAndTriangle {
  static constexpr bool same(const std::array<int, 5>& a, const std::array<int, 5>& b) {
    return AnyOrder::same(std::array{a[0], a[1]}, {b[0], b[1]}) &&
           TriangleRule::same(std::array{a[2], a[3], a[4]}, {b[2], b[3], b[4]});
  }
};

}  // namespace match

// A hashed set of ids or tuples of ids. Entries are numbered from 1 in the order of insertion and keep their key as it
// was first given; that order is part of the results, the hashing is not. It starts empty and sizes itself.
template <typename KeyType, typename Rule = match::Exact>
class TupleSet {
 public:
  using Key = KeyType;

  int count() const { return keys_.count(); }
  bool empty() const { return keys_.empty(); }
  const Key& key(int entry) const { return keys_[entry]; }
  const Key* begin() const { return keys_.begin(); }
  const Key* end() const { return keys_.end(); }

  // The entry that matches, 0 when there is none.
  int find(const Key& key) const {
    if (empty()) return 0;
    int entry = buckets_[bucket_of(key)];
    while (entry != 0 && !Rule::same(keys_[entry], key)) entry = next_[entry];
    return entry;
  }
  bool contains(const Key& key) const { return find(key) != 0; }

  // Adds the key unless it is there, and tells its entry.
  [[nodiscard]] int insert(const Key& key, int& entry) {
    entry = find(key);
    if (entry != 0) return kOk;
    TFE_TRY(append(key));
    entry = count();
    return kOk;
  }
  [[nodiscard]] int insert(const Key& key) { return contains(key) ? kOk : append(key); }

  // Adds the key as entry count() without a search. Among duplicates the newest is found.
  [[nodiscard]] int append(Key key) {
    if (count() == buckets_.count()) [[unlikely]]
      TFE_TRY(reserve(count() + 1));
    keys_.push_reserved(key);
    next_.push_reserved(0);
    link(count());
    return kOk;
  }

  // Removes the key and moves the last entry into its place. Returns the entry it had, 0 when it was absent.
  int remove(const Key& key) {
    const int entry = find(key);
    if (entry == 0) return 0;
    link_to(entry) = next_[entry];
    if (entry != count()) link_to(count()) = entry;
    keys_.swap_remove(entry);
    next_.swap_remove(entry);
    return entry;
  }

  // Keeps the storage, and costs no more than the entries did.
  void clear() {
    for (const Key& key : keys_) buckets_[bucket_of(key)] = 0;
    keys_.clear();
    next_.clear();
  }

  void release() { *this = TupleSet(); }

  // Room for `entries` entries in all: until then no insertion fails.
  [[nodiscard]] int reserve(int entries) {
    if (entries <= buckets_.count()) return kOk;
    if (entries > kMaxBuckets) return kNoMemory;
    const unsigned size = std::bit_ceil(static_cast<unsigned>(std::max(entries, kMinBuckets)));
    TFE_TRY(keys_.reserve(static_cast<int>(size)));
    TFE_TRY(next_.reserve(static_cast<int>(size)));
    TFE_TRY(buckets_.assign(static_cast<int>(size), 0));
    shift_ = kHashBits - std::countr_zero(size);
    for (int entry = 1; entry <= count(); ++entry) link(entry);
    return kOk;
  }

 private:
  static constexpr int kHashBits = 32;
  static constexpr int kMinBuckets = 16;
  static constexpr int kMaxBuckets = 1 << 30;

  int bucket_of(const Key& key) const { return static_cast<int>(match::hash(key) >> shift_); }

  void link(int entry) { next_[entry] = std::exchange(buckets_[bucket_of(keys_[entry])], entry); }

  // The bucket head or chain link that holds the entry.
  int& link_to(int entry) {
    int* slot = &buckets_[bucket_of(keys_[entry])];
    while (*slot != entry) slot = &next_[*slot];
    return *slot;
  }

  IdList<Key> keys_;
  IdList<int> next_;
  List<int> buckets_;  // a power of two, never fewer than the entries
  int shift_ = 0;
};

using tfe_intset_t = TupleSet<int>;
using tfe_pairset_t = TupleSet<std::array<int, 2>, match::AnyOrder>;
using tfe_ordered_pairset_t = TupleSet<std::array<int, 2>>;
using tfe_tripleset_t = TupleSet<std::array<int, 3>, match::AnyOrder>;
using tfe_oriented_tripleset_t = TupleSet<std::array<int, 3>, match::Rotation>;

}  // namespace tfe
