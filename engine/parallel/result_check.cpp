#include "parallel/result_check.h"

#include "kernel/geometry/exact_orientation.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "session/messages.h"

namespace tfe {
namespace {

// A power of two that brings the mesh to about unit size: it rounds nothing, and keeps volumes within range.
double unit_scale(const tfe_mesh_t& mesh) {
  constexpr int kMaxExponent = 1000;
  Box box;
  for (const int v : LiveIds(mesh.vertices)) box.include(mesh.point(v));
  return std::ldexp(1.0, -std::clamp(std::ilogb(max_component(box.extent())), -kMaxExponent, kMaxExponent));
}

// Only a leaf whose tetrahedra are all positive passes.
int check_leaf(const tfe_mesh_t& mesh) {
  const double scale = unit_scale(mesh);
  for (const int t : LiveIds(mesh.tetras)) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, t));
    const auto at = [&](int corner) { return scale * mesh.point(mesh.tetras.vertices[t][corner]); };
    if (!mesh.tetras.is_excluded(t) && tfe_geom_exact_orientation_sign(at(0), at(1), at(2), at(3)) <= 0) {
      return kFailure;
    }
  }
  return kOk;
}

}  // namespace

int tfe_parallel_check_orientation(Session& session, Leaves leaves, tfe_pool_t& pool) {
  const int status = pool.visit_each(leaves, [](tfe_subdomain_t& leaf, int) { return check_leaf(*leaf.mesh); });
  if (status == kFailure) {
    tfe_session_send_message(session, -kMessageError,
                             "A tetrahedron is flat: the input has details below the precision of its coordinates\n");
  }
  return status;
}

}  // namespace tfe
