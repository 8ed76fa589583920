// The quadrangle-face conformity: a record for each side of each inserted quadrangle, and six strategies applied to the
// sides that do not conform until none is left or none works.

#include "hybrid/quad_conformity.h"

#include "hybrid/complex_insertion.h"
#include "hybrid/conformity_options.h"
#include "hybrid/element_shape.h"
#include "kernel/geometry/predicates.h"
#include "kernel/geometry/proximity.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/search/tetra_search.h"
#include "operators/vertex_insertion.h"
#include "optimisation/optimiser.h"

namespace tfe {
namespace {

constexpr int kApexTrials = 10;
constexpr int kMaxWalkSteps = 10'000;
constexpr double kBeyondFace = 1e-8;

enum class Strategy { ApexForced = 1, ApexFree, NewApex, Pyramid, DropQuadrangle, Count };
constexpr int kLastStrategy = 6;

// The order in which a temporary pyramid tries the complex insertion strategies.
constexpr std::array kPyramidStrategies{InsertionStrategy::Swap,    InsertionStrategy::Clear, InsertionStrategy::Swap,
                                        InsertionStrategy::Steiner, InsertionStrategy::Clear, InsertionStrategy::Swap};

// One side of a quadrangle, wound so that its normal points into that side.
struct QuadFace {
  int quadrangle = 0;
  std::array<int, 4> corners{};
  std::array<Triangle, 2> triangles{};
  std::array<int, 2> tetras{};  // on the side of each triangle, as of the last pass
  int apex = 0;                 // of its pyramid, 0 when none could be placed
  bool done = false;
  double shortest = 0;
  double longest = 0;
  Vec3 normal;
  Vec3 centroid;
};

struct QuadConformity {
  tfe_mesh_t& mesh;
  int colour;
  List<QuadFace> faces;
  tfe_conform_ws_t ws;
  tfe_insert_ws_t insertion;
  tfe_intlist_t forced;

  Quadrangle points(const QuadFace& face) const {
    return {mesh.point(face.corners[0]), mesh.point(face.corners[1]), mesh.point(face.corners[2]),
            mesh.point(face.corners[3])};
  }
  bool in_mesh(int v) const { return v != 0 && mesh.vertices.tetra[v] != 0; }
};

// The first point along the normal, at these heights, over which the quadrangle carries a pyramid that is not inverted.
template <typename Height>
std::optional<Vec3> first_apex_site(const QuadConformity& work, const QuadFace& face, int trials, Height height) {
  const Quadrangle base = work.points(face);
  for (int i = 1; i <= trials; ++i) {
    const Vec3 p = face.centroid + height(i) * face.normal;
    if (tfe_geom_pyramid_shape(base, p) > 0) return p;
  }
  return std::nullopt;
}

int new_apex(QuadConformity& work, QuadFace& face, const Vec3& p) {
  return tfe_conform_new_vertex(work.mesh, VertexKind::Volume, p, face.corners, face.apex);
}

bool has_side(const Triangle& triangle, const Edge& edge) {
  const auto sides = sides_of(triangle);
  return std::ranges::find(sides, edge) != sides.end();
}

// Appends the side of quadrangle s that `orientation` names.
int collect(QuadConformity& work, int s, int orientation) {
  tfe_mesh_t& mesh = work.mesh;
  const std::span<const int> triangles = tfe_surface_complex_get_triangles(mesh, s);
  if (triangles.size() != 2) return kOk;
  const std::span<const int> corners = tfe_surface_complex_get_vertices(mesh, s);

  Triangle first = mesh.triangles.vertices[triangles[0]];
  Triangle second = mesh.triangles.vertices[triangles[1]];
  Edge shared{};
  if (tfe_mesh_triangle_shared_edges(first, second, shared) == 1) {
    // Triangles wound alike run along their shared side in opposite directions.
    const Edge along_first = has_side(first, shared) ? shared : Edge{shared[1], shared[0]};
    if (!has_side(second, {along_first[1], along_first[0]})) second = reversed(second);
  }
  int sign = 0;
  for (int e = 0; e < tfe_surface_complex_edge_count(mesh, s) && sign == 0; ++e) {
    const Edge edge = tfe_surface_complex_get_edge(mesh, s, e);
    if (!holds(first, edge[0]) || !holds(first, edge[1])) continue;
    sign = has_side(first, edge) ? 1 : -1;
  }

  QuadFace face{.quadrangle = s};
  if (sign == orientation) {
    face.corners = {corners[0], corners[1], corners[2], corners[3]};
    face.triangles = {first, second};
  } else {
    face.corners = {corners[0], corners[3], corners[2], corners[1]};
    face.triangles = {reversed(first), reversed(second)};
  }
  const Quadrangle q = work.points(face);
  face.shortest = kInfinity;
  for (int i = 0; i < 4; ++i) {
    const double side = distance(q[i], q[(i + 1) % 4]);
    face.shortest = std::min(face.shortest, side);
    face.longest = std::max(face.longest, side);
  }
  face.normal = tfe_quality_quad_mean_normal(q[0], q[1], q[2], q[3]);
  face.centroid = (q[0] + q[1] + q[2] + q[3]) / 4;

  const auto site = first_apex_site(work, face, kApexTrials, [&](int i) { return i * face.shortest / kApexTrials; });
  if (site) TFE_TRY(new_apex(work, face, *site));
  return work.faces.push(face);
}

int collect_all(QuadConformity& work) {
  work.faces.clear();
  for (int s = 1; s <= tfe_surface_complex_count(work.mesh); ++s) {
    if (tfe_surface_complex_is_deleted(work.mesh, s) || tfe_surface_complex_first_triangle(work.mesh, s) == 0) continue;
    TFE_TRY(collect(work, s, 1));
    TFE_TRY(collect(work, s, -1));
  }
  return kOk;
}

// The apexes that never went in would be left behind by a compaction with ids that mean nothing.
void drop_uninserted_apexes(QuadConformity& work) {
  for (QuadFace& face : work.faces) {
    if (face.apex != 0 && !work.in_mesh(face.apex) && !work.mesh.vertices.is_deleted(face.apex)) {
      tfe_conform_drop_vertex(work.mesh, face.apex);
    }
    face.apex = 0;
  }
}

// Whether complex c has quadrangle s as a face.
bool has_quadrangle(const tfe_mesh_t& mesh, int c, int s) {
  const std::span<const int> corners = tfe_surface_complex_get_vertices(mesh, s);
  for (int f = 0; f < tfe_complex_face_count(mesh, c); ++f) {
    const ComplexFace other = tfe_complex_face_vertices(mesh, c, f);
    if (other.count == static_cast<int>(corners.size()) &&
        std::ranges::all_of(corners, [&](int v) { return holds(other.ids, v); })) {
      return true;
    }
  }
  return false;
}

// Whether the side faces one complex that has the quadrangle as a face.
bool faces_its_complex(const tfe_mesh_t& mesh, const QuadFace& face) {
  const int c = tfe_complex_of_tetra(mesh, face.tetras[0]);
  return c != 0 && c == tfe_complex_of_tetra(mesh, face.tetras[1]) && has_quadrangle(mesh, c, face.quadrangle);
}

// Inserts the face's pyramid as a complex by one strategy; deletes it again when that fails.
int insert_pyramid(QuadConformity& work, const QuadFace& face, InsertionStrategy strategy, bool& inserted) {
  tfe_mesh_t& mesh = work.mesh;
  const std::array<int, 5> vertices{face.corners[0], face.corners[1], face.corners[2], face.corners[3], face.apex};
  int c = 0;
  TFE_TRY(tfe_complex_add(mesh, ComplexType::Pyramid, vertices, c));
  TFE_TRY(tfe_conform_ws_reset(mesh, work.ws, c));
  TFE_TRY(tfe_conform_apply_strategy(mesh, work.ws, strategy, work.colour));
  inserted = !tfe_complex_is_deleted(mesh, c) && tfe_complex_is_inserted(mesh, c);
  if (!inserted && !tfe_complex_is_deleted(mesh, c)) tfe_complex_delete(mesh, c);
  return kOk;
}

// Inserts the apex, with a cavity bounded to the two tetrahedra of the face or free, and then its pyramid.
int insert_apex(QuadConformity& work, QuadFace& face, bool forced, bool& acted) {
  tfe_mesh_t& mesh = work.mesh;
  acted = false;
  if (face.apex == 0) return kOk;
  tfe_insert_ws_t& insertion = work.insertion;
  const auto prepare = [&] {
    insertion.reset();
    insertion.vertex = face.apex;
    insertion.start_tet = mesh.vertices.tetra[face.corners[0]];
    insertion.colour = work.colour;
  };

  bool valid = false;
  if (forced) {
    TFE_TRY(work.forced.assign(std::span(face.tetras)));
    if (face.tetras[0] == face.tetras[1]) work.forced.pop();
    prepare();
    TFE_TRY(tfe_insert_find_cavity_forced(mesh, insertion, work.forced, bounded_to_forced(kApexInsertion), valid));
    if (!valid) {
      prepare();
      TFE_TRY(tfe_insert_find_cavity_forced(mesh, insertion, work.forced, kApexInsertion, valid));
    }
  } else {
    for (const std::uint32_t flags : {kConformInsertLocated, kConformInsertRobust}) {
      prepare();
      TFE_TRY(tfe_insert_find_cavity(mesh, insertion, with_flags(kApexInsertion, flags), valid));
      if (valid) break;
    }
  }
  if (!valid) return kOk;
  bool committed = false;
  TFE_TRY(tfe_insert_commit(mesh, insertion, committed));
  if (!committed) return kOk;

  bool inserted = false;
  TFE_TRY(insert_pyramid(work, face, forced ? InsertionStrategy::Match : InsertionStrategy::Swap, inserted));
  acted = true;
  return kOk;
}

// The free space in front of the face, as far as a walk along each triangle's normal finds it.
int free_height(QuadConformity& work, const QuadFace& face, double& height) {
  tfe_mesh_t& mesh = work.mesh;
  height = face.apex != 0 ? distance(face.centroid, mesh.point(face.apex)) : kInfinity;
  for (int k = 0; k < 2; ++k) {
    const Triangle& triangle = face.triangles[k];
    const int t = face.tetras[k];
    const std::array<Vec3, 3> p{mesh.point(triangle[0]), mesh.point(triangle[1]), mesh.point(triangle[2])};
    const double longest = tfe_geom_longest_side(p[0], p[1], p[2]);
    const Vec3 g = (p[0] + p[1] + p[2]) / 3;
    const int entry = tfe_tet_face_index_of_triangle(mesh.tetras.vertices[t], triangle);
    NormalWalk walk;
    TFE_TRY(tfe_quadconf_walk_normal(mesh, t, entry, g, tfe_geom_triangle_normal(p[0], p[1], p[2]), longest, walk));
    height = std::min(height, distance(walk.point, g) / 2);
  }
  return kOk;
}

int place_new_apex(QuadConformity& work, QuadFace& face, bool& acted) {
  acted = false;
  if (work.in_mesh(face.apex)) return kOk;
  double height = 0;
  TFE_TRY(free_height(work, face, height));
  constexpr int kSteps = kApexTrials - 1;
  const auto site =
      first_apex_site(work, face, kSteps, [&](int i) { return (kApexTrials - i) * height / kApexTrials; });
  if (!site) return kOk;

  if (face.apex != 0) tfe_conform_drop_vertex(work.mesh, face.apex);
  TFE_TRY(new_apex(work, face, *site));
  TFE_TRY(insert_apex(work, face, true, acted));
  if (!acted) TFE_TRY(insert_apex(work, face, false, acted));
  return kOk;
}

int try_pyramid(QuadConformity& work, const QuadFace& face) {
  if (!work.in_mesh(face.apex)) return kOk;
  for (const InsertionStrategy strategy : kPyramidStrategies) {
    bool inserted = false;
    TFE_TRY(insert_pyramid(work, face, strategy, inserted));
    if (inserted) return kOk;
  }
  return kOk;
}

void drop_layered_quadrangle(QuadConformity& work, QuadFace& face) {
  const IdArray<int>& roots = work.mesh.vertices.layer_root;
  if (std::ranges::none_of(face.corners, [&](int v) { return roots.value_or(v, 0) != 0; })) return;
  tfe_surface_complex_delete(work.mesh, face.quadrangle);
  face.done = true;
}

int apply(QuadConformity& work, QuadFace& face, int strategy) {
  bool acted = false;
  switch (static_cast<Strategy>(strategy)) {
    case Strategy::ApexForced:
      return insert_apex(work, face, true, acted);
    case Strategy::ApexFree:
      return insert_apex(work, face, false, acted);
    case Strategy::NewApex:
      return place_new_apex(work, face, acted);
    case Strategy::Pyramid:
      return try_pyramid(work, face);
    case Strategy::DropQuadrangle:
      drop_layered_quadrangle(work, face);
      return kOk;
    case Strategy::Count:
      break;
  }
  return kOk;
}

// Gives up the quadrangle of a side that nothing conforms, as a quadrangle of the layers is dropped: its surface
// complex goes, so that it stays two triangles, and so do the pyramids that stand on it, whose tetrahedra stay as
// plain tetrahedra. Both sides then meet triangles face to face. A side held by an element of another type is left:
// taking that element out would only move the fault to its other quadrangles.
int give_up_quadrangle(QuadConformity& work, const QuadFace& face) {
  tfe_mesh_t& mesh = work.mesh;
  std::array<int, 2> pyramids{};
  for (int side = 0; side < 2; ++side) {
    for (const Triangle& triangle : face.triangles) {
      int tetra = 0;
      TFE_TRY(tfe_mesh_triangle_tetra_on_side(mesh, side == 0 ? triangle : reversed(triangle), false, tetra));
      const int c = tetra != 0 ? tfe_complex_of_tetra(mesh, tetra) : 0;
      if (c == 0 || !has_quadrangle(mesh, c, face.quadrangle)) continue;
      if (tfe_complex_type(mesh, c) != ComplexType::Pyramid) return kOk;
      pyramids[side] = c;
    }
  }
  for (const int c : pyramids) {
    if (c != 0 && !tfe_complex_is_deleted(mesh, c)) tfe_complex_delete(mesh, c);
  }
  tfe_surface_complex_delete(mesh, face.quadrangle);
  return kOk;
}

// Whether a prism or a hexahedron has the quadrangle as a face, on either of its sides.
int stands_on_an_element(tfe_mesh_t& mesh, const QuadFace& face, bool& stands) {
  stands = false;
  for (const Triangle& triangle : face.triangles) {
    for (const Triangle& side : {triangle, reversed(triangle)}) {
      int tetra = 0;
      TFE_TRY(tfe_mesh_triangle_tetra_on_side(mesh, side, false, tetra));
      const int c = tetra != 0 ? tfe_complex_of_tetra(mesh, tetra) : 0;
      if (c == 0 || !has_quadrangle(mesh, c, face.quadrangle)) continue;
      const ComplexType type = tfe_complex_type(mesh, c);
      if (type == ComplexType::Prism || type == ComplexType::Hexahedron) stands = true;
    }
  }
  return kOk;
}

// A quadrangle that a layer imprinted on the surface is the side of one of its elements there. Where that element is
// gone from both sides (never recovered, or taken out to make the mesh conformal), a pyramid on it would stand for a
// layer that is not there: the quadrangle goes with its element instead, and stays two triangles.
int drop_if_its_layer_is_gone(QuadConformity& work, QuadFace& face, bool& dropped) {
  dropped = false;
  if (work.mesh.surface_complexes.groups[face.quadrangle].priority < 1) return kOk;
  bool stands = false;
  TFE_TRY(stands_on_an_element(work.mesh, face, stands));
  if (stands) return kOk;
  TFE_TRY(give_up_quadrangle(work, face));
  face.done = dropped = true;
  return kOk;
}

int give_up_unconform(QuadConformity& work) {
  for (const QuadFace& face : work.faces) {
    if (face.done || tfe_surface_complex_is_deleted(work.mesh, face.quadrangle)) continue;
    TFE_TRY(give_up_quadrangle(work, face));
  }
  return kOk;
}

struct PassCounts {
  int unconform = 0;
  int uninserted_apex = 0;
  int without_apex = 0;
  bool found_conform = false;
};

int run_pass(QuadConformity& work, int strategy, PassCounts& counts) {
  tfe_mesh_t& mesh = work.mesh;
  for (int i = 0; i < work.faces.count(); ++i) {
    QuadFace& face = work.faces[i];
    if (face.done || tfe_surface_complex_is_deleted(mesh, face.quadrangle)) continue;
    for (int k = 0; k < 2; ++k)
      TFE_TRY(tfe_mesh_triangle_tetra_on_side(mesh, face.triangles[k], false, face.tetras[k]));
    if (std::ranges::any_of(face.tetras, [&](int t) { return t == 0 || mesh.tetras.is_excluded(t); })) {
      face.done = true;
      continue;
    }
    if (faces_its_complex(mesh, face)) {
      face.done = true;
      counts.found_conform = true;
      continue;
    }
    bool dropped = false;
    TFE_TRY(drop_if_its_layer_is_gone(work, face, dropped));
    if (dropped) continue;
    ++counts.unconform;
    counts.without_apex += face.apex == 0 ? 1 : 0;
    counts.uninserted_apex += face.apex != 0 && !work.in_mesh(face.apex) ? 1 : 0;
    TFE_TRY(apply(work, face, strategy));
  }
  return kOk;
}

int enforce_all(QuadConformity& work) {
  tfe_mesh_t& mesh = work.mesh;
  bool restarted = false;
  for (int strategy = 1;;) {
    TFE_TRY(tfe_mesh_poll_interrupt(mesh));
    PassCounts counts;
    TFE_TRY(run_pass(work, strategy, counts));
    tfe_mesh_log(mesh, kVerboseStages,
                 "Surface complex conformity enforcement : %d - %d unconform oriented quad faces (%d-%d)\n", strategy,
                 counts.unconform, counts.uninserted_apex, counts.without_apex);
    if (counts.unconform == 0) return kOk;
    if (counts.found_conform) continue;
    if (++strategy <= kLastStrategy) continue;
    if (restarted) {
      tfe_mesh_send_message(mesh, kMessageNotConformal, "");
      return give_up_unconform(work);
    }
    // The optimiser renumbers the vertices: the records are made again after it, around the pyramids that stand.
    drop_uninserted_apexes(work);
    TFE_TRY(tfe_opt_run(mesh));
    TFE_TRY(collect_all(work));
    restarted = true;
    strategy = 1;
  }
}

int prepare(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_complex_store_create(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_mark(mesh));
  tfe_mesh_reset_protected_sets(mesh);
  tfe_mesh_new_modified_sets(mesh);
  return kOk;
}

}  // namespace

int tfe_quadconf_walk_normal(tfe_mesh_t& mesh, int tetra, int entry_face, const Vec3& start, const Vec3& direction,
                             double length, NormalWalk& walk) {
  const TetraStore& tetras = mesh.tetras;
  const Vec3 target = start + length * direction;
  const std::uint32_t stamp = tfe_mesh_next_tet_stamp(mesh);
  if (const int behind = tetras.neighbours[tetra][entry_face]; behind != 0) mesh.tetras.stamp[behind] = stamp;
  mesh.tetras.stamp[tetra] = stamp;
  walk = {.tetra = tetra, .point = target};

  for (int step = 0; step < kMaxWalkSteps; ++step) {
    const Tetra& t = tetras.vertices[tetra];
    int exit = kNoPosition;
    double best = -kInfinity;
    for (int k = 0; k < 4; ++k) {
      const int n = tetras.neighbours[tetra][k];
      if (k == entry_face || (n != 0 && tetras.stamp[n] == stamp)) continue;
      const Triangle face = inward_face(t, k);
      if (tfe_geom_orient3d(mesh.point(face[0]), mesh.point(face[1]), mesh.point(face[2]), target) >= kBeyondFace) {
        continue;
      }
      const auto arm = [&](int corner) { return mesh.point(face[corner]) - start; };
      const Vec3 way = target - start;
      const double score =
          std::min({dot(way, cross(arm(0), arm(1))), dot(way, cross(arm(1), arm(2))), dot(way, cross(arm(2), arm(0)))});
      if (score > best) best = score, exit = k;
    }
    if (exit == kNoPosition) {
      // The target lies in this tetrahedron: the free space reaches it.
      walk = {.tetra = tetra, .point = target};
      return kOk;
    }

    const Triangle face = outward_face(t, exit);
    walk.tetra = tetra;
    walk.face = exit;
    tfe_geom_point_triangle_distance(start, mesh.point(face[0]), mesh.point(face[1]), mesh.point(face[2]), &walk.point);
    walk.met_triangle = tfe_mesh_tetra_face_id(mesh, tetra, exit) != 0;
    const int next = tetras.neighbours[tetra][exit];
    if (walk.met_triangle || next == 0) return kOk;
    entry_face = position_of(tetras.neighbours[next], tetra);
    tetra = next;
    mesh.tetras.stamp[tetra] = stamp;
  }
  return kOk;
}

int tfe_quadconf_enforce_surface_complexes(tfe_mesh_t& mesh, int colour) {
  if (!tfe_surface_complex_store_exists(mesh) || !mesh.params.complex_enforce_face_conformity) return kOk;
  TFE_TRY(prepare(mesh));
  QuadConformity work{.mesh = mesh, .colour = colour};
  TFE_TRY(collect_all(work));
  return enforce_all(work);
}

}  // namespace tfe
