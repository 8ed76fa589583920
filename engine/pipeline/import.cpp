#include "pipeline/import.h"

#include <limits>

#include "kernel/domains/domain_table.h"
#include "pipeline/proximity_sizing.h"
#include "pipeline/surface_import.h"
#include "pipeline/volume_import.h"

namespace tfe {
namespace {

// Extra vertices count too: the others keep their indices as input ids, and no fresh id may equal one of those.
IdRanges id_ranges(const InputCounts& counts) {
  IdRanges ids;
  ids.of(ElementKind::Vertex) = {1, counts.vertices};
  ids.of(ElementKind::Edge) = {1, counts.edges};
  ids.of(ElementKind::Triangle) = {1, counts.all_triangles()};
  ids.fresh_vertices = {counts.vertices + 1, std::numeric_limits<int>::max()};
  return ids;
}

}  // namespace

int tfe_import_input_mesh(tfe_subdomain_t& subdomain, const tessiva_mesh_t& input) {
  InputReader reader(subdomain.session, input);
  TFE_TRY(reader.open());
  subdomain.session.high_order_requested = reader.has_extra_vertices();
  subdomain.ids = id_ranges(reader.counts());
  TFE_TRY(tfe_tags_create_domain_table(*subdomain.mesh));

  TFE_TRY(reader.counts().tetrahedra == 0 ? tfe_import_surface(subdomain, reader)
                                          : tfe_import_volume(subdomain, reader));
  tfe_subdomain_shift_boundary_ids(subdomain);
  return tfe_subdomain_proximity_sizing(subdomain);
}

}  // namespace tfe
