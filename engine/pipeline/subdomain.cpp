/*
 * Sets up sub-domains, keeps their pending references in step with the mesh, and trims or moves
 * their storage. References share one numbering: up to the recorded vertex count they name mesh
 * vertices, above it pending points. Once the mesh has gained or lost vertices, the references
 * must be shifted before anything resolves them again. The storage functions mostly hand on to the
 * mesh, and a shrink that fails is ignored.
 */
#include "pipeline/subdomain.h"

#include <tessiva/context.h>

#include "kernel/mesh/growth.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/run_context.h"
#include "pipeline/relays.h"

namespace tfe {
namespace {

template <typename Record>
void shift_references(IdList<Record>& records, int last_fixed, int shift) {
  for (Record& record : records) {
    // With 8 fixed vertices and a shift of 3, reference 10, which is pending point 2, becomes 13,
    // while 5 stays as it is.
    for (int& reference : record.vertices) reference += reference > last_fixed ? shift : 0;
  }
}

template <typename Record>
void trim(IdList<Record>& records) {
  if (records.empty()) {
    records.release();
  } else {
    static_cast<void>(records.shrink_to_fit());  // spare room does no harm
  }
}

}  // namespace

Owned<tfe_subdomain_t> tfe_subdomain_new(Session& session) {
  Owned<tfe_subdomain_t> subdomain = make_owned<tfe_subdomain_t>(session);
  if (!subdomain) return nullptr;
  // The mesh is created from this context, so the context has to come first. Each early return
  // destroys whatever was built so far.
  subdomain->context = {tessiva_context_new(), {&tessiva_context_delete}};
  if (!subdomain->context) return nullptr;
  subdomain->mesh = tfe_mesh_create(*subdomain->context);
  if (!subdomain->mesh) return nullptr;

  tfe_mesh_t& mesh = *subdomain->mesh;
  // The relays keep the raw address. Returning the owner moves only the pointer, so the address
  // stays good.
  tfe_mesh_set_message_callback(mesh, &tfe_subdomain_message_relay, subdomain.get());
  tfe_mesh_set_interrupt_callback(mesh, &tfe_subdomain_interrupt_relay, subdomain.get());
  if (tfe_session_copy_parameters(session, mesh.params) != kOk) return nullptr;
  return subdomain;
}

void tfe_subdomain_copy_params(const tfe_subdomain_t& parent, tfe_subdomain_t& child) {
  child.has_domains = parent.has_domains;
  child.ids = parent.ids;

  const tfe_mesh_t& from = *parent.mesh;
  tfe_mesh_t& to = *child.mesh;
  // The size bounds below are lengths in this frame, so they mean the same in the child only
  // together with it.
  to.frame = from.frame;
  to.outer_box = from.outer_box;
  to.input_box = from.input_box;
  to.params.scaled_resolution = from.params.scaled_resolution;
  to.params.min_size = from.params.min_size;
  to.params.max_size = from.params.max_size;
  to.params.min_edge_length = from.params.min_edge_length;
  to.params.max_edge_length = from.params.max_edge_length;
}

void tfe_subdomain_shift_boundary_ids(tfe_subdomain_t& subdomain) {
  const tfe_mesh_t& mesh = *subdomain.mesh;
  const int last_fixed = subdomain.recorded.vertices;
  // The shift is negative when the mesh has lost vertices. It must be taken from the old record,
  // before the counts below replace it.
  if (const int shift = mesh.vertices.count - last_fixed; shift != 0) {
    shift_references(subdomain.pending.edges, last_fixed, shift);
    shift_references(subdomain.pending.triangles, last_fixed, shift);
    shift_references(subdomain.pending.quadrangles, last_fixed, shift);
  }
  subdomain.recorded = {.vertices = mesh.vertices.count, .edges = mesh.edges.count, .triangles = mesh.triangles.count};
}

void tfe_subdomain_trim_input(tfe_subdomain_t& subdomain) {
  PendingEntities& pending = subdomain.pending;
  trim(pending.points);
  trim(pending.sizes);
  trim(pending.metrics);
  trim(pending.edges);
  trim(pending.triangles);
  trim(pending.quadrangles);
}

void tfe_subdomain_free_scratch(tfe_subdomain_t& subdomain) { tfe_mesh_free_work_arrays(*subdomain.mesh); }

void tfe_subdomain_free_caches(tfe_subdomain_t& subdomain) { tfe_mesh_free_work_arrays_and_caches(*subdomain.mesh); }

void tfe_subdomain_relocate_arrays(tfe_subdomain_t& subdomain) { tfe_mesh_relocate_arrays(*subdomain.mesh); }

void tfe_subdomain_shrink_mesh(tfe_subdomain_t& subdomain) {
  static_cast<void>(tfe_mesh_fit_arrays(*subdomain.mesh));  // spare room does no harm
}

}  // namespace tfe
