// Meshing through the C interface, and judging what comes back:
//
//   Host host(sphere(4), {{"gradation", "1"}});
//   ASSERT_EQ(host.compute(), 0) << host.errors();
//   EXPECT_TRUE(fills(host.result(), sphere(4)));
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "api/surfaces.h"
#include "kernel/geometry/exact_orientation.h"
#include "kernel/mesh/local_numbering.h"
#include "support/session_fixture.h"

namespace tfe::test {

// The functions of the mesh-data library for one kind of element.
struct ElementAccess {
  int (*set_count)(tessiva_mesh_t*, int);
  int (*get_count)(const tessiva_mesh_t*, int*);
  // The three setters share one signature, as do the three getters, so an index picks the
  // property: 0, 1 and 2 mean the same in both arrays.
  std::array<int (*)(tessiva_mesh_t*, int, const int*), 3> set;  // vertices, tag, required
  std::array<int (*)(const tessiva_mesh_t*, int, int*), 3> get;
};

// Calls visit(the elements of a kind, its access) for each kind.
template <typename Mesh, typename Visit>
void for_each_kind(Mesh& mesh, Visit visit) {
// Pastes the kind into the names of the library's functions. The initialisers follow the order of
// ElementAccess's fields, so a change to one needs the same change in the other.
#define TFE_ACCESS(kind)                                                                                             \
  ElementAccess {                                                                                                    \
    tessiva_mesh_set_##kind##_count, tessiva_mesh_get_##kind##_count,                                                \
        {tessiva_mesh_set_##kind##_vertices, tessiva_mesh_set_##kind##_tag,                                          \
         tessiva_mesh_set_##kind##_required_property},                                                               \
    {                                                                                                                \
      tessiva_mesh_get_##kind##_vertices, tessiva_mesh_get_##kind##_tag, tessiva_mesh_get_##kind##_required_property \
    }                                                                                                                \
  }
  // The lists hold different element types, so visit has to be generic, as the lambdas with auto
  // parameters below are.
  visit(mesh.edges, TFE_ACCESS(edge));
  visit(mesh.triangles, TFE_ACCESS(triangle));
  visit(mesh.quadrangles, TFE_ACCESS(quadrangle));
  visit(mesh.tetrahedra, TFE_ACCESS(tetrahedron));
#undef TFE_ACCESS
}

// A new mesh, which the context owns.
inline tessiva_mesh_t* write_mesh(tessiva_context_t* context, const HostMesh& source) {
  tessiva_mesh_t* mesh = tessiva_mesh_new_in_memory(context);
  // The count is set before the vertices are filled in by number. Numbers start at 1, hence the
  // increment before each use: points[0] becomes vertex 1.
  tessiva_mesh_set_vertex_count(mesh, source.vertex_count());
  int index = 0;
  for (const Vec3& p : source.points) tessiva_mesh_set_vertex_coordinates(mesh, ++index, to_array(p).data());
  index = 0;
  for (const int tag : source.point_tags) tessiva_mesh_set_vertex_tag(mesh, ++index, &tag);

  for_each_kind(source, [&](const auto& elements, const ElementAccess& access) {
    access.set_count(mesh, static_cast<int>(elements.size()));
    int k = 0;
    for (const auto& element : elements) {
      const int required = element.required ? 1 : 0;
      // Steps k on to the next element; the two calls after it use the same k, so this one has to
      // stay first.
      access.set[0](mesh, ++k, element.vertices.data());
      access.set[1](mesh, k, &element.tag);
      access.set[2](mesh, k, &required);
    }
  });

  tessiva_mesh_set_subdomain_count(mesh, static_cast<int>(source.seeds.size()));
  index = 0;
  for (const Seed& seed : source.seeds) {
    tessiva_mesh_set_subdomain_description(mesh, ++index, seed.tag, seed.kind, seed.face, seed.orientation);
  }
  return mesh;
}

// Empty for a null mesh.
inline HostMesh read_mesh(const tessiva_mesh_t* mesh) {
  HostMesh copy;
  int count = 0;
  // A failed status returns the empty copy before anything else is read.
  if (tessiva_mesh_get_vertex_count(mesh, &count) != 0) return copy;
  for (int v = 1; v <= count; ++v) {
    std::array<double, 3> xyz{};
    tessiva_mesh_get_vertex_coordinates(mesh, v, xyz.data());
    copy.points.push_back(to_vec3(xyz.data()));
    // Appends a zero tag and lets the library write straight into it, so that point_tags keeps one
    // entry for each point.
    tessiva_mesh_get_vertex_tag(mesh, v, &copy.point_tags.emplace_back());
  }

  for_each_kind(copy, [&](auto& elements, const ElementAccess& access) {
    access.get_count(mesh, &count);
    for (int k = 1; k <= count; ++k) {
      // The reference is good until the next element is appended, which is after all three
      // properties have been read.
      auto& element = elements.emplace_back();
      int required = 0;
      access.get[0](mesh, k, element.vertices.data());
      access.get[1](mesh, k, &element.tag);
      access.get[2](mesh, k, &required);
      element.required = required != 0;
    }
  });

  tessiva_mesh_get_subdomain_count(mesh, &count);
  for (int k = 1; k <= count; ++k) {
    Seed& seed = copy.seeds.emplace_back();
    tessiva_mesh_get_subdomain_description(mesh, k, &seed.tag, &seed.kind, &seed.face, &seed.orientation);
  }
  return copy;
}

// Entry v - 1 is the size at vertex v. Empty for a null or anisotropic map.
inline std::vector<double> read_sizes(const tessiva_sizemap_t* sizemap) {
  std::vector<double> sizes;
  // Asks for vertex after vertex until the library refuses one, so no count is needed. With three
  // vertices it reads 1, 2 and 3, fails at 4 and returns three sizes.
  for (double size = 0;
       tessiva_sizemap_iso_mesh_vertex_get_size(sizemap, static_cast<int>(sizes.size()) + 1, &size) == 0;) {
    sizes.push_back(size);
  }
  return sizes;
}

// Adds an input mesh to the context and session of TestHost. The mesh belongs to the context, so
// nothing is released here, and the raw pointers must not be used once the host is gone.
struct Host : TestHost {
  tessiva_mesh_t* input = nullptr;

  Host() = default;
  // The base is built first, so the context and the session exist, with the settings given to
  // them, when the mesh is written.
  explicit Host(const HostMesh& mesh, const Settings& settings = {}) : TestHost(settings) { set_input(mesh); }

  void set_input(const HostMesh& mesh) {
    input = write_mesh(context, mesh);
    tessiva_tfe_session_set_input_mesh(session, input);
  }

  // Hands back the status as it is: the tests expect 0, and a negative one is a failure whose text
  // errors() gives.
  int compute() const { return tessiva_tfe_session_compute_mesh(session); }

  tessiva_mesh_t* mesh() const {
    // Starts as null, so a session that hands out no mesh gives null here and an empty HostMesh
    // from result().
    tessiva_mesh_t* volume = nullptr;
    tessiva_tfe_session_get_mesh(session, &volume);
    return volume;
  }
  tessiva_sizemap_t* sizemap() const {
    tessiva_sizemap_t* map = nullptr;
    tessiva_tfe_session_get_sizemap(session, &map);
    return map;
  }
  // Reads the whole mesh anew at each call; keep the copy when several checks need it.
  HostMesh result() const { return read_mesh(mesh()); }
  std::vector<double> sizes() const { return read_sizes(sizemap()); }

  // The percentages that arrived.
  std::vector<double> progress() const {
    constexpr int kProgress = 9'009'001;
    std::vector<double> values;
    for (const HostMessage& message : inbox.messages) {
      if (message.number == kProgress) values.push_back(message.reals.at(0));
    }
    return values;
  }

  // The errors that arrived, as a text for a failing assertion.
  std::string errors() const {
    std::string all;
    for (const HostMessage& message : inbox.messages) {
      // A negative number marks a message as an error. run_child tells a refusal from a silent
      // failure by whether this text is empty.
      if (message.number < 0) all += std::to_string(message.number) + " " + message.text;
    }
    return all;
  }
};

// Signed: positive when corners 1, 2 and 3 are right-handed seen as arms from corner 0. The origin
// with the unit points on x, y and z gives 1/6, and swapping two corners gives -1/6.
inline double volume_of(const HostMesh& mesh, const Tetra& t) {
  const auto arm = [&](int corner) { return mesh.point(t[corner]) - mesh.point(t[0]); };
  return dot(arm(1), cross(arm(2), arm(3))) / 6;
}

// The signs are kept, so an inverted tetrahedron takes volume away; the sum alone does not prove a
// mesh sound.
inline double volume_of(const HostMesh& mesh) {
  double sum = 0;
  for (const Element<4>& tetra : mesh.tetrahedra) sum += volume_of(mesh, tetra.vertices);
  return sum;
}

inline std::map<int, double> volume_by_tag(const HostMesh& mesh) {
  std::map<int, double> volumes;
  for (const Element<4>& tetra : mesh.tetrahedra) volumes[tetra.tag] += volume_of(mesh, tetra.vertices);
  return volumes;
}

// Each edge of the tetrahedra once, with its lower vertex first.
inline std::set<Edge> edges_of(const HostMesh& mesh) {
  std::set<Edge> edges;
  for (const Element<4>& tetra : mesh.tetrahedra) {
    for (int k = 0; k < 6; ++k) {
      const Edge edge = tetra_edge(tetra.vertices, k);
      // Tetrahedra around an edge may name its ends in either order; sorting them makes the set
      // see one edge.
      edges.insert({std::min(edge[0], edge[1]), std::max(edge[0], edge[1])});
    }
  }
  return edges;
}

// Running figures that store no values. With nothing added, least is infinite while mean and
// greatest are 0, so look at count where the selection may be empty.
struct Figures {
  double least = kInfinity;
  double mean = 0;
  double greatest = 0;
  int count = 0;

  void add(double value) {
    least = std::min(least, value);
    greatest = std::max(greatest, value);
    // Moves the mean by the new value's share, with the count already raised: after 2, adding 4
    // gives 2 + (4 - 2) / 2 = 3.
    mean += (value - mean) / ++count;
  }
};

// Over the edges for which wanted(one end, the other) holds.
template <typename Wanted>
Figures edge_lengths(const HostMesh& mesh, Wanted wanted) {
  Figures lengths;
  for (const Edge& edge : edges_of(mesh)) {
    const Vec3 p = mesh.point(edge[0]), q = mesh.point(edge[1]);
    if (wanted(p, q)) lengths.add(distance(p, q));
  }
  return lengths;
}

inline Figures edge_lengths(const HostMesh& mesh) {
  return edge_lengths(mesh, [](const Vec3&, const Vec3&) { return true; });
}

// By the mean ratio: 1 for a regular tetrahedron, 0 for a flat one.
inline Figures shapes(const HostMesh& mesh) {
  Figures figures;
  for (const Element<4>& tetra : mesh.tetrahedra) {
    double squares = 0;
    for (int k = 0; k < 6; ++k) {
      const Edge edge = tetra_edge(tetra.vertices, k);
      squares += squared_distance(mesh.point(edge[0]), mesh.point(edge[1]));
    }
    // For a regular tetrahedron of edge 1 the volume is 0.11785, three times that is 0.35355, and
    // the square of its cube root is 0.5; 12 * 0.5 over the six squared edges is 1. Squaring drops
    // the sign, so an inverted element scores like its mirror image.
    figures.add(12 * square(std::cbrt(3 * volume_of(mesh, tetra.vertices))) / squares);
  }
  return figures;
}

// The same for every rotation of a triangle.
inline Triangle lowest_first(Triangle face) {
  // Rotating keeps the winding: 5, 2, 9 becomes 2, 9, 5, while the reversed face 9, 2, 5 becomes
  // 2, 5, 9. The two sides of a face thus have different keys.
  std::ranges::rotate(face, std::ranges::min_element(face));
  return face;
}

// The tag of the tetrahedron behind each face, with the face wound to point out of it.
inline std::map<Triangle, int> tags_behind_faces(const HostMesh& mesh) {
  std::map<Triangle, int> tags;
  for (const Element<4>& tetra : mesh.tetrahedra) {
    // Two tetrahedra on the same side of a face write to the same key, which leaves the map with
    // fewer than four entries for each tetrahedron. is_sound relies on this.
    for (int face = 0; face < 4; ++face) tags[lowest_first(outward_face(tetra.vertices, face))] = tetra.tag;
  }
  return tags;
}

// The tetrahedra are positive in exact arithmetic and meet face to face; they end, and change their tag, only at
// triangles; no two vertices coincide. Such a mesh has no overlap and no gap.
inline testing::AssertionResult is_sound(const HostMesh& mesh) {
  if (mesh.tetrahedra.empty()) return testing::AssertionFailure() << "no tetrahedra";
  std::set<std::array<double, 3>> positions;
  for (const Vec3& p : mesh.points) {
    // Finiteness is asked first, because a NaN has no place in the set's order. In both failures
    // the set holds just the vertices before this one, so its size plus 1 is the number of the bad
    // vertex.
    if (!is_finite(p) || !positions.insert(to_array(p)).second) {
      return testing::AssertionFailure() << "vertex " << positions.size() + 1 << " is a duplicate or not finite";
    }
  }
  for (const Element<4>& tetra : mesh.tetrahedra) {
    const auto exists = [&](int v) { return v >= 1 && v <= mesh.vertex_count(); };
    const auto& v = tetra.vertices;
    // The numbers are checked before the orientation, which looks the points up by them.
    if (!std::ranges::all_of(v, exists) ||
        tfe_geom_exact_orientation_sign(mesh.point(v[0]), mesh.point(v[1]), mesh.point(v[2]), mesh.point(v[3])) <= 0) {
      return testing::AssertionFailure() << "bad tetrahedron " << testing::PrintToString(tetra.vertices);
    }
  }

  const std::map<Triangle, int> behind = tags_behind_faces(mesh);
  // Ten tetrahedra need forty distinct faces; fewer mean that two of them lie on the same side of
  // one face.
  if (behind.size() != 4 * mesh.tetrahedra.size()) return testing::AssertionFailure() << "tetrahedra overlap";
  std::set<Triangle> triangles;
  for (const Element<3>& triangle : mesh.triangles) {
    // Both windings go in, so a triangle covers a face whichever way it was given.
    triangles.insert({lowest_first(triangle.vertices), lowest_first(reversed(triangle.vertices))});
  }
  for (const auto& [face, tag] : behind) {
    // The neighbour across a face holds the same face reversed. Without one the mesh ends there,
    // and with another tag the domain changes; either needs a triangle.
    const auto in_front = behind.find(lowest_first(reversed(face)));
    if ((in_front == behind.end() || in_front->second != tag) && !triangles.contains(face)) {
      return testing::AssertionFailure() << "a region ends at " << testing::PrintToString(face) << ", no triangle";
    }
  }
  return testing::AssertionSuccess();
}

// The result is sound; it has the points, edges and triangles of the surface under their own numbers, and no other edge
// or triangle; each of those triangles bounds a tetrahedron, and each new vertex belongs to one.
inline testing::AssertionResult fills(const HostMesh& result, const HostMesh& surface) {
  if (testing::AssertionResult sound = is_sound(result); !sound) return sound;
  // The count comes first, since the comparisons after it read as many entries from the result as
  // the surface has. Extra vertices may only follow the input's.
  if (result.vertex_count() < surface.vertex_count() ||
      !std::equal(surface.points.begin(), surface.points.end(), result.points.begin()) ||
      !std::equal(surface.point_tags.begin(), surface.point_tags.end(), result.point_tags.begin())) {
    return testing::AssertionFailure() << "the input vertices changed";
  }
  // Compares the lists entry by entry, so the order has to be kept too.
  if (result.edges != surface.edges) return testing::AssertionFailure() << "the edges changed";
  if (result.triangles != surface.triangles) return testing::AssertionFailure() << "the triangles changed";

  const std::map<Triangle, int> behind = tags_behind_faces(result);
  for (const Element<3>& triangle : surface.triangles) {
    // One side is enough: a triangle on the outer surface has a tetrahedron on one side alone, and
    // the input may be wound either way.
    if (!behind.contains(lowest_first(triangle.vertices)) &&
        !behind.contains(lowest_first(reversed(triangle.vertices)))) {
      return testing::AssertionFailure() << "no tetrahedron on " << testing::PrintToString(triangle.vertices);
    }
  }
  // One entry more than there are points, as vertex numbers start at 1.
  std::vector<bool> used(result.points.size() + 1);
  for (const Element<4>& tetra : result.tetrahedra) {
    for (const int v : tetra.vertices) used[v] = true;
  }
  // Starts after the input's vertices, so one of those may go unused without failing the check.
  for (int v = surface.vertex_count() + 1; v <= result.vertex_count(); ++v) {
    if (!used[v]) return testing::AssertionFailure() << "new vertex " << v << " is in no tetrahedron";
  }
  return testing::AssertionSuccess();
}

}  // namespace tfe::test
