#include "parallel/component_selection.h"

#include "kernel/domains/colouring.h"
#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "parallel/components.h"

namespace tfe {
namespace {

// The outside is never kept, and a domain that was discarded as irrelevant does not come back.
bool may_be_kept(const tfe_mesh_t& mesh, int t) {
  const bool discarded = mesh.params.discard_unrelevant_domains && mesh.tetras.is_excluded(t);
  return mesh.tetras.domain[t] != kOutside && !discarded;
}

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
  mesh.descriptions.by_key.reset();
  return tfe_mesh_build_subdomain_map(mesh);
}

void select_all(const tfe_mesh_t& mesh, ComponentSelection& selection) {
  for (const int t : LiveIds(mesh.tetras)) {
    if (may_be_kept(mesh, t)) selection[mesh.tetras.domain[t]] = mesh.tetras.domain[t];
  }
}

int select_seeded(tfe_mesh_t& mesh, ComponentSelection& selection) {
  const IdList<SubdomainDescription>& seeds = mesh.descriptions.records;
  int seeds_left = seeds.count();
  TFE_TRY(rebuild_description_map(mesh));
  for (const int t : LiveIds(mesh.tetras)) {
    std::optional<int>& tag = selection[mesh.tetras.domain[t]];
    if (tag || !may_be_kept(mesh, t)) continue;
    if (const std::optional<Triangle> key = seeded_face(mesh, t)) {
      tag = seeds[tfe_mesh_subdomain_description_of_face(mesh, *key)].tag;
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

// Keeps the components that border on one that is not selected. A leaf cannot tell alone: the border may lie in
// another.
int deselect_enclosed(Leaves leaves, ComponentSelection& selection) {
  ComponentSelection exposed;
  TFE_TRY(exposed.resize(selection.count()));
  for (const Owned<tfe_subdomain_t>& leaf : leaves) {
    const TetraStore& tetras = leaf->mesh->tetras;
    const auto is_left_out = [&](int t) { return t != 0 && !selection[tetras.domain[t]]; };
    for (const int t : LiveIds(tetras)) {
      const int component = tetras.domain[t];
      if (std::ranges::any_of(tetras.neighbours[t], is_left_out)) exposed[component] = selection[component];
    }
  }
  selection = std::move(exposed);
  return kOk;
}

struct Describing {
  tfe_mesh_t& mesh;
  const ComponentSelection& selection;
  IdArray<bool> described;  // by tetrahedron
  tfe_intlist_t fill;
};

void set_carrier(tfe_mesh_t& mesh, int description, int t) {
  SubdomainDescription& record = mesh.descriptions.records[description];
  record.triangle = tfe_mesh_find_surface_triangle(mesh, record.key);
  record.orientation =
      record.triangle == 0 ? 0 : tfe_mesh_tet_permutation_sign(mesh, t, mesh.triangles.vertices[record.triangle]);
}

// Describes each selected region that has no description yet, by the first face that `find_face` gives in it. A seed on
// that face serves, as long as the descriptions have their map.
int describe_regions(Describing& work, std::optional<Triangle> (*find_face)(const tfe_mesh_t&, int)) {
  tfe_mesh_t& mesh = work.mesh;
  for (const int t : LiveIds(mesh.tetras)) {
    const std::optional<int>& tag = work.selection[mesh.tetras.domain[t]];
    if (!tag || work.described[t]) continue;
    const std::optional<Triangle> key = find_face(mesh, t);
    if (!key) continue;

    int description = tfe_mesh_subdomain_description_of_face(mesh, *key);
    if (description == 0) TFE_TRY(tfe_mesh_add_subdomain_description(mesh, *key, *tag, description));
    set_carrier(mesh, description, t);

    TFE_TRY(work.fill.assign(1, t));
    TFE_TRY(tfe_mesh_flood_fill_tetra(mesh, work.fill));
    for (const int reached : work.fill) work.described[reached] = true;
  }
  return kOk;
}

}  // namespace

int tfe_subdomain_select_components(Leaves leaves, int component_count, ComponentSelection& selection) {
  TFE_TRY(selection.assign(component_count + 1, std::nullopt));
  for (const Owned<tfe_subdomain_t>& leaf : leaves) {
    if (leaf->ids.descriptions.empty()) {
      select_all(*leaf->mesh, selection);
    } else {
      TFE_TRY(select_seeded(*leaf->mesh, selection));
    }
  }
  const bool outside_only = leaves.front()->mesh->params.components == Components::Outside;
  return outside_only ? deselect_enclosed(leaves, selection) : kOk;
}

int tfe_subdomain_apply_components(tfe_subdomain_t& leaf, const ComponentSelection& selection) {
  tfe_mesh_t& mesh = *leaf.mesh;
  TetraStore& tetras = mesh.tetras;
  Describing work{mesh, selection};
  TFE_TRY(work.described.assign(tetras.count, false));

  TFE_TRY(rebuild_description_map(mesh));
  TFE_TRY(describe_regions(work, &seeded_face));
  mesh.descriptions.by_key.reset();
  TFE_TRY(describe_regions(work, &surface_face));
  TFE_TRY(describe_regions(work, &open_face));

  TFE_TRY(tfe_mesh_alloc_tetra_flags(mesh));
  for (int t = 1; t <= tetras.count; ++t) {
    tetras.set(t, TetraFlag::Excluded, !tetras.is_deleted(t) && !selection[tetras.domain[t]]);
  }
  return kOk;
}

}  // namespace tfe
