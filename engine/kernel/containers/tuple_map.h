#pragma once

#include "kernel/containers/tuple_set.h"

namespace tfe {

// A TupleSet with one value for each entry.
template <typename Set, typename Value>
class TupleMap {
 public:
  using Key = typename Set::Key;

  int count() const { return keys_.count(); }
  bool empty() const { return keys_.empty(); }
  const Set& keys() const { return keys_; }
  const Key& key(int entry) const { return keys_.key(entry); }
  Value& value(int entry) { return values_[entry]; }
  const Value& value(int entry) const { return values_[entry]; }

  bool contains(const Key& key) const { return keys_.contains(key); }

  // The key's value, null when the key is absent. Good until the next insertion or removal.
  Value* find(const Key& key) {
    const int entry = keys_.find(key);
    return entry == 0 ? nullptr : &values_[entry];
  }
  const Value* find(const Key& key) const {
    const int entry = keys_.find(key);
    return entry == 0 ? nullptr : &values_[entry];
  }

  Value value_or(const Key& key, Value absent) const {
    const Value* found = find(key);
    return found == nullptr ? absent : *found;
  }

  // Tells the key's entry, adding it with a value-initialised value when it is new.
  [[nodiscard]] int insert(const Key& key, int& entry) {
    entry = keys_.find(key);
    if (entry != 0) return kOk;
    TFE_TRY(append(key, Value{}));
    entry = count();
    return kOk;
  }

  // Stores the value in place of an earlier one.
  [[nodiscard]] int set(const Key& key, Value value) {
    Value* found = find(key);
    if (found == nullptr) return append(key, std::move(value));
    *found = std::move(value);
    return kOk;
  }

  // Stores the value unless the key already has one.
  [[nodiscard]] int add_new(const Key& key, Value value) { return contains(key) ? kOk : append(key, std::move(value)); }

  // Removes the key and moves the last entry into its place. Returns the entry it had, 0 when it was absent.
  int remove(const Key& key) {
    const int entry = keys_.remove(key);
    if (entry != 0) values_.swap_remove(entry);
    return entry;
  }

  [[nodiscard]] int reserve(int entries) {
    TFE_TRY(values_.reserve(entries));
    return keys_.reserve(entries);
  }

  void clear() {
    keys_.clear();
    values_.clear();
  }

  void release() { *this = TupleMap(); }

 private:
  int append(const Key& key, Value value) {
    TFE_TRY(values_.reserve_more(1));
    TFE_TRY(keys_.append(key));
    values_.push_reserved(std::move(value));
    return kOk;
  }

  Set keys_;
  IdList<Value> values_;
};

using tfe_intmap_t = TupleMap<tfe_intset_t, int>;
using tfe_pairmap_t = TupleMap<tfe_pairset_t, int>;
using tfe_triplemap_t = TupleMap<tfe_oriented_tripleset_t, int>;

}  // namespace tfe
