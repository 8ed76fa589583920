// Names the edge or quadrangle that an extra vertex lies on, the same way from every element that has it.
#pragma once

#include <algorithm>
#include <array>
#include <span>

#include "../shapes.h"

namespace tessiva {

using NodeKey = std::array<int, 4>;

// Only the centre of a hexahedron is not.
inline bool is_shared(const Support& support) { return support.size() < kMaxCorners; }

// The sorted labels of the corners of a shared support, padded with zeros.
template <class Label>
NodeKey node_key(const Support& support, std::span<const int> corners, Label label) {
  NodeKey key{};
  std::ranges::transform(support, key.begin(), [&](int corner) { return label(corners[corner]); });
  std::ranges::sort(key);
  return key;
}

}  // namespace tessiva
