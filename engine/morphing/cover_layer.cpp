#include "kernel/mesh/attributes.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/vertex_size_access.h"
#include "kernel/search/tetra_search.h"
#include "morphing/cover.h"
#include "morphing/front_motion.h"

namespace tfe {
namespace {

// Stored normals point into the body, so a negative thickness puts the layer outside it.
constexpr double kThicknessPerLength = -0.7;
constexpr int kTetrasPerTriangle = 3;
constexpr int kVerticesPerTriangle = 3;
constexpr int kSpareTetras = 320;

// What the extrusion of one layer shares.
struct Extrusion {
  tfe_mesh_t& mesh;
  tfe_cover_t& cover;
  double thickness;
  List<int> copies;  // the covering vertex of each vertex, 0 while it has none
  tfe_intlist_t around;
};

// The first exterior triangle of the edge other than `except`, 0 when there is none; kFailure for an edge that has no
// triangle at all.
int other_exterior_triangle(const tfe_mesh_t& mesh, const tfe_cover_t& cover, const Edge& side, int except,
                            int& found) {
  found = 0;
  const Incident faces = tfe_mesh_edge_faces(mesh, tfe_mesh_find_edge(mesh, side));
  if (faces.empty()) return kFailure;
  for (const int f : faces) {
    if (f != except && cover.is_exterior(f)) {
      found = f;
      break;
    }
  }
  return kOk;
}

// Seeds the work list with both exterior triangles of each border edge that has exactly two.
int collect_border_triangles(tfe_mesh_t& mesh, const tfe_cover_t& cover, std::uint32_t stamp, tfe_intlist_t& work) {
  for (const int e : cover.border_edges) {
    std::array<int, 2> pair{};
    int count = 0;
    for (const int f : tfe_mesh_edge_faces(mesh, e)) {
      if (!cover.is_exterior(f)) continue;
      if (count < 2) pair[count] = f;
      ++count;
    }
    if (count != 2) continue;
    for (const int f : pair) {
      if (mesh.triangles.stamp.first_visit(f, stamp)) TFE_TRY(work.push(f));
    }
  }
  return kOk;
}

// Grows the work list over the exterior triangles connected to it through their edges.
int collect_connected_triangles(tfe_mesh_t& mesh, const tfe_cover_t& cover, std::uint32_t stamp, tfe_intlist_t& work) {
  for (int k = 0; k < work.count(); ++k) {
    const int t = work[k];
    for (const Edge& side : sides_of(mesh.triangles.vertices[t])) {
      int next = 0;
      TFE_TRY(other_exterior_triangle(mesh, cover, side, t, next));
      if (next != 0 && mesh.triangles.stamp.first_visit(next, stamp)) TFE_TRY(work.push(next));
    }
    // Each triangle enters once, so more entries than triangles mean a broken stamp array.
    if (work.count() > mesh.triangles.count) return kFailure;
  }
  return kOk;
}

int find_neighbours(const tfe_mesh_t& mesh, tfe_cover_t& cover) {
  const std::array<Edge, 3> sides = sides_of(mesh.triangles.vertices[cover.current_triangle]);
  for (int i = 0; i < 3; ++i)
    TFE_TRY(other_exterior_triangle(mesh, cover, sides[i], cover.current_triangle, cover.neighbours[i]));
  return kOk;
}

// The exterior triangles round the vertex, each once.
int exterior_triangles_at(const tfe_mesh_t& mesh, const tfe_cover_t& cover, int x, tfe_intlist_t& around) {
  around.clear();
  const Incident edges = tfe_mesh_vertex_edges(mesh, x);
  if (edges.empty()) return kFailure;
  for (const int e : edges) {
    const Incident faces = tfe_mesh_edge_faces(mesh, e);
    if (faces.empty()) return kFailure;
    int exterior = 0;
    for (const int f : faces) {
      if (!cover.is_exterior(f)) continue;
      if (++exterior > 2) return kFailure;
      if (!around.contains(f)) TFE_TRY(around.push(f));
    }
  }
  return kOk;
}

// A volume vertex at x's point with x's size, pushed off the body along the mean normal of the exterior triangles
// round x.
int make_copy(Extrusion& at, int x) {
  tfe_mesh_t& mesh = at.mesh;
  TFE_TRY(exterior_triangles_at(mesh, at.cover, x, at.around));
  if (at.around.empty()) return kFailure;
  Vec3 normals_sum;
  for (const int f : at.around) normals_sum += at.cover.normals[f];

  std::array<double, 6> size{};
  const std::span<const double> values = tfe_mesh_vertex_size_ptr(mesh, x);
  std::copy(values.begin(), values.end(), size.begin());
  const int copy = tfe_mesh_new_vertex(mesh, VertexKind::Volume);
  if (copy == 0) return kNoMemory;
  tfe_mesh_set_vertex_size(mesh, copy, std::span<const double>(size.data(), values.size()));
  mesh.vertices.point[copy] = mesh.point(x) + normals_sum * (at.thickness / at.around.count());
  at.copies[x] = copy;
  return kOk;
}

int extrude_current(Extrusion& at) {
  const Triangle bottom = at.mesh.triangles.vertices[at.cover.current_triangle];
  for (const int x : bottom) {
    if (at.copies[x] == 0) TFE_TRY(make_copy(at, x));
  }
  return tfe_hybsplit_prism(
      at.mesh, at.cover,
      {bottom[0], bottom[1], bottom[2], at.copies[bottom[0]], at.copies[bottom[1]], at.copies[bottom[2]]});
}

int build_layer(tfe_mesh_t& mesh, tfe_cover_t& cover) {
  Extrusion at{.mesh = mesh, .cover = cover, .thickness = kThicknessPerLength * cover.length};
  tfe_intlist_t work;
  TFE_TRY(at.copies.assign(mesh.vertices.count + 1, 0));
  TFE_TRY(work.reserve(mesh.triangles.count + 1));

  const std::uint32_t stamp = tfe_mesh_next_face_stamp(mesh);
  if (stamp == 0) return kFailure;
  TFE_TRY(collect_border_triangles(mesh, cover, stamp, work));
  TFE_TRY(collect_connected_triangles(mesh, cover, stamp, work));
  tfe_mesh_log(mesh, kVerboseMorphing, "Covering thickness: %f \n", at.thickness);

  // Lookups stay among the slots of the layer while it is extruded; a search of the whole mesh would be slow and could
  // find the tetrahedra of other prisms.
  cover.search_all = false;
  int status = kOk;
  for (const int t : work) {
    cover.current_triangle = t;
    status = find_neighbours(mesh, cover);
    if (status == kOk) status = extrude_current(at);
    if (status != kOk) break;
  }
  cover.search_all = true;
  cover.current_triangle = -1;
  return status;
}

}  // namespace

int tfe_cover_mark_exterior_triangles(tfe_mesh_t& mesh, tfe_cover_t& cover, const tfe_intlist_t* seam_triangles) {
  const int count = mesh.triangles.count;
  TFE_TRY(cover.state.assign(count + 1, CoverState::Other));
  TFE_TRY(cover.tetra_slots.assign(count + 1, {}));
  for (const int f : LiveIds(mesh.triangles)) {
    int tetra = 0;
    TFE_TRY(tfe_mesh_triangle_single_tet(mesh, mesh.triangles.vertices[f], cover.search_all, tetra));
    if (tetra <= 0) continue;
    cover.state[f] = CoverState::Exterior;
    cover.tetra_slots[f][0] = tetra;
  }
  if (seam_triangles != nullptr) {
    for (const int f : *seam_triangles) {
      if (cover.state.has_position(f)) cover.state[f] = CoverState::Other;
    }
  }
  return kOk;
}

int tfe_cover_set_border_edges(tfe_cover_t& cover, const tfe_intlist_t& border_edges) {
  return cover.border_edges.assign(std::span<const int>(border_edges.begin(), border_edges.end()));
}

int tfe_cover_fill(tfe_mesh_t& mesh, tfe_cover_t& cover, const tfe_intlist_t* seam_triangles) {
  TFE_TRY(tfe_cover_mark_exterior_triangles(mesh, cover, seam_triangles));
  TFE_TRY(cover.normals.assign(mesh.triangles.count + 1, Vec3{}));
  for (int f = 1; f <= mesh.triangles.count; ++f) {
    if (!cover.is_exterior(f)) continue;
    const Triangle& face = mesh.triangles.vertices[f];
    const int tetra = cover.tetra_slots[f][0];
    if (tetra <= 0) return kFailure;
    const Vec3 normal = tfe_geom_triangle_normal(mesh, face);
    cover.normals[f] = tfe_mesh_tet_permutation_sign(mesh, tetra, face) == 1 ? normal : -normal;
  }
  cover.neighbours = {};
  return kOk;
}

int tfe_cover_create_exterior_tets(tfe_mesh_t& mesh, tfe_cover_t& cover) {
  tfe_mesh_log(mesh, kVerboseMorphing, "Creating tets at exterior surfaces ...\n");
  // An embedded crack has no border on the outer surface, and nothing to cover.
  if (cover.border_edges.empty()) return kOk;
  // Without flags the covering tetrahedra could not be told from the body's.
  TFE_TRY(tfe_mesh_alloc_tetra_flags(mesh));
  const std::int64_t triangles = mesh.triangles.count;
  const std::int64_t tetras = kTetrasPerTriangle * triangles + kSpareTetras;
  const std::int64_t vertices = kVerticesPerTriangle * triangles;
  if (tetras > std::numeric_limits<int>::max()) return kNoMemory;
  TFE_TRY(tfe_mesh_reserve_tetra(mesh, static_cast<int>(tetras)));
  TFE_TRY(tfe_mesh_reserve_vertices(mesh, static_cast<int>(vertices)));
  return build_layer(mesh, cover);
}

int tfe_cover_lay(tfe_mesh_t& mesh, tfe_cover_t& cover, const tfe_seam_crack_t& seam, double length) {
  TFE_TRY(tfe_cover_set_border_edges(cover, seam.border_edges));
  // The filling marks the exterior triangles itself.
  TFE_TRY(tfe_cover_fill(mesh, cover, &seam.seam_triangles));
  tfe_cover_set_length(cover, length);
  return tfe_cover_create_exterior_tets(mesh, cover);
}

}  // namespace tfe
