// Moving pending records into the mesh of their sub-domain. The entities are only stored: the meshing steps then insert
// them among the tetrahedra. The records stay in their lists.
#pragma once

#include "pipeline/subdomain.h"

namespace tfe {

// Makes room for this many further entities with their input ids, and restarts the meshing steps. Mesh vertices above
// the box watermark move up; the pending references name none of those.
[[nodiscard]] int tfe_subdomain_reserve(tfe_subdomain_t& subdomain, int points, int edges, int triangles);

// Each takes a reserved slot, and gives the entity the tag, input id and required flag of its record. `vertices` are
// those of the record as mesh ids. A triangle that halves a pending quadrangle is noted there.
[[nodiscard]] int tfe_subdomain_add_vertex(tfe_subdomain_t& subdomain, int point, int& v);
[[nodiscard]] int tfe_subdomain_add_edge(tfe_subdomain_t& subdomain, const PendingEdge& record, const Edge& vertices);
[[nodiscard]] int tfe_subdomain_add_triangle(tfe_subdomain_t& subdomain, const PendingTriangle& record,
                                             const Triangle& vertices);

// Adds a surface complex over the two halves, which must have been added; or, where no pyramid can stand on the
// quadrangle at the input's coordinates, leaves the halves as triangles and sets `given_up`.
[[nodiscard]] int tfe_subdomain_add_quadrangle(tfe_subdomain_t& subdomain, const PendingQuadrangle& record,
                                               const std::array<int, 4>& vertices, bool& given_up);

// The references of a record as mesh ids, given the vertex that each pending point became.
template <std::size_t N>
std::array<int, N> tfe_subdomain_mesh_vertices(const tfe_subdomain_t& subdomain, std::array<int, N> references,
                                               const IdArray<int>& vertex_of_point) {
  for (int& v : references) v = subdomain.is_pending(v) ? vertex_of_point[subdomain.point_number(v)] : v;
  return references;
}

// Moves every pending record into the mesh, with the sub-domain seeds, and frees the lists.
[[nodiscard]] int tfe_subdomain_transfer_pending(tfe_subdomain_t& subdomain);

}  // namespace tfe
