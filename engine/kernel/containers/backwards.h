#pragma once

#include <iterator>

namespace tfe {

// A container from its last element to its first: for (const int t : Backwards(list)). It must not grow meanwhile.
template <typename Container>
class Backwards {
 public:
  explicit Backwards(const Container& container) : container_(container) {}

  auto begin() const { return std::make_reverse_iterator(container_.end()); }
  auto end() const { return std::make_reverse_iterator(container_.begin()); }

 private:
  const Container& container_;
};

}  // namespace tfe
