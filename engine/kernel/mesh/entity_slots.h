// What is done alike to the slots of any entity store, through its one list of arrays.
#pragma once

#include <iterator>

#include "kernel/mesh/entity_stores.h"

namespace tfe {

// Gives every array of the store exactly this capacity, creating the mandatory ones. After a failure the recorded
// capacity still fits every array.
template <typename Store>
[[nodiscard]] int resize_slots(Store& store, int capacity) {
  assert(capacity >= store.count);
  store.capacity = std::min(store.capacity, capacity);
  int status = kOk;
  Store::for_each_array(
      [&](Presence presence, const auto&, auto& array) {
        if (status == kOk && (presence == Presence::Mandatory || array.exists())) status = array.resize(capacity);
      },
      store);
  if (status == kOk) store.capacity = capacity;
  return status;
}

// Moves every array of the store into a fresh block of its capacity, copying the slots in use; those past the count are
// cleared when they are taken. An array whose block cannot be had stays where it is, so nothing can fail.
template <typename Store>
void relocate_slots(Store& store) {
  Store::for_each_array([&](Presence, const auto&, auto& array) { static_cast<void>(array.relocate(store.count)); },
                        store);
  static_cast<void>(store.input_id.relocate());
  if constexpr (requires { store.tag; }) static_cast<void>(store.tag.relocate());
}

// Makes the slot that of a new entity: no flag, tag, input id or link, and caches unset.
template <typename Store>
void clear_slot(Store& store, int id) {
  Store::for_each_array([id](Presence, const auto& blank, auto& array) { array.set_if_exists(id, blank); }, store);
  store.input_id.reset(id);
  if constexpr (requires { store.tag; }) store.tag.reset(id);
}

// Takes the next slot, for which there must be room, and clears it.
template <typename Store>
int append_slot(Store& store) {
  assert(store.count < store.capacity);
  clear_slot(store, ++store.count);
  return store.count;
}

// Accounts for an entity that was just flagged as deleted: the last slot is given back, any other becomes a hole.
template <typename Store>
void release_slot(Store& store, int id) {
  if (id == store.count) {
    --store.count;
  } else {
    ++store.deleted;
  }
}

// Writes every value of one entity into a slot of the same or another store, as it stands: ids are not translated. An
// array that only the target has gets the value of a new slot. Fails only when a tag or input id array must grow, so
// never when an entity moves down within its store.
template <typename Store>
[[nodiscard]] int copy_slot(const Store& source, int from, Store& target, int to) {
  Store::for_each_array(
      [=](Presence, const auto& blank, const auto& source_array, auto& target_array) {
        if (target_array.exists()) target_array[to] = source_array.exists() ? source_array[from] : blank;
      },
      source, target);
  if constexpr (requires { source.tag; }) TFE_TRY(target.tag.set(to, source.tag[from]));
  return target.input_id.set(to, source.input_id[from]);
}

// Moves the entities down to the ids that an order-keeping map gives them. Ids that they hold are not translated.
template <typename Store>
void pack_slots(Store& store, const IdMap& map) {
  Store::for_each_array(
      [&](Presence, const auto&, auto& array) {
        if (array.exists()) array.pack(map);
      },
      store);
  store.input_id.pack(map);
  if constexpr (requires { store.tag; }) store.tag.pack(map);
}

// Creates an optional array of the store, unless it exists, with this value for the entities in use.
template <typename Store, typename T>
[[nodiscard]] int create_array(const Store& store, IdArray<T>& array, const std::type_identity_t<T>& value = {}) {
  if (array.exists()) return kOk;
  TFE_TRY(array.resize(store.capacity));
  array.fill(store.count, value);
  return kOk;
}

// The new id of an entity. It is 0 for none, and for an id past the end of the map: one that was given back.
inline int renumbered(const IdMap& map, int id) { return map.covers(id) ? map[id] : 0; }

template <std::size_t N>
std::array<int, N> renumbered(const IdMap& map, std::array<int, N> ids) {
  for (int& id : ids) id = renumbered(map, id);
  return ids;
}

// The ids of the entities that are not deleted, in increasing order: for (const int t : LiveIds(mesh.tetras)). The loop
// may delete entities, and goes on through those that it appends.
template <typename Store>
class LiveIds {
 public:
  explicit LiveIds(const Store& store) : store_(&store) { ++*this; }

  LiveIds begin() const { return *this; }
  std::default_sentinel_t end() const { return {}; }

  int operator*() const { return id_; }
  bool operator==(std::default_sentinel_t) const { return id_ > store_->count; }
  LiveIds& operator++() {
    ++id_;
    while (id_ <= store_->count && store_->is_deleted(id_)) ++id_;
    return *this;
  }

 private:
  const Store* store_;
  int id_ = 0;
};

}  // namespace tfe
