#include "sizing/point_filter.h"

#include "kernel/geometry/metric.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/mesh/vertex_size_access.h"
#include "kernel/search/point_grid.h"
#include "sizing/edge_length.h"

namespace tfe {
namespace {

// The squared length in the size field below which a vertex is too close.
constexpr double kLeastSquaredLength = 0.5;

// Half the side of the cube that is searched, in sizes: a little more than 1/sqrt(2).
constexpr double kSearchRadius = 0.709;

constexpr int kRoomPerVertex = 3;

Box search_box(const Vec3& p, double size) {
  const double radius = kSearchRadius * size;
  return Box{p, p}.grown({radius, radius, radius});
}

// The vector from p to the nearest point of a cell.
Vec3 gap_to_cell(const Vec3& p, const Vec3& centre, const Vec3& sides) {
  Vec3 gap;
  for (int axis = 0; axis < 3; ++axis) {
    const double offset = centre[axis] - p[axis];
    gap[axis] = std::copysign(std::max(std::abs(offset) - sides[axis] / 2, 0.0), offset);
  }
  return gap;
}

}  // namespace

int tfe_volins_structures_init(tfe_mesh_t& mesh) {
  tfe_volins_structures_free(mesh);
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));

  const VertexStore& vertices = mesh.vertices;
  Owned<tfe_pointgrid_t> grid =
      tfe_pointgrid_new(mesh, mesh.input_box, {.expected_items = kRoomPerVertex * vertices.count + 1});
  if (!grid) return kNoMemory;
  for (int v = 1; v <= vertices.count; ++v) {
    if (vertices.tetra[v] != 0 && vertices.kind(v) != VertexKind::InnerArmor) TFE_TRY(grid->insert(v));
  }
  mesh.insertion_grid = std::move(grid);
  return kOk;
}

int tfe_volins_octree_add_vertex(tfe_mesh_t& mesh, int v) { return mesh.insertion_grid->insert(v); }

int tfe_volins_point_too_close(const tfe_mesh_t& mesh, const Vec3& p, double size) {
  int closest = 0;
  double least = std::max(kLeastSquaredLength * square(size), mesh.params.min_edge_length.squared);
  mesh.insertion_grid->for_each_in_box(search_box(p, size), [&](int v) {
    const double squared = squared_distance(p, mesh.point(v));
    if (squared < least && !mesh.vertices.is_deleted(v)) {
      least = squared;
      closest = v;
    }
  });
  return closest;
}

int tfe_volins_point_too_close(tfe_mesh_t& mesh, const Vec3& p, tfe_metric_t& metric) {
  const Tensor& tensor = tfe_metric_get_tensor(metric);
  // A long thin metric would otherwise visit a whole box of vertices that are far from it.
  const auto meets_ellipsoid = [&](const Vec3& centre, const Vec3& sides) {
    return squared_metric_length(tensor, gap_to_cell(p, centre, sides)) <= kLeastSquaredLength;
  };

  int closest = 0;
  double least = kInfinity;
  mesh.insertion_grid->for_each_in_box(search_box(p, tfe_metric_max_size(metric)), meets_ellipsoid, [&](int v) {
    if (mesh.vertices.is_deleted(v)) return;
    const Vec3& q = mesh.point(v);
    const double squared = tfe_metric_mean_length2(q, p, tensor, tfe_mesh_vertex_tensor(mesh, v));
    const bool too_close =
        squared < kLeastSquaredLength || squared_distance(p, q) < mesh.params.min_edge_length.squared;
    if (too_close && squared < least) {
      least = squared;
      closest = v;
    }
  });
  return closest;
}

}  // namespace tfe
