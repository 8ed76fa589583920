#include "parallel/interface_matching.h"

#include "parallel/component_selection.h"
#include "parallel/components.h"

namespace tfe {
namespace {

// Each of these runs has a single leaf.
bool keeps_its_domains(const SessionParameters& params, const tfe_subdomain_t& leaf) {
  return params.resilient_insertion || params.extract_vyrimshmesh || params.extract_polybody || params.morph ||
         leaf.has_domains || !leaf.mesh->params.insert_surface;
}

}  // namespace

int tfe_parallel_match_interfaces(const Session& session, Leaves leaves) {
  if (keeps_its_domains(session.params, *leaves.front())) return kOk;

  IdList<Region> regions;
  List<InterfaceFace> faces;
  for (const Owned<tfe_subdomain_t>& leaf : leaves)
    TFE_TRY(tfe_subdomain_collect_interface_faces(*leaf, regions, faces));
  int component_count = 0;
  TFE_TRY(tfe_subdomain_join_components(regions, faces, component_count));
  faces.release();

  TFE_TRY(tfe_subdomain_select_components(leaves, regions, component_count));
  for (const Owned<tfe_subdomain_t>& leaf : leaves) {
    TFE_TRY(tfe_subdomain_apply_components(*leaf, regions));
    TFE_TRY(tfe_subdomain_remap_domains(*leaf, regions));
  }
  return kOk;
}

}  // namespace tfe
