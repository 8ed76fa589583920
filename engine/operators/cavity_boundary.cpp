#include "operators/cavity_boundary.h"

#include <bit>

namespace tfe {

// Pairs each side with the one met before it on the same edge.
int tfe_insert_edge_cache_t::pair_sides() {
  // Six slots a face keep the table at most a quarter full on a closed boundary, and leave one free on any other.
  constexpr int kKeyBits = 64;
  const unsigned size = std::bit_ceil(6 * static_cast<unsigned>(faces.count()) + 2);
  TFE_TRY(slots_.assign(static_cast<int>(size), Slot{}));
  shift_ = kKeyBits - std::countr_zero(size);
  pairs_.clear();
  TFE_TRY(pairs_.reserve_more(std::int64_t{3} * faces.count()));

  for (int face = 0; face < faces.count(); ++face) {
    const std::array<Edge, 3> sides = opposite_sides_of(faces[face].vertices);
    for (int corner = 0; corner < 3; ++corner) {
      const std::uint64_t key = key_of(sides[corner][0], sides[corner][1]);
      const Side side{face, corner};
      const Slot before = std::exchange(slots_[slot_of(key)], {key, side});
      pairs_.push_reserved_if(before.key != 0, {before.last, side});
    }
  }
  return kOk;
}

int tfe_insert_edge_cache_t::join_faces(bool& manifold) {
  manifold = false;
  TFE_TRY(pair_sides());
  for (const auto [a, b] : pairs_) {
    CavityFace& first = faces[a.face];
    CavityFace& second = faces[b.face];
    if (first.adjacent[a.corner] != kNoPosition || first.vertices[a.corner] == second.vertices[b.corner]) return kOk;
    first.adjacent[a.corner] = b.face;
    second.adjacent[b.corner] = a.face;
  }
  manifold = true;
  return kOk;
}

int tfe_insert_edge_cache_t::is_connected(bool& connected) {
  connected = false;
  if (faces.empty()) return kOk;
  TFE_TRY(reached_.assign(faces.count(), 0));
  TFE_TRY(queue_.assign(faces.count() + 1, 0));

  // Every face met is written at the end of the queue, and stays there only if it is new: this loop has no branch to
  // mispredict.
  int end = 1;
  reached_[0] = 1;
  for (int i = 0; i < end; ++i) {
    for (const int next : faces[queue_[i]].adjacent) {
      if (next == kNoPosition) continue;
      queue_[end] = next;
      end += 1 - std::exchange(reached_[next], 1);
    }
  }
  connected = end == faces.count();
  return kOk;
}

}  // namespace tfe
