#include "triangulation.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "predicates/exact_predicates.h"

namespace tessiva::skinloom {
namespace {

predicates::Point2 exact(const Point2& p) { return {p.x, p.y}; }

// +1 when a, b, c turn counter-clockwise, -1 clockwise, 0 on one line; exact.
int orient(const Point2& a, const Point2& b, const Point2& c) {
  return predicates::orientation_sign(exact(a), exact(b), exact(c));
}

// The map from the plane into a frame where the metric is that of the plane: x' = T x, with T upper triangular and
// T^T T the metric (its Cholesky factor). It keeps orientations.
class MetricFrame {
 public:
  explicit MetricFrame(const Metric2& m)
      : xx_(std::sqrt(m.e)), xy_(m.f / xx_), yy_(std::sqrt(std::max(m.g - xy_ * xy_, 0.0))) {}

  bool valid() const { return std::isfinite(xy_) && xx_ > 0.0 && yy_ > 0.0; }
  Point2 to(const Point2& p) const { return {xx_ * p.x + xy_ * p.y, yy_ * p.y}; }
  Point2 from(const Point2& q) const {
    const double y = q.y / yy_;
    return {(q.x - xy_ * y) / xx_, y};
  }

 private:
  double xx_, xy_, yy_;
};

bool is_identity(const Metric2& m) { return m.e == 1.0 && m.f == 0.0 && m.g == 1.0; }

Point2 minus(const Point2& a, const Point2& b) { return {a.x - b.x, a.y - b.y}; }

// +1 when d lies inside the circle through the counter-clockwise a, b, c, measured in the metric; exact in the plane's
// own metric, exact for the mapped points in another.
int in_circle(const Point2& a, const Point2& b, const Point2& c, const Point2& d, const Metric2& metric) {
  if (is_identity(metric)) return predicates::in_circle_sign(exact(a), exact(b), exact(c), exact(d));
  const MetricFrame frame(metric);
  return predicates::in_circle_sign(exact(frame.to(minus(a, d))), exact(frame.to(minus(b, d))),
                                    exact(frame.to(minus(c, d))), {0.0, 0.0});
}

bool circumcentre(const Point2& a, const Point2& b, const Point2& c, Point2& centre) {
  const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  const double d = 2.0 * (bx * cy - by * cx);
  if (d == 0.0) return false;
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  centre = {a.x + (cy * b2 - by * c2) / d, a.y + (bx * c2 - cx * b2) / d};
  return std::isfinite(centre.x) && std::isfinite(centre.y);
}

// Inside the circle whose diameter is the segment a b, measured in the metric.
bool encroaches(const Point2& p, const Point2& a, const Point2& b, const Metric2& m) {
  const Point2 pa = minus(a, p), pb = minus(b, p);
  return m.e * pa.x * pb.x + m.f * (pa.x * pb.y + pa.y * pb.x) + m.g * pa.y * pb.y < 0.0;
}

// The circumcentre of a, b, c in the metric.
bool circumcentre(const Point2& a, const Point2& b, const Point2& c, const Metric2& metric, Point2& centre) {
  const MetricFrame frame(metric);
  if (!frame.valid()) return false;
  Point2 mapped;
  if (!circumcentre({0.0, 0.0}, frame.to(minus(b, a)), frame.to(minus(c, a)), mapped)) return false;
  const Point2 back = frame.from(mapped);
  centre = {a.x + back.x, a.y + back.y};
  return std::isfinite(centre.x) && std::isfinite(centre.y);
}

// Refinement asks whether to stop after each this many new points.
constexpr std::size_t kPointsBetweenStops = 1024;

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
      if (orient(points_[tri.v[next(i)]], points_[tri.v[prev(i)]], p) < 0) across = i;
    if (across < 0) return hint_ = t;
    t = tri.n[across];
  }
  // The walk left the triangulation or cycled on a degenerate configuration: look at every triangle.
  for (int s = 0; s < static_cast<int>(triangles_.size()); ++s) {
    const Triangle& tri = triangles_[s];
    if (tri.alive && orient(points_[tri.v[0]], points_[tri.v[1]], p) >= 0 &&
        orient(points_[tri.v[1]], points_[tri.v[2]], p) >= 0 && orient(points_[tri.v[2]], points_[tri.v[0]], p) >= 0)
      return hint_ = s;
  }
  return -1;
}

int Triangulation::edge_index(int t, int neighbour) const {
  for (int i = 0; i < 3; ++i)
    if (triangles_[t].n[i] == neighbour) return i;
  return -1;
}

bool Triangulation::cavity_of(const Point2& p, int start, const Metric2& metric, std::vector<int>& cavity) {
  // Marks of the cavity: a triangle is in it when its mark is this insertion's.
  marks_.resize(triangles_.size(), 0);
  const unsigned mark = ++mark_;
  marks_[start] = mark;
  std::vector<int> grown{start};
  for (std::size_t k = 0; k < grown.size(); ++k) {
    const Triangle& tri = triangles_[grown[k]];
    for (int i = 0; i < 3; ++i) {
      const int n = tri.n[i];
      if (n < 0 || tri.fixed[i] != Segment::kFree || marks_[n] == mark) continue;
      const Triangle& other = triangles_[n];
      if (in_circle(points_[other.v[0]], points_[other.v[1]], points_[other.v[2]], p, metric) > 0) {
        marks_[n] = mark;
        grown.push_back(n);
      }
    }
  }
  // A triangle whose rim edge p does not see from inside leaves the cavity, and with it what was reached only through
  // it; the triangle that holds p stays, or the insertion is refused.
  const unsigned dropped = ++mark_;
  for (bool shrunk = true; shrunk;) {
    shrunk = false;
    for (const int t : grown) {
      if (marks_[t] != mark) continue;
      const Triangle& tri = triangles_[t];
      for (int i = 0; i < 3 && !shrunk; ++i) {
        const int n = tri.n[i];
        // A constrained edge stays, and bounds the cavity, even with the cavity on both of its sides.
        if (n >= 0 && marks_[n] == mark && tri.fixed[i] == Segment::kFree) continue;
        if (orient(points_[tri.v[next(i)]], points_[tri.v[prev(i)]], p) > 0) continue;
        if (t == start) return false;
        marks_[t] = dropped;
        shrunk = true;
      }
    }
    if (!shrunk) break;
    // Keep only what is still reached from the start through the cavity.
    const unsigned reached = ++mark_;
    std::vector<int> kept{start};
    marks_[start] = reached;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      const Triangle& tri = triangles_[kept[k]];
      for (int i = 0; i < 3; ++i) {
        const int n = tri.n[i];
        if (n < 0 || tri.fixed[i] != Segment::kFree || marks_[n] != mark) continue;
        marks_[n] = reached;
        kept.push_back(n);
      }
    }
    for (const int t : grown)
      if (marks_[t] == mark) marks_[t] = dropped;
    grown.swap(kept);
    for (const int t : grown) marks_[t] = mark;
  }
  // The cavity carries the latest mark, which the caller reads.
  const unsigned kept_mark = ++mark_;
  for (const int t : grown) marks_[t] = kept_mark;
  cavity.swap(grown);
  return true;
}

int Triangulation::insert(const Point2& p, bool refuse_encroaching, const Metric2& metric) {
  const int start = locate(p);
  if (start < 0) return -1;
  std::vector<int> cavity;
  if (!cavity_of(p, start, metric, cavity)) return -1;
  const unsigned mark = mark_;
  const auto in_cavity = [&](int t) { return marks_[t] == mark; };
  struct Rim {
    int a, b, outside;
    Segment fixed;
  };
  std::vector<Rim> rim;
  for (const int t : cavity) {
    const Triangle& tri = triangles_[t];
    for (int i = 0; i < 3; ++i) {
      const int n = tri.n[i];
      if (n >= 0 && in_cavity(n) && tri.fixed[i] == Segment::kFree) continue;
      const Point2 &a = points_[tri.v[next(i)]], &b = points_[tri.v[prev(i)]];
      if (refuse_encroaching && tri.fixed[i] != Segment::kFree && encroaches(p, a, b, metric)) return -1;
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
  // Segments whose boxes lie apart cannot cross.
  if (std::max(pc.x, pd.x) < std::min(pa.x, pb.x) || std::min(pc.x, pd.x) > std::max(pa.x, pb.x) ||
      std::max(pc.y, pd.y) < std::min(pa.y, pb.y) || std::min(pc.y, pd.y) > std::max(pa.y, pb.y))
    return false;
  return orient(pa, pb, pc) * orient(pa, pb, pd) < 0 && orient(pc, pd, pa) * orient(pc, pd, pb) < 0;
}

bool Triangulation::constrain(int a, int b, Segment kind) {
  if (!complete_) return false;
  a += first_real_, b += first_real_;
  if (mark_edge(a, b, kind)) return true;  // already an edge, as for most segments of densely sampled loops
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
        if (orient(pp, pq, points_[c]) * orient(pp, pq, points_[d]) < 0) {
          flip(t, i);
          flipped = true;
          break;
        }
      }
    }
    if (!crossing) break;
    if (!flipped) return false;
  }
  return mark_edge(a, b, kind);  // false when a point lies on the segment
}

bool Triangulation::mark_edge(int a, int b, Segment kind) {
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
  return false;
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

std::size_t Triangulation::refine(const NeedsSplit& needs_split, std::size_t max_points, const MetricAt& metric,
                                  const std::function<bool()>& stop) {
  // A triangle never changes once made: one judged good, or refused a point, is not looked at again.
  std::vector<char> settled;
  std::size_t added = 0;
  for (bool changed = true; changed;) {
    changed = false;
    settled.resize(triangles_.size(), 0);
    for (int t = 0; t < static_cast<int>(triangles_.size()) && added < max_points; ++t) {
      const Triangle& tri = triangles_[t];
      if (!tri.alive || settled[t]) continue;
      const Point2 &a = points_[tri.v[0]], &b = points_[tri.v[1]], &c = points_[tri.v[2]];
      const Split split = needs_split(a, b, c);
      if (split == Split::kNone) {
        settled[t] = 1;
        continue;
      }
      // The circumcentre in the metric of the middle of the triangle; the new point then takes its cavity in the
      // metric where it lands.
      const Metric2 around = metric ? metric({(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0}) : Metric2{};
      Point2 centre;
      hint_ = t;
      bool placed =
          circumcentre(a, b, c, around, centre) && insert(centre, true, metric ? metric(centre) : Metric2{}) >= 0;
      if (!placed && split == Split::kAnywhere) {
        const Point2 centroid{(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0};
        hint_ = t;
        placed = insert(centroid, true, metric ? metric(centroid) : Metric2{}) >= 0;
      }
      settled.resize(triangles_.size(), 0);
      if (!placed) {
        settled[t] = 1;
        continue;
      }
      ++added;
      changed = true;
      if (stop && added % kPointsBetweenStops == 0 && stop()) return added;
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
