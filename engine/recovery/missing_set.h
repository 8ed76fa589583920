// The boundary edges and triangles that no tetrahedron holds yet.
#pragma once

#include "kernel/mesh/random.h"

namespace tfe {

// Ids of one kind. Removal leaves a hole, so that a cursor stays valid while entities are recovered under it; the holes
// count in size() until compact(), and so steer a random cursor.
class MissingList {
 public:
  int size() const { return ids_.count(); }
  int live_count() const { return positions_.count(); }
  int cleared_count() const { return size() - live_count(); }
  bool contains(int id) const { return positions_.contains(id); }

  // The id at a position from 1; 0 for a hole.
  int at(int position) const { return ids_[position]; }

  // Visits the ids in order.
  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (const int id : ids_) {
      if (id != 0) visit(id);
    }
  }

  // Appends the id unless it is there.
  [[nodiscard]] int push(int id) {
    if (contains(id)) return kOk;
    TFE_TRY(ids_.reserve_more(1));
    TFE_TRY(positions_.set(id, size() + 1));
    ids_.push_reserved(id);
    return kOk;
  }

  // Does nothing when the id is not there.
  void remove(int id) {
    const int position = positions_.value_or(id, 0);
    if (position == 0) return;
    ids_[position] = 0;
    positions_.remove(id);
  }

  void remove_at(int position) { remove(at(position)); }

  // Closes the holes and keeps the order. Cursors must start again.
  void compact() {
    if (cleared_count() == 0) return;
    ids_.truncate(static_cast<int>(std::remove(ids_.begin(), ids_.end(), 0) - ids_.begin()));
    for (int position = 1; position <= size(); ++position) *positions_.find(ids_[position]) = position;
  }

  void clear() {
    ids_.clear();
    positions_.clear();
  }

 private:
  IdList<int> ids_;
  tfe_intmap_t positions_;
};

struct tfe_missing_set_t {
  MissingList edges;
  MissingList triangles;

  int live_count() const { return edges.live_count() + triangles.live_count(); }
};

// Walks a list that may change meanwhile. Both steps give an id, or 0 and then start again.
class tfe_missing_iter_t {
 public:
  explicit tfe_missing_iter_t(const MissingList& list) : list_(list) {}

  int position() const { return position_; }
  void restart() { position_ = 0; }

  // Ends after the last entry.
  int next_in_order() {
    while (++position_ <= list_.size()) {
      if (list_.at(position_) != 0) return list_.at(position_);
    }
    restart();
    return 0;
  }

  // Jumps ahead and wraps round: it samples with replacement, and ends only when nothing is missing.
  int next_at_random(tfe_mesh_t& mesh) {
    const int size = list_.size();
    const int reach = size / 4 + 1;
    if ((size >= kAlwaysJumpFrom || tfe_rand_accept(mesh, kShortListJumpProbability)) && reach > 1) {
      position_ += tfe_rand_below(mesh, reach);
    }
    for (int step = 0; step < size; ++step) {
      if (++position_ > size) position_ = 1;
      if (list_.at(position_) != 0) return list_.at(position_);
    }
    restart();
    return 0;
  }

 private:
  static constexpr int kAlwaysJumpFrom = 17;
  static constexpr double kShortListJumpProbability = 0.25;

  const MissingList& list_;
  int position_ = 0;
};

}  // namespace tfe
