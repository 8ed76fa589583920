/*
 * Inserts a missing triangle as a patch of faces. Both entry points share one routine and differ
 * only in the variant given to the patch. The routine builds the loops of the front, grows the
 * patch over the triangle and concludes whether it counts as present. The modified sets and the
 * list of removed crossings are shared with other operators, so they are emptied before each
 * patch.
 */
#include "recovery/triangle_insertion.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/messages.h"
#include "kernel/search/tetra_search.h"
#include "recovery/patch.h"

namespace tfe {
namespace {

void report(const Patch& patch, double area, bool present) {
  const auto [a, b, c] = patch.triangle;
  tfe_mesh_log(patch.mesh, kVerboseTrace,
               "triangle generalised insertion : %d %d %d : %d\n"
               "  inserted area: %e / %e\n"
               "  uninserted boundary edges : %d\n"
               "  operations : %d + %d + %d + %d + %d\n"
               "  boundary non-conformity : %d\n"
               "  created and reused triangles : %d (%d + %d )\n",
               a, b, c, present ? 1 : 0, patch.front.patch_area(), area, patch.front.front_edges(), patch.apexes_found,
               patch.edges_removed, patch.edges_split, patch.vertices_moved, 0, patch.front.split_links(),
               patch.triangles_created + patch.triangles_reused, patch.triangles_created, patch.triangles_reused);
}

int insert_as_patch(tfe_mesh_t& mesh, const Triangle& triangle, PatchVariant variant,
                    const tfe_recover_params_t& params, tfe_recovery_t& state, bool& present) {
  int t = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_triangle(mesh, triangle, /*global=*/false, t));
  // The search is local. A triangle that is already a face needs no patch, and the modified sets
  // are then left as they were.
  present = t != 0;
  if (present) return kOk;

  tfe_mesh_clear_modified_sets(mesh);
  state.removed_crossings.clear();
  Patch patch{mesh, params, state, variant, triangle, tfe_mesh_find_surface_triangle(mesh, triangle)};
  bool built = false;
  TFE_TRY(patch.front.build_loops(built));
  // A refusal here is no error: the result is kOk with present still false. Split links in the
  // front are accepted only in the intersection phase.
  if (!built || (patch.front.split_links() > 0 && !params.intersection_phase)) return kOk;

  // The full area is measured before the patch grows and serves only the trace, where it stands
  // beside the area covered.
  const double area = tfe_geom_triangle_area(mesh, triangle);
  TFE_TRY(tfe_triins_grow(patch));
  TFE_TRY(tfe_triins_conclude(patch, present));
  report(patch, area, present);
  return kOk;
}

}  // namespace

int tfe_triins_insert(tfe_mesh_t& mesh, Triangle triangle, const tfe_recover_params_t& params, tfe_recovery_t& state,
                      bool& present) {
  return insert_as_patch(mesh, triangle, PatchVariant::Exact, params, state, present);
}

int tfe_triins_insert_numres(tfe_mesh_t& mesh, Triangle triangle, const tfe_recover_params_t& params,
                             tfe_recovery_t& state, bool& present) {
  return insert_as_patch(mesh, triangle, PatchVariant::AtResolution, params, state, present);
}

}  // namespace tfe
