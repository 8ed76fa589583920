#include "triangulation.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

namespace tessiva::skinloom {
namespace {

double orient(const Point2& a, const Point2& b, const Point2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Positive when d lies inside the circle through the counter-clockwise a, b, c.
double in_circle(const Point2& a, const Point2& b, const Point2& c, const Point2& d) {
  const double ax = a.x - d.x, ay = a.y - d.y, bx = b.x - d.x, by = b.y - d.y, cx = c.x - d.x, cy = c.y - d.y;
  return (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
         (cx * cx + cy * cy) * (ax * by - bx * ay);
}

bool circumcentre(const Point2& a, const Point2& b, const Point2& c, Point2& centre) {
  const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  const double d = 2.0 * (bx * cy - by * cx);
  if (d == 0.0) return false;
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  centre = {a.x + (cy * b2 - by * c2) / d, a.y + (bx * c2 - cx * b2) / d};
  return std::isfinite(centre.x) && std::isfinite(centre.y);
}

// Inside the circle whose diameter is the segment a b.
bool encroaches(const Point2& p, const Point2& a, const Point2& b) {
  return (a.x - p.x) * (b.x - p.x) + (a.y - p.y) * (b.y - p.y) < 0.0;
}

int next(int i) { return (i + 1) % 3; }
int prev(int i) { return (i + 2) % 3; }

}  // namespace

Triangulation::Triangulation(const std::vector<Point2>& points) {
  double low_x = 0.0, low_y = 0.0, high_x = 1.0, high_y = 1.0;
  if (!points.empty()) {
    low_x = high_x = points[0].x;
    low_y = high_y = points[0].y;
  }
  for (const Point2& p : points) {
    low_x = std::min(low_x, p.x), high_x = std::max(high_x, p.x);
    low_y = std::min(low_y, p.y), high_y = std::max(high_y, p.y);
  }
  const double span = std::max({high_x - low_x, high_y - low_y, 1e-300});
  const double cx = 0.5 * (low_x + high_x), cy = 0.5 * (low_y + high_y);
  points_ = {{cx - 20.0 * span, cy - 10.0 * span}, {cx + 20.0 * span, cy - 10.0 * span}, {cx, cy + 20.0 * span}};
  first_real_ = 3;
  triangles_.push_back(Triangle{{0, 1, 2}});
  for (const Point2& p : points)
    if (insert(p, false) < 0) {
      complete_ = false;  // a point that repeats another, or a cavity that cannot be rebuilt
      return;
    }
}

int Triangulation::locate(const Point2& p) const {
  int t = hint_;
  if (t < 0 || t >= static_cast<int>(triangles_.size()) || !triangles_[t].alive) {
    t = 0;
    while (t < static_cast<int>(triangles_.size()) && !triangles_[t].alive) ++t;
    if (t == static_cast<int>(triangles_.size())) return -1;
  }
  for (std::size_t steps = 0; t >= 0 && steps < triangles_.size() + 3; ++steps) {
    const Triangle& tri = triangles_[t];
    int across = -1;
    for (int i = 0; i < 3 && across < 0; ++i)
      if (orient(points_[tri.v[next(i)]], points_[tri.v[prev(i)]], p) < 0.0) across = i;
    if (across < 0) return hint_ = t;
    t = tri.n[across];
  }
  // The walk left the triangulation or cycled on a degenerate configuration: look at every triangle.
  for (int s = 0; s < static_cast<int>(triangles_.size()); ++s) {
    const Triangle& tri = triangles_[s];
    if (tri.alive && orient(points_[tri.v[0]], points_[tri.v[1]], p) >= 0.0 &&
        orient(points_[tri.v[1]], points_[tri.v[2]], p) >= 0.0 &&
        orient(points_[tri.v[2]], points_[tri.v[0]], p) >= 0.0)
      return hint_ = s;
  }
  return -1;
}

int Triangulation::edge_index(int t, int neighbour) const {
  for (int i = 0; i < 3; ++i)
    if (triangles_[t].n[i] == neighbour) return i;
  return -1;
}

int Triangulation::insert(const Point2& p, bool refuse_encroaching) {
  const int start = locate(p);
  if (start < 0) return -1;
  // The cavity: triangles whose circumcircle holds p, reached without crossing a constrained edge.
  std::vector<int> cavity{start};
  // Marks of the cavity: a triangle is in it when its mark is this insertion's.
  marks_.resize(triangles_.size(), 0);
  const unsigned mark = ++mark_;
  const auto in_cavity = [&](int t) { return marks_[t] == mark; };
  marks_[start] = mark;
  for (std::size_t k = 0; k < cavity.size(); ++k) {
    const Triangle& tri = triangles_[cavity[k]];
    for (int i = 0; i < 3; ++i) {
      const int n = tri.n[i];
      if (n < 0 || tri.fixed[i] != Segment::kFree || in_cavity(n)) continue;
      const Triangle& other = triangles_[n];
      if (in_circle(points_[other.v[0]], points_[other.v[1]], points_[other.v[2]], p) > 0.0) {
        marks_[n] = mark;
        cavity.push_back(n);
      }
    }
  }
  struct Rim {
    int a, b, outside;
    Segment fixed;
  };
  std::vector<Rim> rim;
  for (const int t : cavity) {
    const Triangle& tri = triangles_[t];
    for (int i = 0; i < 3; ++i) {
      const int n = tri.n[i];
      if (n >= 0 && in_cavity(n)) continue;
      const Point2 &a = points_[tri.v[next(i)]], &b = points_[tri.v[prev(i)]];
      if (refuse_encroaching && tri.fixed[i] != Segment::kFree && encroaches(p, a, b)) return -1;
      // Every new triangle must turn the right way, or the cavity was not star-shaped from p.
      if (orient(a, b, p) <= 0.0) return -1;
      rim.push_back({tri.v[next(i)], tri.v[prev(i)], n, tri.fixed[i]});
    }
  }
  const int point = static_cast<int>(points_.size());
  points_.push_back(p);
  for (const int t : cavity) triangles_[t].alive = false;
  std::unordered_map<int, int> starting_at, ending_at;
  for (const Rim& edge : rim) {
    const int t = static_cast<int>(triangles_.size());
    Triangle tri;
    tri.v = {edge.a, edge.b, point};
    tri.n[2] = edge.outside;
    tri.fixed[2] = edge.fixed;
    triangles_.push_back(tri);
    if (edge.outside >= 0) {
      Triangle& outside = triangles_[edge.outside];
      for (int i = 0; i < 3; ++i)
        if (outside.v[next(i)] == edge.b && outside.v[prev(i)] == edge.a) outside.n[i] = t;
    }
    starting_at[edge.a] = t;
    ending_at[edge.b] = t;
  }
  for (std::size_t k = triangles_.size() - rim.size(); k < triangles_.size(); ++k) {
    Triangle& tri = triangles_[k];
    tri.n[0] = starting_at[tri.v[1]];  // across (b, p): the new triangle that starts at b
    tri.n[1] = ending_at[tri.v[0]];    // across (p, a): the new triangle that ends at a
  }
  hint_ = static_cast<int>(triangles_.size()) - 1;
  return point;
}

void Triangulation::flip(int t, int i) {
  const int u = triangles_[t].n[i];
  const Triangle old_t = triangles_[t], old_u = triangles_[u];
  const int p = old_t.v[i], a1 = old_t.v[next(i)], a2 = old_t.v[prev(i)];
  int j = 0;
  while (old_u.v[j] == a1 || old_u.v[j] == a2) ++j;
  const int q = old_u.v[j];
  // t becomes (p, a1, q) and u becomes (q, a2, p).
  Triangle& nt = triangles_[t];
  nt.v = {p, a1, q};
  nt.n = {old_u.n[next(j)], u, old_t.n[prev(i)]};
  nt.fixed = {old_u.fixed[next(j)], Segment::kFree, old_t.fixed[prev(i)]};
  Triangle& nu = triangles_[u];
  nu.v = {q, a2, p};
  nu.n = {old_t.n[next(i)], t, old_u.n[prev(j)]};
  nu.fixed = {old_t.fixed[next(i)], Segment::kFree, old_u.fixed[prev(j)]};
  const auto repoint = [&](int outside, int from, int to) {
    if (outside < 0) return;
    for (int k = 0; k < 3; ++k)
      if (triangles_[outside].n[k] == from) triangles_[outside].n[k] = to;
  };
  repoint(old_u.n[next(j)], u, t);
  repoint(old_t.n[next(i)], t, u);
}

bool Triangulation::crosses(int c, int d, int a, int b) const {
  const Point2 &pa = points_[a], &pb = points_[b], &pc = points_[c], &pd = points_[d];
  return orient(pa, pb, pc) * orient(pa, pb, pd) < 0.0 && orient(pc, pd, pa) * orient(pc, pd, pb) < 0.0;
}

bool Triangulation::constrain(int a, int b, Segment kind) {
  if (!complete_) return false;
  a += first_real_, b += first_real_;
  // Flip away every edge that crosses a b; among the crossing edges one can always be flipped.
  for (std::size_t rounds = 0; rounds <= triangles_.size(); ++rounds) {
    bool crossing = false, flipped = false;
    for (int t = 0; t < static_cast<int>(triangles_.size()); ++t) {
      const Triangle& tri = triangles_[t];
      if (!tri.alive) continue;
      for (int i = 0; i < 3; ++i) {
        const int c = tri.v[next(i)], d = tri.v[prev(i)], u = tri.n[i];
        if (u < 0 || c == a || c == b || d == a || d == b || !crosses(c, d, a, b)) continue;
        if (tri.fixed[i] != Segment::kFree) return false;
        crossing = true;
        const Triangle& other = triangles_[u];
        const int q = other.v[(edge_index(u, t) + 0) % 3];
        const Point2 &pp = points_[tri.v[i]], &pq = points_[q];
        // The quadrilateral p c q d is convex when p and q lie on both sides of c d and c, d on both sides of p q.
        if (orient(pp, pq, points_[c]) * orient(pp, pq, points_[d]) < 0.0) {
          flip(t, i);
          flipped = true;
          break;
        }
      }
    }
    if (!crossing) break;
    if (!flipped) return false;
  }
  for (Triangle& tri : triangles_) {
    if (!tri.alive) continue;
    for (int i = 0; i < 3; ++i) {
      const int c = tri.v[next(i)], d = tri.v[prev(i)];
      if ((c == a && d == b) || (c == b && d == a)) {
        tri.fixed[i] = kind;
        if (tri.n[i] >= 0)
          triangles_[tri.n[i]].fixed[edge_index(tri.n[i], static_cast<int>(&tri - triangles_.data()))] = kind;
        return true;
      }
    }
  }
  return false;  // a point lies on the segment
}

void Triangulation::keep_region() {
  // Depth: the number of constrained edges crossed from the outside; the region is at odd depth.
  std::vector<int> depth(triangles_.size(), -1);
  std::deque<int> queue;
  for (int t = 0; t < static_cast<int>(triangles_.size()); ++t) {
    const Triangle& tri = triangles_[t];
    if (tri.alive && (tri.v[0] < first_real_ || tri.v[1] < first_real_ || tri.v[2] < first_real_)) {
      depth[t] = 0;
      queue.push_back(t);
    }
  }
  while (!queue.empty()) {
    const int t = queue.front();
    queue.pop_front();
    for (int i = 0; i < 3; ++i) {
      const int n = triangles_[t].n[i];
      if (n < 0) continue;
      const bool loop = triangles_[t].fixed[i] == Segment::kLoop;
      const int d = depth[t] + (loop ? 1 : 0);
      if (depth[n] >= 0 && depth[n] <= d) continue;
      depth[n] = d;
      if (loop)
        queue.push_back(n);
      else
        queue.push_front(n);
    }
  }
  for (int t = 0; t < static_cast<int>(triangles_.size()); ++t) {
    Triangle& tri = triangles_[t];
    if (!tri.alive) continue;
    if (depth[t] % 2 == 0) {
      tri.alive = false;
      for (int i = 0; i < 3; ++i)
        if (tri.n[i] >= 0) triangles_[tri.n[i]].n[edge_index(tri.n[i], t)] = -1;
    }
  }
}

std::size_t Triangulation::refine(const NeedsSplit& needs_split, std::size_t max_points) {
  std::vector<char> refused;
  std::size_t added = 0;
  for (bool changed = true; changed;) {
    changed = false;
    refused.resize(triangles_.size(), 0);
    for (int t = 0; t < static_cast<int>(triangles_.size()) && added < max_points; ++t) {
      const Triangle& tri = triangles_[t];
      if (!tri.alive || refused[t]) continue;
      const Point2 &a = points_[tri.v[0]], &b = points_[tri.v[1]], &c = points_[tri.v[2]];
      if (!needs_split(a, b, c)) continue;
      Point2 centre;
      hint_ = t;
      if (!circumcentre(a, b, c, centre) || insert(centre, true) < 0) {
        refused.resize(triangles_.size(), 0);
        refused[t] = 1;
        continue;
      }
      ++added;
      changed = true;
      refused.resize(triangles_.size(), 0);
    }
  }
  return added;
}

std::vector<Point2> Triangulation::points() const {
  return std::vector<Point2>(points_.begin() + first_real_, points_.end());
}

std::vector<std::array<int, 3>> Triangulation::triangles() const {
  std::vector<std::array<int, 3>> result;
  for (const Triangle& tri : triangles_)
    if (tri.alive) result.push_back({tri.v[0] - first_real_, tri.v[1] - first_real_, tri.v[2] - first_real_});
  return result;
}

}  // namespace tessiva::skinloom
