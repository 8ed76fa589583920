/*
 * Decides which components of the volume are kept and then marks each leaf accordingly. The
 * selection runs over all leaves with one shared list of tags, because a component can span
 * several of them, and ends by copying the tag of each component to its regions. Applying it to a
 * leaf reads those tags, so the selection has to be complete first. Both steps take the domain of
 * a tetrahedron as its region number, so they must run while the domains still hold regions.
 */
#include "parallel/component_selection.h"

#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"

namespace tfe {
namespace {

// The slot of the outside stays empty because may_add refuses it, so a neighbour in the outside
// counts as not selected later on.
struct Selection {
  const IdList<Region>& regions;
  List<std::optional<int>> tags;  // by component, from the outside's 0; nothing unless it is kept

  int component_of(const tfe_mesh_t& mesh, int t) const { return tfe_component_of(regions, mesh.tetras, t); }

  // The outside is never kept, and a domain that was discarded as irrelevant does not come back.
  bool may_add(const tfe_mesh_t& mesh, int t) const {
    const int component = component_of(mesh, t);
    const bool discarded = mesh.params.discard_unrelevant_domains && mesh.tetras.is_excluded(t);
    // The first tag given to a component stands, whichever leaf gave it. What counts is that a tag
    // is present, so a tag of 0 keeps a component too.
    return component != kOutside && !tags[component] && !discarded;
  }
};

// The first face of the tetrahedron that passes the test, wound as the key of a description is.
template <typename Test>
std::optional<Triangle> first_face(const tfe_mesh_t& mesh, int t, Test test) {
  for (int face = 0; face < 4; ++face) {
    const Triangle key = inward_face(mesh.tetras.vertices[t], face);
    if (test(key, face)) return key;
  }
  return std::nullopt;
}

// Needs the map of the descriptions.
std::optional<Triangle> seeded_face(const tfe_mesh_t& mesh, int t) {
  return first_face(mesh, t,
                    [&](const Triangle& key, int) { return tfe_mesh_subdomain_description_of_face(mesh, key) != 0; });
}

std::optional<Triangle> surface_face(const tfe_mesh_t& mesh, int t) {
  return first_face(mesh, t, [&](const Triangle& key, int) { return tfe_mesh_find_surface_triangle(mesh, key) != 0; });
}

std::optional<Triangle> open_face(const tfe_mesh_t& mesh, int t) {
  return first_face(mesh, t, [&](const Triangle&, int face) { return mesh.tetras.neighbours[t][face] == 0; });
}

int rebuild_description_map(tfe_mesh_t& mesh) {
  // Dropping the old map first makes the new one reflect the records as they are now.
  mesh.descriptions.by_key.reset();
  return tfe_mesh_build_subdomain_map(mesh);
}

void select_all(const tfe_mesh_t& mesh, Selection& selection) {
  for (const int t : LiveIds(mesh.tetras)) {
    if (selection.may_add(mesh, t)) selection.tags[selection.component_of(mesh, t)] = selection.component_of(mesh, t);
  }
}

// The countdown goes by newly tagged components, not by seeds. With three seeds of which two lie
// in the same component, two components get tags and one seed is reported as left, as is a seed in
// the outside.
int select_seeded(tfe_mesh_t& mesh, Selection& selection) {
  const IdList<SubdomainDescription>& seeds = mesh.descriptions.records;
  int seeds_left = seeds.count();
  TFE_TRY(rebuild_description_map(mesh));
  for (const int t : LiveIds(mesh.tetras)) {
    if (!selection.may_add(mesh, t)) continue;
    if (const std::optional<Triangle> key = seeded_face(mesh, t)) {
      selection.tags[selection.component_of(mesh, t)] = seeds[tfe_mesh_subdomain_description_of_face(mesh, *key)].tag;
      --seeds_left;
    }
  }
  mesh.descriptions.by_key.reset();

  if (seeds_left > 0) {
    tfe_mesh_log(mesh, kVerboseAlways, "Seeds left unaccounted for by components selection in %d: %d / %d \n",
                 mesh.parts.first, seeds_left, seeds.count());
  }
  return kOk;
}

// Keeps the components that border on one that is not selected. No leaf can tell alone: the border may lie in another.
int deselect_enclosed(Leaves leaves, Selection& selection) {
  // The result goes into a second list so that the test below sees the full selection throughout.
  // If component 1 borders on the outside and component 2 lies wholly within 1, only 1 gets its
  // tag copied, and 2 ends up without one.
  List<std::optional<int>> exposed;
  TFE_TRY(exposed.resize(selection.tags.count()));
  for (const Owned<tfe_subdomain_t>& leaf : leaves) {
    const tfe_mesh_t& mesh = *leaf->mesh;
    // A face with no neighbour says nothing here, since the volume may go on in another leaf.
    const auto is_left_out = [&](int t) { return t != 0 && !selection.tags[selection.component_of(mesh, t)]; };
    for (const int t : LiveIds(mesh.tetras)) {
      const int component = selection.component_of(mesh, t);
      if (std::ranges::any_of(mesh.tetras.neighbours[t], is_left_out)) exposed[component] = selection.tags[component];
    }
  }
  selection.tags = std::move(exposed);
  return kOk;
}

// The outside has no record, so it must be ruled out before the list is indexed.
bool is_kept(const IdList<Region>& regions, int region) { return region != kOutside && regions[region].tag; }

void set_carrier(tfe_mesh_t& mesh, int description, int t) {
  SubdomainDescription& record = mesh.descriptions.records[description];
  record.triangle = tfe_mesh_find_surface_triangle(mesh, record.key);
  // The sign relates the winding of the triangle to the tetrahedron t. Without a triangle there is
  // nothing to compare, and 0 stands for that.
  record.orientation =
      record.triangle == 0 ? 0 : tfe_mesh_tet_permutation_sign(mesh, t, mesh.triangles.vertices[record.triangle]);
}

// Describes each kept region that has no description yet, by the first face that `find_face` gives in it. A seed on
// that face serves, as long as the descriptions have their map.
int describe_regions(tfe_mesh_t& mesh, IdList<Region>& regions,
                     std::optional<Triangle> (*find_face)(const tfe_mesh_t&, int)) {
  for (const int t : LiveIds(mesh.tetras)) {
    if (!is_kept(regions, mesh.tetras.domain[t])) continue;
    Region& region = regions[mesh.tetras.domain[t]];
    // A region needs one description only, so its remaining tetrahedra skip the search.
    const std::optional<Triangle> key = region.described ? std::nullopt : find_face(mesh, t);
    if (!key) continue;

    int description = tfe_mesh_subdomain_description_of_face(mesh, *key);
    if (description == 0) TFE_TRY(tfe_mesh_add_subdomain_description(mesh, *key, *region.tag, description));
    set_carrier(mesh, description, t);
    region.described = true;
  }
  return kOk;
}

}  // namespace

int tfe_subdomain_select_components(Leaves leaves, IdList<Region>& regions, int component_count) {
  Selection selection{regions};
  // One slot more than there are components, as they are numbered from 1 and slot 0 is the
  // outside's.
  TFE_TRY(selection.tags.resize(component_count + 1));
  for (const Owned<tfe_subdomain_t>& leaf : leaves) {
    if (leaf->ids.descriptions.empty()) {
      select_all(*leaf->mesh, selection);
    } else {
      TFE_TRY(select_seeded(*leaf->mesh, selection));
    }
  }
  if (leaves.front()->mesh->params.components == Components::Outside) TFE_TRY(deselect_enclosed(leaves, selection));
  for (Region& region : regions) region.tag = selection.tags[region.component];
  return kOk;
}

int tfe_subdomain_apply_components(tfe_subdomain_t& leaf, IdList<Region>& regions) {
  tfe_mesh_t& mesh = *leaf.mesh;
  // The passes go from the most to the least specific carrier: a face with a seed, then one with a
  // surface triangle, then one without a neighbour. Each pass leaves alone the regions that an
  // earlier one described, so their order decides which face a region gets.
  if (!mesh.descriptions.records.empty()) {
    TFE_TRY(rebuild_description_map(mesh));
    TFE_TRY(describe_regions(mesh, regions, &seeded_face));
  }
  mesh.descriptions.by_key.reset();
  TFE_TRY(describe_regions(mesh, regions, &surface_face));
  TFE_TRY(describe_regions(mesh, regions, &open_face));

  TetraStore& tetras = mesh.tetras;
  TFE_TRY(tfe_mesh_alloc_tetra_flags(mesh));
  // Goes over deleted slots as well, so that they end up with the flag cleared.
  for (int t = 1; t <= tetras.count; ++t) {
    tetras.set(t, TetraFlag::Excluded, !tetras.is_deleted(t) && !is_kept(regions, tetras.domain[t]));
  }
  return kOk;
}

}  // namespace tfe
