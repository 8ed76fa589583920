// Grows a seeded cavity by the Delaunay criterion, and over neighbours that would be left flat or bad.

#include "kernel/geometry/tensor.h"
#include "kernel/mesh/element_geometry.h"
#include "operators/cavity_search.h"

namespace tfe {
namespace {

bool in_circumsphere(tfe_mesh_t& mesh, const Vec3& point, int t) {
  Sphere sphere = mesh.tetras.sphere.value_or(t, Sphere{});
  if (sphere.squared_radius == kUnsetRadius) {
    sphere = tfe_geom_tet_circumsphere(mesh, mesh.tetras.vertices[t]);
    mesh.tetras.sphere.set_if_exists(t, sphere);
  }
  return squared_distance(sphere.centre, point) <= sphere.squared_radius;
}

// The same test in the sum of the metrics of v and of the tetrahedron's corners.
bool tfe_insert_in_metric_sphere(const tfe_mesh_t& mesh, int v, int t) {
  const Tetra& corners = mesh.tetras.vertices[t];
  Tensor metric{};
  for (const int w : {corners[0], corners[1], corners[2], corners[3], v}) {
    for (std::size_t k = 0; k < metric.size(); ++k) metric[k] += mesh.vertices.tensor[w][k];
  }

  // Measured from the first corner, the centre c solves 2 (M e) . c = e M e for the three edges e there.
  const Vec3& origin = mesh.point(corners[0]);
  std::array<Vec3, 3> rows;
  std::array<double, 3> lengths{};
  for (int k = 0; k < 3; ++k) {
    const Vec3 edge = mesh.point(corners[k + 1]) - origin;
    rows[k] = tensor_times(metric, edge);
    lengths[k] = squared_metric_length(metric, edge);
  }
  const double determinant = dot(rows[0], cross(rows[1], rows[2]));
  const double factor = determinant == 0 ? 1 : 0.5 / determinant;
  const Vec3 centre = factor * (lengths[0] * cross(rows[1], rows[2]) + lengths[1] * cross(rows[2], rows[0]) +
                                lengths[2] * cross(rows[0], rows[1]));
  return squared_metric_length(metric, centre) >= squared_metric_length(metric, centre - (mesh.point(v) - origin));
}

// Takes in what lies behind a face that the point is on or next to, before the growth can bar it by a protected edge.
int absorb_behind_near_faces(CavitySearch& search) {
  const tfe_intlist_t& cavity = search.ws.tets;
  for (int i = 0, end = cavity.count(); i < end; ++i) {
    const int t = cavity[i];
    int nearest = 0;
    double smallest = search.min_volume;
    for (int face = 0; face < 4; ++face) {
      const int neighbour = search.mesh.tetras.neighbours[t][face];
      if (neighbour == 0 || search.in_cavity(neighbour)) continue;
      const double volume = search.volume_over(t, face);
      if (volume < smallest) {
        smallest = volume;
        nearest = neighbour;
      }
    }
    if (nearest != 0 && search.admits(nearest)) TFE_TRY(search.add(nearest, CavityRole::Grown));
  }
  return kOk;
}

// Asks ahead for what the growth will read of the neighbours of t.
[[gnu::always_inline]] inline void prefetch_candidates(const TetraStore& tetras, int t) {
  for (const int n : tetras.neighbours[t]) {
    tetras.prefetch(n);
    tetras.sphere.prefetch(n);
    tetras.domain.prefetch(n);
    tetras.flags.prefetch(n);
  }
}

// Adds at most `budget` tetrahedra, breadth first.
int grow_by_spheres(CavitySearch& search, int budget) {
  tfe_mesh_t& mesh = search.mesh;
  const tfe_insert_ws_t& ws = search.ws;
  for (const int t : ws.tets) prefetch_candidates(mesh.tetras, t);
  for (int i = 0; i < ws.tets.count(); ++i) {
    for (const int candidate : mesh.tetras.neighbours[ws.tets[i]]) {
      // Any stamp of this search means that it is in the cavity, or has had its chance.
      if (candidate == 0 || mesh.tetras.stamp[candidate] >= search.first_stamp) continue;
      if (!search.has_colour(candidate)) continue;
      search.make(candidate, CavityRole::Rejected);

      const bool in_sphere = ws.metric_mode ? tfe_insert_in_metric_sphere(mesh, ws.vertex, candidate)
                                            : in_circumsphere(mesh, search.point, candidate);
      if (!in_sphere) continue;
      const CavityObstacle obstacle = search.obstacle_to(candidate);
      if (obstacle == CavityObstacle::ProtectedEdge) break;
      if (obstacle != CavityObstacle::None) continue;

      if (--budget < 0) {
        search.out_of_budget = true;
        return kOk;
      }
      TFE_TRY(search.add(candidate, CavityRole::Grown));
      prefetch_candidates(mesh.tetras, candidate);
    }
  }
  return kOk;
}

int absorb_bad_neighbours(CavitySearch& search) {
  tfe_mesh_t& mesh = search.mesh;
  for (int i = search.ws.tets.count() - 1; i >= 0; --i) {
    for (const int neighbour : mesh.tetras.neighbours[search.ws.tets[i]]) {
      if (neighbour == 0 || search.in_cavity(neighbour) || !search.admits(neighbour)) continue;
      if (tfe_quality_tet_cached(mesh, neighbour) <= search.opts.absorb_quality) {
        TFE_TRY(search.add(neighbour, CavityRole::Grown));
      }
    }
  }
  return kOk;
}

}  // namespace

int grow_cavity(CavitySearch& search) {
  const tfe_op_opts_t& opts = search.opts;
  if (opts.has(TFE_INS_NO_GROWTH)) return kOk;

  const int budget = opts.max_cavity > 0 ? opts.max_cavity - search.ws.tets.count() : kUnlimited;
  if (budget < 1) {
    search.out_of_budget = true;
    return kOk;
  }
  if (!search.restar && opts.has(TFE_INS_KEEP_MESH_EDGES | TFE_INS_KEEP_MODIFIED_EDGES)) {
    TFE_TRY(absorb_behind_near_faces(search));
  }
  TFE_TRY(grow_by_spheres(search, budget));
  return opts.has(TFE_INS_ABSORB_BAD) && !search.out_of_budget ? absorb_bad_neighbours(search) : kOk;
}

}  // namespace tfe
