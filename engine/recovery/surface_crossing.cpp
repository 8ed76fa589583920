/*
 * Decides what a missing surface entity does when it runs into another surface entity. The three
 * entry points look up the surface ids of both, wrap the registration of the pair in a lambda and
 * hand it to the shared meet(), together with the perturbation that suits the pair. The parameters
 * of the pass then choose between registering, perturbing and giving up. The return value carries
 * errors only, while the decision comes back in next.
 */
#include "recovery/surface_crossing.h"

#include "kernel/mesh/entity_hashes.h"
#include "recovery/crossing_grades.h"
#include "recovery/intersections.h"
#include "recovery/perturbation.h"

namespace tfe {
namespace {

using Perturbation = int (*)(tfe_mesh_t&, int, int, const tfe_recover_params_t&, tfe_recovery_t&, bool&);

// `missing` and `other` are ids in the surface, 0 for an entity that is not part of it.
template <typename RegisterIfCrossing>
int meet(tfe_mesh_t& mesh, int missing, int other, Perturbation perturb, RegisterIfCrossing register_if_crossing,
         const tfe_recover_params_t& params, tfe_recovery_t& state, Next& next) {
  // An obstacle outside the surface is no conflict, so the caller goes on as if nothing was met.
  next = Next::GoOn;
  if (missing == 0 || other == 0) return kOk;
  // With none of the three flags set the pair is only registered, and next stays GoOn.
  if (!params.move_phase && !params.intersection_phase && !params.recover_intersecting) return register_if_crossing();
  bool moved = false;
  if (params.move_phase) TFE_TRY(perturb(mesh, missing, other, params, state, moved));
  // Only a perturbation that moved something makes a new attempt worthwhile. Outside the move
  // phase moved stays false, so those passes give up on the entity here.
  next = moved ? Next::Restart : Next::GiveUp;
  return kOk;
}

int register_edge_triangle(tfe_mesh_t& mesh, int e, const Edge& edge, int f, const Triangle& triangle) {
  if (!tfe_recover_edge_crosses_face(mesh, edge, triangle)) return kOk;
  tfe_isect_flag_edge(mesh, e);
  tfe_isect_flag_triangle(mesh, f);
  return tfe_isect_register_edge_triangle(mesh, edge, triangle);
}

}  // namespace

int tfe_recover_edge_meets_surface(tfe_mesh_t& mesh, const Edge& missing, const Edge& crossed,
                                   const tfe_recover_params_t& params, tfe_recovery_t& state, Next& next) {
  const int e = tfe_mesh_find_surface_edge(mesh, missing);
  const int other = tfe_mesh_find_surface_edge(mesh, crossed);
  // Runs only after meet() has found both ids nonzero, so the flags never go to id 0.
  const auto register_pair = [&] {
    if (!tfe_recover_edges_cross(mesh, crossed, missing)) return kOk;
    tfe_isect_flag_edge(mesh, e);
    tfe_isect_flag_edge(mesh, other);
    return tfe_isect_register_edge_edge(mesh, missing, crossed);
  };
  return meet(mesh, e, other, tfe_recover_perturb_near_edge, register_pair, params, state, next);
}

int tfe_recover_edge_meets_surface(tfe_mesh_t& mesh, const Edge& missing, const Triangle& crossed,
                                   const tfe_recover_params_t& params, tfe_recovery_t& state, Next& next) {
  const int e = tfe_mesh_find_surface_edge(mesh, missing);
  const int f = tfe_mesh_find_surface_triangle(mesh, crossed);
  const auto register_pair = [&] { return register_edge_triangle(mesh, e, missing, f, crossed); };
  return meet(mesh, e, f, tfe_recover_perturb_near_edge_alt, register_pair, params, state, next);
}

int tfe_recover_face_meets_surface(tfe_mesh_t& mesh, const Triangle& missing, const Edge& crossing,
                                   const tfe_recover_params_t& params, tfe_recovery_t& state, Next& next) {
  const int f = tfe_mesh_find_surface_triangle(mesh, missing);
  const int e = tfe_mesh_find_surface_edge(mesh, crossing);
  // The edge is the obstacle here, so the roles swap for the registration, while meet() still gets
  // the missing face first.
  const auto register_pair = [&] { return register_edge_triangle(mesh, e, crossing, f, missing); };
  return meet(mesh, f, e, tfe_recover_perturb_near_face, register_pair, params, state, next);
}

}  // namespace tfe
