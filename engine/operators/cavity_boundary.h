#pragma once

#include <array>
#include <cstdint>

#include "kernel/containers/list.h"
#include "kernel/mesh/local_numbering.h"

namespace tfe {

// A face between a cavity and the rest of the mesh. It becomes the tetrahedron (inserted vertex, `vertices`).
struct CavityFace {
  Triangle vertices;  // wound out of the cavity
  int inner;          // the cavity tetrahedron that has it
  int outer;          // the tetrahedron beyond it, 0 for none

  // The face across the side opposite each vertex, once the faces are joined.
  std::array<int, 3> adjacent{kNoPosition, kNoPosition, kNoPosition};
};

// The boundary of a cavity: its faces, and a hash of their edges that tells each face its neighbours.
class tfe_insert_edge_cache_t {
 public:
  List<CavityFace> faces;  // in the order of the cavity's tetrahedra, then of their faces

  // Joins the faces along their edges. `manifold` is false when an edge has a third face or a face occurs twice.
  [[nodiscard]] int join_faces(bool& manifold);

  // Whether the joined faces are all in one piece.
  [[nodiscard]] int is_connected(bool& connected);

  // The edges of the faces last joined.
  int edge_count() const { return 3 * faces.count() - pairs_.count(); }
  bool has_edge(int a, int b) const { return !slots_.empty() && slots_[slot_of(key_of(a, b))].key != 0; }

 private:
  // The side of a face that lies opposite one of its corners.
  struct Side {
    int face = 0;
    int corner = 0;
  };

  struct Slot {
    std::uint64_t key = 0;  // 0 while the slot is free
    Side last;              // of those met on the edge
  };

  [[nodiscard]] int pair_sides();

  static std::uint64_t key_of(int a, int b) {
    return static_cast<std::uint64_t>(std::min(a, b)) << 32U | static_cast<std::uint32_t>(std::max(a, b));
  }

  // The slot that holds the key, or else the free one that would take it.
  int slot_of(std::uint64_t key) const {
    auto slot = static_cast<int>((key * 0x9E3779B97F4A7C15ULL) >> shift_);
    const auto is_taken = [key](std::uint64_t held) { return std::min(held, held ^ key) != 0; };  // in one comparison
    while (is_taken(slots_[slot].key)) slot = (slot + 1) & (slots_.count() - 1);
    return slot;
  }

  List<Slot> slots_;  // a power of two, sized for each cavity anew
  int shift_ = 0;
  List<std::array<Side, 2>> pairs_;
  List<int> queue_;
  List<int> reached_;
};

}  // namespace tfe
