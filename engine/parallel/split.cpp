/*
 * Cuts one parent into two children in fixed stages, each working on what the stage before left in
 * the parent's mesh: a zone around the plane is chosen, meshed and optimised, each tetrahedron
 * gets a side, and then the children are created and filled. The zone carries the plane and the
 * selection between the stages, and the sides carry the result to the distribution. The caller
 * receives the children after the last step that can fail, so a failure on the way leaves both
 * outputs null.
 */
#include "parallel/split.h"

#include <numeric>

#include "hybrid/conformity_step.h"
#include "kernel/domains/colouring.h"
#include "kernel/domains/domain_table.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "kernel/search/voxel_grid.h"
#include "optimisation/area_optimisation.h"
#include "parallel/distribution.h"
#include "pipeline/steps.h"
#include "session/messages.h"

namespace tfe {
namespace {

// One layer more than the smoothing may use, because the smoothed interface leaves the plane and
// the elements beside its new place should be among the optimised ones.
constexpr int kOptimisedLayers = 2;
constexpr int kSmoothedLayers = 1;

int choose_zone(const tfe_subdomain_t& parent, CutZone& zone) {
  const PartRange& parts = parent.mesh->parts;
  // The first child will take the parts from first to middle, so the plane is tuned to that
  // fraction and not to a half: parts 1 to 5 with middle 3 give 3 / 5 = 0.6. Without the cast the
  // division would be of integers and give 0.
  const double share = static_cast<double>(parts.middle - parts.first + 1) / (parts.last - parts.first + 1);
  TFE_TRY(tfe_inertia_axis(parent, zone.plane));
  TFE_TRY(tfe_inertia_tune_plane(parent, share, zone.plane));
  TFE_TRY(tfe_tsplit_build_grid(parent, zone));
  return tfe_tsplit_select_crossing(parent, zone);
}

int mesh_zone(tfe_subdomain_t& parent, CutZone& zone) {
  tfe_mesh_t& mesh = *parent.mesh;
  TFE_TRY(tfe_tsplit_insert_selection(parent, zone));
  TFE_TRY(tfe_pipeline_run_steps(mesh, MeshingStep::Boundary));
  // Children have a total of 0, so this is for an undivided parent whose zone takes everything.
  // The domains built here reach the children through copy_domain_table.
  if (zone.takes_everything && mesh.parts.covers_all()) {
    TFE_TRY(tfe_mesh_alloc_tetra_flags(mesh));
    TFE_TRY(tfe_mesh_build_domains(mesh));
    TFE_TRY(tfe_mesh_create_domain_tags(mesh));
  }
  tfe_session_log(parent.session, kVerboseDetails, "Local mesh generation \n");
  return tfe_tsplit_insert_volume_vertices(parent, zone);
}

// The children cannot change the interface, so this is the only chance for the elements along it.
int optimise_zone(tfe_subdomain_t& parent, const CutZone& zone) {
  tfe_mesh_t& mesh = *parent.mesh;
  tfe_intlist_t tetras;
  TFE_TRY(tfe_tsplit_mark_layers(parent, zone.plane, kOptimisedLayers, tetras));
  TFE_TRY(tfe_mesh_alloc_tetra_mark(mesh));
  const std::uint8_t region = tfe_mesh_next_tetra_mark(mesh);
  // The optimisation is told its region as a mark value, not as a list.
  for (const int t : tetras) mesh.tetras.mark[t] = region;

  if (mesh.parts.covers_all()) TFE_TRY(tfe_conform_hybrid_elements(mesh));
  TFE_TRY(tfe_opt_run_area(mesh, region));
  TFE_TRY(tfe_mesh_ensure_surface_connectivity(mesh));
  tfe_subdomain_shift_boundary_ids(parent);
  return kOk;
}

int choose_sides(tfe_subdomain_t& parent, const CutZone& zone, Sides& sides) {
  // Each pass edits the sides that the one before has set. The alignment comes last because
  // smoothing moves balls of vertices and could tear a complex apart.
  TFE_TRY(tfe_tsplit_assign_sides(parent, zone.plane, sides));
  TFE_TRY(tfe_tsplit_smooth_interface(parent, zone, kSmoothedLayers, sides));
  TFE_TRY(tfe_tsplit_align_hybrid_sides(*parent.mesh, sides));
  tfe_subdomain_free_caches(parent);
  return kOk;
}

int copy_domain_table(const tfe_mesh_t& parent, tfe_mesh_t& child) {
  if (!parent.domains) return kOk;
  TFE_TRY(tfe_tags_create_domain_table(child));
  for (int domain = 1; domain <= tfe_tags_domain_count(parent); ++domain) {
    int added = 0;
    // Domains keep their numbers in the child. If its new table already held 1 domain and the
    // parent had 3, record 1 would be overwritten, and 2 and 3 would be added first.
    if (domain > tfe_tags_domain_count(child)) TFE_TRY(tfe_tags_add_domain(child, added));
    TFE_TRY(tfe_tags_copy_record(parent, domain, child, domain));
  }
  return kOk;
}

// Its total stays 0, so that not even the root's first child takes itself for the whole.
int create_child(const tfe_subdomain_t& parent, int first_part, int last_part, Owned<tfe_subdomain_t>& child) {
  child = tfe_subdomain_new(parent.session);
  if (!child) return kNoMemory;
  tfe_subdomain_copy_params(parent, *child);
  child->mesh->voxel_grid = tfe_voxgrid_addref(parent.mesh->voxel_grid);
  child->mesh->parts = {.first = first_part, .middle = std::midpoint(first_part, last_part), .last = last_part};
  return copy_domain_table(*parent.mesh, *child->mesh);
}

// Disjoint halves let both children number new vertices without a clash: 101 to 200 becomes 101 to
// 150 and 151 to 200. A single id, such as 7 to 7, has its middle at the last id and goes whole to
// the first child, as an empty range does.
void divide_fresh_ids(const IdRange& left, tfe_subdomain_t& first, tfe_subdomain_t& second) {
  const int middle = std::midpoint(left.first, left.last);
  const bool divisible = !left.empty() && middle < left.last;
  first.ids.fresh_vertices = divisible ? IdRange{left.first, middle} : left;
  second.ids.fresh_vertices = divisible ? IdRange{middle + 1, left.last} : IdRange{};
}

void report_children(Session& session, const tfe_subdomain_t& first, const tfe_subdomain_t& second) {
  const tfe_mesh_t& a = *first.mesh;
  const tfe_mesh_t& b = *second.mesh;
  tfe_session_log(session, kVerboseTrace,
                  "splitfs : %d %d %d / %d %d %d : %d %d %d, %d %d %d %d / %d %d %d, %d %d %d %d \n", a.parts.first,
                  a.parts.middle, a.parts.last, b.parts.first, b.parts.middle, b.parts.last,
                  first.pending.points.count(), first.pending.edges.count(), first.pending.triangles.count(),
                  a.vertices.count, a.triangles.count, a.tetras.count, tfe_complex_count(a),
                  second.pending.points.count(), second.pending.edges.count(), second.pending.triangles.count(),
                  b.vertices.count, b.triangles.count, b.tetras.count, tfe_complex_count(b));
}

}  // namespace

int tfe_tsplit_run(tfe_subdomain_t& parent, Owned<tfe_subdomain_t>& first, Owned<tfe_subdomain_t>& second) {
  // Set before the first return, so that a leaf gives kOk with null children.
  first = nullptr;
  second = nullptr;
  tfe_session_log(parent.session, kVerboseDetails, "TS split \n");
  const PartRange parts = parent.mesh->parts;
  if (parts.is_leaf()) return kOk;

  CutZone zone;
  Sides sides;
  TFE_TRY(choose_zone(parent, zone));
  TFE_TRY(mesh_zone(parent, zone));
  TFE_TRY(optimise_zone(parent, zone));
  TFE_TRY(choose_sides(parent, zone, sides));

  std::array<Owned<tfe_subdomain_t>, 2> children;
  TFE_TRY(create_child(parent, parts.first, parts.middle, children[0]));
  TFE_TRY(create_child(parent, parts.middle + 1, parts.last, children[1]));
  Heirs heirs{{{kFirstSide, *children[0]}, {kSecondSide, *children[1]}}};
  TFE_TRY(tfe_tsplit_distribute_mesh(parent, sides, heirs));
  TFE_TRY(tfe_tsplit_distribute_pending(parent, zone, heirs));
  divide_fresh_ids(parent.ids.fresh_vertices, *children[0], *children[1]);

  first = std::move(children[0]);
  second = std::move(children[1]);
  report_children(parent.session, *first, *second);
  return kOk;
}

}  // namespace tfe
