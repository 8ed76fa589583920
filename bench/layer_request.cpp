/*
 * Measures a surface and turns a layer request into constraints for the mesher. The share becomes
 * one absolute height through the diagonal of the bounding box, and the sign of the enclosed
 * volume becomes one side. Both are then applied to each tag in turn, and returned so that the
 * caller can report them.
 */
#include "layer_request.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

#include "../examples/mesh_measures.h"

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
  int vertex_count = 0;
  check(tessiva_mesh_get_vertex_count(surface, &vertex_count));
  // The box starts inside out, so that the first vertex sets both ends. Vertices are numbered from
  // 1.
  std::array<double, 3> lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int v = 1; v <= vertex_count; ++v) {
    std::array<double, 3> point{};
    check(tessiva_mesh_get_vertex_coordinates(surface, v, point.data()));
    for (int axis = 0; axis < 3; ++axis) {
      lo[axis] = std::min(lo[axis], point[axis]);
      hi[axis] = std::max(hi[axis], point[axis]);
    }
  }
  facts.diagonal = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  facts.tags = face_tags(surface);
  facts.volume = enclosed_volume(surface);
  return facts;
}

}  // namespace

LayerFacts add_uniform_layers(const tessiva_mesh_t* surface, const LayerRequest& request,
                              tessiva_tfe_size_specification_t* sizes) {
  const SurfaceFacts facts = surface_facts(surface);
  // A box of 3 x 4 x 12 has a diagonal of 13, so a share of 0.01 gives a height of 0.13.
  const LayerFacts layers{
      .tags = facts.tags.size(), .height = request.share * facts.diagonal, .inner_side = facts.volume > 0 ? -1 : 1};
  for (const int tag : facts.tags) {
    tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(
        sizes, layers.height, request.layers, 0, tag, layers.inner_side);
  }
  return layers;
}
