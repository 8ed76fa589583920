// A constrained Delaunay triangulation of a plane region bounded by closed loops of segments, with refinement by
// insertion of circumcentres. The region is what lies inside an odd number of loops, so loops nest by containment
// whatever the direction in which they run.
//
// Refinement may follow a metric that varies over the plane: each new point is placed at the circumcentre of its
// triangle measured in the metric there, and takes the triangles whose circumcircle in its own metric holds it.
#ifndef TESSIVA_SKINLOOM_TRIANGULATION_H
#define TESSIVA_SKINLOOM_TRIANGULATION_H

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

namespace tessiva::skinloom {

struct Point2 {
  double x = 0.0, y = 0.0;
};

// What a triangle needs: nothing, a point at its circumcentre, or a point anywhere inside it, at its centroid when its
// circumcentre is refused (outside the region, or too near a constrained segment).
enum class Split : unsigned char { kNone, kAtCircumcentre, kAnywhere };

// Judges a triangle given by its three corners.
using NeedsSplit = std::function<Split(const Point2&, const Point2&, const Point2&)>;

// A metric of the plane, the symmetric form (e f; f g): the squared length of (du, dv) is e du^2 + 2 f du dv + g dv^2.
struct Metric2 {
  double e = 1.0, f = 0.0, g = 1.0;
};
// The metric at a point.
using MetricAt = std::function<Metric2(const Point2&)>;

class Triangulation {
 public:
  // What a constrained segment is to the region: a piece of a loop that bounds it, or an edge inside it that the
  // triangles must follow without the region ending there.
  enum class Segment : unsigned char { kFree, kLoop, kInner };

  // The points that bound the region; none may repeat.
  explicit Triangulation(const std::vector<Point2>& points);

  // False when a point could not be placed (it repeats another): nothing else is then done.
  bool complete() const { return complete_; }
  // Makes the segment between two points an edge that no later insertion crosses. False when another constrained
  // segment crosses it or a point lies on it.
  bool constrain(int a, int b, Segment kind = Segment::kLoop);
  // Keeps the triangles inside the region and drops the others. Call once, after the last constraint.
  void keep_region();
  // Splits the triangles that need it, never on a constrained segment nor outside the region, up to a number of new
  // points; without a metric, lengths are those of the plane. A triangle that needs a point anywhere is split at
  // its centroid when its circumcentre is refused, and left as it is when the centroid lies too near a constrained
  // segment too. A stop function, when given, is asked now and then whether to end early. Returns the number of points
  // added.
  std::size_t refine(const NeedsSplit& needs_split, std::size_t max_points, const MetricAt& metric = {},
                     const std::function<bool()>& stop = {});

  // The points, those given first and in their order, then those that refinement added.
  std::vector<Point2> points() const;
  // The triangles of the region, counter-clockwise. Valid after keep_region.
  std::vector<std::array<int, 3>> triangles() const;

 private:
  struct Triangle {
    std::array<int, 3> v{};
    std::array<int, 3> n{-1, -1, -1};  // neighbour across the edge opposite each corner
    std::array<Segment, 3> fixed{};
    bool alive = true;
  };

  int locate(const Point2& p) const;
  // Inserts p (inside the region when the region is kept), taking the triangles whose circumcircle in the metric
  // holds p; -1 when refused, else the new point.
  int insert(const Point2& p, bool refuse_encroaching, const Metric2& metric = {});
  // The triangles that a point takes, grown from the one that holds it; shrunk until the point sees each edge of the
  // rim from inside, which a metric that varies over the plane may require. False when even that fails.
  bool cavity_of(const Point2& p, int start, const Metric2& metric, std::vector<int>& cavity);
  void flip(int t, int i);
  int edge_index(int t, int neighbour) const;
  bool crosses(int c, int d, int a, int b) const;
  // Marks the edge between two points, when there is one, as a constrained segment of a kind.
  bool mark_edge(int a, int b, Segment kind);

  std::vector<Point2> points_;
  std::vector<Triangle> triangles_;
  int first_real_ = 0;  // the three corners of the enclosing triangle come first
  mutable int hint_ = 0;
  bool complete_ = true;
  std::vector<unsigned> marks_;
  unsigned mark_ = 0;
};

}  // namespace tessiva::skinloom

#endif
