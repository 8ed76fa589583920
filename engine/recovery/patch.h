// One attempt to cover a missing triangle with faces of the mesh: what its phases share.
#pragma once

#include "recovery/patch_front.h"
#include "recovery/pending_vertex.h"
#include "recovery/state.h"

namespace tfe {

// With the numerical resolution enforced, the plane is a slab: a vertex within it is on it, and no vertex is moved.
enum class PatchVariant { Exact, AtResolution };

struct Patch {
  static constexpr int kBudget = 7111111;

  tfe_mesh_t& mesh;
  const tfe_recover_params_t& params;
  tfe_recovery_t& state;
  PatchVariant variant;
  Triangle triangle;
  int surface_triangle;  // its id, 0 when it is not a triangle of the surface
  tfe_triins_t front{mesh, triangle};
  PendingVertex pending{mesh};

  int budget = kBudget;  // every operation costs one
  int apexes_found = 0;
  int edges_removed = 0;
  int edges_split = 0;
  int vertices_moved = 0;
  int triangles_created = 0;
  int triangles_reused = 0;
};

// Advances the front until it closes or is stuck, removing or splitting the edges that cross the triangle.
[[nodiscard]] int tfe_triins_grow(Patch& patch);

// Collapses the vertices inside the patch. When some stay and the pass may split the surface, the patch replaces the
// triangle.
[[nodiscard]] int tfe_triins_conclude(Patch& patch, bool& present);

// Where an edge that runs the way of the triangle's normal meets the triangle, within a distance in the mesh's frame.
std::optional<Vec3> tfe_triins_edge_crossing_point(const tfe_mesh_t& mesh, const Triangle& triangle, const Edge& edge,
                                                   double tolerance);

}  // namespace tfe
