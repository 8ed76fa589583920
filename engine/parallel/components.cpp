/*
 * Finds the connected components of a volume that is split over several leaves. Each leaf is first
 * flooded into regions, whose numbers replace the domains of its tetrahedra, and the faces where
 * it ends without a triangle are listed by input vertex numbers, which mean the same in each leaf.
 * Regions that list the same face are then united, and each set becomes a component. Remapping
 * comes last, because it overwrites the region numbers with domains of the leaf and nothing that
 * looks up a region by tetrahedron works afterwards.
 */
#include "parallel/components.h"

#include <numeric>

#include "kernel/domains/colouring.h"
#include "kernel/domains/domain_table.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/optional_arrays.h"

namespace tfe {
namespace {

// Must differ from 0, which already means the outside.
constexpr int kUnvisited = -1;

struct Collection {
  tfe_mesh_t& mesh;
  List<InterfaceFace>& faces;
  tfe_intlist_t fill;  // the last region
};

int append_interface_faces(Collection& collection, int t, int region) {
  const tfe_mesh_t& mesh = collection.mesh;
  for (int face = 0; face < 4; ++face) {
    if (mesh.tetras.neighbours[t][face] != 0) continue;
    Triangle corners = outward_face(mesh.tetras.vertices[t], face);
    if (tfe_mesh_find_surface_triangle(mesh, corners) != 0) continue;
    // The surface lookup above needs the leaf's own numbers, so the translation comes after it. A
    // face with a corner that has no input number of at least 1 is dropped, since it could not be
    // matched with another leaf.
    for (int& v : corners) v = mesh.vertices.input_id[v];
    if (std::ranges::min(corners) >= 1) TFE_TRY(collection.faces.push({corners, region}));
  }
  return kOk;
}

int collect_region(Collection& collection, int seed, int region) {
  TFE_TRY(collection.fill.assign(1, seed));
  TFE_TRY(tfe_mesh_flood_fill_tetra(collection.mesh, collection.fill));
  for (const int t : collection.fill) {
    collection.mesh.tetras.domain[t] = region;
    TFE_TRY(append_interface_faces(collection, t, region));
  }
  return kOk;
}

bool touches_outer_scaffolding(const tfe_mesh_t& mesh, int t) {
  return std::ranges::any_of(mesh.tetras.vertices[t], [&](int v) {
    const VertexKind kind = mesh.vertices.kind(v);
    return kind == VertexKind::CubeCorner || kind == VertexKind::OuterArmor;
  });
}

int first_domain_among(const tfe_intlist_t& tetras, const IdArray<int>& domains) {
  for (const int t : tetras) {
    // The former array may have no entry for t, which then counts as no domain.
    if (const int domain = domains.value_or(t, 0); domain != 0) return domain;
  }
  return 0;
}

// Disjoint sets of regions, each led by its lowest member.
class RegionClasses {
 public:
  [[nodiscard]] int create(int regions) {
    TFE_TRY(parent_.resize(regions + 1));
    // Each region starts as its own leader, and slot 0 stands for the outside.
    std::iota(parent_.begin(), parent_.end(), kOutside);
    return kOk;
  }

  // Each step also links the visited region to its grandparent, which shortens the path for later
  // calls.
  int leader(int region) {
    while (parent_[region] != region) region = parent_[region] = parent_[parent_[region]];
    return region;
  }

  void unite(int a, int b) {
    a = leader(a);
    b = leader(b);
    // As the lower number leads, the outside leads any set that it joins. After unite(5, 3) region
    // 5 points to 3, and after unite(3, 0) both have 0 as their leader.
    parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  tfe_intlist_t parent_;
};

// Makes the domain on first sight of the component, so a leaf gets records only for the components
// that it reaches.
int find_or_add_domain(tfe_mesh_t& mesh, int component, tfe_intmap_t& domain_of_component, int& domain) {
  domain = domain_of_component.value_or(component, 0);
  if (domain != 0) return kOk;
  TFE_TRY(tfe_tags_add_domain(mesh, domain));
  (*mesh.domains)[domain].tag = component;
  (*mesh.domains)[domain].in_use = true;
  return domain_of_component.set(component, domain);
}

}  // namespace

int tfe_subdomain_collect_interface_faces(tfe_subdomain_t& leaf, IdList<Region>& regions, List<InterfaceFace>& faces) {
  tfe_mesh_t& mesh = *leaf.mesh;
  TetraStore& tetras = mesh.tetras;
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  TFE_TRY(tfe_mesh_ensure_surface_connectivity(mesh));
  tfe_subdomain_shift_boundary_ids(leaf);

  // Saved before the table is freed and the array is refilled, because the regions below still
  // look up their former domains in it.
  const IdArray<int> former_domains = std::move(tetras.domain);
  tfe_mesh_free_domains(mesh);
  TFE_TRY(tetras.domain.assign(tetras.capacity, kUnvisited));
  mesh.domain_mode = DomainMode::PerTetra;

  Collection collection{mesh, faces};
  // The outside is flooded first. Otherwise a tetrahedron of it that touches no scaffolding itself
  // could be met earlier and start a numbered region.
  for (const int t : LiveIds(tetras)) {
    if (tetras.domain[t] == kUnvisited && touches_outer_scaffolding(mesh, t)) {
      TFE_TRY(collect_region(collection, t, kOutside));
    }
  }
  for (int t = 1; t <= tetras.count; ++t) {
    if (tetras.is_deleted(t)) tetras.domain[t] = kOutside;
    if (tetras.domain[t] != kUnvisited) continue;
    // The number used here is the index that the push below creates, so the two must stay
    // together.
    TFE_TRY(collect_region(collection, t, regions.count() + 1));
    TFE_TRY(regions.push({.former_domain = first_domain_among(collection.fill, former_domains)}));
  }
  return kOk;
}

void tfe_subdomain_shift_regions(tfe_subdomain_t& leaf, int before) {
  if (before == 0) return;
  TetraStore& tetras = leaf.mesh->tetras;
  for (int t = 1; t <= tetras.count; ++t) {
    // With `before` at 4, region 2 becomes 6. The outside is shared by the leaves and keeps its 0.
    if (tetras.domain[t] != kOutside) tetras.domain[t] += before;
  }
}

int tfe_subdomain_join_components(IdList<Region>& regions, std::span<const InterfaceFace> faces, int& component_count) {
  RegionClasses classes;
  TFE_TRY(classes.create(regions.count()));

  TupleMap<tfe_tripleset_t, int> first_region;
  // A face shared by two leaves is listed once from either side, hence half the count.
  TFE_TRY(first_region.reserve(static_cast<int>(faces.size() / 2)));
  for (const InterfaceFace& face : faces) {
    if (const int* other = first_region.find(face.input_ids)) {
      classes.unite(*other, face.region);
    } else {
      TFE_TRY(first_region.set(face.input_ids, face.region));
    }
  }

  component_count = 0;
  // A leader is the lowest of its set, so its component is known before a member asks for it. With
  // four regions of which 1 and 3 are united, the components are 1, 2, 1 and 3.
  for (int region = 1; region <= regions.count(); ++region) {
    const int leader = classes.leader(region);
    if (leader == region) {
      regions[region].component = ++component_count;
    } else {
      regions[region].component = leader == kOutside ? kOutside : regions[leader].component;
    }
  }
  return kOk;
}

int tfe_subdomain_remap_domains(tfe_subdomain_t& leaf, const IdList<Region>& regions) {
  tfe_mesh_t& mesh = *leaf.mesh;
  TFE_TRY(tfe_tags_create_domain_table(mesh));
  tfe_intmap_t domain_of_component;
  for (const int t : LiveIds(mesh.tetras)) {
    // The component and the former domain are both looked up through the region number, so the
    // domain may be overwritten only at the end of the pass.
    const int component = tfe_component_of(regions, mesh.tetras, t);
    int domain = 0;
    if (component != kOutside) {
      TFE_TRY(find_or_add_domain(mesh, component, domain_of_component, domain));
      const int former = regions[mesh.tetras.domain[t]].former_domain;
      if (!(*mesh.domains)[domain].children.contains(former)) TFE_TRY(tfe_tags_add_child(mesh, domain, former));
    }
    mesh.tetras.domain[t] = domain;
  }
  return kOk;
}

}  // namespace tfe
