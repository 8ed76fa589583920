// Points and vectors in space.
#pragma once

#include <cmath>

namespace tessiva {

// Plain value type for positions and directions, with free functions that take and return it
// mostly by value so that geometric code reads as formulas.
struct Point {
  double x = 0;
  double y = 0;
  double z = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point operator*(double s, Point a) { return {s * a.x, s * a.y, s * a.z}; }
inline Point& operator+=(Point& a, Point b) { return a = a + b; }
inline Point& operator-=(Point& a, Point b) { return a = a - b; }

inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Point cross(Point a, Point b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Six times the signed volume of the tetrahedron spanned by the three vectors: 0 when they are
// coplanar, and of opposite sign when two are swapped.
inline double determinant(Point a, Point b, Point c) { return dot(a, cross(b, c)); }
inline double length(Point a) { return std::sqrt(dot(a, a)); }

}  // namespace tessiva
