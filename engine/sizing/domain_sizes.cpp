/*
 * Turns growth constraints that name a side of an input triangle into size records keyed by domain
 * tag. The build first finds a live triangle for each named one, then takes the tetrahedron on the
 * wanted side and tightens the record of its domain. Lookups go from a tetrahedron through the
 * same tag, and give null until the map is built.
 */
#include "sizing/domain_sizes.h"

#include "kernel/constraints/size_specification.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

bool bounds_a_domain(const SizeConstraint& constraint) {
  return constraint.law == SizeLaw::Growth && constraint.location.kind == LocationKind::LegacyDomain;
}

// Tag 0 also stands for a domain without an entry, both in the build and in lookups, so the two
// agree on the key.
int domain_tag_of(const tfe_mesh_t& mesh, int t) {
  const int domain = mesh.tetras.domain_of(t);
  return mesh.domains && mesh.domains->has_position(domain) ? (*mesh.domains)[domain].tag : 0;
}

// For each input triangle that a constraint names, the first live triangle that stems from it; 0 when none does.
int find_seed_triangles(const tfe_mesh_t& mesh, const SizeSpecification& specification, tfe_intmap_t& seeds) {
  for (const SizeConstraint& constraint : specification.constraints) {
    if (bounds_a_domain(constraint) && constraint.location.element != 0) {
      TFE_TRY(seeds.add_new(constraint.location.element, 0));
    }
  }
  if (seeds.empty()) return kOk;
  for (const int f : LiveIds(mesh.triangles)) {
    int* seed = seeds.find(mesh.triangles.reference[f]);
    // A seed of 0 is still unset; later pieces of the same input triangle leave the first one in
    // place.
    if (seed != nullptr && *seed == 0) *seed = f;
  }
  return kOk;
}

void tighten(tfe_domsize_rec_t& record, const GrowthBounds& growth, double scale) {
  if (growth.gradation < record.gradation) {
    record.gradation = std::max(growth.gradation, 0.0);
    // The logarithm of a negative gradation would be NaN, so 0 and below give the limit at 0.
    // While this field stays at plus infinity, tfe_size_bounds_in keeps the run's slope.
    record.log_gradation = growth.gradation > 0 ? std::log(growth.gradation) : -kInfinity;
  }
  // A maximum that is not positive is not set. It must not win, or it would lift the maximum of the run too.
  if (growth.max_size > 0) record.max_size = std::min(record.max_size, growth.max_size * scale);
  // Bounds only ever narrow: ranges 1 to 5 and 2 to 8 at scale 0.1 leave 0.2 to 0.5.
  record.min_size = std::max(record.min_size, growth.min_size * scale);
}

int apply_specification(tfe_mesh_t& mesh, const SizeSpecification& specification, tfe_domsize_t& map) {
  tfe_intmap_t seeds;
  TFE_TRY(find_seed_triangles(mesh, specification, seeds));
  if (seeds.empty()) return kOk;
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));

  for (const SizeConstraint& constraint : specification.constraints) {
    const int f = bounds_a_domain(constraint) ? seeds.value_or(constraint.location.element, 0) : 0;
    if (f == 0) continue;
    int positive = 0;
    int negative = 0;
    TFE_TRY(tfe_mesh_triangle_tetras(mesh, mesh.triangles.vertices[f], /*global=*/true, positive, negative));
    const int t = constraint.location.side > 0 ? positive : negative;
    // No tetrahedron lies on that side, so the constraint is passed over and not counted as
    // applied.
    if (t == 0) continue;

    int entry = 0;
    TFE_TRY(map.domain_map.insert(domain_tag_of(mesh, t), entry));
    tighten(map.domain_map.value(entry), constraint.growth, mesh.frame.scale);
    ++map.applied;
  }
  return kOk;
}

}  // namespace

int tfe_mesh_build_domain_size_map(tfe_mesh_t& mesh) {
  if (mesh.domain_sizes) return kOk;
  Owned<tfe_domsize_t> map = make_owned<tfe_domsize_t>();
  if (!map) return kNoMemory;
  if (const SizeSpecification* specification = mesh.params.size_specification) {
    TFE_TRY(apply_specification(mesh, *specification, *map));
  }
  // Stored only once complete: after a failure the mesh has no map, and a later call can start
  // again.
  mesh.domain_sizes = std::move(map);
  return kOk;
}

const tfe_domsize_rec_t* tfe_domsize_lookup(const tfe_mesh_t& mesh, int t) {
  return mesh.domain_sizes ? mesh.domain_sizes->domain_map.find(domain_tag_of(mesh, t)) : nullptr;
}

}  // namespace tfe
