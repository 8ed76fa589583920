// The search for a cavity: its phases in order, and the checks that decide whether the cavity is worth committing.

#include "operators/cavity_search.h"
#include "operators/edge_length_bounds.h"
#include "operators/element_quality.h"
#include "operators/surface_entities.h"
#include "operators/vertex_insertion.h"

namespace tfe {
namespace {

// Whether the cavity is the ball of the vertex, so that the new star would be the old one.
bool changes_nothing(const CavitySearch& search) {
  const TetraStore& tetras = search.mesh.tetras;
  return search.restar && std::ranges::all_of(search.ws.tets, [&](int t) {
           return holds(tetras.vertices[t], search.ws.vertex) &&
                  !std::ranges::all_of(tetras.neighbours[t], [&](int n) { return search.in_cavity(n); });
         });
}

int check_grown_size(CavitySearch& search) {
  if (search.out_of_budget) return kOk;
  return search.ws.tets.count() < search.opts.min_cavity || changes_nothing(search) ? search.refuse() : kOk;
}

// Whether the star would bring back an edge that boundary recovery has split.
bool revives_split_edge(const CavitySearch& search) {
  const tfe_mesh_t& mesh = search.mesh;
  if (!mesh.edges.link.exists() || !mesh.vertices.is_surface(search.ws.vertex)) return false;
  for (const CavityFace& face : search.ws.edge_cache.faces) {
    for (const int w : face.vertices) {
      if (tfe_topo_is_split_edge(mesh, {search.ws.vertex, w})) return true;
    }
  }
  return false;
}

int check_restar(CavitySearch& search) {
  if (!search.restar) return kOk;
  return revives_split_edge(search) || (search.removed > 0 && changes_nothing(search)) ? search.refuse() : kOk;
}

int check_quality(CavitySearch& search) {
  tfe_mesh_t& mesh = search.mesh;
  const tfe_op_opts_t& opts = search.opts;
  if (opts.min_quality == 0 && opts.quality_factor == 0) return kOk;

  const double worst = tfe_op_worst_element_quality(mesh, search.ws.tets);
  const double floor = std::max(opts.min_quality, opts.quality_factor == 0 ? worst : opts.quality_factor * worst);
  for (const CavityFace& face : search.ws.edge_cache.faces) {
    const Tetra tetra = search.star_tetra(face.vertices);
    // A floor taken from a flat tetrahedron of the cavity is 0, and a flat tetrahedron of the star would meet it.
    const double quality = tfe_mesh_quality(mesh, tetra, tfe_mesh_volume(mesh, tetra));
    if (quality < floor || (floor >= 0 && !(quality > 0))) return search.refuse();
  }
  return kOk;
}

// A new edge may break the bounds only if an edge that breaks them further vanishes.
int check_edge_lengths(CavitySearch& search) {
  const tfe_mesh_t& mesh = search.mesh;
  const EdgeLengthBounds bounds(mesh, search.opts.has(TFE_INS_MIN_EDGE_LENGTH),
                                search.opts.has(TFE_INS_MAX_EDGE_LENGTH));
  if (!bounds.binds()) return kOk;

  double excess = 0;
  for (const CavityFace& face : search.ws.edge_cache.faces) {
    excess = std::max(excess, bounds.worst_violation(mesh, search.point, face.vertices));
  }
  if (excess == 0) return kOk;

  for (const int t : search.ws.tets) {
    for (int edge = 0; edge < 6; ++edge) {
      const auto [a, b] = tetra_edge(mesh.tetras.vertices[t], edge);
      if (bounds.violation(mesh.point(a), mesh.point(b)) > excess && search.surrounds_edge(t, edge)) return kOk;
    }
  }
  return search.refuse();
}

// The star is a valid mesh only over a boundary that is one sphere.
int check_topology(CavitySearch& search) {
  constexpr int kEulerNumberOfSphere = 2;
  tfe_insert_ws_t& ws = search.ws;
  bool sound = false;
  TFE_TRY(ws.edge_cache.join_faces(sound));
  ws.boundary_faces = ws.edge_cache.faces.count();
  ws.boundary_edges = ws.edge_cache.edge_count();
  if (!sound || ws.boundary_faces - ws.boundary_edges + ws.boundary_vertices != kEulerNumberOfSphere) {
    return search.refuse();
  }
  TFE_TRY(ws.edge_cache.is_connected(sound));
  return sound ? kOk : search.refuse();
}

int collect_triangles(CavitySearch& search, int t) {
  const TetraStore& tetras = search.mesh.tetras;
  tfe_insert_ws_t& ws = search.ws;
  for (int k = 0; k < 4; ++k) {
    if (!search.in_cavity(tetras.neighbours[t][k])) continue;
    const Triangle face = outward_face(tetras.vertices[t], k);
    const int triangle = tfe_mesh_find_surface_triangle(search.mesh, face);
    if (triangle == 0) continue;

    // The new star makes again every face between the vertex and an edge of the boundary.
    if (const int corner = position_of(face, ws.vertex); corner != kNoPosition) {
      const auto [a, b] = opposite_sides_of(face)[corner];
      if (ws.edge_cache.has_edge(a, b)) continue;
    }
    TFE_TRY(ws.removed_triangles.insert(triangle));
  }
  return kOk;
}

int collect_edges(CavitySearch& search, int t) {
  // Recovery queues the lost edges in the order in which they are listed here.
  constexpr std::array<int, 6> kEdgeOrder{0, 1, 5, 3, 2, 4};
  tfe_insert_ws_t& ws = search.ws;
  for (const int k : kEdgeOrder) {
    const auto [a, b] = tetra_edge(search.mesh.tetras.vertices[t], k);
    const int edge = tfe_mesh_find_surface_edge(search.mesh, {a, b});
    if (edge == 0 || ws.edge_cache.has_edge(a, b)) continue;
    const bool made_again = (a == ws.vertex && search.on_boundary(b)) || (b == ws.vertex && search.on_boundary(a));
    if (!made_again) TFE_TRY(ws.removed_edges.insert(edge));
  }
  return kOk;
}

// Lists the surface entities that the commit will take out of the tetrahedra.
int collect_losses(CavitySearch& search) {
  constexpr std::uint32_t kKeepSurface =
      TFE_INS_KEEP_SURFACE_VERTICES | TFE_INS_KEEP_MESH_EDGES | TFE_INS_KEEP_MESH_TRIANGLES;
  const tfe_mesh_t& mesh = search.mesh;
  tfe_insert_ws_t& ws = search.ws;
  if (!ws.collect) return kOk;
  ws.swallowed_vertices.clear();
  ws.removed_edges.clear();
  ws.removed_triangles.clear();
  if ((search.opts.flags & kKeepSurface) == kKeepSurface) return kOk;

  for (int i = ws.tets.count() - 1; i >= 0; --i) {
    TFE_TRY(collect_triangles(search, ws.tets[i]));
    TFE_TRY(collect_edges(search, ws.tets[i]));
    for (const int v : mesh.tetras.vertices[ws.tets[i]]) {
      if (v != ws.vertex && !search.on_boundary(v) && mesh.vertices.is_surface(v)) {
        TFE_TRY(ws.swallowed_vertices.insert(v));
      }
    }
  }
  return kOk;
}

constexpr std::array kPhases{seed_cavity,   grow_cavity,        check_grown_size, repair_cavity, check_restar,
                             check_quality, check_edge_lengths, check_topology,   collect_losses};

bool is_ready(const tfe_mesh_t& mesh, const tfe_insert_ws_t& ws) {
  return mesh.tetras.neighbours.exists() && mesh.tetras.stamp.exists() && mesh.vertices.stamp.exists() &&
         mesh.vertices.tetra.exists() && (!ws.metric_mode || mesh.vertices.tensor.exists());
}

}  // namespace

int tfe_insert_find_cavity_forced(tfe_mesh_t& mesh, tfe_insert_ws_t& ws, std::span<const int> forced,
                                  const tfe_op_opts_t& opts, bool& ok) {
  ok = false;
  ++mesh.counters.cavity_builds.attempts;
  ws.status = CavityStatus::None;
  ws.tets.clear();
  if (ws.record_failures) ws.failed_faces.clear();
  if (!is_ready(mesh, ws)) return kFailure;

  CavitySearch search{
      .mesh = mesh,
      .ws = ws,
      .opts = opts,
      .forced = forced,
      .point = mesh.point(ws.vertex),
      .min_volume =
          opts.volume_factor > 0 ? std::max(opts.min_volume, opts.volume_factor * ws.reference) : opts.min_volume,
      .restar = mesh.vertices.tetra[ws.vertex] != 0,
  };
  for (const auto phase : kPhases) {
    TFE_TRY(phase(search));
    if (search.refused) return kOk;
  }

  for (const int t : ws.tets) search.make(t, CavityRole::Fixed);
  ws.cavity_size = ws.tets.count();
  ++mesh.counters.cavity_builds.successes;
  ok = true;
  return kOk;
}

int tfe_insert_find_cavity(tfe_mesh_t& mesh, tfe_insert_ws_t& ws, const tfe_op_opts_t& opts, bool& ok) {
  return tfe_insert_find_cavity_forced(mesh, ws, {}, opts, ok);
}

}  // namespace tfe
