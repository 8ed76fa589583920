/*
 * Shares out the pending points, edges and triangles of a split subdomain among its heirs. Points
 * go first, because they complete each heir's vertex map, through which the edges and triangles
 * are then renumbered. A triangle also takes along the subdomain descriptions found on its faces.
 */
#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/entity_slots.h"
#include "parallel/distribution.h"

namespace tfe {
namespace {

// Extends the heir's vertex map to the parent's pending references.
int hand_down_points(const tfe_subdomain_t& parent, const CutZone& zone, Heir& heir) {
  // References count the recorded vertices first and the pending points after them: with 100
  // recorded vertices, point 3 is reference 103. A point that became a mesh vertex takes that
  // vertex's number in the heir.
  PendingEntities& pending = heir.subdomain.pending;
  TFE_TRY(heir.vertex_ids.resize(tfe_subdomain_vertex_count(parent)));
  for (int point = 1; point <= parent.pending.points.count(); ++point) {
    int& reference = heir.vertex_ids[parent.recorded.vertices + point];
    reference = renumbered(heir.vertex_ids, zone.vertex_of_point[point]);
    if (zone.vertex_of_point[point] != 0 || zone.plane.side_of(parent.pending.points[point].position) != heir.side)
      continue;
    TFE_TRY(pending.copy_point(parent.pending, point));
    // The copy was appended last, so the new vertex count is its reference.
    reference = tfe_subdomain_vertex_count(heir.subdomain);
  }
  return kOk;
}

// `receiver` tells the child that took the record.
template <typename Record>
int hand_down(Record record, IdList<Record> PendingEntities::*list, Heirs& heirs, tfe_mesh_t*& receiver) {
  for (Heir& heir : heirs) {
    const auto references = renumbered(heir.vertex_ids, record.vertices);
    // A 0 marks a vertex that this heir lacks. The first heir with all of them takes the record,
    // so one that fits several is not duplicated.
    if (holds(references, 0)) continue;
    record.vertices = references;
    receiver = &heir.mesh();
    return (heir.subdomain.pending.*list).push(record);
  }
  return kFailure;
}

}  // namespace

int tfe_tsplit_distribute_pending(tfe_subdomain_t& parent, const CutZone& zone, Heirs& heirs) {
  tfe_mesh_t& mesh = *parent.mesh;
  if (!parent.pending.quadrangles.empty()) return kFailure;  // a run with quadrangles inserts them before any cut
  for (Heir& heir : heirs) TFE_TRY(hand_down_points(parent, zone, heir));

  tfe_mesh_t* receiver = nullptr;
  for (const PendingEdge& record : parent.pending.edges)
    TFE_TRY(hand_down(record, &PendingEntities::edges, heirs, receiver));

  TFE_TRY(tfe_mesh_build_input_subdomain_map(mesh));
  for (const PendingTriangle& record : parent.pending.triangles) {
    TFE_TRY(hand_down(record, &PendingEntities::triangles, heirs, receiver));
    for (const Triangle& key : seed_keys_of(parent, record.vertices)) {
      const int seed = tfe_mesh_input_subdomain_description_of_face(mesh, key);
      if (seed != 0) TFE_TRY(tfe_mesh_copy_input_subdomain_description(mesh, seed, *receiver));
    }
  }
  for (const Heir& heir : heirs) tfe_subdomain_trim_input(heir.subdomain);
  return kOk;
}

}  // namespace tfe
