#include "operators/cavity_boundary.h"

#include <bit>

namespace tfe {

int tfe_insert_edge_cache_t::join_faces(bool& manifold) {
  // Three slots a face keep the table at most half full on a closed boundary, and leave one free on any other.
  constexpr int kKeyBits = 64;
  const unsigned size = std::bit_ceil(3 * static_cast<unsigned>(faces.count()) + 2);
  manifold = false;
  edge_count_ = 0;
  TFE_TRY(slots_.assign(static_cast<int>(size), Slot{}));
  shift_ = kKeyBits - std::countr_zero(size);

  for (int index = 0; index < faces.count(); ++index) {
    CavityFace& face = faces[index];
    const std::array<Edge, 3> sides = opposite_sides_of(face.vertices);
    for (int corner = 0; corner < 3; ++corner) {
      const std::uint64_t key = key_of(sides[corner][0], sides[corner][1]);
      Slot& slot = slots_[slot_of(key)];
      if (slot.key == 0) {
        slot = {.key = key, .face = index, .corner = corner};
        ++edge_count_;
        continue;
      }
      CavityFace& first = faces[slot.face];
      if (first.adjacent[slot.corner] != kNoPosition) return kOk;
      if (first.vertices[slot.corner] == face.vertices[corner]) return kOk;
      first.adjacent[slot.corner] = index;
      face.adjacent[corner] = slot.face;
    }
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
