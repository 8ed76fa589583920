// How far a volume mesh's boundary strays from the surface it was made from.
//
//   surface_fidelity INPUT.obj OUTPUT.vtk
//
// Prints one line: the largest distance of a boundary vertex of the output to the input surface over the diagonal of
// the input's bounding box, the enclosed volumes of input and output and their change, the sharpest dihedral angle
// between neighbouring boundary triangles of input and output (degrees; 180 is flat, 0 a surface turned back on
// itself), the worst boundary triangle of each (area / (sqrt(3) / 12 x longest edge x perimeter), 1 for an equilateral)
// and the number of triangles below 0.01 in that measure.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Point = std::array<double, 3>;
using Face = std::array<int, 3>;

struct Surface {
  std::vector<Point> points;
  std::vector<Face> faces;  // 0-based
};

Point operator-(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point operator+(const Point& a, const Point& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Point operator*(double s, const Point& a) { return {s * a[0], s * a[1], s * a[2]}; }
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const Point& a) { return std::sqrt(dot(a, a)); }

bool read_obj(const std::string& path, Surface& surface) {
  std::ifstream file(path);
  if (!file) return false;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "v") {
      Point p{};
      in >> p[0] >> p[1] >> p[2];
      surface.points.push_back(p);
    } else if (word == "f") {
      std::vector<int> corners;
      std::string token;
      while (in >> token) {
        // A corner may be written as "7/2/5"; what comes before the first slash is the vertex.
        const int index = std::stoi(token.substr(0, token.find('/')));
        // Positive indices count from 1, and negative ones back from the last vertex read so far:
        // after 8 vertices, -1 is index 7.
        corners.push_back(index < 0 ? static_cast<int>(surface.points.size()) + index : index - 1);
      }
      // A polygon is cut into a fan around its first corner: corners 0 1 2 3 give the triangles 0
      // 1 2 and 0 2 3. Fewer than three corners give none.
      for (size_t i = 2; i < corners.size(); ++i) surface.faces.push_back({corners[0], corners[i - 1], corners[i]});
    }
  }
  return true;
}

// The boundary of a legacy VTK unstructured grid: its triangle cells, or, without them, the faces of its tetrahedra
// that only one tetrahedron has.
bool read_vtk_boundary(const std::string& path, Surface& surface) {
  std::ifstream file(path);
  if (!file) return false;
  std::string word;
  std::vector<std::vector<int>> cells;
  std::vector<int> types;
  while (file >> word) {
    if (word == "POINTS") {
      size_t count = 0;
      // The word after the count is the type of the numbers, which is read to get past it.
      file >> count >> word;
      surface.points.resize(count);
      for (Point& p : surface.points) file >> p[0] >> p[1] >> p[2];
    } else if (word == "CELLS") {
      size_t count = 0, numbers = 0;
      file >> count >> numbers;
      cells.resize(count);
      // Each cell states its number of corners first, as in "4 0 1 2 3", so cells of different
      // kinds can follow one another.
      for (std::vector<int>& cell : cells) {
        int corners = 0;
        file >> corners;
        cell.resize(corners);
        for (int& v : cell) file >> v;
      }
    } else if (word == "CELL_TYPES") {
      size_t count = 0;
      file >> count;
      types.resize(count);
      for (int& t : types) file >> t;
      // The types come after the points and cells, so all that is needed has been read, and the
      // data arrays that may follow are left alone.
      break;
    }
  }
  // Also covers a file cut short before its types; the loops below use one index for both lists.
  if (types.size() != cells.size()) return false;
  constexpr int kTriangle = 5;
  constexpr int kTetrahedron = 10;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (types[i] == kTriangle) surface.faces.push_back({cells[i][0], cells[i][1], cells[i][2]});
  }
  // Any triangle cell settles the matter: the tetrahedra are then not looked at.
  if (!surface.faces.empty()) return true;
  std::map<std::array<int, 3>, std::pair<int, Face>> faces;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (types[i] != kTetrahedron) continue;
    const std::vector<int>& t = cells[i];
    // The corner orders make the four normals point the same way, out of a tetrahedron whose
    // corner 3 lies on the side that the normal of 0 1 2 points to. Neighbouring boundary
    // triangles therefore turn alike, which enclosed_volume relies on.
    for (const Face& f :
         {Face{t[1], t[2], t[3]}, Face{t[0], t[3], t[2]}, Face{t[0], t[1], t[3]}, Face{t[0], t[2], t[1]}}) {
      // Two tetrahedra list a shared face in different orders. The sorted key brings them to one
      // entry, while the entry keeps the face as listed, so its direction is not lost.
      Face key = f;
      std::sort(key.begin(), key.end());
      auto& entry = faces[key];
      ++entry.first;
      entry.second = f;
    }
  }
  for (const auto& [key, entry] : faces) {
    if (entry.first == 1) surface.faces.push_back(entry.second);
  }
  return true;
}

// Goes through the faces and not the points, so that a point no face uses does not widen the box.
double diagonal(const Surface& s) {
  Point lo{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  Point hi = -1.0 * lo;
  for (const Face& f : s.faces) {
    for (const int v : f) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], s.points[v][k]);
        hi[k] = std::max(hi[k], s.points[v][k]);
      }
    }
  }
  return norm(hi - lo);
}

// Adds up six times the signed volume of the tetrahedron each triangle forms with the origin. For
// a closed surface the parts outside cancel, wherever the origin lies. The triangles must all turn
// the same way; which way does not matter, as the sign is dropped.
double enclosed_volume(const Surface& s) {
  double six = 0;
  for (const Face& f : s.faces) six += dot(s.points[f[0]], cross(s.points[f[1]], s.points[f[2]]));
  return std::abs(six) / 6;
}

double triangle_quality(const Point& a, const Point& b, const Point& c) {
  const double l1 = norm(b - a), l2 = norm(c - b), l3 = norm(a - c);
  const double area = norm(cross(b - a, c - a)) / 2;
  // The factor is sqrt(3) / 12. An equilateral triangle of side 1 has an area of 0.433 and a scale
  // of 0.1443 x 1 x 3, also 0.433, which gives 1.
  const double scale = 0.14433756729740646 * std::max({l1, l2, l3}) * (l1 + l2 + l3);
  // A triangle without area scores 0 instead of dividing zero by zero, and so counts as a sliver.
  return area > 0 && scale > 0 ? area / scale : 0;
}

// Triangles below the optimiser's sliver bound.
int slivers(const Surface& s) {
  constexpr double kSliver = 0.01;
  int count = 0;
  for (const Face& f : s.faces) count += triangle_quality(s.points[f[0]], s.points[f[1]], s.points[f[2]]) < kSliver;
  return count;
}

double worst_triangle(const Surface& s) {
  double worst = 1;
  for (const Face& f : s.faces)
    worst = std::min(worst, triangle_quality(s.points[f[0]], s.points[f[1]], s.points[f[2]]));
  return worst;
}

// The smallest dihedral angle over the edges that two triangles share, measured as 180 degrees minus the angle between
// their normals, each normal turned so that the two triangles run the shared edge in opposite directions.
double sharpest_dihedral(const Surface& s) {
  std::map<std::pair<int, int>, std::vector<std::pair<int, bool>>> edges;  // triangle, and whether it runs lo -> hi
  for (size_t t = 0; t < s.faces.size(); ++t) {
    for (int i = 0; i < 3; ++i) {
      const int p = s.faces[t][i], q = s.faces[t][(i + 1) % 3];
      // Both triangles at an edge find the same key, lower vertex first. The flag keeps the
      // direction in which each runs it.
      edges[{std::min(p, q), std::max(p, q)}].push_back({static_cast<int>(t), p < q});
    }
  }
  const auto normal = [&](int t) {
    const Face& f = s.faces[t];
    const Point n = cross(s.points[f[1]] - s.points[f[0]], s.points[f[2]] - s.points[f[0]]);
    const double length = norm(n);
    // A triangle without area keeps its zero normal, which the loop below recognises and skips.
    return length > 0 ? (1 / length) * n : n;
  };
  double sharpest = 180;
  for (const auto& [edge, sides] : edges) {
    // An edge with one triangle lies on an open border, and one with three or more has no single
    // angle; both are left out. If no edge remains, the result stays 180.
    if (sides.size() != 2) continue;
    Point n1 = normal(sides[0].first);
    Point n2 = normal(sides[1].first);
    if (norm(n1) == 0 || norm(n2) == 0) continue;
    // Two triangles that turn alike run their shared edge in opposite directions. If both run it
    // the same way, one normal points to the other side and is turned round.
    if (sides[0].second == sides[1].second) n2 = -1.0 * n2;
    // Rounding can push the product of two unit normals just past 1, where acos is not a number,
    // hence the clamp. At a cube's edge the normals are 90 degrees apart, which gives 90; a
    // right-angled groove gives 90 as well, since the angle carries no sign.
    const double angle = std::acos(std::clamp(dot(n1, n2), -1.0, 1.0)) * 180 / M_PI;
    sharpest = std::min(sharpest, 180 - angle);
  }
  return sharpest;
}

double point_triangle_distance(const Point& p, const Point& a, const Point& b, const Point& c) {
  // The closest point by the regions of the triangle's plane.
  const Point ab = b - a, ac = c - a, ap = p - a;
  // Each d is the projection of p, seen from one corner, on the edges ab and ac. The tests depend
  // on their order: corners a and b and edge ab come first, then c and the edges ac and bc, and
  // what is left projects inside the triangle.
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return norm(ap);
  const Point bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return norm(bp);
  const double vc = d1 * d4 - d3 * d2;
  // vc has the sign of the weight of corner c, so at 0 or below p lies beyond edge ab. The
  // fraction is the position along ab: with ab of length 2 and p a quarter of the way along, d1 is
  // 1 and d3 is -3, and 1 / 4 is 0.25.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return norm(p - (a + (d1 / (d1 - d3)) * ab));
  const Point cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return norm(cp);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return norm(p - (a + (d2 / (d2 - d6)) * ac));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
    return norm(p - (b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b)));
  }
  // Inside, va, vb and vc are the weights of the corners up to a common factor. Dividing by their
  // sum gives the closest point as a mix of a, b and c.
  const double denominator = 1 / (va + vb + vc);
  return norm(p - (a + (vb * denominator) * ab + (vc * denominator) * ac));
}

// Distances to a surface through a grid of cells, each listing the triangles whose boxes touch it.
class DistanceGrid {
 public:
  // Keeps a reference to the surface, which must outlive the grid and stay unchanged, because the
  // cells hold indices of its triangles.
  explicit DistanceGrid(const Surface& s) : s_(s) {
    for (int k = 0; k < 3; ++k) {
      lo_[k] = std::numeric_limits<double>::max();
      hi_[k] = -lo_[k];
    }
    for (const Point& p : s.points) {
      for (int k = 0; k < 3; ++k) {
        lo_[k] = std::min(lo_[k], p[k]);
        hi_[k] = std::max(hi_[k], p[k]);
      }
    }
    // The tiny floor keeps the cell size above zero when all points coincide.
    const double extent = std::max({hi_[0] - lo_[0], hi_[1] - lo_[1], hi_[2] - lo_[2], 1e-300});
    // Ties the grid to the number of triangles: 1,000 of them give about 21 cells along the
    // longest side.
    const double cells = std::cbrt(static_cast<double>(s.faces.size())) * 2 + 1;
    cell_ = extent / cells;
    // A flat surface has no extent along one axis and still needs one layer of cells there.
    for (int k = 0; k < 3; ++k) n_[k] = std::max(1, static_cast<int>(std::ceil((hi_[k] - lo_[k]) / cell_)));
    grid_.resize(static_cast<size_t>(n_[0]) * n_[1] * n_[2]);
    for (size_t t = 0; t < s.faces.size(); ++t) {
      std::array<int, 3> from{}, to{};
      for (int k = 0; k < 3; ++k) {
        double a = std::numeric_limits<double>::max(), b = -a;
        for (const int v : s.faces[t]) {
          a = std::min(a, s.points[v][k]);
          b = std::max(b, s.points[v][k]);
        }
        // The triangle goes into each cell its bounding box touches, also some it does not cross
        // itself. That costs a few extra tests but misses none.
        from[k] = index(a, k);
        to[k] = index(b, k);
      }
      for (int i = from[0]; i <= to[0]; ++i)
        for (int j = from[1]; j <= to[1]; ++j)
          for (int l = from[2]; l <= to[2]; ++l) grid_[cell(i, j, l)].push_back(static_cast<int>(t));
    }
  }

  double distance(const Point& p) {
    // A new stamp for each query marks all triangles as not yet met without clearing seen_, whose
    // zeros lie below the first stamp of 1. A triangle listed in several cells is then measured
    // once per query.
    ++stamp_;
    if (seen_.size() != s_.faces.size()) seen_.assign(s_.faces.size(), 0);
    const std::array<int, 3> c{index(p[0], 0), index(p[1], 1), index(p[2], 2)};
    double best = std::numeric_limits<double>::max();
    const int largest = std::max({n_[0], n_[1], n_[2]});
    // Searches outwards from the cell of p in cubic shells. With cells of 0.5, triangles first met
    // in ring 4 are at least 1.5 away, so a best distance of 1.2 ends the search there. Rings 0
    // and 1 are both searched, since p may lie right beside a neighbouring cell.
    for (int ring = 0; ring <= largest; ++ring) {
      // Every triangle not yet met lies beyond the ring's inner distance from p.
      if (ring > 1 && best < (ring - 1) * cell_) break;
      for (int i = c[0] - ring; i <= c[0] + ring; ++i) {
        for (int j = c[1] - ring; j <= c[1] + ring; ++j) {
          for (int l = c[2] - ring; l <= c[2] + ring; ++l) {
            // The loops run over the whole cube; this keeps its outer shell, as the inner cells
            // were visited in earlier rings.
            if (std::max({std::abs(i - c[0]), std::abs(j - c[1]), std::abs(l - c[2])}) != ring) continue;
            if (i < 0 || j < 0 || l < 0 || i >= n_[0] || j >= n_[1] || l >= n_[2]) continue;
            for (const int t : grid_[cell(i, j, l)]) {
              if (seen_[t] == stamp_) continue;
              seen_[t] = stamp_;
              const Face& f = s_.faces[t];
              best = std::min(best, point_triangle_distance(p, s_.points[f[0]], s_.points[f[1]], s_.points[f[2]]));
            }
          }
        }
      }
    }
    return best;
  }

 private:
  int index(double x, int k) const {
    // The upper end of the box would fall one cell past the last, and a point of the output may
    // lie outside the box altogether. Both are moved to the nearest cell at the border.
    return std::clamp(static_cast<int>(std::floor((x - lo_[k]) / cell_)), 0, n_[k] - 1);
  }
  size_t cell(int i, int j, int l) const { return (static_cast<size_t>(i) * n_[1] + j) * n_[2] + l; }

  const Surface& s_;
  Point lo_{}, hi_{};
  double cell_ = 1;
  std::array<int, 3> n_{};
  std::vector<std::vector<int>> grid_;
  std::vector<int> seen_;
  int stamp_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: surface_fidelity INPUT.obj OUTPUT.vtk\n";
    return 2;
  }
  Surface input, output;
  if (!read_obj(argv[1], input) || input.faces.empty()) {
    std::cerr << argv[1] << ": no surface read\n";
    return 2;
  }
  if (!read_vtk_boundary(argv[2], output) || output.faces.empty()) {
    std::cerr << argv[2] << ": no boundary read\n";
    return 2;
  }
  const double diag = diagonal(input);
  DistanceGrid grid(input);
  // Marks the vertices that boundary triangles use, so that each is measured once and the points
  // inside the volume are skipped.
  std::vector<char> boundary(output.points.size(), 0);
  for (const Face& f : output.faces)
    for (const int v : f) boundary[v] = 1;
  // Measured one way, from the vertices of the output to the triangles of the input.
  double farthest = 0;
  for (size_t v = 0; v < output.points.size(); ++v) {
    if (boundary[v] != 0) farthest = std::max(farthest, grid.distance(output.points[v]));
  }
  const double volume_in = enclosed_volume(input);
  const double volume_out = enclosed_volume(output);
  // The distance is divided by the input's diagonal and so does not depend on the units of the
  // model. The change of volume is relative to the input: from 2 to 1.99 prints as -0.500%.
  std::printf(
      "distance=%.3e volume_in=%.6g volume_out=%.6g volume_change=%+.3f%% dihedral_in=%.2f dihedral_out=%.2f "
      "worst_in=%.4f worst_out=%.4f slivers_in=%d slivers_out=%d triangles_in=%zu triangles_out=%zu\n",
      farthest / diag, volume_in, volume_out, 100 * (volume_out - volume_in) / volume_in, sharpest_dihedral(input),
      sharpest_dihedral(output), worst_triangle(input), worst_triangle(output), slivers(input), slivers(output),
      input.faces.size(), output.faces.size());
  return 0;
}
