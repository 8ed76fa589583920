/*
 * Turns a sub-domain's pending records into stored mesh entities: points first, then edges,
 * triangles and quadrangles, because each kind needs what an earlier one left behind. Edges and
 * triangles need the mesh ids of their points, and a quadrangle needs the ids of its two halves.
 * Room for everything is reserved before the first add, and each edge and triangle then uses up
 * one slot of it. The lists are emptied only after the last quadrangle, so a failure before that
 * leaves them filled.
 */
#include "pipeline/pending_transfer.h"

#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/geometry/exact_orientation.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/surface_complexes.h"

namespace tfe {
namespace {

// Only ever grows the array, because a shorter length would cut off ids that are already stored.
int lengthen(LabelArray& labels, int length) { return length > labels.length() ? labels.resize(length) : kOk; }

// What edges and triangles have in common.
template <typename Flag, typename Store, typename Record, typename Vertices>
int append_input_entity(Store& store, const Record& record, const Vertices& vertices) {
  const int id = append_slot(store);
  store.vertices[id] = vertices;
  store.set(id, Flag::Input);
  store.set(id, Flag::Required, record.required);
  TFE_TRY(store.tag.set(id, record.tag));
  return store.input_id.set(id, record.input_id);
}

// Whether a pyramid can stand on the quadrangle at the host's own coordinates. A flat quadrangle with a straight
// corner, or one that turns the wrong way, carries none; the rounding of the working frame can make that corner look
// convex, and the pyramid built there would be turned over when the input gets its coordinates back. In exact
// arithmetic, seen from a point well off the plane.
bool can_carry_pyramid(const std::array<Vec3, 4>& q) {
  // A nonzero sign means that the four corners are not coplanar, and then the turn of each corner
  // is not examined.
  if (tfe_geom_exact_orientation_sign(q[0], q[1], q[2], q[3]) != 0) return true;
  // The cross product of the diagonals is normal to the plane. It has no length when they are
  // parallel or one of them is a point, and then there is no side to look from.
  const Vec3 normal = cross(q[2] - q[0], q[3] - q[1]);
  const double length = norm(normal);
  if (length == 0) return false;
  const Vec3 centre = (q[0] + q[1] + q[2] + q[3]) / 4;
  // The viewpoint stands off by the longer diagonal, so its height follows the size of the
  // quadrangle. Over a unit square it is (0.5, 0.5, 1.414).
  const Vec3 above = centre + normal * (std::max({distance(q[0], q[2]), distance(q[1], q[3])}) / length);
  int first = 0;
  for (int i = 0; i < 4; ++i) {
    // Corner i is judged with its next and previous neighbour. Sign 0 is a straight corner, and
    // two corners of opposite sign mean that the outline is not convex; `first` is 0 until corner
    // 0 has set it.
    const int sign = tfe_geom_exact_orientation_sign(q[i], q[(i + 1) % 4], q[(i + 3) % 4], above);
    if (sign == 0 || (first != 0 && sign != first)) return false;
    first = sign;
  }
  return true;
}

}  // namespace

int tfe_subdomain_reserve(tfe_subdomain_t& subdomain, int points, int edges, int triangles) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  TFE_TRY(tfe_mesh_prepare_memory(mesh, points, edges, triangles));
  // The vertex length comes from the watermark as the preparation left it. Edges and triangles add
  // the new number to a count that does not include them yet: 10 edges and 5 more need length 15.
  if (points > 0) TFE_TRY(lengthen(mesh.vertices.input_id, mesh.vertices.box_watermark));
  if (edges > 0) TFE_TRY(lengthen(mesh.edges.input_id, mesh.edges.count + edges));
  if (triangles > 0) TFE_TRY(lengthen(mesh.triangles.input_id, mesh.triangles.count + triangles));
  return kOk;
}

int tfe_subdomain_add_vertex(tfe_subdomain_t& subdomain, int point, int& v) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  const PendingPoint& record = subdomain.pending.points[point];
  v = tfe_mesh_add_scaled_vertex(mesh, record.position, record.weight);
  mesh.vertices.set(v, VertexFlag::Required, record.required);
  tfe_mesh_set_vertex_size_from_input(mesh, v, subdomain.pending.size_values(point));
  TFE_TRY(tfe_mesh_set_vertex_tag(mesh, v, record.tag));
  return tfe_mesh_set_vertex_input_id(mesh, v, record.input_id);
}

int tfe_subdomain_add_edge(tfe_subdomain_t& subdomain, const PendingEdge& record, const Edge& vertices) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  // The caller must have reserved at least as many edges as it adds.
  assert(mesh.reserved.edges > 0);
  --mesh.reserved.edges;
  return append_input_entity<EdgeFlag>(mesh.edges, record, vertices);
}

int tfe_subdomain_add_triangle(tfe_subdomain_t& subdomain, const PendingTriangle& record, const Triangle& vertices) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  assert(mesh.reserved.triangles > 0);
  --mesh.reserved.triangles;
  TFE_TRY(append_input_entity<TriangleFlag>(mesh.triangles, record, vertices));

  // The append put the new triangle last, so the count is its id.
  const int f = mesh.triangles.count;
  mesh.triangles.reference[f] = record.input_id;
  if (record.quadrangle != 0) {
    std::array<int, 2>& halves = subdomain.pending.quadrangles[record.quadrangle].halves;
    // Slot 0 still being 0 means that this is the first half to arrive. Triangles 7 and 8 of one
    // quadrangle give {7, 8}, so no more than two may name the same one.
    halves[halves[0] == 0 ? 0 : 1] = f;
  }
  return kOk;
}

int tfe_subdomain_add_quadrangle(tfe_subdomain_t& subdomain, const PendingQuadrangle& record,
                                 const std::array<int, 4>& vertices, bool& given_up) {
  // The corners are looked up by the references of the record and not by `vertices`, so the
  // pending points must still be in their list.
  std::array<Vec3, 4> corners;
  std::ranges::transform(record.vertices, corners.begin(),
                         [&](int reference) { return tfe_subdomain_vertex_coords(subdomain, reference); });
  // Given up from the start, as the conformity pass gives up a quadrangle that it cannot cap: its halves stay
  // triangles.
  given_up = subdomain.mesh->params.complex_enforce_face_conformity && !can_carry_pyramid(corners);
  if (given_up) return kOk;
  int s = 0;
  TFE_TRY(tfe_surface_complex_add(*subdomain.mesh, SurfaceComplexKind::Quadrangle, vertices, s));
  return tfe_surface_complex_set_triangles(*subdomain.mesh, s, record.halves);
}

int tfe_subdomain_transfer_pending(tfe_subdomain_t& subdomain) {
  PendingEntities& pending = subdomain.pending;
  // Entry k is the mesh vertex that point k became. All entries must be set before the first edge
  // is translated.
  IdArray<int> vertex_of_point;
  TFE_TRY(vertex_of_point.resize(pending.points.count()));
  TFE_TRY(tfe_subdomain_reserve(subdomain, pending.points.count(), pending.edges.count(), pending.triangles.count()));

  for (int point = 1; point <= pending.points.count(); ++point) {
    TFE_TRY(tfe_subdomain_add_vertex(subdomain, point, vertex_of_point[point]));
  }
  // With 100 recorded vertices and point 3 stored as vertex 57, reference 103 becomes 57, while
  // reference 42 stays 42.
  const auto vertices_of = [&](const auto& record) {
    return tfe_subdomain_mesh_vertices(subdomain, record.vertices, vertex_of_point);
  };
  for (const PendingEdge& record : pending.edges) {
    TFE_TRY(tfe_subdomain_add_edge(subdomain, record, vertices_of(record)));
  }
  for (const PendingTriangle& record : pending.triangles) {
    TFE_TRY(tfe_subdomain_add_triangle(subdomain, record, vertices_of(record)));
  }
  bool any_given_up = false;
  for (const PendingQuadrangle& record : pending.quadrangles) {
    bool given_up = false;
    TFE_TRY(tfe_subdomain_add_quadrangle(subdomain, record, vertices_of(record), given_up));
    any_given_up = any_given_up || given_up;
  }
  // One message stands for all the quadrangles given up, however many there are.
  if (any_given_up) TFE_TRY(tfe_mesh_send_message(*subdomain.mesh, kMessageNotConformal, ""));
  pending = {};
  return tfe_mesh_translate_input_subdomains(*subdomain.mesh);
}

}  // namespace tfe
