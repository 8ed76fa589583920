#include "api/feature_runs.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <span>
#include <stdexcept>

#include "kernel/geometry/box.h"

namespace tfe::test {
namespace {

constexpr double kLayerShare = 0.05;  // of the diagonal of the bounding box, for the height of each layer
constexpr int kLayerCount = 2;

using Corners = std::vector<int>;  // positions of an element's vertices
using Face = std::vector<int>;     // vertex ids

// An element kind: its corner tetrahedra, positive for a sound element however its quadrangles are split, and its
// faces, wound out of it.
struct Kind {
  const char* name;
  int (*count)(const tessiva_mesh_t*, int*);
  int (*vertices)(const tessiva_mesh_t*, int, int*);
  int corners;
  std::vector<std::array<int, 4>> corner_tetrahedra;
  std::vector<Corners> faces;
};

const std::array<Kind, 4>& kinds() {
  static const std::array<Kind, 4> table{{
      {"tetrahedron",
       tessiva_mesh_get_tetrahedron_count,
       tessiva_mesh_get_tetrahedron_vertices,
       4,
       {{0, 1, 2, 3}},
       {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}}},
      {"pyramid",
       tessiva_mesh_get_pyramid_count,
       tessiva_mesh_get_pyramid_vertices,
       5,
       {{3, 0, 1, 4}, {0, 1, 2, 4}, {1, 2, 3, 4}, {2, 3, 0, 4}},
       {{3, 2, 1, 0}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}},
      {"prism",
       tessiva_mesh_get_prism_count,
       tessiva_mesh_get_prism_vertices,
       6,
       {{0, 1, 2, 3}, {1, 2, 0, 4}, {2, 0, 1, 5}, {3, 5, 4, 0}, {4, 3, 5, 1}, {5, 4, 3, 2}},
       {{2, 1, 0}, {3, 4, 5}, {1, 4, 3, 0}, {2, 5, 4, 1}, {0, 3, 5, 2}}},
      {"hexahedron",
       tessiva_mesh_get_hexahedron_count,
       tessiva_mesh_get_hexahedron_vertices,
       8,
       {{0, 1, 3, 4}, {1, 2, 0, 5}, {2, 3, 1, 6}, {3, 0, 2, 7}, {4, 7, 5, 0}, {5, 4, 6, 1}, {6, 5, 7, 2}, {7, 6, 4, 3}},
       {{3, 2, 1, 0}, {1, 5, 4, 0}, {2, 6, 5, 1}, {3, 7, 6, 2}, {0, 4, 7, 3}, {5, 6, 7, 4}}},
  }};
  return table;
}

std::vector<Vec3> points_of(const tessiva_mesh_t* mesh) {
  int count = 0;
  tessiva_mesh_get_vertex_count(mesh, &count);
  std::vector<Vec3> points(count + 1);
  for (int v = 1; v <= count; ++v) {
    std::array<double, 3> xyz{};
    tessiva_mesh_get_vertex_coordinates(mesh, v, xyz.data());
    points[v] = to_vec3(xyz.data());
  }
  return points;
}

// Calls visit(kind, the element's vertex ids) for every element of every kind.
template <typename Visit>
void for_each_element(const tessiva_mesh_t* mesh, Visit visit) {
  for (const Kind& kind : kinds()) {
    int count = 0;
    kind.count(mesh, &count);
    for (int e = 1; e <= count; ++e) {
      std::array<int, 8> ids{};
      kind.vertices(mesh, e, ids.data());
      visit(kind, std::span<const int>(ids.data(), kind.corners));
    }
  }
}

// Six times the volume under a face towards the origin, its quadrangles split at their vertex of the smallest id, so
// that two elements on one face, and a surface on it, split it alike and their shares cancel or match exactly.
double six_volume_under(const std::vector<Vec3>& points, std::span<const int> ring, const Vec3& origin) {
  const auto first = std::ranges::min_element(ring);
  const std::size_t start = static_cast<std::size_t>(first - ring.begin());
  double six = 0;
  for (std::size_t k = 1; k + 1 < ring.size(); ++k) {
    const Vec3 a = points[static_cast<std::size_t>(ring[start])] - origin;
    const Vec3 b = points[static_cast<std::size_t>(ring[(start + k) % ring.size()])] - origin;
    const Vec3 c = points[static_cast<std::size_t>(ring[(start + k + 1) % ring.size()])] - origin;
    six += dot(a, cross(b, c));
  }
  return six;
}

Face sorted_face(std::span<const int> ids, const Corners& local) {
  Face face;
  for (const int corner : local) face.push_back(ids[corner]);
  std::ranges::sort(face);
  return face;
}

// The boundary faces that the mesh lists: its triangles and quadrangles.
std::set<Face> listed_faces(const tessiva_mesh_t* mesh) {
  std::set<Face> listed;
  int count = 0;
  tessiva_mesh_get_triangle_count(mesh, &count);
  for (int f = 1; f <= count; ++f) {
    Face face(3);
    tessiva_mesh_get_triangle_vertices(mesh, f, face.data());
    std::ranges::sort(face);
    listed.insert(face);
  }
  tessiva_mesh_get_quadrangle_count(mesh, &count);
  for (int q = 1; q <= count; ++q) {
    Face face(4);
    tessiva_mesh_get_quadrangle_vertices(mesh, q, face.data());
    std::ranges::sort(face);
    listed.insert(face);
  }
  return listed;
}

// The child's side: meshes, judges, and tells the verdict by its exit code and the detail through the pipe.
[[noreturn]] void run_child(const HostMesh& surface, const Feature& feature, int pipe) {
  Outcome outcome;
  {
    Host host(surface, feature.settings);
    std::unique_ptr<tessiva_tfe_size_specification_t, void (*)(tessiva_tfe_size_specification_t*)> sizes(
        nullptr, tessiva_tfe_size_specification_delete);
    if (feature.layered_tags != 0) {
      sizes.reset(tessiva_tfe_size_specification_new(host.context));
      std::set<int> tags;
      for (const Element<3>& t : surface.triangles) tags.insert(t.tag);
      for (const Element<4>& q : surface.quadrangles) tags.insert(q.tag);
      Box bounds;
      for (const Vec3& p : surface.points) bounds.include(p);
      const double height = kLayerShare * norm(bounds.extent());
      for (const int tag : tags) {
        if (feature.layered_tags > 0 && tag != feature.layered_tags) continue;
        tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes.get(), height,
                                                                                              kLayerCount, 0, tag, -1);
      }
      tessiva_tfe_session_set_size_specification(host.session, sizes.get());
    }
    const int status = host.compute();
    if (status < 0) {
      const std::string errors = host.errors();
      outcome = {status == TESSIVA_STATUS_ERROR && !errors.empty() ? Verdict::Refused : Verdict::Unsound,
                 "status " + std::to_string(status) + ": " + errors};
    } else if (const std::string fault = unsoundness_of(host.mesh()); !fault.empty()) {
      outcome = {Verdict::Unsound, fault};
    } else if (const double enclosed = closed_volume(surface); feature.volume_tolerance >= 0 && enclosed > 0) {
      const double filled = element_volume(host.mesh());
      if (std::abs(filled - enclosed) > feature.volume_tolerance * enclosed) {
        outcome = {Verdict::WrongVolume, "volume " + std::to_string(filled) + " of " + std::to_string(enclosed)};
      }
    }
  }
  const std::string& text = outcome.detail;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t written = write(pipe, text.data() + done, text.size() - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  close(pipe);
  _exit(static_cast<int>(outcome.verdict));
}

}  // namespace

const std::vector<Feature>& features() {
  static const std::vector<Feature> table{
      {.name = "core", .settings = {}, .volume_tolerance = 1e-9},
      {.name = "surface optimisation", .settings = {{"surface_optimisation", "yes"}}},
      {.name = "surface optimisation with density",
       .settings = {{"surface_optimisation", "yes"}, {"surface_optimisation_density", "yes"}}},
      {.name = "surface optimisation with a minimal edge length",
       .settings = {{"surface_optimisation", "yes"}, {"min_surface_edge_length", "0.05"}}},
      {.name = "layers", .settings = {{"metric", "anisotropic"}}, .layered_tags = -1, .volume_tolerance = 1e-6},
      {.name = "layers with imprinting",
       .settings = {{"metric", "anisotropic"}, {"boundary_layer_imprinting", "yes"}},
       .layered_tags = 1,
       .volume_tolerance = 1e-6},
      {.name = "box", .settings = {{"create_cfd_box", "1"}}},
      {.name = "wide box", .settings = {{"create_cfd_box", "3"}}},
      {.name = "symmetry side",
       .settings = {{"create_cfd_box", "1"}, {"create_cfd_box_symmetry", "z_min"}},
       .input = Input::Half},
      {.name = "cartesian core", .settings = {{"element_generation", "cartesian"}}, .volume_tolerance = 1e-9},
      {.name = "quadrangles", .settings = {}, .input = Input::Quadrangles, .volume_tolerance = 1e-6},
      {.name = "wrap", .settings = {{"wrap_outside_component", "yes"}}},
      {.name = "idealisation", .settings = {{"idealisation", "yes"}}, .volume_tolerance = 1e-6},
      {.name = "sub-domains", .settings = {{"number_of_subdomains", "3"}}, .volume_tolerance = 1e-9},
  };
  return table;
}

const Feature& feature_named(const std::string& name) {
  for (const Feature& feature : features()) {
    if (name == feature.name) return feature;
  }
  throw std::invalid_argument("no feature " + name);
}

const char* verdict_name(Verdict verdict) {
  constexpr std::array<const char*, 6> kNames{"sound", "refused", "unsound", "wrong volume", "crashed", "hung"};
  return kNames.at(static_cast<std::size_t>(verdict));
}

std::string unsoundness_of(const tessiva_mesh_t* mesh) {
  const std::vector<Vec3> points = points_of(mesh);
  for (std::size_t v = 1; v < points.size(); ++v) {
    if (!is_finite(points[v])) return "vertex " + std::to_string(v) + " is not finite";
  }
  std::map<Face, int> uses;
  int elements = 0;
  std::string fault;
  for_each_element(mesh, [&](const Kind& kind, std::span<const int> ids) {
    ++elements;
    for (const int v : ids) {
      if (v < 1 || v >= static_cast<int>(points.size())) fault = std::string("a ") + kind.name + " names no vertex";
    }
    if (!fault.empty()) return;
    for (const auto& [a, b, c, d] : kind.corner_tetrahedra) {
      const int sign = tfe_geom_exact_orientation_sign(points[ids[a]], points[ids[b]], points[ids[c]], points[ids[d]]);
      if (sign <= 0 && fault.empty()) fault = std::string("a ") + kind.name + " is not positive at a corner";
    }
    for (const Corners& local : kind.faces) ++uses[sorted_face(ids, local)];
  });
  if (!fault.empty()) return fault;
  if (elements == 0) return "no elements";

  const std::set<Face> listed = listed_faces(mesh);
  // A boundary quadrangle that no pyramid fits may be met by two triangles, under a warning: each is three of its
  // corners. A quadrangle that is also the face of an element is met by that element alone.
  std::set<Face> halves;
  for (const Face& face : listed) {
    if (face.size() != 4 || uses.contains(face)) continue;
    for (std::size_t left_out = 0; left_out < 4; ++left_out) {
      Face half;
      for (std::size_t i = 0; i < 4; ++i) {
        if (i != left_out) half.push_back(face[i]);
      }
      halves.insert(half);
    }
  }
  std::map<Edge, int> boundary_edges;
  for (const auto& [face, count] : uses) {
    if (count > 2) return "a face is shared by " + std::to_string(count) + " elements";
    if (count == 2) continue;
    if (!listed.contains(face) && !halves.contains(face)) {
      return "a face of " + std::to_string(face.size()) + " vertices ends the mesh unlisted";
    }
    // The sorted vertices of a quadrangle do not give its sides; its corners in order do, through the elements.
    if (face.size() == 3) {
      for (const Edge& side : std::array<Edge, 3>{{{face[0], face[1]}, {face[1], face[2]}, {face[0], face[2]}}}) {
        ++boundary_edges[side];
      }
    }
  }
  for_each_element(mesh, [&](const Kind& kind, std::span<const int> ids) {
    for (const Corners& local : kind.faces) {
      if (local.size() != 4 || uses[sorted_face(ids, local)] != 1) continue;
      for (std::size_t i = 0; i < 4; ++i) {
        const int p = ids[local[i]], q = ids[local[(i + 1) % 4]];
        ++boundary_edges[{std::min(p, q), std::max(p, q)}];
      }
    }
  });
  for (const auto& [edge, count] : boundary_edges) {
    if (count % 2 != 0) return "the boundary is open at edge " + testing::PrintToString(edge);
  }
  return {};
}

double element_volume(const tessiva_mesh_t* mesh) {
  const std::vector<Vec3> points = points_of(mesh);
  if (points.size() < 2) return 0;
  double six = 0;
  for_each_element(mesh, [&](const Kind& kind, std::span<const int> ids) {
    for (const Corners& local : kind.faces) {
      Face ring;
      for (const int corner : local) ring.push_back(ids[corner]);
      six += six_volume_under(points, ring, points[1]);
    }
  });
  return six / 6;
}

double closed_volume(const HostMesh& surface) {
  std::map<Edge, int> windings;  // +1 for each side along the edge's direction, -1 against
  if (surface.points.empty()) return -1;
  std::vector<Vec3> points{surface.points.front()};
  points.insert(points.end(), surface.points.begin(), surface.points.end());
  double six = 0;
  const auto add = [&](std::span<const int> ring) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const int p = ring[i], q = ring[(i + 1) % ring.size()];
      windings[{std::min(p, q), std::max(p, q)}] += p < q ? 1 : -1;
    }
    six += six_volume_under(points, ring, points[1]);
  };
  for (const Element<3>& t : surface.triangles) add(t.vertices);
  for (const Element<4>& q : surface.quadrangles) {
    // A warped quadrangle encloses one volume or another, as its diagonal goes.
    const auto& v = q.vertices;
    if (tfe_geom_exact_orientation_sign(surface.point(v[0]), surface.point(v[1]), surface.point(v[2]),
                                        surface.point(v[3])) != 0) {
      return -1;
    }
    add(v);
  }
  for (const auto& [edge, winding] : windings) {
    if (winding != 0 || edge[0] == edge[1]) return -1;
  }
  return windings.empty() ? -1 : six / 6;
}

Outcome run_guarded(const HostMesh& surface, const Feature& feature, double seconds) {
  std::array<int, 2> ends{};
  if (pipe(ends.data()) != 0) throw std::runtime_error("no pipe");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("no fork");
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a run does not outlive the harness
    close(ends[0]);
    run_child(surface, feature, ends[1]);
  }
  close(ends[1]);

  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool hung = false;
  for (pollfd readable{.fd = ends[0], .events = POLLIN, .revents = 0};;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      hung = true;
      break;
    }
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    std::array<char, 4096> buffer{};
    const ssize_t got = read(ends[0], buffer.data(), buffer.size());
    if (got <= 0) break;  // the child has closed its end
    outcome.detail.append(buffer.data(), static_cast<std::size_t>(got));
  }
  close(ends[0]);
  if (hung) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (hung) return {Verdict::Hung, "no end in " + std::to_string(seconds) + " s"};
  if (WIFSIGNALED(status)) return {Verdict::Crashed, "signal " + std::to_string(WTERMSIG(status))};
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code < 0 || code > static_cast<int>(Verdict::WrongVolume)) {
    return {Verdict::Crashed, "exit code " + std::to_string(code) + " " + outcome.detail};
  }
  outcome.verdict = static_cast<Verdict>(code);
  return outcome;
}

void write_obj(const std::string& path, const HostMesh& surface, const Feature& feature) {
  std::ofstream out(path);
  out.precision(17);
  out << "# " << feature.name;
  for (const auto& [name, value] : feature.settings) out << ' ' << name << '=' << value;
  if (feature.layered_tags != 0) out << " (layers on " << (feature.layered_tags < 0 ? "every tag" : "tag 1") << ')';
  out << '\n';
  for (const Vec3& p : surface.points) out << "v " << p.x << ' ' << p.y << ' ' << p.z << '\n';
  int tag = 0;
  const auto element = [&](const auto& e) {
    if (e.tag != tag) out << "g " << (tag = e.tag) << '\n';
    out << 'f';
    for (const int v : e.vertices) out << ' ' << v;
    out << '\n';
  };
  for (const Element<3>& t : surface.triangles) element(t);
  for (const Element<4>& q : surface.quadrangles) element(q);
}

}  // namespace tfe::test
