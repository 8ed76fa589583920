#include "layer_request.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

void check(int status) {
  if (status != TESSIVA_STATUS_OK) throw std::runtime_error("cannot read the surface back");
}

struct SurfaceFacts {
  std::set<int> tags;
  double diagonal = 0;
  double volume = 0;  // positive for outward normals
};

SurfaceFacts surface_facts(const tessiva_mesh_t* surface) {
  SurfaceFacts facts;
  int vertex_count = 0, triangle_count = 0, quadrangle_count = 0;
  check(tessiva_mesh_get_vertex_count(surface, &vertex_count));
  check(tessiva_mesh_get_triangle_count(surface, &triangle_count));
  check(tessiva_mesh_get_quadrangle_count(surface, &quadrangle_count));
  std::vector<std::array<double, 3>> points(vertex_count + 1);
  std::array<double, 3> lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int v = 1; v <= vertex_count; ++v) {
    check(tessiva_mesh_get_vertex_coordinates(surface, v, points[v].data()));
    for (int axis = 0; axis < 3; ++axis) {
      lo[axis] = std::min(lo[axis], points[v][axis]);
      hi[axis] = std::max(hi[axis], points[v][axis]);
    }
  }
  facts.diagonal = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  const auto add_fan = [&](const int* corners, int count) {
    const auto& a = points[corners[0]];
    for (int k = 1; k + 1 < count; ++k) {
      const auto& b = points[corners[k]];
      const auto& c = points[corners[k + 1]];
      facts.volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                       a[2] * (b[0] * c[1] - b[1] * c[0])) /
                      6;
    }
  };
  for (int t = 1; t <= triangle_count; ++t) {
    int corners[3], tag = 0;
    check(tessiva_mesh_get_triangle_vertices(surface, t, corners));
    check(tessiva_mesh_get_triangle_tag(surface, t, &tag));
    facts.tags.insert(tag);
    add_fan(corners, 3);
  }
  for (int q = 1; q <= quadrangle_count; ++q) {
    int corners[4], tag = 0;
    check(tessiva_mesh_get_quadrangle_vertices(surface, q, corners));
    check(tessiva_mesh_get_quadrangle_tag(surface, q, &tag));
    facts.tags.insert(tag);
    add_fan(corners, 4);
  }
  return facts;
}

}  // namespace

LayerFacts add_uniform_layers(const tessiva_mesh_t* surface, const LayerRequest& request,
                              tessiva_tfe_size_specification_t* sizes) {
  const SurfaceFacts facts = surface_facts(surface);
  const LayerFacts layers{
      .tags = facts.tags.size(), .height = request.share * facts.diagonal, .inner_side = facts.volume > 0 ? -1 : 1};
  for (const int tag : facts.tags) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(
        sizes, layers.height, request.layers, 0, tag, layers.inner_side);
  }
  return layers;
}
