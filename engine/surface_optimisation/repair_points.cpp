// The temporary vertices that the repair puts into the tetrahedra close to a failed surface change, so that swaps and
// collapses can work around them. Each one that goes in joins the context's temporary vertices; one that does not is
// deleted at once.

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/search/tetra_search.h"
#include "operators/vertex_insertion.h"
#include "surface_optimisation/operator_records.h"

namespace tfe {
namespace {

constexpr int kDistancesPerSide = 10;  // from the whole frame size down to a tenth of it

// The triangle on the other side: the same vertices, wound the other way.
Triangle other_side(const Triangle& f) { return {f[0], f[2], f[1]}; }

// Runs the kernel for v with the initial cavity, from its first tetrahedron, and commits what it accepts.
int insert_from(tfe_mesh_t& mesh, tfe_smo_t& smo, int v, std::span<const int> initial, PointUse use, bool& inserted) {
  inserted = false;
  tfe_insert_ws_t& ws = smo.ws.repair_insertion;
  ws.reset();
  ws.vertex = v;
  const tfe_op_opts_t opts = smo_insertion_opts(smo, use);
  bool ok = false;
  TFE_TRY(tfe_insert_cavity_kernel(mesh, ws, initial.empty() ? 0 : initial.front(), initial, opts, ok));
  if (ok) TFE_TRY(tfe_insert_commit(mesh, ws, ok));
  inserted = ok;
  return kOk;
}

// The helper vertex nearest to v, which may stand in for it, among the tetrahedra that the refused search met.
int nearest_stand_in(const tfe_mesh_t& mesh, const tfe_insert_ws_t& ws, int v) {
  int nearest = 0;
  double best = kInfinity;
  for (const int t : ws.tets) {
    if (mesh.tetras.is_deleted(t)) continue;
    for (const int u : mesh.tetras.vertices[t]) {
      if (u == v || !is_helper_kind(mesh.vertices.kind(u))) continue;
      const double d = squared_distance(mesh.point(u), mesh.point(v));
      if (d < best) {
        best = d;
        nearest = u;
      }
    }
  }
  return nearest;
}

// Inserts the waiting point, or re-stars a vertex nearby in its place; the one that went in becomes temporary.
int insert_waiting_point(tfe_mesh_t& mesh, tfe_smo_t& smo, int w, std::span<const int> initial, int& inserted) {
  bool ok = false;
  TFE_TRY(insert_from(mesh, smo, w, initial, PointUse::AroundVertices, ok));
  int standing = w;
  if (!ok) {
    const int stand_in = nearest_stand_in(mesh, smo.ws.repair_insertion, w);
    if (stand_in != 0) {
      TFE_TRY(insert_from(mesh, smo, stand_in, initial, PointUse::AroundVertices, ok));
      standing = stand_in;
    }
  }
  if (standing != w || !ok) smo_drop_temporary_vertex(mesh, w);
  if (!ok) return kOk;
  ++inserted;
  return smo.temporary_vertices.insert(standing);
}

// Stores a point under the key, deleting the one that it replaces.
template <typename Map>
int store_point(tfe_mesh_t& mesh, Map& map, const typename Map::Key& key, int v) {
  if (int* earlier = map.find(key); earlier != nullptr) {
    smo_drop_temporary_vertex(mesh, *earlier);
    *earlier = v;
    return kOk;
  }
  return map.set(key, v);
}

int collect_base_triangles(const tfe_mesh_t& mesh, tfe_smo_t& smo) {
  tfe_tripleset_t& base = smo.ws.base_triangles;
  base.clear();
  for (const int r : smo.repair_vertices) {
    for (const int e : tfe_mesh_vertex_edges(mesh, r)) {
      for (const int f : tfe_mesh_edge_faces(mesh, e)) {
        if (!mesh.triangles.is_deleted(f)) TFE_TRY(base.insert(mesh.triangles.vertices[f]));
      }
    }
  }
  return kOk;
}

// The points of one side of a base triangle: one over its centroid, and one beyond each side that keeps away from the
// repair vertices.
int build_side_points(tfe_mesh_t& mesh, tfe_smo_t& smo, const Triangle& f, bool below) {
  const Vec3 normal = tfe_geom_triangle_normal(mesh, f);
  const Vec3 g = centroid_of(mesh, f);
  double longest = 0;
  for (const Edge& side : sides_of(f)) longest = std::max(longest, distance(mesh.point(side[0]), mesh.point(side[1])));
  const double h = longest / 2;

  int w = 0;
  TFE_TRY(smo_new_temporary_vertex(mesh, below ? g - h * normal : g + h * normal, f, w));
  TFE_TRY(store_point(mesh, smo.triangle_points, below ? other_side(f) : f, w));

  for (const Edge& side : opposite_sides_of(f)) {
    const auto [p, q] = side;
    if (smo.repair_vertices.contains(p) || smo.repair_vertices.contains(q)) continue;
    const Vec3 m = (mesh.point(p) + mesh.point(q)) / 2;
    const Vec3 d = normalized(m - g);
    const Vec3 e = below ? normalized(d - normal) : normalized(normal + d);
    int u = 0;
    TFE_TRY(smo_new_temporary_vertex(mesh, below ? m - h * e : m + h * e, side, u));
    const Triangle key = below ? other_side(f) : f;
    TFE_TRY(store_point(mesh, smo.edge_points, {p, q, key[0], key[1], key[2]}, u));
  }
  return kOk;
}

}  // namespace

void smo_drop_waiting_points(tfe_mesh_t& mesh, tfe_smo_t& smo) {
  for (int entry = 1; entry <= smo.triangle_points.count(); ++entry) {
    smo_drop_temporary_vertex(mesh, smo.triangle_points.value(entry));
  }
  for (int entry = 1; entry <= smo.edge_points.count(); ++entry)
    smo_drop_temporary_vertex(mesh, smo.edge_points.value(entry));
  smo.triangle_points.clear();
  smo.edge_points.clear();
}

int tfe_smo_repair_insert_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo) {
  if (smo.replaced_triangles.empty()) return kOk;
  const SmoFrame& frame = smo.frame;
  tfe_intlist_t& starts = smo.ws.repair_starts;
  const std::array<int, 1> centre{frame.centre_vertex};

  for (const bool below : {false, true}) {
    for (int k = 0; k < kDistancesPerSide; ++k) {
      const double f = static_cast<double>(kDistancesPerSide - k) / kDistancesPerSide;
      const Vec3 offset = f * frame.size * frame.normal;
      int v = 0;
      TFE_TRY(smo_new_temporary_vertex(mesh, below ? frame.centre - offset : frame.centre + offset, centre, v));

      // Only the tetrahedra that exist: a side without one gives nothing to start from.
      starts.clear();
      for (const Triangle& replaced : smo.replaced_triangles) {
        int t = 0;
        TFE_TRY(tfe_mesh_triangle_tetra_on_side(mesh, below ? other_side(replaced) : replaced, false, t));
        if (t != 0) TFE_TRY(starts.push(t));
      }
      bool inserted = false;
      if (!starts.empty()) TFE_TRY(insert_from(mesh, smo, v, starts, PointUse::BesideTriangles, inserted));
      if (!inserted) {
        smo_drop_temporary_vertex(mesh, v);
        continue;
      }
      TFE_TRY(smo.temporary_vertices.insert(v));
      break;
    }
  }
  return kOk;
}

int tfe_smo_repair_rebuild_base(tfe_mesh_t& mesh, tfe_smo_t& smo) {
  TFE_TRY(collect_base_triangles(mesh, smo));
  for (const Triangle& f : smo.ws.base_triangles) {
    for (const bool below : {false, true}) TFE_TRY(build_side_points(mesh, smo, f, below));
  }
  return kOk;
}

int tfe_smo_repair_tmp_ortho(tfe_mesh_t& mesh, tfe_smo_t& smo, int& inserted) {
  inserted = 0;
  tfe_intlist_t& starts = smo.ws.repair_starts;
  for (int entry = 1; entry <= smo.triangle_points.count(); ++entry) {
    const Triangle key = smo.triangle_points.key(entry);
    const int w = smo.triangle_points.value(entry);
    int t = 0;
    TFE_TRY(tfe_mesh_triangle_tetra_on_side(mesh, key, false, t));
    if (t == 0) {
      smo_drop_temporary_vertex(mesh, w);
      continue;
    }
    starts.clear();
    TFE_TRY(starts.push(t));
    TFE_TRY(insert_waiting_point(mesh, smo, w, starts, inserted));
  }
  smo.triangle_points.clear();
  return kOk;
}

int tfe_smo_repair_tmp_extra(tfe_mesh_t& mesh, tfe_smo_t& smo, int& inserted) {
  inserted = 0;
  for (int entry = 1; entry <= smo.edge_points.count(); ++entry) {
    TFE_TRY(insert_waiting_point(mesh, smo, smo.edge_points.value(entry), {}, inserted));
  }
  smo.edge_points.clear();
  return kOk;
}

}  // namespace tfe
