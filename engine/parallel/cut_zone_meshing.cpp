/*
 * Moves the selected part of a pending surface into the parent's mesh, then adds volume vertices
 * around the cut plane. tfe_tsplit_insert_selection adds the points first and keeps their mesh
 * vertices in zone.vertex_of_point, through which edges, triangles and quadrangles find their
 * corners. tfe_tsplit_insert_volume_vertices then runs the mesher with a filter that reads the
 * plane and the grid flags. Both work from a CutZone whose plane, grid and selection are already
 * filled in.
 */
#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/geometry/tensor.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "parallel/cut_zone.h"
#include "pipeline/pending_transfer.h"
#include "pipeline/steps.h"
#include "session/messages.h"

namespace tfe {
namespace {

// Hands each selected record to `add` and fills its place with the last one.
template <typename Record, typename Add>
int take_selected(IdList<Record>& records, IdArray<bool>& selected, Add add) {
  // i stays put after a removal, because the record moved into its place has not been looked at
  // yet. With records A, B, C and A and C selected, A goes out, C moves to place 1 and is taken on
  // the next pass, and B remains.
  for (int i = 1; i <= records.count();) {
    if (!selected[i]) {
      ++i;
      continue;
    }
    TFE_TRY(add(records[i]));
    // The flag has to move with the last record, and before swap_remove lowers the count that
    // finds it.
    selected[i] = selected[records.count()];
    records.swap_remove(i);
  }
  return kOk;
}

int translate_seeds(tfe_subdomain_t& subdomain, const Triangle& references) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  // A seed may be keyed by either orientation of the triangle, so both are looked up; 0 means that
  // there is none.
  for (const Triangle& key : seed_keys_of(subdomain, references)) {
    int translated = 0;
    const int seed = tfe_mesh_input_subdomain_description_of_face(mesh, key);
    if (seed != 0) TFE_TRY(tfe_mesh_translate_input_subdomain(mesh, seed, translated));
  }
  return kOk;
}

// The triangles' references are still those from before the points were added.
int insert_triangles(tfe_subdomain_t& subdomain, CutZone& zone) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  // Both maps live for this pass alone and are reset after it.
  TFE_TRY(tfe_mesh_build_input_subdomain_map(mesh));
  TFE_TRY(tfe_mesh_build_input_vertex_map(mesh));
  const auto add = [&](const PendingTriangle& record) {
    const Triangle vertices = tfe_subdomain_mesh_vertices(subdomain, record.vertices, zone.vertex_of_point);
    TFE_TRY(tfe_subdomain_add_triangle(subdomain, record, vertices));
    // The seed keys start from the references, not from the mesh vertices that the triangle was
    // just added with.
    return translate_seeds(subdomain, record.vertices);
  };
  TFE_TRY(take_selected(subdomain.pending.triangles, zone.triangles, add));
  mesh.input_descriptions.by_key.reset();
  mesh.input_vertex_map.reset();
  return kOk;
}

// True turns a vertex away: it lies more than 4.1 sizes from the plane, or in a cell that holds
// surface but is not near the cut. With a single size of 0.5, the band ends 2.05 from the plane.
bool tfe_tsplit_filter_vertex(const Vec3& point, std::span<const double> size, void* data) {
  constexpr double kSizesOfBand = 4.1;
  const CutZone& zone = *static_cast<const CutZone*>(data);
  const double offset = zone.plane.signed_distance(point);
  if (size.size() == 1) {
    if (std::abs(offset) > kSizesOfBand * size[0]) return true;
  } else {
    Tensor metric;
    std::copy(size.begin(), size.end(), metric.begin());
    // The length in the metric already counts in sizes, so it is compared with the band directly.
    if (positive_root(squared_metric_length(metric, offset * zone.plane.axis)) > kSizesOfBand) return true;
  }
  // A point off the grid has no flags and so passes this test.
  const int flags = zone.grid.flags_at(point).value_or(0);
  return (flags & tfe_xgrid_t::kSurface) != 0 && (flags & tfe_xgrid_t::kNearCut) == 0;
}

}  // namespace

std::array<Triangle, 2> seed_keys_of(const tfe_subdomain_t& subdomain, const Triangle& references) {
  Triangle key = references;
  for (int& v : key) v = tfe_subdomain_vertex_input_id(subdomain, v);
  return {key, reversed(key)};
}

int tfe_tsplit_insert_selection(tfe_subdomain_t& subdomain, CutZone& zone) {
  PendingEntities& pending = subdomain.pending;
  const int points = count_selected(zone.points);
  const int edges = count_selected(zone.edges);
  const int triangles = count_selected(zone.triangles);
  tfe_session_log(subdomain.session, kVerboseDetails,
                  "  selected entities : \n\t%d vertices\n\t%d edges \n\t%d triangles \n\t%d quadrangles\n", points,
                  edges, triangles, zone.takes_everything ? pending.quadrangles.count() : 0);
  TFE_TRY(zone.vertex_of_point.assign(pending.points.count(), 0));
  TFE_TRY(tfe_subdomain_reserve(subdomain, points, edges, triangles));

  for (int i = 1; i <= pending.points.count(); ++i) {
    if (zone.points[i] != PointRole::StaysPending)
      TFE_TRY(tfe_subdomain_add_vertex(subdomain, i, zone.vertex_of_point[i]));
  }
  const auto vertices_of = [&](const auto& record) {
    return tfe_subdomain_mesh_vertices(subdomain, record.vertices, zone.vertex_of_point);
  };
  TFE_TRY(take_selected(pending.edges, zone.edges, [&](const PendingEdge& record) {
    return tfe_subdomain_add_edge(subdomain, record, vertices_of(record));
  }));
  TFE_TRY(insert_triangles(subdomain, zone));
  bool any_given_up = false;
  // i stays 1: each pass adds the first quadrangle and the loop's last clause removes it, until
  // none is left. Without takes_everything they all stay pending.
  for (int i = 1; zone.takes_everything && !pending.quadrangles.empty(); pending.quadrangles.swap_remove(i)) {
    bool given_up = false;
    TFE_TRY(
        tfe_subdomain_add_quadrangle(subdomain, pending.quadrangles[i], vertices_of(pending.quadrangles[i]), given_up));
    any_given_up = any_given_up || given_up;
  }
  // One message stands for all the quadrangles given up.
  if (any_given_up) TFE_TRY(tfe_mesh_send_message(*subdomain.mesh, kMessageNotConformal, ""));
  tfe_subdomain_trim_input(subdomain);
  return kOk;
}

int tfe_tsplit_insert_volume_vertices(tfe_subdomain_t& subdomain, CutZone& zone) {
  TFE_TRY(tfe_mesh_run_with_vertex_filter(*subdomain.mesh, tfe_tsplit_filter_vertex, &zone));
  tfe_subdomain_shift_boundary_ids(subdomain);
  return kOk;
}

}  // namespace tfe
