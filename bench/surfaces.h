// The closed surfaces that the benchmark fills.
#pragma once

#include <array>
#include <string>
#include <vector>

using Point = std::array<double, 3>;
using Triangle = std::array<int, 3>;  // vertices count from 1, and wind so that the normal points out

struct Surface {
  std::vector<Point> points;
  std::vector<Triangle> triangles;
};

// The unit sphere as 20 n^2 near-equal triangles: an icosahedron with each edge cut in n.
Surface sphere(int n);

// The unit cube as 12 triangles, which can be filled on its eight corners.
Surface cube();

// The same with the other diagonal on every side.
Surface cube_with_other_diagonals();

// The same with the diagonals of four sides turning one way round, so that it needs an added point.
Surface twisted_cube();

// A prism on a regular n-gon whose top is turned by a twelfth of a turn, so that it needs an added point.
Surface twisted_prism(int n);

// A cylinder 100 radii long of n full-length strips with fan caps, as CAD exports it.
Surface rod(int n);

// The triangles of an OBJ file; empty when it cannot be read or holds a face of more than three vertices.
Surface read_obj(const std::string& path);

// Six times the signed volume of a tetrahedron.
inline double determinant(const Point& origin, const Point& a, const Point& b, const Point& c) {
  double sum = 0;
  for (int x = 0; x < 3; ++x) {
    const int y = (x + 1) % 3, z = (x + 2) % 3;
    sum += (a[x] - origin[x]) * ((b[y] - origin[y]) * (c[z] - origin[z]) - (b[z] - origin[z]) * (c[y] - origin[y]));
  }
  return sum;
}
