#include "parallel/input_points.h"

#include "kernel/mesh/entity_slots.h"

namespace tfe {
namespace {

// Rounding grows with the extent of the input and with its distance from the origin. The second share is no wider than
// need be, or a small body far away would have its vertices taken for one another.
constexpr double kTolerancePerExtent = 1e-12;
constexpr double kTolerancePerDistance = 4 * std::numeric_limits<double>::epsilon();

double largest_magnitude(const Vec3& a) { return max_component(max_per_axis(a, -a)); }

bool is_in_input_units(const tfe_mesh_t& mesh) { return mesh.frame.scale == 1 && mesh.frame.offset == Vec3{}; }

}  // namespace

int InputPoints::read(const tessiva_mesh_t* input) {
  given_.clear();
  tolerance_ = 0;
  if (input == nullptr) return kOk;
  int count = 0;
  TFE_TRY(tessiva_mesh_get_vertex_count(input, &count));
  TFE_TRY(given_.reserve(count));

  Box box;
  for (int index = 1; index <= count; ++index) {
    std::array<double, 3> xyz{};
    TFE_TRY(tessiva_mesh_get_vertex_coordinates(input, index, xyz.data()));
    given_.push_reserved(to_vec3(xyz.data()));
    box.include(given_[index]);
  }
  tolerance_ = std::max(kTolerancePerExtent * max_component(box.extent()),
                        kTolerancePerDistance * std::max(largest_magnitude(box.min), largest_magnitude(box.max)));
  return kOk;
}

Vec3 InputPoints::position(const tfe_mesh_t& mesh, int v, int index) const {
  return is_in_input_units(mesh) ? mesh.point(v) : as_given(mesh, v, index);
}

Vec3 InputPoints::as_given(const tfe_mesh_t& mesh, int v, int index) const {
  const VertexStore& vertices = mesh.vertices;
  const Vec3 computed = mesh.frame.to_input(vertices.point[v]);
  const bool is_fixed = vertices.has(v, VertexFlag::Input) && (vertices.is_surface(v) || vertices.is_required(v));
  if (!is_fixed || index < 1 || index > given_.count()) return computed;
  const Vec3& given = given_[index];
  return largest_magnitude(given - computed) < tolerance_ ? given : computed;
}

void InputPoints::restore(tfe_mesh_t& mesh) const {
  if (!is_in_input_units(mesh)) return;
  for (const int v : LiveIds(mesh.vertices)) mesh.vertices.point[v] = as_given(mesh, v, mesh.vertices.input_id[v]);
}

}  // namespace tfe
