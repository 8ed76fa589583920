#include "parallel/interface_matching.h"

#include "kernel/domains/domain_table.h"
#include "kernel/mesh/entity_slots.h"
#include "parallel/component_selection.h"
#include "parallel/components.h"

namespace tfe {
namespace {

// Each of these runs has a single leaf.
bool keeps_its_domains(const SessionParameters& params, const tfe_subdomain_t& leaf) {
  return params.resilient_insertion || params.extract_vyrimshmesh || params.extract_polybody || params.morph ||
         leaf.has_domains || !leaf.mesh->params.insert_surface;
}

// The former domains become children of the new ones, so that the constraints which named a region still find it.
int make_domains_of_components(tfe_mesh_t& mesh, std::span<const Region> regions) {
  TFE_TRY(tfe_tags_create_domain_table(mesh));
  tfe_intmap_t domain_of_component;
  for (const Region& region : regions) {
    if (region.component == kOutside) continue;
    int domain = domain_of_component.value_or(region.component, 0);
    if (domain == 0) {
      TFE_TRY(tfe_tags_add_domain(mesh, domain));
      TFE_TRY(domain_of_component.set(region.component, domain));
    }
    Domain& record = (*mesh.domains)[domain];
    record.tag = region.component;
    record.in_use = true;
    if (!record.children.contains(region.former_domain))
      TFE_TRY(tfe_tags_add_child(mesh, domain, region.former_domain));
  }

  for (const int t : LiveIds(mesh.tetras))
    mesh.tetras.domain[t] = domain_of_component.value_or(mesh.tetras.domain[t], 0);
  return kOk;
}

}  // namespace

int tfe_parallel_match_interfaces(const Session& session, Leaves leaves) {
  if (keeps_its_domains(session.params, *leaves.front())) return kOk;

  IdList<Region> regions;
  IdList<int> regions_up_to_part;
  List<InterfaceFace> faces;
  for (const Owned<tfe_subdomain_t>& leaf : leaves) {
    TFE_TRY(tfe_subdomain_collect_interface_faces(*leaf, regions, faces));
    TFE_TRY(regions_up_to_part.push(regions.count()));
  }
  int component_count = 0;
  TFE_TRY(tfe_subdomain_join_components(regions, faces, component_count));
  faces.release();
  for (const Owned<tfe_subdomain_t>& leaf : leaves) tfe_subdomain_remap_domains(*leaf, regions);

  ComponentSelection selection;
  TFE_TRY(tfe_subdomain_select_components(leaves, component_count, selection));

  const Region* first = regions.begin();
  for (const Owned<tfe_subdomain_t>& leaf : leaves) {
    const Region* last = regions.begin() + regions_up_to_part[leaf->mesh->parts.first];
    TFE_TRY(tfe_subdomain_apply_components(*leaf, selection));
    TFE_TRY(make_domains_of_components(*leaf->mesh, {first, last}));
    first = last;
  }
  return kOk;
}

}  // namespace tfe
