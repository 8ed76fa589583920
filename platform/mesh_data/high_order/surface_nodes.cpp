#include "surface_nodes.h"

#include <optional>

namespace tessiva {
namespace {

// A mesher works in a frame of its own, so a corner may come back off by a few roundings of the largest coordinate.
constexpr double kRelativeTolerance = 1e-12;

// No plane or grid of a real model is normal to it, so few points share a projection. The terms sum to less than 1.
constexpr Point kSkewDirection{0.2718281828, 0.3141592653, 0.4123105625};

double largest_coordinate(Point p) { return std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)}); }

// The corners of the quadratic elements of a mesh, sorted along a line.
class CornerIndex {
 public:
  [[nodiscard]] bool build(const tessiva_mesh_t& mesh) {
    Array<bool> listed;
    if (!listed.resize(mesh.points.size())) return false;
    for (Kind kind : kElementKinds) {
      for (int index = 1; index <= mesh.count(kind); ++index) {
        if (mesh.extras(kind, index).empty()) continue;
        for (int vertex : mesh.corners(kind, index)) {
          if (!std::exchange(listed[vertex - 1], true) && !add(mesh.point(vertex))) return false;
        }
      }
    }
    std::ranges::sort(corners_, {}, &Corner::projection);
    return true;
  }

  // The rank, from 1, of the first corner at a position; 0 when there is none.
  int place_of(Point point) const {
    const double projection = dot(point, kSkewDirection);
    const Corner* corner = std::ranges::lower_bound(corners_, projection - tolerance_, {}, &Corner::projection);
    for (; corner != corners_.end() && corner->projection <= projection + tolerance_; ++corner) {
      if (largest_coordinate(corner->point - point) <= tolerance_)
        return static_cast<int>(corner - corners_.begin()) + 1;
    }
    return 0;
  }

 private:
  struct Corner {
    double projection;
    Point point;
  };

  bool add(Point point) {
    const double projection = dot(point, kSkewDirection);
    if (!std::isfinite(projection)) return true;
    tolerance_ = std::max(tolerance_, kRelativeTolerance * largest_coordinate(point));
    return corners_.push({projection, point});
  }

  Array<Corner> corners_;
  double tolerance_ = 0;
};

bool find_places(const CornerIndex& index, const tessiva_mesh_t& mesh, Array<int>& places) {
  if (!places.resize(mesh.points.size())) return false;
  std::ranges::transform(mesh.points, places.begin(), [&](Point point) { return index.place_of(point); });
  return true;
}

// None unless every corner of the support has a place.
std::optional<NodeKey> key_of(const Support& support, std::span<const int> corners, const Array<int>& places) {
  const auto place = [&](int vertex) { return places[vertex - 1]; };
  const auto has_place = [&](int corner) { return place(corners[corner]) != 0; };
  if (!is_shared(support) || !std::ranges::all_of(support, has_place)) return std::nullopt;
  return node_key(support, corners, place);
}

}  // namespace

bool SurfaceNodes::build(const tessiva_mesh_t& surface, const tessiva_mesh_t& volume) {
  CornerIndex corner_index;
  Array<int> surface_places;
  if (!corner_index.build(surface) || !find_places(corner_index, surface, surface_places) ||
      !find_places(corner_index, volume, places_))
    return false;

  for (Kind kind : kElementKinds) {
    for (int index = 1; index <= surface.count(kind); ++index) {
      const std::span<const int> extras = surface.extras(kind, index);
      for (std::size_t k = 0; k < extras.size(); ++k) {
        const auto key = key_of(kShapes[kind].supports[k], surface.corners(kind, index), surface_places);
        if (key && extras[k] != 0 && !nodes_.insert(*key, extras[k])) return false;
      }
    }
  }
  return true;
}

int SurfaceNodes::find(const Support& support, std::span<const int> corners) const {
  if (nodes_.size() == 0) return 0;
  const auto key = key_of(support, corners, places_);
  const int* node = key ? nodes_.find(*key) : nullptr;
  return node != nullptr ? *node : 0;
}

}  // namespace tessiva
