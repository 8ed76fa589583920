// The start mesh with a surface waiting to be inserted, as the import and a leaf sub-domain leave it.
#pragma once

#include <vector>

#include "insertion/armor.h"
#include "insertion/normalisation.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/growth.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {

// The id that the point at this position, from 0, gets in the start mesh.
constexpr int vertex_of_point(int position) { return 9 + position; }

// Builds the cube and the primary armor around the points, and adds those as free surface vertices. `length` is the
// spacing of the points, in their own units.
[[nodiscard]] inline int build_start_mesh(tfe_mesh_t& mesh, const std::vector<Vec3>& points, double length) {
  const int count = static_cast<int>(points.size());
  Box box;
  for (const Vec3& point : points) box.include(point);
  TFE_TRY(tfe_box_normalise_coordinates(mesh, box, length));
  TFE_TRY(tfe_armor_insert_primary(mesh, count));
  TFE_TRY(tfe_mesh_prepare_memory(mesh, count, 0, 0));
  for (const Vec3& point : points) tfe_mesh_add_scaled_vertex(mesh, point, length);
  return kOk;
}

}  // namespace tfe::test
