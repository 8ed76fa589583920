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
#include <utility>
#include <vector>

#include "mesh_data/point.h"
#include "triangulation.h"

namespace tessiva::skinloom {
namespace {

Point point_of(const double* xyz) { return {xyz[0], xyz[1], xyz[2]}; }
Point middle(Point a, Point b) { return 0.5 * (a + b); }

// Refinement stops at this many new points per face: a bound on the work whatever the sizes asked.
constexpr std::size_t kMaxFacePoints = 2000000;
// Samples of an edge from which its length and curvature are measured.
constexpr int kEdgeProbes = 64;
// The triangles of a face are split until their angles, measured in 3D, reach the first angle and their edges are no
// longer than the first factor times the wanted size; a triangle that misses the second angle or factor is reported.
constexpr double kAimedMinAngleDegrees = 26.0, kAcceptedMinAngleDegrees = 20.0;
constexpr double kAimedLengthFactor = 1.25, kAcceptedLengthFactor = 1.5;
// Passes of edge sampling that carry the gradation from edge to edge.
constexpr int kGradationPasses = 3;

// Surface sizing in force at a face or an edge; angle in radians, 0 for an unset angle or chordal error.
struct Sizing {
  double angle = 0.0, chord = 0.0, min = 0.0, max = 0.0;
};

struct SurfacePoint {
  Point xyz{}, du{}, dv{};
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
    const Point duu = point_of(second_uu), duv = point_of(second_uv), dvv = point_of(second_vv);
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

class Run {
 public:
  Run(const tessiva_cad_t& cad, const SizeMaps& maps, const Parameters& parameters, const Reporter& reporter)
      : cad_(cad), maps_(maps), parameters_(parameters), reporter_(reporter) {}

  int mesh(tessiva_mesh_t& mesh) {
    if (!read_description()) return TESSIVA_SKINLOOM_FAILED;
    default_max_ = model_diagonal() / 20.0;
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
      if (!mesh_face(f, shaped)) return TESSIVA_SKINLOOM_FAILED;
      warned = warned || !shaped;
    }
    if (!write(mesh)) return TESSIVA_SKINLOOM_OUT_OF_MEMORY;
    return warned ? TESSIVA_SKINLOOM_MESH_MADE_WITH_WARNINGS : TESSIVA_SKINLOOM_MESH_MADE;
  }

 private:
  struct EdgeSamples {
    std::size_t face = 0;  // the face that the edge was sampled on
    tessiva_cad_edge_record_t record{};
    int tag = 0;
    std::vector<double> t;
    std::vector<Point> xyz;     // one per parameter
    std::vector<int> vertices;  // output vertices, one per parameter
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
      int edges = 0;
      if (tessiva_cad_get_face(&cad_, i, &face) != 0 || tessiva_cad_get_face_edge_count(&cad_, i, &edges) != 0)
        return false;
      faces_.emplace_back(face);
      face_edges_.emplace_back();
      for (int e = 1; e <= edges; ++e) {
        tessiva_cad_edge_record_t edge{};
        if (tessiva_cad_get_face_edge(&cad_, i, e, &edge) != 0) return false;
        face_edges_.back().push_back(edge);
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

  // The wanted size where a sizing meets a curvature.
  double size(const Sizing& sizing, double curvature, const Point& xyz) const {
    double h = sizing.max;
    if (curvature > 0.0 && std::isfinite(curvature)) {
      const double radius = 1.0 / curvature;
      if (sizing.angle > 0.0) h = std::min(h, radius * sizing.angle);
      if (sizing.chord > 0.0 && sizing.chord < radius)
        h = std::min(h, 2.0 * std::sqrt(sizing.chord * (2.0 * radius - sizing.chord)));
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

  // Samples an edge the first time a face meets it: by its curvature in 3D, the sizing of the edge and that of the
  // face around it, so that the points spread evenly in the wanted size.
  bool sample_edge(std::size_t f, const tessiva_cad_edge_record_t& edge) {
    const Face& face = faces_[f];
    // What the edge's own sizing leaves unset comes from the face's.
    const Sizing own = sizing(maps_.edge, edge.id, false), around = sizing(maps_.face, face.record().id, true);
    const Sizing wanted = {own.angle > 0.0 ? own.angle : around.angle, own.chord > 0.0 ? own.chord : around.chord,
                           own.min > 0.0 ? own.min : around.min, own.max > 0.0 ? own.max : around.max};
    std::vector<Point> probes(kEdgeProbes + 1);
    std::vector<double> ts(kEdgeProbes + 1), curvature(kEdgeProbes + 1, 0.0);
    for (int i = 0; i <= kEdgeProbes; ++i) {
      ts[i] = edge.t0 + (edge.t1 - edge.t0) * i / kEdgeProbes;
      double uv[2];
      SurfacePoint point;
      if (!pcurve(edge, ts[i], uv) || !face.evaluate(uv[0], uv[1], point)) {
        report(2001, "cannot evaluate CAD edge " + std::to_string(edge.id));
        return false;
      }
      probes[i] = point.xyz;
      curvature[i] = point.curvature;
    }
    std::vector<double> density(kEdgeProbes + 1, 0.0);  // cumulated length over size
    for (int i = 1; i <= kEdgeProbes; ++i) {
      const double ds = length(probes[i] - probes[i - 1]);
      double bend = 0.0;
      if (i > 1) {
        const Point a = probes[i - 1] - probes[i - 2], b = probes[i] - probes[i - 1];
        const double la = length(a), lb = length(b);
        if (la > 0.0 && lb > 0.0) bend = std::acos(std::clamp(dot(a, b) / (la * lb), -1.0, 1.0)) / (0.5 * (la + lb));
      }
      const Point centre = middle(probes[i], probes[i - 1]);
      const double h = graded(size(wanted, std::max(bend, curvature[i]), centre), centre);
      density[i] = density[i - 1] + ds / h;
    }
    const int segments = std::max(1, static_cast<int>(std::lround(density.back())));
    EdgeSamples samples;
    samples.face = f;
    samples.record = edge;
    samples.tag = edge.tag;
    samples.t.push_back(edge.t0);
    for (int k = 1; k < segments; ++k) {
      const double target = density.back() * k / segments;
      const int i = static_cast<int>(std::upper_bound(density.begin(), density.end(), target) - density.begin());
      const double w = (target - density[i - 1]) / (density[i] - density[i - 1]);
      samples.t.push_back(ts[i - 1] + w * (ts[i] - ts[i - 1]));
    }
    samples.t.push_back(edge.t1);
    for (std::size_t k = 0; k < samples.t.size(); ++k) {
      double uv[2];
      SurfacePoint point;
      if (!pcurve(edge, samples.t[k], uv) || !face.evaluate(uv[0], uv[1], point)) return false;
      samples.xyz.push_back(point.xyz);
    }
    edges_[edge.id] = std::move(samples);
    return true;
  }

  void place_vertices(EdgeSamples& samples) {
    const std::size_t last = samples.t.size() - 1;
    samples.vertices.clear();
    for (std::size_t k = 0; k <= last; ++k)
      samples.vertices.push_back(k == 0      ? end_vertex(samples.record, 0, samples.xyz[k])
                                 : k == last ? end_vertex(samples.record, 1, samples.xyz[k])
                                             : add_vertex(samples.xyz[k], samples.tag));
  }

  // The segments of the sampled edges, as points with the size that they stand for.
  void gather_sources() {
    sources_.clear();
    for (const auto& [id, samples] : edges_)
      for (std::size_t k = 1; k < samples.xyz.size(); ++k)
        sources_.emplace_back(middle(samples.xyz[k - 1], samples.xyz[k]), length(samples.xyz[k] - samples.xyz[k - 1]));
  }

  // A size held to grow by at most gradation - 1 times the distance from any source.
  double graded(double h, const Point& at) const {
    if (parameters_.gradation <= 1.0) return h;
    for (const auto& [source, size] : sources_)
      h = std::min(h, size + (parameters_.gradation - 1.0) * length(at - source));
    return h;
  }

  bool mesh_face(std::size_t f, bool& shaped) {
    const Face& face = faces_[f];
    const tessiva_cad_face_record_t& record = face.record();
    // Lengths in (u, v) are scaled by the surface's stretch at the middle of its range, so that refinement works in
    // the surface's own metric (on a cylinder, u in radians times the radius).
    SurfacePoint centre;
    if (!face.evaluate(0.5 * (record.u_range[0] + record.u_range[1]), 0.5 * (record.v_range[0] + record.v_range[1]),
                       centre))
      return false;
    const double su = length(centre.du) > 0.0 ? length(centre.du) : 1.0,
                 sv = length(centre.dv) > 0.0 ? length(centre.dv) : 1.0;

    std::vector<Point2> points;
    std::vector<int> outputs;
    std::map<int, int> local;
    std::vector<std::array<int, 2>> segments;
    std::vector<Triangulation::Segment> kinds;  // an edge with the face on both sides is inside the region
    for (const tessiva_cad_edge_record_t& edge : face_edges_[f]) {
      const EdgeSamples& samples = edges_.at(edge.id);
      int previous = -1;
      for (std::size_t k = 0; k < samples.t.size(); ++k) {
        const int vertex = samples.vertices[k];
        auto [at, added] = local.emplace(vertex, static_cast<int>(points.size()));
        if (added) {
          double uv[2];
          if (!pcurve(edge, samples.t[k], uv)) return false;
          points.push_back({uv[0] * su, uv[1] * sv});
          outputs.push_back(vertex);
        }
        if (previous >= 0) {
          segments.push_back({previous, at->second});
          kinds.push_back(edge.property == TESSIVA_CAD_EDGE_BOTH_SIDES ? Triangulation::Segment::kInner
                                                                       : Triangulation::Segment::kLoop);
        }
        previous = at->second;
      }
    }
    Triangulation triangulation(points);
    if (!triangulation.complete()) {
      report(2004, "two boundary points of CAD face " + std::to_string(record.id) + " meet in its parameter plane");
      return false;
    }
    for (std::size_t k = 0; k < segments.size(); ++k)
      if (!triangulation.constrain(segments[k][0], segments[k][1], kinds[k])) {
        report(2002, "the loops of CAD face " + std::to_string(record.id) + " cross or touch");
        return false;
      }
    triangulation.keep_region();

    const Sizing face_sizing = sizing(maps_.face, record.id);
    bool evaluation_failed = false;
    const auto misses = [&](double min_angle_degrees, double length_factor, const Point2& a, const Point2& b,
                            const Point2& c) {
      const double min_cos = std::cos(min_angle_degrees * std::numbers::pi / 180.0);
      SurfacePoint pa, pb, pc, pm;
      if (!face.evaluate(a.x / su, a.y / sv, pa) || !face.evaluate(b.x / su, b.y / sv, pb) ||
          !face.evaluate(c.x / su, c.y / sv, pc) ||
          !face.evaluate((a.x + b.x + c.x) / (3.0 * su), (a.y + b.y + c.y) / (3.0 * sv), pm)) {
        evaluation_failed = true;
        return false;
      }
      const Point* corners[3] = {&pa.xyz, &pb.xyz, &pc.xyz};
      const double h =
          graded(size(face_sizing, std::max({pa.curvature, pb.curvature, pc.curvature, pm.curvature}), pm.xyz), pm.xyz);
      for (int i = 0; i < 3; ++i) {
        const Point e1 = *corners[(i + 1) % 3] - *corners[i], e2 = *corners[(i + 2) % 3] - *corners[i];
        const double l1 = length(e1), l2 = length(e2);
        if (l1 > length_factor * h) return true;
        if (l1 > 0.0 && l2 > 0.0 && dot(e1, e2) / (l1 * l2) > min_cos) return true;
      }
      return false;
    };
    triangulation.refine([&](const Point2& a, const Point2& b,
                             const Point2& c) { return misses(kAimedMinAngleDegrees, kAimedLengthFactor, a, b, c); },
                         kMaxFacePoints);
    const std::vector<Point2> all = triangulation.points();
    const std::vector<std::array<int, 3>> triangles = triangulation.triangles();
    std::size_t remaining = 0;
    for (const auto& triangle : triangles) {
      if (misses(kAcceptedMinAngleDegrees, kAcceptedLengthFactor, all[triangle[0]], all[triangle[1]], all[triangle[2]]))
        ++remaining;
    }
    if (evaluation_failed) {
      report(2003, "cannot evaluate the surface of CAD face " + std::to_string(record.id));
      return false;
    }
    shaped = remaining == 0;
    if (!shaped)
      report(1001, std::to_string(remaining) + " triangles of CAD face " + std::to_string(record.id) +
                       " miss the wanted size or shape");

    for (std::size_t k = outputs.size(); k < all.size(); ++k) {
      SurfacePoint point;
      if (!face.evaluate(all[k].x / su, all[k].y / sv, point)) return false;
      outputs.push_back(add_vertex(point.xyz, record.tag));
    }
    for (const auto& triangle : triangles)
      triangles_.push_back({outputs[triangle[0]], outputs[triangle[1]], outputs[triangle[2]], record.tag});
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
    for (const auto& [id, samples] : edges_) edge_count += samples.vertices.size() - 1;
    if (tessiva_mesh_set_edge_count(&mesh, static_cast<int>(edge_count)) != 0) return false;
    int index = 0;
    for (const auto& [id, samples] : edges_)
      for (std::size_t k = 1; k < samples.vertices.size(); ++k) {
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
  double default_max_ = 1.0;
  std::vector<Face> faces_;
  std::vector<std::vector<tessiva_cad_edge_record_t>> face_edges_;
  std::map<int, int> cad_vertices_;  // CAD vertex id to output vertex
  std::map<int, EdgeSamples> edges_;
  std::vector<std::pair<Point, double>> sources_;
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
