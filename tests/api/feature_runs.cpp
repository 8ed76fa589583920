/*
 * Meshes a surface under one row of a feature table in a forked child, and turns what happens
 * there into a verdict with a line of detail. run_guarded forks and then reads a pipe until the
 * child closes it or the time is up. Meanwhile run_child applies the row's settings, computes,
 * checks that the mesh is sound and then asks loss_of whether the feature kept what its row
 * promises. The verdict travels back as the exit code and the detail as the pipe's bytes, so the
 * numbering of Verdict is shared by both processes. loss_of measures the elements against
 * closed_volume, which gives the volume enclosed by the input, or a negative number when there is
 * none to compare with.
 */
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
#include "kernel/geometry/proximity.h"

namespace tfe::test {
namespace {

// A unit cube has a diagonal of 1.732, so the height passed on is 0.0866.
constexpr double kLayerShare = 0.05;  // of the diagonal of the bounding box, for the height of each layer
constexpr int kLayerCount = 2;

constexpr double kOnSurface = 1e-3;  // of the diagonal of the input's box, for a vertex kept on the surface

// The volume of the elements of each domain, by its tag.
std::map<int, double> volume_by_domain(const tessiva_mesh_t* mesh) {
  const std::vector<MeshPoint> points = mesh_points(mesh);
  std::map<int, double> six;
  // Vertex numbers start at 1 and entry 0 stands for no vertex, so fewer than two entries mean an
  // empty mesh, and points[1] below would not exist.
  if (points.size() < 2) return six;
  for (const ElementKind& kind : element_kinds()) {
    int count = 0;
    kind.count(mesh, &count);
    for (int e = 1; e <= count; ++e) {
      std::array<int, 8> ids{};
      int tag = 0;
      kind.vertices(mesh, e, ids.data());
      kind.tag(mesh, e, &tag);
      // Sums six times the volume, so that the division is done once for each tag at the end. The
      // ids array has room for eight corners, and the span passes on just those that this kind
      // has.
      six[tag] += six_volume_of(kind, std::span<const int>(ids.data(), static_cast<std::size_t>(kind.corners)), points,
                                points[1]);
    }
  }
  for (auto& [tag, volume] : six) volume /= 6;
  return six;
}

// The box of the vertices of the boundary triangles and quadrangles.
Box boundary_box(const tessiva_mesh_t* mesh) {
  const std::vector<MeshPoint> points = mesh_points(mesh);
  Box box;
  for_each_listed_face(mesh, [&](std::span<const int> ids) {
    // Takes in the vertices that a listed face uses, so an interior or unused vertex has no say in
    // the box.
    for (const int v : ids) box.include(to_vec3(points[static_cast<std::size_t>(v)].data()));
  });
  return box;
}

Box box_of(const HostMesh& surface) {
  Box box;
  for (const Vec3& p : surface.points) box.include(p);
  return box;
}

std::string share_text(double got, double wanted) {
  // For 0.99 against 1 this reads "0.990000 of 1.000000 (-1.000000 %)"; a minus sign means that
  // volume is missing.
  return std::to_string(got) + " of " + std::to_string(wanted) + " (" + std::to_string((got / wanted - 1) * 100) +
         " %)";
}

// The farthest that a vertex of a boundary triangle or quadrangle lies from the surface's triangles. The distances are
// taken with the surface's box brought to a unit diagonal, as the engine works, so that the distance function reads no
// triangle of a tiny model as degenerate and measures to its sides.
double farthest_from(const HostMesh& surface, const tessiva_mesh_t* mesh) {
  const Box box = box_of(surface);
  const double diagonal = norm(box.extent());
  // Written as a negation so that a NaN diagonal returns here as well. A surface shrunk to one
  // point has diagonal 0, by which unit would divide.
  if (!(diagonal > 0)) return 0;
  const auto unit = [&](const Vec3& p) { return (p - box.min) / diagonal; };
  const std::vector<MeshPoint> points = mesh_points(mesh);
  // A set, because neighbouring faces share vertices and each vertex is measured against every
  // triangle of the surface.
  std::set<int> boundary;
  for_each_listed_face(mesh, [&](std::span<const int> ids) { boundary.insert(ids.begin(), ids.end()); });
  double farthest = 0;
  for (const int v : boundary) {
    const Vec3 p = unit(to_vec3(points[static_cast<std::size_t>(v)].data()));
    double nearest = kInfinity;
    for (const Element<3>& t : surface.triangles) {
      const auto& c = t.vertices;
      // The distance function gives a square, which is enough for finding the least; the root is
      // taken once for each vertex, after the loop.
      nearest =
          std::min(nearest, tfe_geom_point_triangle_distance(p, unit(surface.point(c[0])), unit(surface.point(c[1])),
                                                             unit(surface.point(c[2]))));
    }
    farthest = std::max(farthest, std::sqrt(nearest));
  }
  // Back from the unit diagonal to the input's own lengths: 0.0005 with a diagonal of 2 is 0.001.
  return farthest * diagonal;
}

// A vertex of the mesh outside the surface's box, or 0.
int vertex_outside(const HostMesh& surface, const tessiva_mesh_t* mesh) {
  const Box bounds = box_of(surface);
  const std::vector<MeshPoint> points = mesh_points(mesh);
  // Starts at 1, the first real vertex, which leaves 0 free to mean that none is outside.
  for (std::size_t v = 1; v < points.size(); ++v) {
    if (!bounds.contains(to_vec3(points[v].data()))) return static_cast<int>(v);
  }
  return 0;
}

// The child's side: meshes, judges, and tells the verdict by its exit code and the detail through the pipe.
[[noreturn]] void run_child(const HostMesh& surface, const Feature& feature, int pipe) {
  // Starts as Sound with no detail; the branches below replace it only when something is wrong.
  Outcome outcome;
  {
    // The inner block makes the host and the size specification end before _exit, which runs no
    // destructors.
    Host host(surface, feature.settings);
    // Declared after the host, so it is deleted before the host goes. It lives until the mesh has
    // been computed and judged.
    std::unique_ptr<tessiva_tfe_size_specification_t, void (*)(tessiva_tfe_size_specification_t*)> sizes(
        nullptr, tessiva_tfe_size_specification_delete);
    if (feature.layered_tags != 0) {
      sizes.reset(tessiva_tfe_size_specification_new(host.context));
      // Many elements share a tag; the set gives each tag one constraint.
      std::set<int> tags;
      for (const Element<3>& t : surface.triangles) tags.insert(t.tag);
      for (const Element<4>& q : surface.quadrangles) tags.insert(q.tag);
      const double height = kLayerShare * norm(box_of(surface).extent());
      for (const int tag : tags) {
        // With layered_tags at -1 every tag passes; with 1 the others are skipped.
        if (feature.layered_tags > 0 && tag != feature.layered_tags) continue;
        tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(sizes.get(), height,
                                                                                              kLayerCount, 0, tag, -1);
      }
      tessiva_tfe_session_set_size_specification(host.session, sizes.get());
    }
    const int status = host.compute();
    if (status < 0) {
      const std::string errors = host.errors();
      // A refusal needs both the plain error status and a message. Any other negative status, or
      // an error that says nothing, counts as Unsound.
      outcome = {status == TESSIVA_STATUS_ERROR && !errors.empty() ? Verdict::Refused : Verdict::Unsound,
                 "status " + std::to_string(status) + ": " + errors};
    } else if (const std::string fault = unsoundness_of(host.mesh(), QuadrangleSplits::Allowed); !fault.empty()) {
      // Soundness comes before the volumes, since a sum over inverted or overlapping elements
      // could match the input by chance.
      outcome = {Verdict::Unsound, fault};
    } else if (const std::string loss = loss_of(surface, feature, host.mesh()); !loss.empty()) {
      outcome = {Verdict::WrongVolume, loss};
    }
  }
  const std::string& text = outcome.detail;
  // One write may take only part of the text, so the loop goes on from where it stopped. If
  // writing fails the detail is cut short, but the verdict still arrives by the exit code.
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t written = write(pipe, text.data() + done, text.size() - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  close(pipe);
  // Leaves without exit handlers and without flushing stdio buffers, both of which the child has
  // inherited from the parent.
  _exit(static_cast<int>(outcome.verdict));
}

}  // namespace

const std::vector<Feature>& features() {
  // The tolerances are shares of a volume: with 1e-9, an input that encloses 2 may be missed by
  // 2e-9.
  constexpr Kept kExactVolume{.what = Keeps::Volume, .tolerance = 1e-9};
  // Where quadrangles or the sides of prisms may be split along either diagonal.
  constexpr Kept kVolumeOfSplitSides{.what = Keeps::Volume, .tolerance = 1e-6};
  // A surface that the optimiser may change keeps its vertices within kOnSurface of the input, its volume within 1 %.
  constexpr Kept kReshapedSurface{.what = Keeps::Surface, .tolerance = 1e-2};
  constexpr Kept kBoxAndModel{.what = Keeps::ModelInBox, .tolerance = 1e-9};
  constexpr Kept kWrappedSolid{.what = Keeps::Wrapped, .tolerance = 1e-9};
  // Built at the first call and kept until the program ends, so references to its rows, such as
  // those from feature_named, stay valid.
  static const std::vector<Feature> table{
      {.name = "core", .settings = {}, .kept = kExactVolume},
      {.name = "surface optimisation", .settings = {{"surface_optimisation", "yes"}}, .kept = kReshapedSurface},
      {.name = "surface optimisation with density",
       .settings = {{"surface_optimisation", "yes"}, {"surface_optimisation_density", "yes"}},
       .kept = kReshapedSurface},
      // Relative, so that a surface scaled far down asks the same of the optimiser as one of unit size.
      {.name = "surface optimisation with a minimal edge length",
       .settings = {{"surface_optimisation", "yes"}, {"min_surface_edge_length", "0.03r"}},
       .kept = kReshapedSurface},
      {.name = "layers", .settings = {{"metric", "anisotropic"}}, .layered_tags = -1, .kept = kVolumeOfSplitSides},
      // The imprint reshapes the tags without layers with the surface optimiser's own stages, after swaps that keep
      // the surface where it is: it keeps what a surface optimisation keeps.
      {.name = "layers with imprinting",
       .settings = {{"metric", "anisotropic"}, {"boundary_layer_imprinting", "yes"}},
       .layered_tags = 1,
       .kept = kReshapedSurface},
      {.name = "box", .settings = {{"create_cfd_box", "1"}}, .kept = kBoxAndModel},
      {.name = "wide box", .settings = {{"create_cfd_box", "3"}}, .kept = kBoxAndModel},
      {.name = "symmetry side",
       .settings = {{"create_cfd_box", "1"}, {"create_cfd_box_symmetry", "z_min"}},
       .input = Input::Half,
       .kept = kBoxAndModel},
      {.name = "cartesian core", .settings = {{"element_generation", "cartesian"}}, .kept = kExactVolume},
      {.name = "quadrangles", .settings = {}, .input = Input::Quadrangles, .kept = kVolumeOfSplitSides},
      {.name = "wrap", .settings = {{"wrap_outside_component", "yes"}}, .kept = kWrappedSolid},
      {.name = "idealisation", .settings = {{"idealisation", "yes"}}, .kept = kVolumeOfSplitSides},
      {.name = "sub-domains", .settings = {{"number_of_subdomains", "3"}}, .kept = kExactVolume},
  };
  return table;
}

// Compares the text of the names, and throws on an unknown one rather than giving back a default
// row.
const Feature& feature_named(const std::string& name) {
  for (const Feature& feature : features()) {
    if (name == feature.name) return feature;
  }
  throw std::invalid_argument("no feature " + name);
}

const char* verdict_name(Verdict verdict) {
  // The names stand in the order of Verdict, so WrongVolume, number 3, gives "wrong volume". A new
  // verdict needs its name at the same place; at() throws for a number past the end.
  constexpr std::array<const char*, 6> kNames{"sound", "refused", "unsound", "wrong volume", "crashed", "hung"};
  return kNames.at(static_cast<std::size_t>(verdict));
}

std::string loss_of(const HostMesh& surface, const Feature& feature, const tessiva_mesh_t* mesh) {
  if (feature.kept.what == Keeps::Nothing) return {};
  // Comes before the closed volume is asked for, because this rule holds for an open input too,
  // which would return early below.
  if (feature.kept.what == Keeps::Wrapped) {
    if (const int v = vertex_outside(surface, mesh); v != 0)
      return "vertex " + std::to_string(v) + " is outside the input";
  }
  // A half model is open at its lowest z, so that height is the plane on which closed_volume
  // allows open edges.
  const std::optional<double> plane =
      feature.input == Input::Half ? std::optional<double>(box_of(surface).min.z) : std::nullopt;
  const double enclosed = closed_volume(surface, plane);
  // Without a positive enclosed volume there is nothing to measure against, and the feature counts
  // as having kept its input.
  if (enclosed <= 0) return {};
  const double tolerance = feature.kept.tolerance * enclosed;
  const double filled = element_volume(mesh);
  switch (feature.kept.what) {
    case Keeps::Nothing:
      return {};
    case Keeps::Surface: {
      const double diagonal = norm(box_of(surface).extent());
      // With a diagonal of 1.732 a boundary vertex may lie up to 0.001732 off the input.
      if (const double off = farthest_from(surface, mesh); off > kOnSurface * diagonal) {
        return "a boundary vertex lies " + std::to_string(off / diagonal) + " of the diagonal off the input";
      }
      // A surface that stayed close must also keep its volume, so the next case judges it with
      // this row's wider tolerance.
      [[fallthrough]];
    }
    case Keeps::Volume:
      return std::abs(filled - enclosed) > tolerance ? "volume " + share_text(filled, enclosed) : std::string();
    case Keeps::ModelInBox: {
      const Vec3 extent = boundary_box(mesh).extent();
      const double box = extent.x * extent.y * extent.z;
      // For a whole model the elements fill the box, model included. For a half model its body is
      // left out: a box of 64 around a half that encloses 2 should hold 62.
      const double around = plane ? box - enclosed : box;
      // Scaled by the box and not by the model, as the sum runs over the whole box and its
      // rounding grows with it.
      if (std::abs(filled - around) > feature.kept.tolerance * box) {
        return "the box holds " + share_text(filled, around);
      }
      // The half model is no part of the mesh, so no domain could match its volume.
      if (plane) return {};
      const std::map<int, double> domains = volume_by_domain(mesh);
      // Looks for the model by its volume, not by a fixed tag: with domains of 63 and 1, a model
      // that encloses 1 is found under either number.
      if (std::ranges::any_of(domains, [&](const auto& d) { return std::abs(d.second - enclosed) <= tolerance; })) {
        return {};
      }
      std::string volumes;
      for (const auto& [tag, volume] : domains) {
        volumes.append(" ").append(std::to_string(tag)).append(": ").append(std::to_string(volume));
      }
      return "no domain fills the model's " + std::to_string(enclosed) + "; by tag" + volumes;
    }
    case Keeps::Wrapped:
      // One-sided: a wrap may add volume, so only a shortfall beyond the tolerance counts.
      return filled < enclosed - tolerance ? "the wrap leaves a void: volume " + share_text(filled, enclosed)
                                           : std::string();
  }
  return {};
}

double closed_volume(const HostMesh& surface, std::optional<double> open_at_z) {
  if (surface.points.empty()) return -1;
  std::map<Edge, int> windings;  // +1 for each side along the edge's direction, -1 against
  // The first point is put in twice, so that entry 0 is a filler and vertex numbers index the list
  // directly.
  std::vector<MeshPoint> points{to_array(surface.points.front())};
  for (const Vec3& p : surface.points) points.push_back(to_array(p));
  // On the plane, the faces that would close the surface add nothing.
  MeshPoint origin = points[1];
  // Moves the reference point onto the plane, where a cone over any part of the missing side is
  // flat and has no volume. The sum is then right without that side.
  if (open_at_z) origin[2] = *open_at_z;
  double six = 0;
  const auto add = [&](std::span<const int> ring) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      // Takes each side of the ring with its successor, the last one back to the first. Two faces
      // that agree in winding run along their common edge in opposite directions: 2 to 5 adds 1, 5
      // to 2 takes 1 away, and the sum is 0.
      const int p = ring[i], q = ring[(i + 1) % ring.size()];
      windings[{std::min(p, q), std::max(p, q)}] += p < q ? 1 : -1;
    }
    // Adds six times the signed volume between the face and the reference point. Over a closed
    // surface the parts outside it cancel.
    six += six_volume_under(points, ring, origin);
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
  // Exact equality is enough, because loss_of takes the plane from the lowest z of these same
  // points.
  const auto on_plane = [&](int v) { return open_at_z && surface.point(v).z == *open_at_z; };
  for (const auto& [edge, winding] : windings) {
    // An edge from a vertex to itself comes from a face that names the vertex twice in a row.
    if (edge[0] == edge[1]) return -1;
    // A sum other than 0 marks an open or wrongly wound edge. It is let through only as a single
    // open side with both ends on the plane; without a plane it always rejects the surface.
    if (winding != 0 && !(std::abs(winding) == 1 && on_plane(edge[0]) && on_plane(edge[1]))) return -1;
  }
  return windings.empty() ? -1 : six / 6;
}

Outcome run_guarded(const HostMesh& surface, const Feature& feature, double seconds) {
  std::array<int, 2> ends{};
  if (pipe(ends.data()) != 0) throw std::runtime_error("no pipe");
  // Empties the stdio buffers first, or the child would hold a copy of the waiting text and could
  // print it again.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("no fork");
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a run does not outlive the harness
    close(ends[0]);
    run_child(surface, feature, ends[1]);
  }
  // The pipe ends for the reader only when no process holds its writing end. Were this copy left
  // open, read would never report the end and a finished child would look hung.
  close(ends[1]);

  Outcome outcome;
  // The steady clock is not moved by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool hung = false;
  for (pollfd readable{.fd = ends[0], .events = POLLIN, .revents = 0};;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      hung = true;
      break;
    }
    // A timeout or an interrupted wait goes back to the top, where the time left is worked out
    // anew, so interruptions do not extend the limit.
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    std::array<char, 4096> buffer{};
    const ssize_t got = read(ends[0], buffer.data(), buffer.size());
    // A crash ends up here as well, since the system closes the pipe of a process that dies.
    if (got <= 0) break;  // the child has closed its end
    outcome.detail.append(buffer.data(), static_cast<std::size_t>(got));
  }
  close(ends[0]);
  // Has to come before waitpid, which would otherwise wait on the hung child without limit.
  if (hung) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // Asked before the signal, because the SIGKILL sent above would read as a crash.
  if (hung) return {Verdict::Hung, "no end in " + std::to_string(seconds) + " s"};
  if (WIFSIGNALED(status)) return {Verdict::Crashed, "signal " + std::to_string(WTERMSIG(status))};
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // run_child exits with 0 to 3, Sound to WrongVolume. Another code means that something else
  // ended the process, and it must not be cast to Crashed or Hung.
  if (code < 0 || code > static_cast<int>(Verdict::WrongVolume)) {
    return {Verdict::Crashed, "exit code " + std::to_string(code) + " " + outcome.detail};
  }
  outcome.verdict = static_cast<Verdict>(code);
  return outcome;
}

void write_obj(const std::string& path, const HostMesh& surface, const Feature& feature) {
  std::ofstream out(path);
  // Seventeen significant digits bring a double back unchanged when the file is read.
  out.precision(17);
  out << "# " << feature.name;
  for (const auto& [name, value] : feature.settings) out << ' ' << name << '=' << value;
  if (feature.layered_tags != 0) out << " (layers on " << (feature.layered_tags < 0 ? "every tag" : "tag 1") << ')';
  out << '\n';
  for (const Vec3& p : surface.points) out << "v " << p.x << ' ' << p.y << ' ' << p.z << '\n';
  int tag = 0;
  const auto element = [&](const auto& e) {
    // Starts a group only where the tag differs from the last one written, and remembers it. The
    // running tag carries over from the triangles to the quadrangles.
    if (e.tag != tag) out << "g " << (tag = e.tag) << '\n';
    out << 'f';
    // OBJ counts vertices from 1, as the surface does, so the numbers go out as they are.
    for (const int v : e.vertices) out << ' ' << v;
    out << '\n';
  };
  for (const Element<3>& t : surface.triangles) element(t);
  for (const Element<4>& q : surface.quadrangles) element(q);
}

}  // namespace tfe::test
