/*
 * Checks a tetrahedral mesh by working its relations out again from the corners of the live
 * entities and comparing them with what the mesh stores. is_valid runs the checks in a fixed order
 * and returns the first failure. check_stores comes first because the later checks use corner ids
 * as indices without testing them again. The face check, the snapshot and holds_its_surface share
 * for_each_face, which groups the tetrahedra by face without reading the stored neighbours.
 * Optional arrays are compared where they exist and pass where they don't.
 */
#include "support/mesh_validity.h"

#include <map>
#include <set>

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "support/mesh_soundness.h"

namespace tfe::test {
namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;
using testing::PrintToString;

// Scaled by the cube of a length for one tetrahedron and by the old volume for the whole mesh.
// With a length of 1000 the slack is 1e-9 * 1e9 = 1.
constexpr double kRelativeTolerance = 1e-9;

template <typename Sequence>
Sequence sorted(Sequence values) {
  std::ranges::sort(values);
  return values;
}

struct FaceUse {
  Triangle key;  // sorted
  int tetra;
  int face;

  // Members compare in declaration order, so the key has to stay first: sorting then puts all uses
  // of one face next to each other.
  auto operator<=>(const FaceUse&) const = default;
};

// Calls visit(uses) for each distinct face of the live tetrahedra. It pairs them without the kernel's help.
template <typename Visit>
void for_each_face(const tfe_mesh_t& mesh, Visit visit) {
  std::vector<FaceUse> uses;
  for (const int t : LiveIds(mesh.tetras)) {
    // Two tetrahedra that share a face list its corners in different orders. Sorting gives both
    // the same key: {5, 2, 9} and {9, 2, 5} become {2, 5, 9}.
    for (int face = 0; face < 4; ++face) uses.push_back({sorted(outward_face(mesh.tetras.vertices[t], face)), t, face});
  }
  std::ranges::sort(uses);
  for (auto first = uses.begin(); first != uses.end();) {
    const auto last = std::find_if(first, uses.end(), [&](const FaceUse& use) { return use.key != first->key; });
    // The span is never empty, so visitors may read uses[0]. It points into the local vector and
    // must not be kept after the call.
    visit(std::span<const FaceUse>(first, last));
    first = last;
  }
}

bool is_live_vertex(const tfe_mesh_t& mesh, int v) {
  // Ids start at 1. The range tests come first, so is_deleted is not asked about an id outside the
  // store.
  return v >= 1 && v <= mesh.vertices.count && !mesh.vertices.is_deleted(v);
}

template <typename Store>
AssertionResult check_store(const tfe_mesh_t& mesh, const Store& store, const char* name) {
  // Starts from all slots and loses one for each live id, so the deleted ones remain: 10 slots
  // with 7 live ids leave 3.
  int deleted = store.count;
  for (const int id : LiveIds(store)) {
    --deleted;
    if constexpr (requires { store.vertices; }) {
      if (!std::ranges::all_of(store.vertices[id], [&](int v) { return is_live_vertex(mesh, v); })) {
        return AssertionFailure() << name << ' ' << id << " has a dead vertex: " << PrintToString(store.vertices[id]);
      }
    }
  }
  if (deleted == store.deleted) return AssertionSuccess();
  return AssertionFailure() << deleted << ' ' << name << " slots are deleted, but " << store.deleted << " counted";
}

AssertionResult check_stores(const tfe_mesh_t& mesh) {
  for (const AssertionResult& result :
       {check_store(mesh, mesh.vertices, "vertex"), check_store(mesh, mesh.edges, "edge"),
        check_store(mesh, mesh.triangles, "triangle"), check_store(mesh, mesh.tetras, "tetrahedron")}) {
    if (!result) return result;
  }
  return AssertionSuccess();
}

AssertionResult check_volumes(const tfe_mesh_t& mesh) {
  for (const int t : LiveIds(mesh.tetras)) {
    const Tetra& corners = mesh.tetras.vertices[t];
    // This is six times the volume, and the cached value is compared on the same scale.
    const double volume = tfe_geom_orient3d(mesh, corners);
    std::array<MeshPoint, 4> points{};
    for (std::size_t k = 0; k < points.size(); ++k) points[k] = to_array(mesh.point(corners[k]));
    // Written as a negation so that a NaN volume fails too.
    if (!(volume > 0) || !element_fault(element_kinds()[0], points).empty()) {
      return AssertionFailure() << "tetrahedron " << t << ' ' << PrintToString(corners) << " has volume " << volume;
    }

    // Rounding depends on the order of the corners, and scales with the edges however flat the tetrahedron is.
    double longest = 0;
    // Only the three edges at corner 0 are measured. By the triangle inequality their longest is
    // at least half the longest edge of the tetrahedron, which is enough for a scale.
    for (const int v : corners) longest = std::max(longest, distance(mesh.point(corners[0]), mesh.point(v)));
    const double cached = mesh.tetras.volume.value_or(t, kUnsetVolume);
    // With this parameter on, a cached 0 is accepted for a tetrahedron whose computed volume is
    // positive.
    const bool may_read_as_flat = cached == 0 && mesh.params.enforce_numerical_resolution;
    if (cached == kUnsetVolume || may_read_as_flat) continue;
    if (!(std::abs(cached - volume) <= kRelativeTolerance * std::pow(longest, 3))) {
      return AssertionFailure() << "tetrahedron " << t << " of volume " << volume << " has " << cached << " cached";
    }
  }
  return AssertionSuccess();
}

AssertionResult check_face(const TetraStore& tetras, std::span<const FaceUse> uses) {
  const auto outward = [&](const FaceUse& use) { return outward_face(tetras.vertices[use.tetra], use.face); };
  // Tetrahedra on opposite sides see the face with opposite windings. Outward faces (1, 2, 3) and
  // (2, 3, 1) are rotations of each other, so both tetrahedra lie on the same side.
  if (uses.size() > 2 || (uses.size() == 2 && match::Rotation::same(outward(uses[0]), outward(uses[1])))) {
    return AssertionFailure() << "tetrahedra overlap at face " << PrintToString(uses[0].key);
  }
  for (std::size_t i = 0; i < uses.size() && tetras.neighbours.exists(); ++i) {
    // With two uses, 1 - i picks the other one. A face with a single use must store neighbour 0.
    const int expected = uses.size() == 2 ? uses[1 - i].tetra : 0;
    const int stored = tetras.neighbours[uses[i].tetra][uses[i].face];
    if (stored != expected) {
      return AssertionFailure() << "tetrahedron " << uses[i].tetra << " has neighbour " << stored << " across face "
                                << uses[i].face << ", in place of " << expected;
    }
  }
  return AssertionSuccess();
}

AssertionResult check_faces(const tfe_mesh_t& mesh) {
  AssertionResult result = AssertionSuccess();
  for_each_face(mesh, [&](std::span<const FaceUse> uses) {
    // for_each_face cannot be stopped early, so later faces are skipped here to keep the first
    // failure.
    if (result) result = check_face(mesh.tetras, uses);
  });
  return result;
}

AssertionResult check_incident_tetras(const tfe_mesh_t& mesh) {
  if (!mesh.vertices.tetra.exists()) return AssertionSuccess();
  const TetraStore& tetras = mesh.tetras;
  std::vector<bool> used(mesh.vertices.count + 1);
  for (const int t : LiveIds(tetras)) {
    for (const int v : tetras.vertices[t]) used[v] = true;
  }
  for (const int v : LiveIds(mesh.vertices)) {
    const int t = mesh.vertices.tetra[v];
    const bool holds_it = t >= 1 && t <= tetras.count && !tetras.is_deleted(t) && holds(tetras.vertices[t], v);
    // Any live tetrahedron that holds the vertex will do. A vertex that no tetrahedron uses must
    // name 0.
    if (used[v] ? !holds_it : t != 0) return AssertionFailure() << "vertex " << v << " names tetrahedron " << t;
  }
  return AssertionSuccess();
}

template <typename Store>
AssertionResult check_hash(const Store& store, const char* name) {
  if (!store.hash.next.exists()) return AssertionSuccess();
  for (const int id : LiveIds(store)) {
    const int found = find_in_hash(store, store.vertices[id]);
    if (found == 0 || store.is_deleted(found)) return AssertionFailure() << name << ' ' << id << " is not hashed";
  }
  // The lookups show that live entities can be found; the count also catches entries left behind
  // by deleted ones.
  if (store.hash.entries == store.count - store.deleted) return AssertionSuccess();
  return AssertionFailure() << "the " << name << " hash has " << store.hash.entries << " entries";
}

AssertionResult check_hashes(const tfe_mesh_t& mesh) {
  const AssertionResult edges = check_hash(mesh.edges, "edge");
  return edges ? check_hash(mesh.triangles, "triangle") : edges;
}

// keys_of(value) gives the lists that must hold the value.
template <typename KeyStore, typename ValueStore, typename KeysOf>
AssertionResult check_lists(const IncidenceLists& lists, const KeyStore& keys, const ValueStore& values, KeysOf keys_of,
                            const char* name) {
  if (!lists.head.exists()) return AssertionSuccess();
  std::map<int, std::vector<int>> expected;
  for (const int value : LiveIds(values)) {
    // Values are appended in the order of LiveIds, which must ascend for the comparison with the
    // sorted list below. Entries under a key that is not a live id are never read.
    for (const int key : keys_of(values.vertices[value])) expected[key].push_back(value);
  }
  for (const int key : LiveIds(keys)) {
    std::vector<int> listed;
    for (const int value : Incident(lists, key)) listed.push_back(value);
    // A key without values gets an empty expected list, so its stored list must be empty as well.
    // Sorting keeps duplicates, so a value listed twice fails.
    if (sorted(listed) != expected[key]) {
      return AssertionFailure() << "the " << name << ' ' << key << " are " << PrintToString(expected[key]) << ", not "
                                << PrintToString(listed);
    }
  }
  return AssertionSuccess();
}

AssertionResult check_incidence_lists(const tfe_mesh_t& mesh) {
  const auto surface_edges_of = [&](const auto& corners) {
    std::vector<int> edges;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      // Taking j below i visits each pair of corners once: 3 for a triangle, 6 for a tetrahedron.
      for (std::size_t j = 0; j < i; ++j) edges.push_back(tfe_mesh_find_surface_edge(mesh, {corners[i], corners[j]}));
    }
    return edges;
  };
  AssertionResult result =
      check_lists(mesh.vertices.edges, mesh.vertices, mesh.edges, std::identity(), "edges at vertex");
  // surface_edges_of finds edges through the edge hash, so the other two lists can't be checked
  // without it. is_valid runs check_hashes before this.
  if (!result || !tfe_edgehash_exists(mesh)) return result;
  result = check_lists(mesh.edges.triangles, mesh.edges, mesh.triangles, surface_edges_of, "triangles round edge");
  if (!result) return result;
  return check_lists(mesh.edges.tetras, mesh.edges, mesh.tetras, surface_edges_of, "tetrahedra round edge");
}

}  // namespace

Snapshot snapshot_of(const tfe_mesh_t& mesh) {
  Snapshot snapshot;
  for (const int t : LiveIds(mesh.tetras)) snapshot.volume += tfe_geom_orient3d(mesh, mesh.tetras.vertices[t]) / 6;
  for_each_face(mesh, [&](std::span<const FaceUse> uses) {
    if (uses.size() != 1) return;
    const auto point = [&](int corner) { return to_array(mesh.point(uses[0].key[corner])); };
    // Corners come in id order, which changes when vertices are renumbered. Sorting them by
    // coordinates, and then the faces, makes snapshots comparable across that.
    snapshot.boundary.push_back(sorted(Snapshot::Face{point(0), point(1), point(2)}));
  });
  std::ranges::sort(snapshot.boundary);
  return snapshot;
}

AssertionResult is_valid(const tfe_mesh_t& mesh) {
  for (const auto check :
       {check_stores, check_volumes, check_faces, check_incident_tetras, check_hashes, check_incidence_lists}) {
    if (AssertionResult result = check(mesh); !result) return result;
  }
  return AssertionSuccess();
}

AssertionResult is_valid(const tfe_mesh_t& mesh, const Snapshot& before, Keep keep) {
  if (AssertionResult result = is_valid(mesh); !result) return result;
  const Snapshot after = snapshot_of(mesh);
  if (std::abs(after.volume - before.volume) > kRelativeTolerance * before.volume) {
    return AssertionFailure() << "the volume went from " << before.volume << " to " << after.volume;
  }
  // Coordinates are compared exactly, without a tolerance. One moved outer vertex fails even when
  // the number of faces stays the same.
  if (keep == Keep::VolumeAndBoundary && after.boundary != before.boundary) {
    return AssertionFailure() << "the boundary changed, from " << before.boundary.size() << " faces to "
                              << after.boundary.size();
  }
  return AssertionSuccess();
}

AssertionResult holds_its_surface(const tfe_mesh_t& mesh) {
  std::set<Triangle> faces;
  std::set<Edge> edges;
  for_each_face(mesh, [&](std::span<const FaceUse> uses) {
    faces.insert(uses[0].key);
    // Every edge of a tetrahedron is a side of one of its faces, so this gathers them all. Sorted
    // ends make the direction of a stored edge irrelevant.
    for (const Edge& side : sides_of(uses[0].key)) edges.insert(sorted(side));
  });
  for (const int f : LiveIds(mesh.triangles)) {
    const Triangle& corners = mesh.triangles.vertices[f];
    if (!faces.contains(sorted(corners))) return AssertionFailure() << "no face is " << PrintToString(corners);
  }
  for (const int e : LiveIds(mesh.edges)) {
    const Edge& ends = mesh.edges.vertices[e];
    if (!edges.contains(sorted(ends))) return AssertionFailure() << "no tetrahedron has edge " << PrintToString(ends);
  }
  return AssertionSuccess();
}

}  // namespace tfe::test
