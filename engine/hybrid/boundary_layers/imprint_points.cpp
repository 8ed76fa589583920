// The points that imprint a layer on the surfaces beside it: surface vertices at the height of the layer, along a
// ridge (imprint_edge) or on the unlayered surface (imprint_quad).

#include <algorithm>
#include <cmath>
#include <limits>

#include "hybrid/boundary_layers/layer_points.h"
#include "kernel/geometry/predicates.h"
#include "kernel/geometry/proximity.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/local_numbering.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/search/tetra_search.h"
#include "sizing/point_filter.h"

namespace tfe {
namespace {

// A point walked along a wire must stand within this share of its height from the bottom.
constexpr double kWireWalkTolerance = 0.01;

// Steps of the projection onto the unlayered surface, and rounds of swaps that make room for an imprint point.
constexpr int kMaxProjectionSteps = 51;
constexpr int kMaxSwapRounds = 50;

constexpr double kPi = 3.14159265359;

// The surface swaps that make room for an imprint point must gain this much, and may turn a diagonal only where its two
// triangles lie in one plane and meet within this angle of flat (degrees), not folded onto each other: elsewhere the
// other diagonal would cut into the body or add to it.
constexpr double kSwapQualityGain = 1.01;
constexpr double kSwapDihedralAngle = 1.0;

// Two triangles lie in one plane when the corner of each off their shared side lies this close to the plane of the
// larger one, as a share of their longest side, or within this many units in the last place of their largest
// coordinate.
constexpr double kFlatShare = 1e-12;
constexpr double kFlatRoundingUnits = 8;

// A new imprint vertex of the layer at p, not yet in the surface.
int new_imprint_vertex(tfe_mesh_t& mesh, const tfe_bl_t& bl, const tfe_bl_ve_t& ve, const Vec3& p,
                       tfe_point_size_t& size, int& v) {
  v = tfe_mesh_new_vertex(mesh, VertexKind::Surface);
  if (v == 0) return kNoMemory;
  mesh.vertices.point[v] = p;
  mesh.vertices.layer_root[v] = ve.vertex;
  mesh.vertices.layer_index[v] = bl.layer;
  tfe_size_set_vertex_metric(mesh, v, size);
  return kOk;
}

struct WalkedPoint {
  Vec3 point;
  Edge edge{};
  bool found = false;
};

// Walks the wire from the bottom of the extrusion over the surface vertices that no layer made, until the walked
// length reaches the height; the point lies on the edge where it does.
int walk_wire(tfe_mesh_t& mesh, tfe_bl_work_t& work, const tfe_bl_ve_t& ve, const tfe_bl_wire_t& wire, double target,
              WalkedPoint& out) {
  out = {};
  work.visited.clear();
  int current = ve.bottom;
  double walked = 0;
  for (bool moved = true; moved;) {
    moved = false;
    bool collected = false;
    work.ball.reset();
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, work.ball, current, collected));
    for (const int w : work.ball.vertices) {
      if (!mesh.vertices.is_surface(w) || mesh.vertices.layer_root[w] != 0 || work.visited.contains(w) ||
          !tfe_bl_wire_has_vertex(wire, w)) {
        continue;
      }
      TFE_TRY(work.visited.push(w));
      const double length = distance(mesh.point(current), mesh.point(w));
      if (walked + length < target) {
        walked += length;
        current = w;
        moved = true;
        break;
      }
      out.point = mesh.point(current) + ((target - walked) / length) * (mesh.point(w) - mesh.point(current));
      out.edge = {current, w};
      out.found = true;
    }
  }
  if (out.found && std::abs(distance(out.point, mesh.point(ve.bottom)) - target) > kWireWalkTolerance * target) {
    out.found = false;
  }
  return kOk;
}

struct Projection {
  Vec3 point;
  int tetra = 0;
  int face = 0;  // 1..4, opposite its corner
  Triangle triangle{};
  std::array<double, 3> weights{};  // barycentric, of the point in the triangle
  bool found = false;
};

// A weight this small, against their sum, puts the point on the side opposite its corner.
constexpr double kOnSideShare = 1e-9;

// The point of the unlayered surface nearest to the target, found by walking from the bottom over the triangles that
// lie within the ridge angle of the unlayered triangle.
int project_on_surface(tfe_mesh_t& mesh, tfe_bl_work_t& work, const tfe_bl_ve_t& ve, const Vec3& target,
                       const Vec3& unlayered_normal, Projection& out) {
  out = {};
  const double ridge_angle = mesh.params.boundary_layer.ridge_angle;
  double best = kInfinity;
  int current = ve.bottom;
  for (int step = 0; step < kMaxProjectionSteps; ++step) {
    bool collected = false;
    work.ball.reset();
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, work.ball, current, collected));
    bool taken = false;
    int next = 0;
    for (const int t : work.ball.tetras) {
      const Tetra& tetra = mesh.tetras.vertices[t];
      for (int face = 0; face < 4; ++face) {
        const Triangle f = inward_face(tetra, face);
        if (!holds(f, current) || !tfe_bl_is_surface_triangle(mesh, f)) continue;
        const Vec3 n = tfe_geom_triangle_normal(mesh, f);
        const double angle = std::acos(std::min(1.0, std::abs(dot(n, unlayered_normal)))) * 180.0 / kPi;
        if (angle > ridge_angle) continue;
        Vec3 closest;
        std::array<double, 3> weights{};
        const double d = tfe_geom_point_triangle_distance(target, mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]),
                                                          &closest, &weights);
        if (out.found && !(d < best)) continue;
        best = d;
        out = {.point = closest, .tetra = t, .face = face + 1, .triangle = f, .weights = weights, .found = true};
        const int i = position_of(f, current);
        const int a = f[(i + 1) % 3];
        const int b = f[(i + 2) % 3];
        next = squared_distance(mesh.point(a), target) <= squared_distance(mesh.point(b), target) ? a : b;
        taken = true;
      }
    }
    if (!taken) break;
    current = next;
  }
  if (out.found && out.point == mesh.point(ve.bottom)) out.found = false;
  return kOk;
}

// Whether a triangle on the surface edge carries a layer: the layer's prisms stand on those triangles as they are.
bool is_layered_edge(const tfe_mesh_t& mesh, const tfe_bl_t& bl, int e) {
  const Incident around = tfe_mesh_edge_faces(mesh, e);
  for (int i = 0; i < around.count(); ++i) {
    if (!tfe_bl_is_unlayered_tag(bl, mesh.triangles.tag[around.item(i)])) return true;
  }
  return false;
}

// Whether the two triangles on the surface edge lie in one plane, to rounding, so that turning their diagonal leaves
// the surface where it is. A bound on the angle of their fold is not enough: the other diagonal of a face warped ever
// so slightly still cuts through a plate as thin as the warp is slight, or adds as much to it.
bool lies_in_one_plane(const tfe_mesh_t& mesh, int e, const Edge& edge) {
  const Incident around = tfe_mesh_edge_faces(mesh, e);
  if (around.count() != 2) return false;
  const int w = vertex_off(mesh.triangles.vertices[around.item(0)], edge);
  const int x = vertex_off(mesh.triangles.vertices[around.item(1)], edge);
  if (w == 0 || x == 0) return false;  // a triangle that repeats a corner, which no operator changes
  const Vec3& a = mesh.point(edge[0]);
  const Vec3& b = mesh.point(edge[1]);
  const Vec3& c = mesh.point(w);
  const Vec3& d = mesh.point(x);
  const double twice_area = std::max(norm(cross(b - a, c - a)), norm(cross(b - a, d - a)));
  if (!(twice_area > 0)) return true;
  const double height = std::abs(tfe_geom_orient3d(a, b, c, d)) / twice_area;
  const double longest = std::sqrt(std::max({squared_distance(a, b), squared_distance(a, c), squared_distance(b, c),
                                             squared_distance(a, d), squared_distance(b, d)}));
  double largest = 0;
  for (const Vec3& p : {a, b, c, d}) largest = std::max({largest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
  return height <= kFlatShare * longest + kFlatRoundingUnits * std::numeric_limits<double>::epsilon() * largest;
}

// Swaps one surface edge of the unlayered surface at the bottom of the extrusion; `swapped` tells whether one went.
int swap_at_bottom(tfe_mesh_t& mesh, const tfe_bl_t& bl, tfe_bl_work_t& work, const tfe_bl_ve_t& ve, bool& swapped,
                   bool& empty) {
  swapped = empty = false;
  bool collected = false;
  work.ball.reset();
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, work.ball, ve.bottom, collected));
  if (work.ball.tetras.empty()) {
    empty = true;
    return kOk;
  }
  work.forced.clear();
  for (const int w : work.ball.vertices) TFE_TRY(work.forced.push(w));
  for (const int w : work.forced) {
    const Edge edge{ve.bottom, w};
    if (!mesh.vertices.is_surface(w)) continue;
    const int e = tfe_mesh_find_edge(mesh, edge);
    if (e == 0 || is_layered_edge(mesh, bl, e) || !lies_in_one_plane(mesh, e, edge)) continue;
    int t = 0;
    TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, edge, false, t));
    if (t == 0) continue;
    tfe_smo_t& smo = *work.smo;
    tfe_smo_reset(smo);
    tfe_smo_set_protect_complexes(smo, true);
    tfe_smo_set_keep_tag_boundaries(smo, true);
    tfe_smo_set_tolerance(smo, kLayerTolerance);
    tfe_smo_set_min_quality_gain(smo, kSwapQualityGain);
    tfe_smo_set_max_dihedral_angle(smo, kSwapDihedralAngle);
    TFE_TRY(tfe_smo_swap_edge(mesh, smo, t, tfe_mesh_tetra_local_edge(mesh.tetras.vertices[t], edge), swapped));
    if (swapped) return kOk;
  }
  return kOk;
}

void unbind(tfe_bl_action_t& action, std::span<tfe_bl_ve_t*> ves) {
  for (tfe_bl_ve_t*& ve : ves) {
    if (ve == nullptr) continue;
    int kept = 0;
    for (tfe_bl_action_t* other : ve->actions) {
      if (other != &action) ve->actions.begin()[kept++] = other;
    }
    ve->actions.truncate(kept);
    ve = nullptr;
  }
}

// The hexahedra over a quadrangle that went back to its triangles are no elements any more: no extrusion refers to
// them, and without extrusions they are not valid. Triangles without a height get no action, and neither do these.
void forget_hexahedra_over(tfe_bl_t& bl, const Triangle& f) {
  for (const Triangle& oriented : {f, reversed(f)}) {
    const int* position = bl.hexa_map.find(oriented);
    if (position == nullptr) continue;
    tfe_bl_action_t& hexa = *bl.actions[*position - 1];
    if (hexa.kind != ActionKind::Hexa) continue;
    unbind(hexa, hexa.ves);
    for (const Owned<tfe_bl_action_t>& prism : hexa.sub_actions) {
      if (prism) unbind(*prism, prism->ves);
    }
  }
}

// A quadrangle of the input beside the layer cannot take an imprint vertex while it is held as one: it goes back to its
// two triangles, which the vertex then splits. The quadrangles that the layers drew stay protected, and so do those of
// a layered tag, which the layer's hexahedra stand on.
void release_input_quadrangle(tfe_mesh_t& mesh, tfe_bl_t& bl, const Triangle& f) {
  const int face = tfe_mesh_find_surface_triangle(mesh, f);
  const int s = face == 0 ? 0 : tfe_surface_complex_of_triangle(mesh, face);
  if (s == 0 || mesh.surface_complexes.groups[s].priority != 0) return;
  if (!tfe_bl_is_unlayered_tag(bl, mesh.triangles.tag[face])) return;
  for (const int t : tfe_surface_complex_get_triangles(mesh, s)) forget_hexahedra_over(bl, mesh.triangles.vertices[t]);
  tfe_surface_complex_delete(mesh, s);
}

// The same for the surface triangles on an edge.
int release_input_quadrangles_at(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, const Edge& edge) {
  bool collected = false;
  work.ball.reset();
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, work.ball, edge[0], collected));
  for (const int t : work.ball.tetras) {
    for (int face = 0; face < 4; ++face) {
      const Triangle f = inward_face(mesh.tetras.vertices[t], face);
      if (holds(f, edge[0]) && holds(f, edge[1])) release_input_quadrangle(mesh, bl, f);
    }
  }
  return kOk;
}

// A reset leaves the operators without a volume floor; an imprint point on the edge of its triangle would then make
// flat tetrahedra.
void reset_for_imprint(tfe_smo_t& smo) {
  tfe_smo_reset(smo);
  tfe_smo_set_no_volume_repair(smo, true);
  tfe_smo_set_protect_complexes(smo, true);
  tfe_smo_set_tolerance(smo, kLayerTolerance);
}

// Inserts the vertex into the triangle of the projection, or into its side when it lies there: a point on a side of
// its triangle would make a triangle and tetrahedra without area. At a corner there is nothing to insert.
int insert_on_surface(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, int v, const Projection& projection,
                      bool& done) {
  done = false;
  const auto& w = projection.weights;
  const double sum = w[0] + w[1] + w[2];
  std::array<bool, 3> on{};
  for (int i = 0; i < 3; ++i) on[i] = !(w[i] > kOnSideShare * sum);
  const int sides = on[0] + on[1] + on[2];
  if (sides > 1) return kOk;
  if (sides == 0) {
    release_input_quadrangle(mesh, bl, projection.triangle);
    reset_for_imprint(*work.smo);
    return tfe_smo_insert_in_triangle(mesh, *work.smo, v, projection.tetra, projection.face, done);
  }
  const int corner = on[0] ? 0 : on[1] ? 1 : 2;
  const Edge side{projection.triangle[(corner + 1) % 3], projection.triangle[(corner + 2) % 3]};
  TFE_TRY(release_input_quadrangles_at(mesh, bl, work, side));
  reset_for_imprint(*work.smo);
  int t = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, side, false, t));
  if (t == 0) return kOk;
  return tfe_smo_split_edge(mesh, *work.smo, v, t, tfe_mesh_tetra_local_edge(mesh.tetras.vertices[t], side), done);
}

}  // namespace

int tfe_bl_insert_ve_point(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, tfe_bl_ve_t& ve,
                           const tfe_bl_wire_t& wire) {
  if (ve.height == 0) {
    tfe_bl_reject(ve, LayerStop::None);
    return kOk;
  }
  const double r = tfe_bl_growth_ratio(ve);
  tfe_bl_mark_base(mesh, ve.vertex);
  WalkedPoint walked;
  TFE_TRY(walk_wire(mesh, work, ve, wire, ve.height_factor * ve.height, walked));
  int t = 0;
  if (walked.found) TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, walked.edge, false, t));
  if (t == 0) {
    tfe_bl_reject(ve, LayerStop::KnifeEdge);
    return kOk;
  }
  tfe_point_size_t size{};
  TFE_TRY(tfe_bl_point_size(mesh, ve, r, walked.point, true, size));
  int v = 0;
  TFE_TRY(new_imprint_vertex(mesh, bl, ve, walked.point, size, v));
  ve.top = v;
  ve.status = VeStatus::Uninserted;
  TFE_TRY(release_input_quadrangles_at(mesh, bl, work, walked.edge));
  reset_for_imprint(*work.smo);
  bool done = false;
  TFE_TRY(
      tfe_smo_split_edge(mesh, *work.smo, v, t, tfe_mesh_tetra_local_edge(mesh.tetras.vertices[t], walked.edge), done));
  if (!done) {
    ve.set(VeFlag::Warning);
  } else {
    TFE_TRY(tfe_volins_octree_add_vertex(mesh, v));
  }
  if (tfe_bl_vertex_in_mesh(mesh, v)) ve.status = VeStatus::Inserted;
  return kOk;
}

int tfe_bl_insert_ve_point_checked(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, tfe_bl_ve_t& ve,
                                   const Vec3& layered_normal, const Vec3& unlayered_normal) {
  if (ve.height == 0) {
    tfe_bl_reject(ve, LayerStop::None);
    return kOk;
  }
  const double r = tfe_bl_growth_ratio(ve);
  tfe_bl_mark_base(mesh, ve.vertex);
  if (mesh.params.boundary_layer.snapping && ve.has(VeFlag::OnRidgeInFan)) {
    TFE_TRY(tfe_bl_ve_snap(mesh, work, ve, layered_normal));
    // Snapped in the last layer, the extrusion follows the imprint vertices of the surface or stops.
    if (ve.has(VeFlag::WasSurfaceChecked) && ve.top == 0) {
      tfe_bl_reject(ve, LayerStop::ThinWall);
      return kOk;
    }
  }
  if (ve.top != 0) {
    if (tfe_bl_vertex_in_mesh(mesh, ve.top)) ve.status = VeStatus::Inserted;
    return kOk;
  }
  const std::optional<Vec3> target = tfe_bl_ve_position(mesh, ve, ve.height);
  if (!target) {
    tfe_bl_reject(ve, LayerStop::Inverted);
    return kOk;
  }
  Projection projection;
  TFE_TRY(project_on_surface(mesh, work, ve, *target, unlayered_normal, projection));
  for (int round = 0; round < kMaxSwapRounds; ++round) {
    if (!projection.found) {
      tfe_bl_reject(ve, LayerStop::KnifeEdge);
      return kOk;
    }
    tfe_point_size_t size{};
    TFE_TRY(tfe_bl_point_size(mesh, ve, r, projection.point, true, size));
    if (ve.top == 0) {
      int v = 0;
      TFE_TRY(new_imprint_vertex(mesh, bl, ve, projection.point, size, v));
      ve.top = v;
      ve.status = VeStatus::Uninserted;
    }
    mesh.vertices.point[ve.top] = projection.point;
    tfe_size_set_vertex_metric(mesh, ve.top, size);
    bool done = false;
    TFE_TRY(insert_on_surface(mesh, bl, work, ve.top, projection, done));
    if (done) break;
    bool swapped = false;
    bool empty = false;
    TFE_TRY(swap_at_bottom(mesh, bl, work, ve, swapped, empty));
    if (empty) {
      tfe_bl_reject(ve, LayerStop::ThinWall);
      return kOk;
    }
    if (!swapped) break;
    TFE_TRY(project_on_surface(mesh, work, ve, *target, unlayered_normal, projection));
  }
  if (tfe_bl_vertex_in_mesh(mesh, ve.top)) {
    TFE_TRY(tfe_volins_octree_add_vertex(mesh, ve.top));
    ve.status = VeStatus::Inserted;
  } else {
    ve.set(VeFlag::Warning);
  }
  return kOk;
}

}  // namespace tfe
