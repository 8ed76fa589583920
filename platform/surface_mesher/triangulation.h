// A constrained Delaunay triangulation of a plane region bounded by closed loops of segments, with refinement by
// insertion of circumcentres. The region is what lies inside an odd number of loops, so loops nest by containment
// whatever the direction in which they run.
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

// Judges a triangle given by its three corners: true when it must be split.
using NeedsSplit = std::function<bool(const Point2&, const Point2&, const Point2&)>;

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
  // points. Returns the number of points added.
  std::size_t refine(const NeedsSplit& needs_split, std::size_t max_points);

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
  // Inserts p (inside the region when the region is kept); -1 when refused, else the new point.
  int insert(const Point2& p, bool refuse_encroaching);
  void flip(int t, int i);
  int edge_index(int t, int neighbour) const;
  bool crosses(int c, int d, int a, int b) const;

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
