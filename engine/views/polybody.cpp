#include "views/polybody.h"

#include <algorithm>
#include <deque>
#include <new>
#include <unordered_map>
#include <vector>

#include "kernel/domains/domain_table.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/elements.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"

namespace tfe {
namespace {

using Qualifier = Poly::OrbitQualifier;

// The precision that a patch's surface is made with.
constexpr double kPrecision = 1;

template <typename Cell>
struct Released {
  void operator()(const Cell* object) const { object->Release(); }
};
template <typename Cell>
using Reference = std::unique_ptr<Cell, Released<Cell>>;

// A face of the body: triangles of one tag, reached from a seed across edges where nothing else meets.
struct Patch {
  Reference<VyrPolyMeshImpl> surface;
  int tag = 0;
  int domain = 0;  // the implicit domain that it bounds, on the side its normals leave
  int other = 0;   // the implicit domain on the other side, 0 for none
  Qualifier qualifier = Qualifier::Outer;
  std::unordered_map<int, int> local;  // engine vertex to its index in the surface
  VyrPolyFace* face = nullptr;
};

struct Build {
  tfe_mesh_t& mesh;
  const InputPoints& given;
  VyrPolyCellTagMap* tag_map;
  VyrPolyBody& body;

  std::vector<bool> implicit;             // by domain
  std::vector<bool> exterior;             // by tetrahedron
  std::vector<std::array<int, 2>> sides;  // by triangle: the tetrahedron its normal points into, the one behind
  std::vector<int> patch_of;              // by triangle, a position in `patches` plus 1, 0 for none
  std::vector<Patch> patches;
  std::vector<std::vector<int>> patches_at;  // by vertex, positions in `patches`
  std::unordered_map<int, VyrPolyVertex*> vertex_cells;
  std::vector<bool> examined;                                // by edge: each gets its body edge, if any, the first time
  std::vector<std::vector<VyrPolyVolume::FaceUse>> volumes;  // by domain

  // The domain of a tetrahedron as the body sees it: excluded ones lie outside every domain.
  int domain(int t) const { return t == 0 || mesh.tetras.is_excluded(t) ? 0 : mesh.tetras.domain_of(t); }
  bool is_implicit(int d) const { return d > 0 && d < static_cast<int>(implicit.size()) && implicit[d]; }

  void enter(const VyrPolyCell* cell, int tag) {
    if (tag_map != nullptr) (*tag_map)[cell] = static_cast<std::uint32_t>(tag);
  }
};

// The side of a triangle on which domain d lies, and whether what lies on the other side is what the patch stands for:
// with `other` 0, anything but an implicit domain; else that domain. `sign` is -1 when d lies on the side that the
// normal points to.
bool separates(const Build& build, int f, int d, int other, int& sign) {
  const auto [front, back] = build.sides[f];
  int across = 0;
  if (front != 0 && build.domain(front) == d) {
    sign = -1;
    across = build.domain(back);
  } else if (back != 0 && build.domain(back) == d) {
    sign = +1;
    across = build.domain(front);
  } else {
    return false;
  }
  return other == 0 ? !build.is_implicit(across) : across == other;
}

// ---- Preparation -------------------------------------------------------------------------------------------------

void index_domains(Build& build) {
  const int count = tfe_tags_domain_count(build.mesh);
  build.implicit.assign(static_cast<std::size_t>(count) + 1, false);
  for (int d = 1; d <= count; ++d) build.implicit[d] = tfe_tags_any_implicit(build.mesh, d);
  build.volumes.resize(static_cast<std::size_t>(count) + 1);
}

void index_triangle_sides(Build& build) {
  tfe_mesh_t& mesh = build.mesh;
  build.sides.assign(static_cast<std::size_t>(mesh.triangles.count) + 1, {0, 0});
  for (const int t : LiveIds(mesh.tetras)) {
    for (int face = 0; face < 4; ++face) {
      const int f = tfe_mesh_tetra_face_id(mesh, t, face);
      if (f == 0) continue;
      const int sign = tfe_mesh_tet_permutation_sign(mesh, t, mesh.triangles.vertices[f]);
      build.sides[f][sign > 0 ? 0 : 1] = t;
    }
  }
}

// The tetrahedra that the outside reaches without entering an implicit domain: from the corners of the start cube,
// or from the hull of a mesh whose cube is gone.
void mark_exterior(Build& build) {
  const tfe_mesh_t& mesh = build.mesh;
  const TetraStore& tetras = mesh.tetras;
  build.exterior.assign(static_cast<std::size_t>(tetras.count) + 1, false);
  std::deque<int> queue;
  const auto reach = [&](int t) {
    build.exterior[t] = true;
    queue.push_back(t);
  };
  for (const int t : LiveIds(tetras)) {
    if (build.is_implicit(build.domain(t))) continue;
    const bool at_corner =
        std::ranges::any_of(tetras.vertices[t], [&](int v) { return mesh.vertices.kind(v) == VertexKind::CubeCorner; });
    const bool on_hull = std::ranges::find(tetras.neighbours[t], 0) != tetras.neighbours[t].end();
    if (at_corner || on_hull) reach(t);
  }
  for (; !queue.empty(); queue.pop_front()) {
    for (const int n : tetras.neighbours[queue.front()]) {
      if (n == 0 || tetras.is_deleted(n) || build.exterior[n] || build.is_implicit(build.domain(n))) continue;
      reach(n);
    }
  }
}

// ---- Patches -------------------------------------------------------------------------------------------------------

int add_to_patch(Build& build, int p, int f, int sign) {
  const tfe_mesh_t& mesh = build.mesh;
  Patch& patch = build.patches[p];
  build.patch_of[f] = p + 1;
  Triangle corners = mesh.triangles.vertices[f];
  if (sign < 0) std::swap(corners[0], corners[2]);
  int local[3];
  for (int k = 0; k < 3; ++k) {
    const int v = corners[k];
    auto [slot, added] = patch.local.try_emplace(v, 0);
    if (added) {
      const Vec3 p_input = build.given.position(mesh, v, mesh.vertices.input_id[v]);
      if (patch.surface->AddVertex(p_input.x, p_input.y, p_input.z, slot->second) != VYR_POLY_S_OK) return kNoMemory;
      std::vector<int>& patches = build.patches_at[v];
      if (std::ranges::find(patches, p) == patches.end()) patches.push_back(p);
    }
    local[k] = slot->second;
  }
  int triangle = 0;
  return patch.surface->AddTriangle(local[0], local[1], local[2], triangle) == VYR_POLY_S_OK ? kOk : kNoMemory;
}

int open_patch(Build& build, int seed, int sign, int d, int other, Qualifier qualifier, int& p) {
  Reference<VyrPolyMeshImpl> surface(VyrPolyMeshImpl::New(kPrecision, 1, 0));
  if (!surface) return kNoMemory;
  p = static_cast<int>(build.patches.size());
  build.patches.push_back(Patch{.surface = std::move(surface),
                                .tag = build.mesh.triangles.tag[seed],
                                .domain = d,
                                .other = other,
                                .qualifier = qualifier});
  return add_to_patch(build, p, seed, sign);
}

// Spreads a patch from its seed across the edges where exactly two of its triangles meet. Where more of them meet, each
// of the others becomes a patch of its own.
int grow_patch(Build& build, int p, int seed) {
  tfe_mesh_t& mesh = build.mesh;
  std::deque<int> queue{seed};
  const int d = build.patches[p].domain;
  const int other = build.patches[p].other;
  const int tag = build.patches[p].tag;
  const Qualifier qualifier = build.patches[p].qualifier;

  for (; !queue.empty(); queue.pop_front()) {
    const int q = queue.front();
    const Triangle corners = mesh.triangles.vertices[q];
    for (const Edge& side :
         {Edge{corners[1], corners[2]}, Edge{corners[2], corners[0]}, Edge{corners[0], corners[1]}}) {
      const int e = tfe_mesh_find_surface_edge(mesh, side);
      if (e == 0) continue;
      int separating = 0;
      int of_tag = 0;
      std::array<std::pair<int, int>, 2> candidates{};  // triangle and sign
      int found = 0;
      for (const int g : tfe_mesh_edge_faces(mesh, e)) {
        int sign = 0;
        if (!separates(build, g, d, other, sign)) continue;
        ++separating;
        if (mesh.triangles.tag[g] != tag) continue;
        ++of_tag;
        if (build.patch_of[g] != 0 && g != q) continue;
        if (found < 2) candidates[found++] = {g, sign};
      }
      if (separating < 3) {
        const bool q_is_candidate = std::ranges::any_of(candidates, [&](const auto& c) { return c.first == q; });
        if (found != 2 || !q_is_candidate) continue;
        const auto [g, sign] = candidates[0].first == q ? candidates[1] : candidates[0];
        if (mesh.triangles.is_deleted(g) || build.patch_of[g] != 0) continue;
        TFE_TRY(add_to_patch(build, p, g, sign));
        queue.push_back(g);
      } else if (of_tag > 2) {
        for (const int g : tfe_mesh_edge_faces(mesh, e)) {
          int sign = 0;
          if (mesh.triangles.is_deleted(g) || build.patch_of[g] != 0 || mesh.triangles.tag[g] != tag ||
              !separates(build, g, d, other, sign)) {
            continue;
          }
          int single = 0;
          TFE_TRY(open_patch(build, g, sign, d, other, qualifier, single));
        }
      }
    }
  }
  return kOk;
}

int make_patches(Build& build) {
  tfe_mesh_t& mesh = build.mesh;
  build.patch_of.assign(static_cast<std::size_t>(mesh.triangles.count) + 1, 0);
  build.patches_at.resize(static_cast<std::size_t>(mesh.vertices.count) + 1);
  for (const int t : LiveIds(mesh.tetras)) {
    const int d = build.domain(t);
    if (!build.is_implicit(d)) continue;
    for (int face = 0; face < 4; ++face) {
      const int f = tfe_mesh_tetra_face_id(mesh, t, face);
      if (f == 0 || mesh.triangles.is_deleted(f) || build.patch_of[f] != 0) continue;
      const int n = mesh.tetras.neighbours[t][face];
      const int other = build.is_implicit(build.domain(n)) ? build.domain(n) : 0;
      int sign = 0;
      if (!separates(build, f, d, other, sign)) continue;

      // The outside of a mesh whose cube is gone is the exterior too.
      const Qualifier qualifier = other == d ? Qualifier::Embedded
                                  : n == 0 || build.exterior[tfe_mesh_element_first_tetra(mesh, n)] ? Qualifier::Outer
                                                                                                    : Qualifier::Inner;
      int p = 0;
      TFE_TRY(open_patch(build, f, sign, d, other, qualifier, p));
      TFE_TRY(grow_patch(build, p, f));
    }
  }
  // A vertex inside one patch needs no body vertex.
  for (std::vector<int>& patches : build.patches_at) {
    if (patches.size() == 1) patches.clear();
  }
  return kOk;
}

// ---- Cells ---------------------------------------------------------------------------------------------------------

int make_faces(Build& build) {
  for (Patch& patch : build.patches) {
    if (VyrPolyMeshNormalComputer::ComputeVertexNormals(*patch.surface) != VYR_POLY_S_OK) return kNoMemory;
    patch.face = build.body.MakeFace(patch.surface.get());
    if (patch.face == nullptr) continue;
    build.enter(patch.face, patch.tag);
    build.volumes[patch.domain].push_back({patch.face, +1, patch.qualifier});
    if (patch.other != 0) build.volumes[patch.other].push_back({patch.face, -1, patch.qualifier});
  }
  return kOk;
}

VyrPolyVertex* vertex_cell(Build& build, int v) {
  auto [slot, added] = build.vertex_cells.try_emplace(v, nullptr);
  if (added) {
    slot->second = build.body.MakeVertex();
    if (slot->second != nullptr) build.enter(slot->second, build.mesh.vertices.tag[v]);
  }
  return slot->second;
}

// The body edge along a mesh edge where patches meet, laid on each of them. An edge that only one patch meets, on both
// sides, lies inside its face.
void make_edge(Build& build, int e) {
  const tfe_mesh_t& mesh = build.mesh;
  std::vector<std::pair<int, int>> counts;  // patch and the number of its triangles at the edge
  for (const int g : tfe_mesh_edge_faces(mesh, e)) {
    if (mesh.triangles.is_deleted(g) || build.patch_of[g] == 0) continue;
    const int p = build.patch_of[g] - 1;
    const auto found = std::ranges::find(counts, p, &std::pair<int, int>::first);
    if (found == counts.end()) {
      counts.push_back({p, 1});
    } else {
      ++found->second;
    }
  }
  if (counts.empty() || (counts.size() == 1 && counts[0].second == 2)) return;
  std::ranges::sort(counts);

  const Edge ends = mesh.edges.vertices[e];
  VyrPolyEdge* edge = nullptr;
  for (const auto& [p, count] : counts) {
    Patch& patch = build.patches[p];
    VyrPolyVertex* start = vertex_cell(build, ends[0]);
    VyrPolyVertex* end = vertex_cell(build, ends[1]);
    for (const int v : ends) std::erase(build.patches_at[v], p);
    if (start == nullptr || end == nullptr) continue;

    const Reference<VyrPolySurfaceVertexLine> line(VyrPolySurfaceVertexLine::New(patch.surface.get(), 0, 0));
    if (!line || line->AppendVertex(patch.local.at(ends[0])) != VYR_POLY_S_OK ||
        line->AppendVertex(patch.local.at(ends[1])) != VYR_POLY_S_OK) {
      continue;
    }
    if (edge == nullptr) {
      edge = build.body.MakeEdge(start, end);
      if (edge == nullptr) return;
      build.enter(edge, mesh.edges.tag[e]);
    }
    if (patch.face != nullptr && count <= 2) build.body.FaceAddEdge(patch.face, edge, line.get(), count == 2);
  }
}

void make_edges(Build& build) {
  const tfe_mesh_t& mesh = build.mesh;
  build.examined.assign(static_cast<std::size_t>(mesh.edges.count) + 1, false);
  for (const int t : LiveIds(mesh.tetras)) {
    if (!build.is_implicit(build.domain(t))) continue;
    for (int k = 0; k < 6; ++k) {
      const int e = tfe_mesh_find_surface_edge(mesh, tetra_edge(mesh.tetras.vertices[t], k));
      if (e == 0 || build.examined[e]) continue;
      build.examined[e] = true;
      make_edge(build, e);
    }
  }
}

// Where patches touch at a point and along no edge.
void attach_isolated_vertices(Build& build) {
  for (int v = 1; v < static_cast<int>(build.patches_at.size()); ++v) {
    if (build.patches_at[v].empty()) continue;
    const auto known = build.vertex_cells.find(v);
    VyrPolyVertex* vertex = known != build.vertex_cells.end() ? known->second : build.body.MakeVertex();
    if (vertex == nullptr) continue;
    for (const int p : build.patches_at[v]) {
      const Patch& patch = build.patches[p];
      if (patch.face == nullptr) continue;
      const Reference<VyrPolySurfaceVertex> at(VyrPolySurfaceVertex::New(patch.surface.get(), patch.local.at(v)));
      if (at) build.body.FaceAddVertex(patch.face, vertex, at.get());
    }
  }
}

void make_volumes(Build& build) {
  for (const auto& faces : build.volumes) {
    if (faces.empty()) continue;
    VyrPolyVolume* volume = build.body.MakeVolume();
    if (volume == nullptr) continue;
    for (const VyrPolyVolume::FaceUse& use : faces) {
      build.body.VolumeAddFace(volume, use.face, use.orientation, use.qualifier);
    }
  }
  Poly::SetSolidType(build.body);
}

int build_body(Build& build) {
  index_domains(build);
  index_triangle_sides(build);
  mark_exterior(build);
  TFE_TRY(make_patches(build));
  TFE_TRY(make_faces(build));
  make_edges(build);
  attach_isolated_vertices(build);
  make_volumes(build);
  return kOk;
}

bool has_implicit_domain(const tfe_mesh_t& mesh) {
  for (int d = 1; d <= tfe_tags_domain_count(mesh); ++d) {
    if (tfe_tags_any_implicit(mesh, d)) return true;
  }
  return false;
}

}  // namespace

int tfe_polybody_build_for_domains(tfe_mesh_t& mesh, const InputPoints& given, VyrPolyCellTagMap* tag_map,
                                   VyrPolyBody*& body) {
  body = nullptr;
  if (!has_implicit_domain(mesh)) return kOk;

  const bool had_neighbours = mesh.tetras.neighbours.exists();
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  Reference<VyrPolyBody> made(VyrPolyBody::NewNative(true));
  int status = made ? kOk : kNoMemory;
  if (status == kOk) {
    try {
      Build build{.mesh = mesh, .given = given, .tag_map = tag_map, .body = *made};
      status = build_body(build);
    } catch (const std::bad_alloc&) {
      status = kNoMemory;
    }
  }
  if (!had_neighbours) mesh.tetras.neighbours.release();
  if (status == kOk) body = made.release();
  return status;
}

}  // namespace tfe
