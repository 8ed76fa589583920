// The terms that the quality of every kind of element is a weighted product of. A quality lies in [-1, 1]: 1 for the
// ideal element, 0 for one that is flat or cannot be measured, negative for an inverted one.
#pragma once

#include <array>

#include "kernel/geometry/predicates.h"
#include "kernel/geometry/tensor.h"

namespace tfe {

// The exponent of each term. A term of weight 0 is not computed.
struct QualityWeights {
  double shape = 0;         // the volume against the edge lengths
  double metric_shape = 0;  // the same in the metric
  double edge_length = 0;   // how near the edges are to length 1 in the metric
  double dihedral = 0;      // falls once a dihedral angle nears 180 degrees
  double corner_angle = 0;  // how near the faces are to equiangular
  double planarity = 0;     // of the quadrangular faces

  constexpr bool needs_metric() const { return metric_shape != 0 || edge_length != 0; }

  // Whether some term carries the sign of the volume.
  constexpr bool sees_inversion() const { return shape != 0 || metric_shape != 0; }
};

// Brings a value into [-1, 1]; NaN becomes 0.
constexpr double clamp_quality(double q) { return q >= -1 ? std::min(q, 1.0) : q < -1 ? -1 : 0; }

// The power of a term, with its sign kept.
inline double weighted(double term, double weight) {
  return weight == 1 ? term : std::copysign(std::pow(std::abs(term), weight), term);
}

// What the terms need of an element's edges.
struct EdgeSums {
  double squared = 0;
  double squared_metric = 0;
  double misfit = 0;  // 0 for each edge of metric length 1, up to 1 for one that is far from it

  constexpr void add(const Vec3& edge, const Tensor& metric, const QualityWeights& weights) {
    if (weights.shape != 0) squared += squared_norm(edge);
    if (!weights.needs_metric()) return;
    const double length = std::max(0.0, squared_metric_length(metric, edge));
    if (weights.metric_shape != 0) squared_metric += length;
    if (weights.edge_length != 0) misfit += 1 - (length > 1 ? 1 / length : length);
  }
};

// Blends the scores of an element's faces into one term that the worst face dominates.
class FaceScores {
 public:
  constexpr void add(double score) {
    sum_ += score;
    worst_ = std::min(worst_, score);
    ++count_;
  }
  constexpr double term() const { return sum_ * kMeanShare / count_ + worst_ * kWorstShare; }

 private:
  static constexpr double kMeanShare = 0.1;
  static constexpr double kWorstShare = 0.9;

  double sum_ = 0;
  double worst_ = 1;
  int count_ = 0;
};

// 1 for an equilateral triangle, falling to 0 with its smallest angle. That angle faces the shortest side, and is
// always further from 60 degrees, for its range, than the largest one.
inline double triangle_angle_score(const Vec3& a, const Vec3& b, const Vec3& c) {
  constexpr double kIdealAngle = 60;
  const double ab = squared_distance(a, b);
  const double bc = squared_distance(b, c);
  const double ca = squared_distance(c, a);
  const double smallest = bc <= ab && bc <= ca ? tfe_geom_angle(c, a, b)
                          : ca <= ab           ? tfe_geom_angle(a, b, c)
                                               : tfe_geom_angle(b, c, a);
  return std::min(1.0, 1 - (kIdealAngle - smallest) / kIdealAngle);
}

// 1 up to a dihedral angle of 150 degrees, then falling to 0 at 180. Takes the largest dot product of the inward unit
// normals of two faces that meet.
double dihedral_term(double largest_cosine);

}  // namespace tfe
