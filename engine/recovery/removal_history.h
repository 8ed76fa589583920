// The last edges that a walk along a missing edge removed from its way, by the turn of the walk that removed them.
//
// Two edges can cross the missing one where the only triangulation of the shell of either holds the other, as the two
// diagonals of a flat side do when the third edge of their shells would make a flat tetrahedron. Removing one then puts
// the other back, and a walk that counts each removal as progress goes round in a circle until its budget runs out.
#pragma once

#include <algorithm>
#include <array>

#include "kernel/containers/tuple_set.h"
#include "operators/edge_shell.h"

namespace tfe {

class RemovalHistory {
 public:
  // The removal of the shell's edge, just made. `for_certain`: nothing but the shell's choice was left to chance on the
  // way to it, so that the walk would meet the edge again, were the mesh as it was.
  void record(const tfe_shell_t& shell, int turn, bool for_certain) {
    removals_ = {removals_[1], Removal(shell, turn, for_certain)};
  }

  // Whether the turn before last removed the shell's edge, from this very shell, and the last turn ended with a removal
  // that put it back. When the walk met each edge for certain and each removal would make the same choice again,
  // removing this one again only goes round in the circle.
  bool was_put_back(const tfe_shell_t& shell, int turn, bool met_for_certain) const {
    const auto& [before, last] = removals_;
    return met_for_certain && last.turn == turn - 1 && before.turn == turn - 2 && before.repeats && last.repeats &&
           match::AnyOrder::same(before.edge, {shell.a, shell.b}) && before.ring == Removal::ring_of(shell);
  }

 private:
  struct Removal {
    using Ring = std::array<int, kMaxRingSize>;  // sorted, then zeros

    Removal() = default;
    Removal(const tfe_shell_t& shell, int turn, bool for_certain)
        : edge{shell.a, shell.b}, ring(ring_of(shell)), turn(turn), repeats(for_certain && shell.choice_repeats) {}

    static Ring ring_of(const tfe_shell_t& shell) {
      Ring ring{};
      if (shell.ring.count() > kMaxRingSize) return ring;
      std::copy(shell.ring.begin(), shell.ring.end(), ring.begin());
      std::sort(ring.begin(), ring.begin() + shell.ring.count());
      return ring;
    }

    Edge edge{};  // no edge of the mesh
    Ring ring{};
    int turn = 0;
    bool repeats = false;  // made for certain, with a choice that would repeat
  };

  std::array<Removal, 2> removals_{};  // the latest last
};

}  // namespace tfe
