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

// What one leaf finds, with its regions numbered from 1.
struct LeafRegions {
  IdList<Region> regions;
  List<InterfaceFace> faces;
};

// The regions of the leaves, numbered on from one leaf to the next in leaf order, and all their interface faces.
int collect_regions(Leaves leaves, tfe_pool_t& pool, IdList<Region>& regions, List<InterfaceFace>& faces) {
  List<LeafRegions> found;
  TFE_TRY(found.resize(static_cast<int>(leaves.size())));
  TFE_TRY(pool.visit_each(leaves, [&](tfe_subdomain_t& leaf, int k) {
    return tfe_subdomain_collect_interface_faces(leaf, found[k].regions, found[k].faces);
  }));

  List<int> regions_before;
  for (LeafRegions& leaf : found) {
    const int before = regions.count();
    TFE_TRY(regions_before.push(before));
    TFE_TRY(regions.append(leaf.regions));
    for (InterfaceFace& face : leaf.faces) {
      if (face.region != kOutside) face.region += before;
    }
    TFE_TRY(faces.append(leaf.faces));
    leaf = {};
  }
  return pool.visit_each(leaves, [&](tfe_subdomain_t& leaf, int k) {
    tfe_subdomain_shift_regions(leaf, regions_before[k]);
    return kOk;
  });
}

}  // namespace

int tfe_parallel_match_interfaces(const Session& session, Leaves leaves, tfe_pool_t& pool) {
  if (keeps_its_domains(session.params, *leaves.front())) return kOk;

  IdList<Region> regions;
  List<InterfaceFace> faces;
  TFE_TRY(collect_regions(leaves, pool, regions, faces));
  int component_count = 0;
  TFE_TRY(tfe_subdomain_join_components(regions, faces, component_count));
  faces.release();

  // Each region lies in one leaf, which alone reads and marks it from here on.
  TFE_TRY(tfe_subdomain_select_components(leaves, regions, component_count));
  return pool.visit_each(leaves, [&](tfe_subdomain_t& leaf, int) {
    TFE_TRY(tfe_subdomain_apply_components(leaf, regions));
    return tfe_subdomain_remap_domains(leaf, regions);
  });
}

}  // namespace tfe
