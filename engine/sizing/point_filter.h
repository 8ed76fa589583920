// The insertion octree (mesh.insertion_grid), which keeps new vertices away from those that exist.
#pragma once

#include "kernel/mesh/mesh.h"
#include "sizing/point_size.h"

namespace tfe {

// Builds the octree afresh over the vertices of the tetrahedral mesh, inner armor excepted. A failure leaves none.
[[nodiscard]] int tfe_volins_structures_init(tfe_mesh_t& mesh);

inline void tfe_volins_structures_free(tfe_mesh_t& mesh) { mesh.insertion_grid.reset(); }

// The octree must exist. A vertex that is deleted later may stay in it, but its id must not be used again.
[[nodiscard]] int tfe_volins_octree_add_vertex(tfe_mesh_t& mesh, int v);

// The live vertex of the octree nearest to p among those too close to it, 0 when there is none. Too close is nearer
// than 1/sqrt(2) in the size field, or than the minimum edge length; only the cells within 0.709 sizes are searched.
int tfe_volins_point_too_close(const tfe_mesh_t& mesh, const Vec3& p, double size);
int tfe_volins_point_too_close(tfe_mesh_t& mesh, const Vec3& p, tfe_metric_t& metric);

inline int tfe_volins_point_too_close(tfe_mesh_t& mesh, const Vec3& p, tfe_point_size_t& size) {
  return mesh.params.is_anisotropic() ? tfe_volins_point_too_close(mesh, p, size.metric)
                                      : tfe_volins_point_too_close(mesh, p, size.size);
}

}  // namespace tfe
