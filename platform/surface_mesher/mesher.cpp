#include "mesher.h"

#include <tessiva/mesh.h>
#include <tessiva/sizemap.h>
#include <tessiva/skinloom.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <new>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "graded_size.h"
#include "mesh_data/point.h"
#include "triangulation.h"

namespace tessiva::skinloom {
namespace {

Point point_of(const double* xyz) { return {xyz[0], xyz[1], xyz[2]}; }
Point middle(Point a, Point b) { return 0.5 * (a + b); }

// The numbers of the messages: a warning, then errors, which are negative as every error of a message is.
constexpr int kShapeMissed = 1001;
constexpr int kCannotEvaluateEdge = -2001, kLoopsCross = -2002, kCannotEvaluateSurface = -2003,
              kBoundaryPointsMeet = -2004, kLoopsOpen = -2005;

// Refinement stops at this many new points per face: a bound on the work whatever the sizes asked.
constexpr std::size_t kMaxFacePoints = 2000000;
// Samples of an edge from which its length and curvature are measured: at first this many, then, where the sizes
// call for more segments, this many per segment, up to a bound.
constexpr int kEdgeProbes = 64;
constexpr double kProbesPerSegment = 4.0;
constexpr int kMaxEdgeProbes = 1 << 16;
// What the triangles of a face must meet, measured in 3D: a least angle, edges no longer than a factor times the
// wanted size, the surface over them within a factor of the chordal error, and a least shape.
struct Criteria {
  double min_angle_degrees, length_factor, chord_factor;
  double min_quality = 0.0;  // area over that of the equilateral triangle of the same longest edge and perimeter
};
// Triangles are split until they meet the first; one that misses the second is reported: the chordal error holds in
// both, and the least angle of the first gives a shape far above the least one of the second. A split puts its point at
// least half the longest edge from every other (its circumcircle is empty), so splitting only above 4 / 3 of the size
// keeps the new edges above 2 / 3 of it: lengths stay within [size / 1.5, 1.5 size].
constexpr Criteria kAimed{.min_angle_degrees = 26.0, .length_factor = 1.35, .chord_factor = 1.0};
constexpr Criteria kAccepted{.min_angle_degrees = 20.0, .length_factor = 1.5, .chord_factor = 1.0, .min_quality = 0.3};
// Passes of edge sampling that carry the gradation from edge to edge.
constexpr int kGradationPasses = 3;
// Distances below this fraction of the model's diagonal are one point: the image of an edge that degenerates (at the
// pole of a sphere, say), a periodic surface that meets itself, a CAD point on an edge.
constexpr double kCoincidence = 1e-9;
// Two points of a face's parameter plane are one when they are closer than this fraction of its span.
constexpr double kSamePlanePoint = 1e-10;
// An edge that collapses to a point (a pole) is cut every this angle around that point. Its cuts all stand for the one
// point, so they shape no triangle in space; they keep each triangle near the pole in the plane close in u to the
// pole's place below it, so that its image turns the right way.
constexpr double kPoleSampleAngle = std::numbers::pi / 18.0;
// The metric of a face is held to at most this ratio between its greatest and least stretch, so that it stays usable
// near a pole, where the surface's own metric degenerates.
constexpr double kMaxStretchRatio = 1e3;
// A curvature of the surface along a triangle's normal below this fraction of its greatest one is none.
constexpr double kFlatCurvature = 1e-6;
// Probes along each side of the parameter box that test whether a surface closes on itself.
constexpr int kPeriodProbes = 8;
// Steps of the search for the parameter of an edge nearest to a CAD point.
constexpr int kProjectionSteps = 60;

// Surface sizing in force at a face or an edge; angle in radians, 0 for an unset angle or chordal error.
struct Sizing {
  double angle = 0.0, chord = 0.0, min = 0.0, max = 0.0;
};

// The finer of two bounds of a sizing, either of which may be unset (0).
double finer(double a, double b) { return a > 0.0 && b > 0.0 ? std::min(a, b) : std::max(a, b); }

struct SurfacePoint {
  Point xyz{}, du{}, dv{};
  Point duu{}, duv{}, dvv{};
  double curvature = 0.0;  // the greatest principal curvature, in absolute value
};

class Face {
 public:
  explicit Face(const tessiva_cad_face_record_t& record) : record_(record) {}

  bool evaluate(double u, double v, SurfacePoint& point) const {
    const double uv[2] = {u, v};
    double xyz[3] = {}, du[3] = {}, dv[3] = {}, second_uu[3] = {}, second_uv[3] = {}, second_vv[3] = {};
    if (record_.function(uv, xyz, du, dv, second_uu, second_uv, second_vv, record_.data) != 0) return false;
    point.xyz = point_of(xyz), point.du = point_of(du), point.dv = point_of(dv);
    point.duu = point_of(second_uu), point.duv = point_of(second_uv), point.dvv = point_of(second_vv);
    const Point &duu = point.duu, &duv = point.duv, &dvv = point.dvv;
    const Point normal = cross(point.du, point.dv);
    const double area = length(normal);
    point.curvature = 0.0;
    if (area > 0.0) {
      const Point n = (1.0 / area) * normal;
      const double e = dot(point.du, point.du), f = dot(point.du, point.dv), g = dot(point.dv, point.dv);
      const double l = dot(duu, n), m = dot(duv, n), k = dot(dvv, n), det = e * g - f * f;
      if (det > 0.0) {
        const double gauss = (l * k - m * m) / det, mean = (e * k - 2.0 * f * m + g * l) / (2.0 * det);
        point.curvature = std::abs(mean) + std::sqrt(std::max(mean * mean - gauss, 0.0));
      }
    }
    return std::isfinite(point.xyz.x) && std::isfinite(point.xyz.y) && std::isfinite(point.xyz.z);
  }

  const tessiva_cad_face_record_t& record() const { return record_; }

 private:
  tessiva_cad_face_record_t record_;
};

bool pcurve(const tessiva_cad_edge_record_t& edge, double t, double uv[2]) {
  return edge.function(t, uv, nullptr, nullptr, edge.data) == 0 && std::isfinite(uv[0]) && std::isfinite(uv[1]);
}

// What the face is to one of its parameters: closed on itself over the range, so that an edge along one end of the
// range is a seam that the face meets on both sides.
struct Period {
  bool closed = false;
  double span = 0.0;  // the length of the range
};

// An edge of a face where the face meets itself: the p-curve, and the shift that carries it to its second copy at the
// other end of the range.
struct Seam {
  double du = 0.0, dv = 0.0;
};

class Run {
 public:
  Run(const tessiva_cad_t& cad, const SizeMaps& maps, const Parameters& parameters, const Reporter& reporter)
      : cad_(cad), maps_(maps), parameters_(parameters), reporter_(reporter) {}

  int mesh(tessiva_mesh_t& mesh) {
    if (!read_description()) return TESSIVA_SKINLOOM_FAILED;
    diagonal_ = model_diagonal();
    default_max_ = diagonal_ / 20.0;
    if (!place_points_on_edges()) return TESSIVA_SKINLOOM_FAILED;
    for (std::size_t f = 0; f < faces_.size(); ++f) {
      if (reporter_.interrupted && reporter_.interrupted()) return TESSIVA_SKINLOOM_INTERRUPTED;
      for (const tessiva_cad_edge_record_t& edge : face_edges_[f])
        if (edges_.count(edge.id) == 0 && !sample_edge(f, edge)) return TESSIVA_SKINLOOM_FAILED;
    }
    // Sizes grow away from the small ones by the gradation; on edges, each pass carries them one edge further.
    for (int pass = 0; pass < kGradationPasses && parameters_.gradation > 1.0; ++pass) {
      gather_sources();
      for (auto& [id, samples] : edges_)
        if (!sample_edge(samples.face, samples.record)) return TESSIVA_SKINLOOM_FAILED;
    }
    gather_sources();
    for (auto& [id, samples] : edges_) place_vertices(samples);
    bool warned = false;
    for (std::size_t f = 0; f < faces_.size(); ++f) {
      if (reporter_.interrupted && reporter_.interrupted()) return TESSIVA_SKINLOOM_INTERRUPTED;
      bool shaped = true;
      if (!mesh_face(f, shaped)) return interrupted_ ? TESSIVA_SKINLOOM_INTERRUPTED : TESSIVA_SKINLOOM_FAILED;
      warned = warned || !shaped;
    }
    if (!write(mesh)) return TESSIVA_SKINLOOM_OUT_OF_MEMORY;
    return warned ? TESSIVA_SKINLOOM_MESH_MADE_WITH_WARNINGS : TESSIVA_SKINLOOM_MESH_MADE;
  }

 private:
  // A point that an edge must pass through, at a parameter, with the tag of its vertex.
  struct RequiredPoint {
    double t = 0.0;
    int tag = 0;
  };

  struct EdgeSamples {
    std::size_t face = 0;  // the face that the edge was sampled on
    tessiva_cad_edge_record_t record{};
    int tag = 0;
    bool collapsed = false;  // its image is a single point
    std::vector<double> t;
    std::vector<int> tags;      // one per parameter: the tag of a required point, else 0
    std::vector<Point> xyz;     // one per parameter
    std::vector<int> vertices;  // output vertices, one per parameter
  };

  // A point of a face that must be a vertex of its mesh.
  struct FacePoint {
    double uv[2] = {0.0, 0.0};
    int tag = 0;
  };

  void report(int number, const std::string& text) const {
    if (reporter_.message) reporter_.message(number, text);
  }

  bool read_description() {
    int count = 0;
    if (tessiva_cad_get_vertex_count(&cad_, &count) != 0) return false;
    for (int i = 1; i <= count; ++i) {
      tessiva_cad_vertex_record_t vertex{};
      if (tessiva_cad_get_vertex(&cad_, i, &vertex) != 0) return false;
      cad_vertices_[vertex.id] = add_vertex(point_of(vertex.xyz), vertex.id);
    }
    if (tessiva_cad_get_face_count(&cad_, &count) != 0) return false;
    for (int i = 1; i <= count; ++i) {
      tessiva_cad_face_record_t face{};
      int edges = 0, points = 0;
      if (tessiva_cad_get_face(&cad_, i, &face) != 0 || tessiva_cad_get_face_edge_count(&cad_, i, &edges) != 0 ||
          tessiva_cad_get_face_point_count(&cad_, i, &points) != 0)
        return false;
      faces_.emplace_back(face);
      face_edges_.emplace_back();
      for (int e = 1; e <= edges; ++e) {
        tessiva_cad_edge_record_t edge{};
        if (tessiva_cad_get_face_edge(&cad_, i, e, &edge) != 0) return false;
        face_edges_.back().push_back(edge);
        faces_of_edge_[edge.id].push_back(faces_.size() - 1);
      }
      face_points_.emplace_back();
      for (int k = 1; k <= points; ++k) {
        tessiva_cad_point_record_t point{};
        if (tessiva_cad_get_face_point(&cad_, i, k, &point) != 0) return false;
        face_points_.back().push_back({{point.uv[0], point.uv[1]}, point.tag});
      }
    }
    return true;
  }

  int add_vertex(const Point& xyz, int tag) {
    xyz_.push_back(xyz);
    vertex_tags_.push_back(tag);
    return static_cast<int>(xyz_.size()) - 1;
  }

  double model_diagonal() const {
    Point low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
    const auto extend = [&](const Point& p) {
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    };
    for (const Point& p : xyz_) extend(p);
    for (const Face& face : faces_) {
      const tessiva_cad_face_record_t& r = face.record();
      for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) {
          SurfacePoint point;
          if (face.evaluate(r.u_range[0] + (r.u_range[1] - r.u_range[0]) * i / 4.0,
                            r.v_range[0] + (r.v_range[1] - r.v_range[0]) * j / 4.0, point))
            extend(point.xyz);
        }
    }
    const double diagonal = length(high - low);
    return std::isfinite(diagonal) && diagonal > 0.0 ? diagonal : 1.0;
  }

  // The sizing answered by a CAD size map for an id; with defaults set, the unset sizes come from the parameters.
  Sizing sizing(const tessiva_sizemap_t* map, int id, bool defaults = true) const {
    double angle = 0.0, chord = 0.0, low = 0.0, high = 0.0;
    if (map != nullptr) {
      tessiva_size_function_t function = nullptr;
      void* data = nullptr;
      if (tessiva_sizemap_get_function(map, &function) == 0 && tessiva_sizemap_get_user_data(map, &data) == 0 &&
          function != nullptr) {
        const auto answer = reinterpret_cast<tessiva_size_at_cad_entity_cb_t>(function);
        if (answer(id, &angle, &chord, &low, &high, data) != 0) angle = chord = low = high = 0.0;
      }
    }
    Sizing sizing;
    sizing.angle = angle > 0.0 ? angle * std::numbers::pi / 180.0 : 0.0;
    sizing.chord = chord > 0.0 ? chord : 0.0;
    sizing.min = low > 0.0 ? low : 0.0;
    sizing.max = high > 0.0 ? high : 0.0;
    if (!defaults) return sizing;
    if (sizing.min == 0.0) sizing.min = parameters_.min_size;
    if (sizing.max == 0.0) sizing.max = parameters_.max_size > 0.0 ? parameters_.max_size : default_max_;
    sizing.max = std::max(sizing.max, sizing.min);
    return sizing;
  }

  // The finest sizing of the faces along an edge, face f's and the others', with their defaults: the edge's points
  // bound every one of them, so each face finds its own sizes there, whichever face meets the edge first.
  Sizing sizing_along(int edge_id, std::size_t f) const {
    Sizing finest = sizing(maps_.face, faces_[f].record().id);
    if (const auto along = faces_of_edge_.find(edge_id); along != faces_of_edge_.end()) {
      for (const std::size_t other : along->second) {
        if (other == f) continue;
        const Sizing s = sizing(maps_.face, faces_[other].record().id);
        finest = {finer(finest.angle, s.angle), finer(finest.chord, s.chord), std::min(finest.min, s.min),
                  std::min(finest.max, s.max)};
      }
    }
    finest.max = std::max(finest.max, finest.min);
    return finest;
  }

  double point_size(const Point& xyz) const {
    if (maps_.point == nullptr) return 0.0;
    tessiva_size_function_t function = nullptr;
    void* data = nullptr;
    if (tessiva_sizemap_get_function(maps_.point, &function) != 0 ||
        tessiva_sizemap_get_user_data(maps_.point, &data) != 0 || function == nullptr)
      return 0.0;
    double size = 0.0;
    const auto answer = reinterpret_cast<tessiva_size_at_point_cb_t>(function);
    const double at[3] = {xyz.x, xyz.y, xyz.z};
    return answer(at, &size, data) == 0 && std::isfinite(size) && size > 0.0 ? size : 0.0;
  }

  // The wanted size where a sizing meets a curvature. The size that the chordal error gives is divided by a share:
  // the samples of an edge take the length factor that refinement lets edges reach, since no triangle can split a
  // sample's segment, while a triangle inside a face is split wherever the surface strays too far from it.
  double size(const Sizing& sizing, double curvature, const Point& xyz, double chord_share = 1.0) const {
    double h = sizing.max;
    if (curvature > 0.0 && std::isfinite(curvature)) {
      const double radius = 1.0 / curvature;
      if (sizing.angle > 0.0) h = std::min(h, radius * sizing.angle);
      // The side of the equilateral triangle whose middle lies the chordal error inside the sphere of that radius.
      if (sizing.chord > 0.0 && sizing.chord < radius)
        h = std::min(h, std::sqrt(3.0 * sizing.chord * (2.0 * radius - sizing.chord)) / chord_share);
    }
    const double map = point_size(xyz);
    if (map > 0.0) h = std::min(h, map);
    return std::max(h, sizing.min);
  }

  int end_vertex(const tessiva_cad_edge_record_t& edge, int end, const Point& xyz) {
    const auto found = cad_vertices_.find(edge.extremities[end]);
    if (edge.extremities[end] != 0 && found != cad_vertices_.end()) return found->second;
    return add_vertex(xyz, edge.tag);
  }

  bool edge_point(const Face& face, const tessiva_cad_edge_record_t& edge, double t, Point& xyz) const {
    double uv[2];
    SurfacePoint point;
    if (!pcurve(edge, t, uv) || !face.evaluate(uv[0], uv[1], point)) return false;
    xyz = point.xyz;
    return true;
  }

  // A CAD point of a face that lies on one of its edges becomes a point that the edge's samples pass through, so
  // that every face along the edge shares it.
  bool place_points_on_edges() {
    for (std::size_t f = 0; f < faces_.size(); ++f) {
      std::vector<FacePoint> inside;
      for (const FacePoint& point : face_points_[f]) {
        SurfacePoint at;
        if (!faces_[f].evaluate(point.uv[0], point.uv[1], at)) {
          report(kCannotEvaluateSurface,
                 "cannot evaluate the surface of CAD face " + std::to_string(faces_[f].record().id));
          return false;
        }
        bool on_edge = false;
        for (const tessiva_cad_edge_record_t& edge : face_edges_[f]) {
          double t = 0.0;
          Point nearest, first, last;
          if (!nearest_on_edge(faces_[f], edge, at.xyz, t) || !edge_point(faces_[f], edge, t, nearest) ||
              !edge_point(faces_[f], edge, edge.t0, first) || !edge_point(faces_[f], edge, edge.t1, last)) {
            report(kCannotEvaluateEdge, "cannot evaluate CAD edge " + std::to_string(edge.id));
            return false;
          }
          if (length(nearest - at.xyz) > kCoincidence * diagonal_) continue;
          // At an end of the edge the point is a CAD vertex already.
          const bool at_end = std::min(length(first - at.xyz), length(last - at.xyz)) <= kCoincidence * diagonal_;
          if (!at_end) required_[edge.id].push_back({t, point.tag});
          on_edge = true;
          break;
        }
        if (!on_edge) inside.push_back(point);
      }
      face_points_[f].swap(inside);
    }
    return true;
  }

  // The parameter of the edge whose point is nearest to xyz: the nearest probe, then a search between its neighbours.
  bool nearest_on_edge(const Face& face, const tessiva_cad_edge_record_t& edge, const Point& xyz, double& t) const {
    const auto distance = [&](double s, double& d) {
      Point p;
      if (!edge_point(face, edge, s, p)) return false;
      d = length(p - xyz);
      return true;
    };
    const double step = (edge.t1 - edge.t0) / kEdgeProbes;
    double best = 1e300;
    int nearest = 0;
    for (int i = 0; i <= kEdgeProbes; ++i) {
      double d = 0.0;
      if (!distance(edge.t0 + step * i, d)) return false;
      if (d < best) best = d, nearest = i;
    }
    double low = edge.t0 + step * std::max(nearest - 1, 0), high = edge.t0 + step * std::min(nearest + 1, kEdgeProbes);
    for (int k = 0; k < kProjectionSteps; ++k) {
      const double a = low + (high - low) / 3.0, b = high - (high - low) / 3.0;
      double da = 0.0, db = 0.0;
      if (!distance(a, da) || !distance(b, db)) return false;
      (da < db ? high : low) = da < db ? b : a;
    }
    t = 0.5 * (low + high);
    return true;
  }

  // An edge probed at evenly spread parameters: its points, the curvature of the surface there, and the cumulated
  // number of segments that it needs up to each probe.
  struct EdgeProfile {
    int probes = 0;
    std::vector<double> t, curvature, density;
    std::vector<Point> xyz;

    // The cumulated number of segments at a parameter, and the parameter at a cumulated number.
    double density_at(double at) const {
      const double x = std::clamp((at - t.front()) / (t.back() - t.front()) * probes, 0.0, double(probes));
      const int i = std::min(static_cast<int>(x), probes - 1);
      return density[i] + (x - i) * (density[i + 1] - density[i]);
    }
    double parameter_at(double target) const {
      const int i = std::clamp(
          static_cast<int>(std::upper_bound(density.begin(), density.end(), target) - density.begin()), 1, probes);
      const double w = density[i] > density[i - 1] ? (target - density[i - 1]) / (density[i] - density[i - 1]) : 0.0;
      return t[i - 1] + w * (t[i] - t[i - 1]);
    }
  };

  // Samples an edge the first time a face meets it: by its curvature in 3D, the sizing of the edge and those of the
  // faces along it, so that the points spread evenly in the wanted size, and through the points required on it. An
  // edge whose image is a point is cut in even turns around that point instead.
  bool sample_edge(std::size_t f, const tessiva_cad_edge_record_t& edge) {
    const Face& face = faces_[f];
    // The edge bounds the faces along it, so it keeps to the finer of its own sizing and theirs; its own min size, when
    // set, holds over theirs.
    const Sizing own = sizing(maps_.edge, edge.id, false), around = sizing_along(edge.id, f);
    const Sizing wanted = {finer(own.angle, around.angle), finer(own.chord, around.chord),
                           own.min > 0.0 ? own.min : around.min, finer(own.max, around.max)};
    EdgeProfile profile;
    if (!probe_edge(face, edge, kEdgeProbes, profile)) return false;
    EdgeSamples samples;
    samples.face = f;
    samples.record = edge;
    samples.tag = edge.tag;
    double extent = 0.0;
    for (const Point& p : profile.xyz) extent = std::max(extent, length(p - profile.xyz[0]));
    samples.collapsed = extent <= kCoincidence * diagonal_;
    if (samples.collapsed) {
      std::vector<double> turn;
      if (!fan_turns(face, edge, profile.xyz[0], turn)) {
        report(kCannotEvaluateEdge, "cannot evaluate CAD edge " + std::to_string(edge.id));
        return false;
      }
      for (int i = 1; i <= profile.probes; ++i)
        profile.density[i] = profile.density[i - 1] + turn[i - 1] / kPoleSampleAngle;
    } else {
      measure_density(wanted, profile);
      // Sizes that vary faster than the probes can follow: probe again, a few probes per segment.
      const double wanted_probes = std::ceil(profile.density.back() * kProbesPerSegment);
      if (wanted_probes > profile.probes) {
        if (!probe_edge(face, edge, static_cast<int>(std::min(wanted_probes, double(kMaxEdgeProbes))), profile))
          return false;
        measure_density(wanted, profile);
      }
    }
    place_samples(edge, profile, samples);
    for (const double t : samples.t) {
      Point xyz;
      if (!edge_point(face, edge, t, xyz)) return false;
      samples.xyz.push_back(xyz);
    }
    edges_[edge.id] = std::move(samples);
    return true;
  }

  bool probe_edge(const Face& face, const tessiva_cad_edge_record_t& edge, int probes, EdgeProfile& profile) const {
    profile.probes = probes;
    profile.t.assign(probes + 1, 0.0);
    profile.xyz.assign(probes + 1, Point{});
    profile.curvature.assign(probes + 1, 0.0);
    profile.density.assign(probes + 1, 0.0);
    for (int i = 0; i <= probes; ++i) {
      profile.t[i] = edge.t0 + (edge.t1 - edge.t0) * i / probes;
      double uv[2];
      SurfacePoint point;
      if (!pcurve(edge, profile.t[i], uv) || !face.evaluate(uv[0], uv[1], point)) {
        report(kCannotEvaluateEdge, "cannot evaluate CAD edge " + std::to_string(edge.id));
        return false;
      }
      profile.xyz[i] = point.xyz;
      profile.curvature[i] = point.curvature;
    }
    return true;
  }

  // The density of an edge in its wanted size, which its own bend and the surface's curvature lower.
  void measure_density(const Sizing& wanted, EdgeProfile& profile) const {
    const std::vector<Point>& xyz = profile.xyz;
    for (int i = 1; i <= profile.probes; ++i) {
      const double ds = length(xyz[i] - xyz[i - 1]);
      double bend = 0.0;
      if (i > 1) {
        const Point a = xyz[i - 1] - xyz[i - 2], b = xyz[i] - xyz[i - 1];
        const double la = length(a), lb = length(b);
        if (la > 0.0 && lb > 0.0) bend = std::acos(std::clamp(dot(a, b) / (la * lb), -1.0, 1.0)) / (0.5 * (la + lb));
      }
      const Point centre = middle(xyz[i], xyz[i - 1]);
      const double h =
          graded_.graded(size(wanted, std::max(bend, profile.curvature[i]), centre, kAimed.length_factor), centre);
      profile.density[i] = profile.density[i - 1] + ds / h;
    }
  }

  // The parameters of the samples: the required points cut the edge in pieces, each sampled evenly in its density.
  void place_samples(const tessiva_cad_edge_record_t& edge, const EdgeProfile& profile, EdgeSamples& samples) {
    std::vector<RequiredPoint> cuts = required_[edge.id];
    std::sort(cuts.begin(), cuts.end(), [](const RequiredPoint& a, const RequiredPoint& b) { return a.t < b.t; });
    cuts.push_back({edge.t1, 0});
    double from = edge.t0;
    samples.t.push_back(edge.t0);
    samples.tags.push_back(0);
    for (const RequiredPoint& cut : cuts) {
      const double low = profile.density_at(from), high = profile.density_at(cut.t);
      const int segments = std::max(1, static_cast<int>(std::lround(high - low)));
      for (int k = 1; k < segments; ++k) {
        samples.t.push_back(profile.parameter_at(low + (high - low) * k / segments));
        samples.tags.push_back(0);
      }
      samples.t.push_back(cut.t);
      samples.tags.push_back(cut.tag);
      from = cut.t;
    }
  }

  // The turns, seen from the point that a collapsed edge stands for, of the surface just inside the face between
  // successive probes: the angles of the fan of triangles that the face needs around that point.
  bool fan_turns(const Face& face, const tessiva_cad_edge_record_t& edge, const Point& apex,
                 std::vector<double>& turn) const {
    const tessiva_cad_face_record_t& r = face.record();
    const double span = std::max(r.u_range[1] - r.u_range[0], r.v_range[1] - r.v_range[0]);
    const double offset = 1e-3 * span;
    std::vector<Point> ring;
    for (int i = 0; i <= kEdgeProbes; ++i) {
      const double t = edge.t0 + (edge.t1 - edge.t0) * i / kEdgeProbes;
      const double dt = (edge.t1 - edge.t0) / kEdgeProbes;
      double uv[2], before[2], after[2];
      if (!pcurve(edge, t, uv) || !pcurve(edge, std::max(t - dt, edge.t0), before) ||
          !pcurve(edge, std::min(t + dt, edge.t1), after))
        return false;
      // Off the edge, across its direction in the plane, on the side that stays within the face's range.
      const double du = after[0] - before[0], dv = after[1] - before[1], norm = std::hypot(du, dv);
      if (norm == 0.0) return false;
      double off[2] = {uv[0] - dv / norm * offset, uv[1] + du / norm * offset};
      const auto inside = [&](const double* p) {
        return p[0] >= r.u_range[0] && p[0] <= r.u_range[1] && p[1] >= r.v_range[0] && p[1] <= r.v_range[1];
      };
      if (!inside(off)) off[0] = uv[0] + dv / norm * offset, off[1] = uv[1] - du / norm * offset;
      SurfacePoint point;
      if (!face.evaluate(off[0], off[1], point)) return false;
      ring.push_back(point.xyz - apex);
    }
    turn.clear();
    for (std::size_t i = 1; i < ring.size(); ++i) {
      const double a = length(ring[i - 1]), b = length(ring[i]);
      turn.push_back(a > 0.0 && b > 0.0 ? std::acos(std::clamp(dot(ring[i - 1], ring[i]) / (a * b), -1.0, 1.0)) : 0.0);
    }
    return true;
  }

  void place_vertices(EdgeSamples& samples) {
    const std::size_t last = samples.t.size() - 1;
    samples.vertices.clear();
    if (samples.collapsed) {
      // Every sample stands for the one point that the edge is.
      const int point = end_vertex(samples.record, 0, samples.xyz[0]);
      samples.vertices.assign(samples.t.size(), point);
      return;
    }
    for (std::size_t k = 0; k <= last; ++k)
      samples.vertices.push_back(
          k == 0      ? end_vertex(samples.record, 0, samples.xyz[k])
          : k == last ? end_vertex(samples.record, 1, samples.xyz[k])
                      : add_vertex(samples.xyz[k], samples.tags[k] != 0 ? samples.tags[k] : samples.tag));
  }

  // The segments of the sampled edges, as points with the size that they stand for.
  void gather_sources() {
    std::vector<GradedSizes::Source> sources;
    for (const auto& [id, samples] : edges_)
      for (std::size_t k = 1; k < samples.xyz.size() && !samples.collapsed; ++k)
        sources.push_back({middle(samples.xyz[k - 1], samples.xyz[k]), length(samples.xyz[k] - samples.xyz[k - 1])});
    graded_.assign(std::move(sources), parameters_.gradation);
  }

  // Whether the face closes on itself along u (axis 0) or v (axis 1): the surface meets itself at the two ends of
  // that range, all along the other.
  Period period(const Face& face, int axis) const {
    const tessiva_cad_face_record_t& r = face.record();
    const double* range = axis == 0 ? r.u_range : r.v_range;
    const double* across = axis == 0 ? r.v_range : r.u_range;
    Period result{false, range[1] - range[0]};
    if (!(result.span > 0.0)) return result;
    for (int i = 0; i <= kPeriodProbes; ++i) {
      const double w = across[0] + (across[1] - across[0]) * i / kPeriodProbes;
      SurfacePoint low, high;
      if (!face.evaluate(axis == 0 ? range[0] : w, axis == 0 ? w : range[0], low) ||
          !face.evaluate(axis == 0 ? range[1] : w, axis == 0 ? w : range[1], high) ||
          length(high.xyz - low.xyz) > kCoincidence * diagonal_)
        return result;
    }
    result.closed = true;
    return result;
  }

  // An edge that the face meets on both sides and that runs along one end of a range over which the face closes on
  // itself is a seam: its second copy lies at the other end.
  bool seam_of(const Face& face, const tessiva_cad_edge_record_t& edge, const Period periods[2], Seam& seam) const {
    if (edge.property != TESSIVA_CAD_EDGE_BOTH_SIDES) return false;
    const tessiva_cad_face_record_t& r = face.record();
    for (int axis = 0; axis < 2; ++axis) {
      if (!periods[axis].closed) continue;
      const double* range = axis == 0 ? r.u_range : r.v_range;
      const double tolerance = kSamePlanePoint * periods[axis].span;
      bool at_low = true, at_high = true;
      for (int i = 0; i <= kEdgeProbes; ++i) {
        double uv[2];
        if (!pcurve(edge, edge.t0 + (edge.t1 - edge.t0) * i / kEdgeProbes, uv)) return false;
        at_low = at_low && std::abs(uv[axis] - range[0]) <= tolerance;
        at_high = at_high && std::abs(uv[axis] - range[1]) <= tolerance;
      }
      if (!at_low && !at_high) continue;
      const double shift = at_low ? periods[axis].span : -periods[axis].span;
      seam = axis == 0 ? Seam{shift, 0.0} : Seam{0.0, shift};
      return true;
    }
    return false;
  }

  // A face's parameter plane as its triangulation sees it: scaled by the surface's stretch at the middle of its range,
  // so that the triangulation starts near the surface's proportions, with the points, segments and poles of its loops.
  struct FacePlane {
    double su = 1.0, sv = 1.0, span = 1.0;
    std::vector<Point2> points;
    std::vector<int> outputs;  // the output vertex of each point
    // The points of the plane at each output vertex: a vertex on a seam or a pole stands at several places.
    std::map<int, std::vector<int>> local;
    std::vector<std::array<int, 2>> segments;
    std::vector<Triangulation::Segment> kinds;     // an edge with the face on both sides is inside the region
    std::set<std::pair<double, double>> poles;     // the points on edges that collapse
    std::set<std::array<double, 4>> segment_ends;  // the segments by the places of their ends, in either order

    Point2 to_plane(double u, double v) const { return {u * su, v * sv}; }
    bool evaluate(const Face& face, const Point2& p, SurfacePoint& point) const {
      return face.evaluate(p.x / su, p.y / sv, point);
    }
    bool is_pole(const Point2& p) const { return poles.count({p.x, p.y}) != 0; }
    // Whether the edge between two points is one of the constrained segments, which refinement never splits.
    bool is_segment(const Point2& p, const Point2& q) const { return segment_ends.count(ends_of(p, q)) != 0; }
    void note_segment(int a, int b) {
      segments.push_back({a, b});
      segment_ends.insert(ends_of(points[a], points[b]));
    }
    static std::array<double, 4> ends_of(const Point2& p, const Point2& q) {
      const std::array<double, 4> forward{p.x, p.y, q.x, q.y}, backward{q.x, q.y, p.x, p.y};
      return std::min(forward, backward);
    }

    // The point at a place of the plane for an output vertex: an earlier one when it stands there already.
    int point_at(int vertex, const Point2& at) {
      std::vector<int>& here = local[vertex];
      for (const int k : here)
        if (std::hypot(points[k].x - at.x, points[k].y - at.y) <= kSamePlanePoint * span) return k;
      here.push_back(static_cast<int>(points.size()));
      points.push_back(at);
      outputs.push_back(vertex);
      return here.back();
    }
  };

  // Meshes a face: its loops and points in its plane, a constrained triangulation of the region they bound, refined
  // in the surface's own metric until its triangles, measured in 3D, meet the criteria. Unshaped when some miss them.
  bool mesh_face(std::size_t f, bool& shaped) {
    const Face& face = faces_[f];
    const int id = face.record().id;
    FacePlane plane;
    if (!scale_plane(face, plane) || !gather_loops(f, plane) || !add_points(f, plane)) {
      report(kCannotEvaluateSurface, "cannot evaluate CAD face " + std::to_string(id) + " or the edges on it");
      return false;
    }
    Triangulation triangulation(plane.points);
    if (!triangulation.complete()) {
      report(kBoundaryPointsMeet,
             "two boundary points of CAD face " + std::to_string(id) + " meet in its parameter plane");
      return false;
    }
    for (std::size_t k = 0; k < plane.segments.size(); ++k)
      if (!triangulation.constrain(plane.segments[k][0], plane.segments[k][1], plane.kinds[k])) {
        report(kLoopsCross, "the loops of CAD face " + std::to_string(id) + " cross or touch");
        return false;
      }
    if (!loops_closed(plane)) {
      report(kLoopsOpen, "the loops of CAD face " + std::to_string(id) + " do not close in its parameter plane");
      return false;
    }
    triangulation.keep_region();

    const Sizing sizing_of_face = sizing(maps_.face, id);
    bool evaluation_failed = false;
    const auto judge = [&](const Criteria& criteria, const Point2& a, const Point2& b, const Point2& c) {
      return judge_triangle(face, plane, sizing_of_face, criteria, {a, b, c}, evaluation_failed);
    };
    const auto stop = [&] {
      interrupted_ = reporter_.interrupted && reporter_.interrupted();
      return interrupted_;
    };
    triangulation.refine([&](const Point2& a, const Point2& b, const Point2& c) { return judge(kAimed, a, b, c); },
                         kMaxFacePoints, [&](const Point2& at) { return metric_at(face, plane, at); }, stop);
    if (interrupted_) return false;
    const std::vector<Point2> all = triangulation.points();
    const std::vector<std::array<int, 3>> triangles = triangulation.triangles();
    std::size_t remaining = 0;
    for (const auto& t : triangles)
      if (judge(kAccepted, all[t[0]], all[t[1]], all[t[2]]) != Split::kNone) ++remaining;
    if (evaluation_failed) {
      report(kCannotEvaluateSurface, "cannot evaluate the surface of CAD face " + std::to_string(id));
      return false;
    }
    shaped = remaining == 0;
    if (!shaped)
      report(kShapeMissed, std::to_string(remaining) + " triangles of CAD face " + std::to_string(id) +
                               " miss the wanted size or shape");
    if (emit(face, plane, all, triangles)) return true;
    report(kCannotEvaluateSurface, "cannot evaluate the surface of CAD face " + std::to_string(id));
    return false;
  }

  bool scale_plane(const Face& face, FacePlane& plane) const {
    const tessiva_cad_face_record_t& r = face.record();
    SurfacePoint centre;
    if (!face.evaluate(0.5 * (r.u_range[0] + r.u_range[1]), 0.5 * (r.v_range[0] + r.v_range[1]), centre)) return false;
    plane.su = length(centre.du) > 0.0 ? length(centre.du) : 1.0;
    plane.sv = length(centre.dv) > 0.0 ? length(centre.dv) : 1.0;
    plane.span = std::max((r.u_range[1] - r.u_range[0]) * plane.su, (r.v_range[1] - r.v_range[0]) * plane.sv);
    return true;
  }

  // The samples of the face's edges as points and segments of its plane; a seam twice, once at each end of its
  // period, and a collapsed edge as poles.
  bool gather_loops(std::size_t f, FacePlane& plane) const {
    const Face& face = faces_[f];
    const Period periods[2] = {period(face, 0), period(face, 1)};
    for (const tessiva_cad_edge_record_t& edge : face_edges_[f]) {
      const EdgeSamples& samples = edges_.at(edge.id);
      Seam seam;
      const bool is_seam = seam_of(face, edge, periods, seam);
      const auto kind = edge.property == TESSIVA_CAD_EDGE_BOTH_SIDES && !is_seam ? Triangulation::Segment::kInner
                                                                                 : Triangulation::Segment::kLoop;
      for (int copy = 0; copy < (is_seam ? 2 : 1); ++copy) {
        int previous = -1;
        for (std::size_t k = 0; k < samples.t.size(); ++k) {
          double uv[2];
          if (!pcurve(edge, samples.t[k], uv)) return false;
          if (copy == 1) uv[0] += seam.du, uv[1] += seam.dv;
          const int at = plane.point_at(samples.vertices[k], plane.to_plane(uv[0], uv[1]));
          if (samples.collapsed) plane.poles.emplace(plane.points[at].x, plane.points[at].y);
          if (previous >= 0 && previous != at) {
            plane.note_segment(previous, at);
            plane.kinds.push_back(kind);
          }
          previous = at;
        }
      }
    }
    return true;
  }

  // Every point of the loops ends an even number of their segments; an edge inside the face may end anywhere. A loop
  // left open, a seam not marked as met on both sides say, would bound no region.
  static bool loops_closed(const FacePlane& plane) {
    std::vector<int> ends(plane.points.size(), 0);
    for (std::size_t k = 0; k < plane.segments.size(); ++k)
      if (plane.kinds[k] == Triangulation::Segment::kLoop) ++ends[plane.segments[k][0]], ++ends[plane.segments[k][1]];
    return std::all_of(ends.begin(), ends.end(), [](int count) { return count % 2 == 0; });
  }

  // The CAD points inside the face, each a vertex with its own tag.
  bool add_points(std::size_t f, FacePlane& plane) {
    for (const FacePoint& point : face_points_[f]) {
      SurfacePoint at;
      if (!faces_[f].evaluate(point.uv[0], point.uv[1], at)) return false;
      plane.points.push_back(plane.to_plane(point.uv[0], point.uv[1]));
      plane.outputs.push_back(add_vertex(at.xyz, point.tag));
    }
    return true;
  }

  // What a triangle of the plane needs to meet the criteria, measured on the surface.
  Split judge_triangle(const Face& face, const FacePlane& plane, const Sizing& sizing_of_face, const Criteria& criteria,
                       const std::array<Point2, 3>& corners_in_plane, bool& evaluation_failed) const {
    const Point2 &a = corners_in_plane[0], &b = corners_in_plane[1], &c = corners_in_plane[2];
    SurfacePoint pa, pb, pc, pm;
    if (!plane.evaluate(face, a, pa) || !plane.evaluate(face, b, pb) || !plane.evaluate(face, c, pc) ||
        !plane.evaluate(face, {(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0}, pm)) {
      evaluation_failed = true;
      return Split::kNone;
    }
    const Point* corners[3] = {&pa.xyz, &pb.xyz, &pc.xyz};
    const double h = graded_.graded(
        size(sizing_of_face, std::max({pa.curvature, pb.curvature, pc.curvature, pm.curvature}), pm.xyz), pm.xyz);
    // A triangle with two corners at one point (on an edge that collapses, at a pole) leaves the mesh: only its
    // length counts.
    bool collapsed = false;
    double longest = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double side = length(*corners[(i + 1) % 3] - *corners[i]);
      collapsed = collapsed || side <= kCoincidence * diagonal_;
      longest = std::max(longest, side);
    }
    if (longest > criteria.length_factor * h) return Split::kAtCircumcentre;
    if (collapsed) return Split::kNone;
    // Turned over on the surface: any point inside will do when the circumcentre falls outside the face.
    const Point surface_normal = cross(pm.du, pm.dv);
    const double normal_length = length(surface_normal);
    if (normal_length > 0.0 && dot(cross(pb.xyz - pa.xyz, pc.xyz - pa.xyz), surface_normal) <= 0.0)
      return Split::kAnywhere;
    // The chordal error yields to the min size: a split puts the new point about longest / sqrt(3) from the corners.
    if (sizing_of_face.chord > 0.0 && longest > std::numbers::sqrt3 * sizing_of_face.min) {
      const double deviation =
          chord_deviation(face, plane, corners_in_plane, {pa.xyz, pb.xyz, pc.xyz}, pm, evaluation_failed);
      if (deviation > criteria.chord_factor * sizing_of_face.chord) return Split::kAtCircumcentre;
    }
    // The shape of every triangle, those at a pole too, whose angle there the angle test passes over.
    if (criteria.min_quality > 0.0) {
      const double ab = length(pb.xyz - pa.xyz), bc = length(pc.xyz - pb.xyz), ca = length(pa.xyz - pc.xyz);
      const double area = 0.5 * length(cross(pb.xyz - pa.xyz, pc.xyz - pa.xyz));
      if (area < criteria.min_quality * std::numbers::sqrt3 / 12.0 * longest * (ab + bc + ca))
        return Split::kAtCircumcentre;
    }
    // The angle at a pole is that of the fan around it, which the sizes of the ring settle.
    const double min_cos = std::cos(criteria.min_angle_degrees * std::numbers::pi / 180.0);
    const bool pole[3] = {plane.is_pole(a), plane.is_pole(b), plane.is_pole(c)};
    for (int i = 0; i < 3; ++i) {
      if (pole[i]) continue;
      const Point e1 = *corners[(i + 1) % 3] - *corners[i], e2 = *corners[(i + 2) % 3] - *corners[i];
      if (dot(e1, e2) / (length(e1) * length(e2)) > min_cos) return Split::kAtCircumcentre;
    }
    return Split::kNone;
  }

  // How far the surface strays from the plane of a triangle over the triangle: the greatest distance from that plane
  // of the surface over the triangle's middle, over the middles of its edges in the parameter plane, and over the
  // point inside where the surface turns parallel to the plane, which a Newton step from the middle finds on a
  // surface curved both ways. A constrained segment is left out: its points are the edge's samples, which its own
  // sampling keeps within the chordal error, and no split of the triangle could change it.
  static double chord_deviation(const Face& face, const FacePlane& plane, const std::array<Point2, 3>& in_plane,
                                const std::array<Point, 3>& corners, const SurfacePoint& over_middle,
                                bool& evaluation_failed) {
    const Point normal = cross(corners[1] - corners[0], corners[2] - corners[0]);
    const double area = length(normal);
    if (!(area > 0.0)) return 0.0;
    const Point n = (1.0 / area) * normal;
    const auto distance = [&](const Point& p) { return std::abs(dot(p - corners[0], n)); };
    double greatest = distance(over_middle.xyz);
    Point2 farthest;
    if (parallel_point(plane, in_plane, over_middle, n, farthest)) {
      SurfacePoint at;
      if (!plane.evaluate(face, farthest, at)) {
        evaluation_failed = true;
        return 0.0;
      }
      greatest = std::max(greatest, distance(at.xyz));
    }
    for (int i = 0; i < 3; ++i) {
      const Point2 &p = in_plane[i], &q = in_plane[(i + 1) % 3];
      if (plane.is_segment(p, q)) continue;
      SurfacePoint at;
      if (!plane.evaluate(face, {0.5 * (p.x + q.x), 0.5 * (p.y + q.y)}, at)) {
        evaluation_failed = true;
        return 0.0;
      }
      greatest = std::max(greatest, distance(at.xyz));
    }
    return greatest;
  }

  // The point of the parameter plane, inside the triangle, where the surface's distance along n is stationary: one
  // Newton step from the middle, on the curvatures that the surface has along n (none on a plane, one on a cylinder).
  static bool parallel_point(const FacePlane& plane, const std::array<Point2, 3>& in_plane, const SurfacePoint& middle,
                             const Point& n, Point2& found) {
    // The gradient and the Hessian of the distance in (u, v), and the Hessian's eigenvalues.
    const double gu = dot(middle.du, n), gv = dot(middle.dv, n);
    const double huu = dot(middle.duu, n), huv = dot(middle.duv, n), hvv = dot(middle.dvv, n);
    const double half_trace = 0.5 * (huu + hvv), root = std::hypot(0.5 * (huu - hvv), huv);
    const double eigen[2] = {half_trace + root, half_trace - root};
    const double largest = std::max(std::abs(eigen[0]), std::abs(eigen[1]));
    if (!(largest > 0.0) || !std::isfinite(largest)) return false;
    // The step along each eigenvector whose curvature counts; along a straight direction the distance has no
    // stationary point, and the middle of the edges stands for it.
    double du = 0.0, dv = 0.0;
    for (int k = 0; k < 2; ++k) {
      const double lambda = eigen[k];
      if (std::abs(lambda) < kFlatCurvature * largest) continue;
      // (huv, lambda - huu) or (lambda - hvv, huv), whichever is not null; any pair of axes when the Hessian is round.
      double qu = huv, qv = lambda - huu;
      if (std::hypot(qu, qv) == 0.0) qu = lambda - hvv, qv = huv;
      if (std::hypot(qu, qv) == 0.0) qu = k == 0 ? 1.0 : 0.0, qv = k == 0 ? 0.0 : 1.0;
      const double q = std::hypot(qu, qv), along = -(gu * qu + gv * qv) / (q * q * lambda);
      du += along * qu, dv += along * qv;
    }
    const Point2& a = in_plane[0];
    const Point2 centre{(in_plane[0].x + in_plane[1].x + in_plane[2].x) / 3.0,
                        (in_plane[0].y + in_plane[1].y + in_plane[2].y) / 3.0};
    found = {centre.x + du * plane.su, centre.y + dv * plane.sv};
    // Inside the triangle: on the inner side of each of its edges.
    const auto side = [](const Point2& p, const Point2& q, const Point2& r) {
      return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    const double turn = side(a, in_plane[1], in_plane[2]);
    for (int i = 0; i < 3; ++i)
      if (side(in_plane[i], in_plane[(i + 1) % 3], found) * turn < 0.0) return false;
    return std::isfinite(found.x) && std::isfinite(found.y);
  }

  // The first fundamental form in the scaled plane, held to a bounded stretch.
  static Metric2 metric_at(const Face& face, const FacePlane& plane, const Point2& at) {
    SurfacePoint p;
    if (!plane.evaluate(face, at, p)) return Metric2{};
    const Point du = (1.0 / plane.su) * p.du, dv = (1.0 / plane.sv) * p.dv;
    Metric2 m{dot(du, du), dot(du, dv), dot(dv, dv)};
    const double half_trace = 0.5 * (m.e + m.g);
    const double root = std::sqrt(std::max(half_trace * half_trace - (m.e * m.g - m.f * m.f), 0.0));
    const double greatest = half_trace + root, least = half_trace - root;
    if (!(greatest > 0.0) || !std::isfinite(greatest)) return Metric2{};
    const double floor = greatest / (kMaxStretchRatio * kMaxStretchRatio);
    if (least < floor) m.e += floor - least, m.g += floor - least;
    return m;
  }

  // The new points of the triangulation become vertices; its triangles, but those collapsed at a pole, triangles.
  bool emit(const Face& face, FacePlane& plane, const std::vector<Point2>& all,
            const std::vector<std::array<int, 3>>& triangles) {
    for (std::size_t k = plane.outputs.size(); k < all.size(); ++k) {
      SurfacePoint point;
      if (!plane.evaluate(face, all[k], point)) return false;
      plane.outputs.push_back(add_vertex(point.xyz, face.record().tag));
    }
    for (const auto& t : triangles) {
      const int a = plane.outputs[t[0]], b = plane.outputs[t[1]], c = plane.outputs[t[2]];
      // Collapsed at a pole: its two sides there are one edge of the triangles around it.
      if (a == b || b == c || c == a) continue;
      triangles_.push_back({a, b, c, face.record().tag});
    }
    return true;
  }

  bool write(tessiva_mesh_t& mesh) const {
    if (tessiva_mesh_set_vertex_count(&mesh, static_cast<int>(xyz_.size())) != 0) return false;
    for (std::size_t i = 0; i < xyz_.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      const double xyz[3] = {xyz_[i].x, xyz_[i].y, xyz_[i].z};
      if (tessiva_mesh_set_vertex_coordinates(&mesh, index, xyz) != 0 ||
          tessiva_mesh_set_vertex_tag(&mesh, index, &vertex_tags_[i]) != 0)
        return false;
    }
    std::size_t edge_count = 0;
    for (const auto& [id, samples] : edges_)
      if (!samples.collapsed) edge_count += samples.vertices.size() - 1;
    if (tessiva_mesh_set_edge_count(&mesh, static_cast<int>(edge_count)) != 0) return false;
    int index = 0;
    for (const auto& [id, samples] : edges_)
      for (std::size_t k = 1; k < samples.vertices.size() && !samples.collapsed; ++k) {
        const int vertices[2] = {samples.vertices[k - 1] + 1, samples.vertices[k] + 1};
        ++index;
        if (tessiva_mesh_set_edge_vertices(&mesh, index, vertices) != 0 ||
            tessiva_mesh_set_edge_tag(&mesh, index, &samples.tag) != 0)
          return false;
      }
    if (tessiva_mesh_set_triangle_count(&mesh, static_cast<int>(triangles_.size())) != 0) return false;
    for (std::size_t i = 0; i < triangles_.size(); ++i) {
      const int vertices[3] = {triangles_[i][0] + 1, triangles_[i][1] + 1, triangles_[i][2] + 1};
      const int t = static_cast<int>(i) + 1;
      if (tessiva_mesh_set_triangle_vertices(&mesh, t, vertices) != 0 ||
          tessiva_mesh_set_triangle_tag(&mesh, t, &triangles_[i][3]) != 0)
        return false;
    }
    return true;
  }

  const tessiva_cad_t& cad_;
  const SizeMaps& maps_;
  const Parameters& parameters_;
  const Reporter& reporter_;
  double diagonal_ = 1.0, default_max_ = 1.0;
  bool interrupted_ = false;  // the host asked to stop while a face was refined
  std::vector<Face> faces_;
  std::vector<std::vector<tessiva_cad_edge_record_t>> face_edges_;
  std::map<int, std::vector<std::size_t>> faces_of_edge_;  // by edge id, the faces that meet it, each time
  std::vector<std::vector<FacePoint>> face_points_;  // those inside their face; those on an edge are required on it
  std::map<int, std::vector<RequiredPoint>> required_;
  std::map<int, int> cad_vertices_;  // CAD vertex id to output vertex
  std::map<int, EdgeSamples> edges_;
  GradedSizes graded_;
  std::vector<Point> xyz_;
  std::vector<int> vertex_tags_;
  std::vector<std::array<int, 4>> triangles_;  // three output vertices and the tag
};

}  // namespace

int mesh_description(const tessiva_cad_t& cad, const SizeMaps& maps, const Parameters& parameters,
                     const Reporter& reporter, tessiva_mesh_t& mesh) {
  try {
    Run run(cad, maps, parameters, reporter);
    return run.mesh(mesh);
  } catch (const std::bad_alloc&) {
    return TESSIVA_SKINLOOM_OUT_OF_MEMORY;
  }
}

}  // namespace tessiva::skinloom
