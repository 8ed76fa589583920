#include "wrapping/domain_split.h"

#include <algorithm>

#include "kernel/domains/domain_table.h"
#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/domains/tags.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/search/tetra_search.h"
#include "wrapping/thin_parts.h"

namespace tfe {
namespace {

constexpr int kUnreached = -1;

struct Parts {
  IdArray<int> marks;  // the domain that a tetrahedron ends in, once reached
  tfe_intlist_t part;
};

int start_parts(const tfe_mesh_t& mesh, Parts& parts) { return parts.marks.assign(mesh.tetras.count, kUnreached); }

void move_part(tfe_mesh_t& mesh, Parts& parts, int domain) {
  for (const int t : parts.part) {
    mesh.tetras.domain[t] = domain;
    parts.marks[t] = domain;
  }
}

// A record for a new part of `domain`, with its tag.
int add_part_record(tfe_mesh_t& mesh, int domain, int& record) {
  const std::array children{domain};
  TFE_TRY(tfe_tags_add_composite_domain(mesh, children, record));
  Domain& added = (*mesh.domains)[record];
  added.tag = mesh.domains->has_position(domain) ? (*mesh.domains)[domain].tag : 0;
  added.in_use = true;
  return kOk;
}

// A record for a pocket of the exterior, which has no tag to inherit.
int add_pocket_record(tfe_mesh_t& mesh, int& record) {
  TFE_TRY(tfe_tags_add_domain(mesh, record));
  Domain& added = (*mesh.domains)[record];
  TFE_TRY(tfe_tags_new_base_tag(mesh, added.tag));
  added.in_use = true;
  return kOk;
}

// The tetrahedron into which the key of each sub-domain description looks.
int locate_descriptions(tfe_mesh_t& mesh, tfe_intlist_t& holders) {
  holders.clear();
  for (const SubdomainDescription& record : mesh.descriptions.records) {
    int holder = 0;
    int behind = 0;
    TFE_TRY(tfe_mesh_triangle_tetras(mesh, record.key, true, holder, behind));
    TFE_TRY(holders.push(holder));
  }
  return kOk;
}

// Hosts name their regions by sub-domain descriptions. A part cut off a described domain gets a copy of the domain's
// description on a triangle of its own, so that it keeps the domain's tag in the output.
int describe_like(tfe_mesh_t& mesh, const tfe_intlist_t& holders, int domain, const Parts& parts, int part_domain) {
  const TetraStore& tetras = mesh.tetras;
  const auto in_domain = [&](int d) {
    return [&, d](int holder) { return holder != 0 && tetras.domain[holder] == d; };
  };
  if (std::ranges::any_of(holders, in_domain(part_domain))) return kOk;
  const int* source = std::ranges::find_if(holders, in_domain(domain));
  if (source == holders.end()) return kOk;
  const int tag = mesh.descriptions.records[static_cast<int>(source - holders.begin()) + 1].tag;

  for (const int t : parts.part) {
    for (int face = 0; face < 4; ++face) {
      const int f = tfe_mesh_tetra_face_id(mesh, t, face);
      if (f == 0) continue;
      int id = 0;
      TFE_TRY(tfe_mesh_add_subdomain_description(mesh, inward_face(tetras.vertices[t], face), tag, id));
      SubdomainDescription& added = mesh.descriptions.records[id];
      added.triangle = f;
      added.orientation = tfe_mesh_tet_permutation_sign(mesh, t, mesh.triangles.vertices[f]);
      return kOk;
    }
  }
  return kOk;
}

}  // namespace

int tfe_ideal_split_domain(tfe_mesh_t& mesh, int domain, int& domains, tfe_intmap_t& seeds) {
  Parts parts;
  TFE_TRY(start_parts(mesh, parts));
  tfe_intlist_t holders;
  TFE_TRY(locate_descriptions(mesh, holders));
  int found = 0;
  for (const int t : LiveIds(mesh.tetras)) {
    if (mesh.tetras.domain[t] != domain || parts.marks[t] != kUnreached) continue;
    TFE_TRY(tfe_ideal_flood_component(mesh, t, parts.part));
    if (found == 0) {
      move_part(mesh, parts, domain);
      const int seed = seeds.value_or(domain, 0);
      if (seed == 0 || !parts.marks.covers(seed) || parts.marks[seed] != domain) TFE_TRY(seeds.set(domain, t));
    } else {
      int record = 0;
      TFE_TRY(add_part_record(mesh, domain, record));
      move_part(mesh, parts, record);
      TFE_TRY(describe_like(mesh, holders, domain, parts, record));
      TFE_TRY(seeds.set(record, t));
    }
    ++found;
    domains += 1;
  }
  if (found == 0) TFE_TRY(seeds.set(domain, 0));
  return kOk;
}

int tfe_ideal_split_external_domain(tfe_mesh_t& mesh, tfe_intmap_t& seeds) {
  constexpr int kExterior = 0;
  Parts parts;
  TFE_TRY(start_parts(mesh, parts));
  TetraStore& tetras = mesh.tetras;

  // The corners' own tetrahedra hold them; a walk towards a corner may stop short of it.
  int last_corner_tetra = 0;
  for (int corner = 1; corner <= mesh.vertices.cube_corners; ++corner) {
    const int t = mesh.vertices.tetra.value_or(corner, 0);
    if (t == 0 || tetras.is_deleted(t) || tetras.domain[t] != kExterior) continue;
    TFE_TRY(tfe_ideal_flood_component(mesh, t, parts.part));
    move_part(mesh, parts, kExterior);
    last_corner_tetra = t;
  }
  const int seed = seeds.value_or(kExterior, 0);
  if (last_corner_tetra != 0 && (seed == 0 || parts.marks[seed] != kExterior)) {
    TFE_TRY(seeds.set(kExterior, last_corner_tetra));
  }

  for (const int t : LiveIds(tetras)) {
    if (tetras.domain[t] != kExterior || parts.marks[t] != kUnreached) continue;
    TFE_TRY(tfe_ideal_flood_component(mesh, t, parts.part));
    int record = 0;
    TFE_TRY(add_pocket_record(mesh, record));
    move_part(mesh, parts, record);
    for (const int p : parts.part) tetras.clear(p, TetraFlag::Excluded);
    TFE_TRY(seeds.set(record, t));
  }
  return kOk;
}

}  // namespace tfe
