#include "conversion.h"

#include <functional>
#include <limits>

#include "../hash_map.h"
#include "jacobian.h"
#include "node_key.h"
#include "surface_nodes.h"

namespace tessiva {
namespace {

// After this many halvings of its offset, a node that still distorts an element goes to its mean.
constexpr int kMaxHalvings = 3;

struct Curvature {
  Point mean;
  Point offset;
  int halvings = 0;
  int moved_in_round = 0;
};

struct Element {
  Kind kind;
  int index;
};

struct Conversion {
  tessiva_mesh_t& mesh;
  const tessiva_mesh_t* surface;
  double jacobian_threshold;
  ConversionFigures& figures;
  SurfaceNodes surface_nodes;
  HashMap<int, Curvature> curvatures;  // of the curved nodes, by vertex
};

// Numbers the nodes in the order in which the elements first need them.
bool number_nodes(Conversion& c) {
  HashMap<NodeKey, int> shared;
  int last = c.mesh.count(kVertex);
  for (Kind kind : kElementKinds) {
    const std::span<const Support> supports = kShapes[kind].supports;
    for (int index = 1; index <= c.mesh.count(kind); ++index) {
      if (last > std::numeric_limits<int>::max() - TESSIVA_MAX_EXTRA_VERTICES) return false;
      std::array<int, TESSIVA_MAX_EXTRA_VERTICES> nodes;
      for (std::size_t k = 0; k < supports.size(); ++k) {
        if (!is_shared(supports[k])) {
          nodes[k] = ++last;
          continue;
        }
        const NodeKey key = node_key(supports[k], c.mesh.corners(kind, index), std::identity{});
        const int* known = shared.find(key);
        nodes[k] = known != nullptr ? *known : ++last;
        if (known == nullptr && !shared.insert(key, last)) return false;
      }
      if (!c.mesh.set_extras(kind, index, {nodes.data(), supports.size()})) return false;
    }
  }
  c.figures.added = last - c.mesh.count(kVertex);
  return c.mesh.set_count(kVertex, last);
}

bool place_node(Conversion& c, int node, const Support& support, std::span<const int> corners) {
  Point sum;
  for (int corner : support) sum += c.mesh.point(corners[corner]);
  const Point mean = 1.0 / support.size() * sum;
  c.mesh.point(node) = mean;

  const int original = c.surface_nodes.find(support, corners);
  if (original == 0 || c.surface == nullptr) return true;
  const Point offset = c.surface->point(original) - mean;
  if (!std::isfinite(dot(offset, offset))) return true;
  if (!c.mesh.copy_vertex(node, *c.surface, original)) return false;
  if (offset == Point{}) return true;
  ++c.figures.curved;
  return c.curvatures.insert(node, {.mean = mean, .offset = offset});
}

// The elements are walked in the order that numbered the nodes, so a node is new when it is the highest so far.
bool place_nodes(Conversion& c) {
  int placed = c.mesh.count(kVertex) - c.figures.added;
  for (Kind kind : kElementKinds) {
    for (int index = 1; index <= c.mesh.count(kind); ++index) {
      const std::span<const int> nodes = c.mesh.extras(kind, index);
      for (std::size_t k = 0; k < nodes.size(); ++k) {
        if (nodes[k] <= placed) continue;
        placed = nodes[k];
        if (!place_node(c, placed, kShapes[kind].supports[k], c.mesh.corners(kind, index))) return false;
      }
    }
  }
  return true;
}

bool list_curved_elements(const Conversion& c, Array<Element>& elements) {
  const auto is_curved = [&](int node) { return c.curvatures.find(node) != nullptr; };
  for (Kind kind : kVolumeKinds) {
    for (int index = 1; index <= c.mesh.count(kind); ++index) {
      if (std::ranges::any_of(c.mesh.extras(kind, index), is_curved) && !elements.push({kind, index})) return false;
    }
  }
  return true;
}

// An element none of whose nodes has moved since it was last looked at is still sound.
bool needs_straightening(const Conversion& c, Element element, int round) {
  const std::span<const int> nodes = c.mesh.extras(element.kind, element.index);
  std::array<Point, TESSIVA_MAX_EXTRA_VERTICES> offsets{};
  bool moved = false, curved = false;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const Curvature* curvature = c.curvatures.find(nodes[k]);
    if (curvature == nullptr) continue;
    offsets[k] = curvature->offset;
    moved |= curvature->moved_in_round >= round - 1;
    curved |= curvature->halvings <= kMaxHalvings;
  }
  if (!moved || !curved) return false;

  const std::span<const int> vertices = c.mesh.corners(element.kind, element.index);
  std::array<Point, kMaxCorners> corners;
  std::ranges::transform(vertices, corners.begin(), [&](int vertex) { return c.mesh.point(vertex); });
  return !jacobian_reaches(element.kind, {corners.data(), vertices.size()}, offsets, c.jacobian_threshold);
}

void straighten_a_step(Conversion& c, Element element, int round) {
  for (int node : c.mesh.extras(element.kind, element.index)) {
    Curvature* curvature = c.curvatures.find(node);
    if (curvature == nullptr || curvature->halvings > kMaxHalvings) continue;
    if (curvature->halvings == 0) ++c.figures.straightened;
    curvature->offset = ++curvature->halvings > kMaxHalvings ? Point{} : 0.5 * curvature->offset;
    curvature->moved_in_round = round;
    c.mesh.point(node) = curvature->mean + curvature->offset;
  }
}

// Moving a node can spoil another element that has it, so this goes round until nothing moves. It ends, since each
// node has only a few steps to take.
bool straighten_distorted_elements(Conversion& c) {
  if (c.figures.curved == 0) return true;
  Array<Element> elements;
  if (!list_curved_elements(c, elements)) return false;
  bool moved = true;
  for (int round = 1; std::exchange(moved, false); ++round) {
    for (Element element : elements) {
      if (!needs_straightening(c, element, round)) continue;
      straighten_a_step(c, element, round);
      moved = true;
    }
  }
  return true;
}

}  // namespace

bool make_quadratic(tessiva_mesh_t& mesh, const tessiva_mesh_t* surface, double jacobian_threshold,
                    ConversionFigures& figures) {
  figures = {};
  Conversion c{mesh, surface, jacobian_threshold, figures};
  if (surface != nullptr && !c.surface_nodes.build(*surface, mesh)) return false;
  return number_nodes(c) && place_nodes(c) && straighten_distorted_elements(c);
}

}  // namespace tessiva
