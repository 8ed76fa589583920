#pragma once

#include <iterator>

#include "kernel/containers/tuple_set.h"

namespace tfe {

// A set of values for each key. Keys are numbered from 1 in the order of insertion, and so are the (key, value) pairs.
// Each key has a row of sub-buckets. Its values are listed by sub-bucket, then by age: that order is part of the
// results, so the width of the row is the owner's choice and never changes.
template <typename Set, typename Value>
class KeyedTable {
 public:
  using Key = typename Set::Key;

  // Walks the values of one key. It survives insertions and removals, that of its own value included.
  class Iterator {
   public:
    Iterator(const KeyedTable& table, int cell, int end_cell) : table_(&table), cell_(cell), end_cell_(end_cell) {
      skip_empty_cells();
    }

    Value operator*() const { return table_->nodes_[entry_].value; }
    bool operator==(std::default_sentinel_t) const { return entry_ == 0; }
    Iterator& operator++() {
      do entry_ = table_->nodes_[entry_].next;
      while (entry_ != 0 && table_->nodes_[entry_].removed);
      skip_empty_cells();
      return *this;
    }

   private:
    void skip_empty_cells() {
      while (entry_ == 0 && cell_ < end_cell_) entry_ = table_->heads_[cell_++];
    }

    const KeyedTable* table_;
    int cell_;
    int end_cell_;
    int entry_ = 0;
  };

  struct Values {
    Iterator first;

    Iterator begin() const { return first; }
    std::default_sentinel_t end() const { return {}; }
    bool empty() const { return first == end(); }
  };

  explicit KeyedTable(int subbuckets) : subbuckets_(subbuckets) { assert(subbuckets >= 1); }

  // A key stays when its last value is removed.
  const Set& keys() const { return keys_; }

  // The values of the key with that entry in keys(); none for entry 0.
  Values values_at(int key_entry) const {
    return {key_entry == 0 ? Iterator(*this, 0, 0) : Iterator(*this, row_of(key_entry), row_of(key_entry + 1))};
  }
  Values values_of(const Key& key) const { return values_at(keys_.find(key)); }

  // The number of pairs ever added.
  int count() const { return nodes_.count(); }

  // The entry of the pair, 0 when it is absent.
  int find(const Key& key, const Value& value) const {
    const int key_entry = keys_.find(key);
    if (key_entry == 0) return 0;
    int entry = heads_[cell_of(key_entry, value)];
    while (entry != 0 && nodes_[entry].value != value) entry = nodes_[entry].next;
    return entry;
  }
  bool contains(const Key& key, const Value& value) const { return find(key, value) != 0; }

  // Adds the pair unless it is there, and tells its entry. A failure changes nothing.
  [[nodiscard]] int insert(const Key& key, const Value& value, int& entry) {
    TFE_TRY(nodes_.reserve_more(1));
    int key_entry = keys_.find(key);
    if (key_entry == 0) {
      TFE_TRY(heads_.reserve_more(subbuckets_));
      TFE_TRY(keys_.append(key));
      for (int i = 0; i < subbuckets_; ++i) heads_.push_reserved(0);
      key_entry = keys_.count();
    }
    int& link = link_to(key_entry, value);
    if (link == 0) {
      nodes_.push_reserved({.value = value});
      link = nodes_.count();
    }
    entry = link;
    return kOk;
  }
  [[nodiscard]] int insert(const Key& key, const Value& value) {
    int entry = 0;
    return insert(key, value, entry);
  }

  // Unlinks the pair, and tells whether it was there. Its entry is not used again.
  bool remove(const Key& key, const Value& value) {
    const int key_entry = keys_.find(key);
    if (key_entry == 0) return false;
    int& link = link_to(key_entry, value);
    if (link == 0) return false;
    Node& node = nodes_[link];
    node.removed = true;
    link = node.next;
    return true;
  }

  // Keeps the storage.
  void clear() {
    keys_.clear();
    heads_.clear();
    nodes_.clear();
  }

 private:
  struct Node {
    Value value;
    int next = 0;
    bool removed = false;
  };

  static std::uint32_t spread(int id) { return static_cast<std::uint32_t>(id); }
  static std::uint32_t spread(const std::array<int, 2>& pair) {
    return spread(pair[0] == 0 ? 1 : pair[0]) * spread(pair[1] == 0 ? 1 : pair[1]);
  }

  int row_of(int key_entry) const { return (key_entry - 1) * subbuckets_; }
  int cell_of(int key_entry, const Value& value) const {
    return row_of(key_entry) + static_cast<int>(spread(value) % static_cast<std::uint32_t>(subbuckets_));
  }

  // The head or chain link that holds the value, else the 0 that ends its chain.
  int& link_to(int key_entry, const Value& value) {
    int* link = &heads_[cell_of(key_entry, value)];
    while (*link != 0 && nodes_[*link].value != value) link = &nodes_[*link].next;
    return *link;
  }

  int subbuckets_;
  Set keys_;
  List<int> heads_;
  IdList<Node> nodes_;
};

// The ids of a key match as its set says, those of a value in their exact order.
using tfe_keytable_t = KeyedTable<tfe_intset_t, int>;
using tfe_int_to_pairs_t = KeyedTable<tfe_intset_t, std::array<int, 2>>;
using tfe_pair_to_ints_t = KeyedTable<tfe_pairset_t, int>;
using tfe_triangle_to_pairs_t = KeyedTable<tfe_tripleset_t, std::array<int, 2>>;

}  // namespace tfe
