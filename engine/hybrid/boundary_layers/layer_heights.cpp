/*
 * Turns the layer constraints of the size specification into one height per triangle side, for one
 * layer at a time. A constraint is first resolved to triangles and sides by its location, then its
 * law is evaluated for the layer, and the result is merged into a store that the caller has made.
 * The check of the constraints' reach runs the same resolution without a store, so both agree on
 * what a constraint meets. The lookups live as long as one evaluation, hence the mesh's triangles
 * must not change during it. The last two functions read a filled store back, by triangle and by
 * tag.
 */
#include "hybrid/boundary_layers/layer_heights.h"

#include <tessiva/mesh.h>

#include <cmath>

#include "hybrid/element_shape.h"
#include "kernel/containers/tuple_map.h"
#include "kernel/domains/domain_table.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/mesh/tetra_links.h"

namespace tfe {
namespace {

// The lookups that the constraints of one evaluation share, each built when the first constraint needs it.
struct Evaluation {
  const tfe_mesh_t& mesh;
  tfe_bl_heights_t* store = nullptr;  // where the heights go; null when only asked whether a constraint meets a side
  bool met = false;                   // some triangle side, since it was last cleared
  int k = 1;

  bool by_reference_built = false;
  tfe_intmap_t triangle_of_reference;   // the host's triangles
  tfe_intmap_t triangle_of_quadrangle;  // a half of each of the host's quadrangles, by its number
  bool by_tag_built = false;
  TupleMap<tfe_intset_t, tfe_intlist_t> triangles_of_tag;  // each tag's in increasing id order

  // A triangle that repeats a vertex has no side to grow a layer from.
  void apply(int triangle, int side, const SizeConstraint& constraint) {
    // Returning before met is set means that a constraint which finds only such triangles counts
    // as one that meets nothing.
    if (repeats_a_vertex(mesh.triangles.vertices[triangle])) return;
    met = true;
    if (store != nullptr) tfe_bl_layer_height(mesh, *store, triangle, side, k, constraint);
  }
};

// The quadrangle of a host is numbered k among the quadrangles, and its halves follow the host's triangles in reference
// ids: those of quadrangle k are base + 2k - 1 and base + 2k.
int quadrangle_of_reference(const tfe_mesh_t& mesh, int reference) {
  // With a base of 100, references 101 and 102 have offsets 1 and 2 and both give quadrangle 1;
  // 103 and 104 give quadrangle 2. Zero means that the reference is not that of a half.
  const int offset = reference - mesh.quadrangle_reference_base;
  return offset >= 1 ? (offset + 1) / 2 : 0;
}

// Sorts the live triangles into the host's own triangles, by reference, and halves of quadrangles,
// by quadrangle number. Membership in a surface complex decides which, so the two kinds of number
// never share a map. Later calls in the same evaluation return at once.
int build_reference_maps(Evaluation& run) {
  if (run.by_reference_built) return kOk;
  run.by_reference_built = true;
  const tfe_mesh_t& mesh = run.mesh;
  for (const int f : LiveIds(mesh.triangles)) {
    const int reference = mesh.triangles.reference[f];
    // A reference of 0 names no input element, so no constraint can ask for it.
    if (reference == 0) continue;
    if (tfe_surface_complex_of_triangle(mesh, f) == 0) {
      TFE_TRY(run.triangle_of_reference.set(reference, f));
    } else if (const int quadrangle = quadrangle_of_reference(mesh, reference); quadrangle != 0) {
      TFE_TRY(run.triangle_of_quadrangle.set(quadrangle, f));
    }
  }
  return kOk;
}

// The lists hold triangle ids, which go stale when a triangle is deleted; the index therefore
// serves one evaluation only.
int build_tag_index(Evaluation& run) {
  if (run.by_tag_built) return kOk;
  run.by_tag_built = true;
  const tfe_mesh_t& mesh = run.mesh;
  for (const int f : LiveIds(mesh.triangles)) {
    int entry = 0;
    TFE_TRY(run.triangles_of_tag.insert(mesh.triangles.tag[f], entry));
    TFE_TRY(run.triangles_of_tag.value(entry).push(f));
  }
  return kOk;
}

int apply_at_input_face(Evaluation& run, const SizeConstraint& constraint) {
  TFE_TRY(build_reference_maps(run));
  const ConstraintLocation& at = constraint.location;
  if (at.element_type == TESSIVA_SEED_TRIANGLE) {
    // An element that is not found is no error here: met stays false, and the reach check turns
    // that into a message.
    if (const int* f = run.triangle_of_reference.find(at.element)) run.apply(*f, at.side, constraint);
    return kOk;
  }
  const int* half = run.triangle_of_quadrangle.find(at.element);
  if (half == nullptr) return kOk;
  // The map holds a single half, so the whole quadrangle is reached through the surface complex of
  // that half. Without this step a part of the quadrangle would get no height.
  for (const int f : tfe_surface_complex_get_triangles(run.mesh, tfe_surface_complex_of_triangle(run.mesh, *half))) {
    run.apply(f, at.side, constraint);
  }
  return kOk;
}

// Applies the constraint to the given sides of every triangle with the tag. An unknown tag leaves
// met unchanged and is not a failure.
int apply_at_tag(Evaluation& run, const SizeConstraint& constraint, std::initializer_list<int> sides) {
  TFE_TRY(build_tag_index(run));
  const tfe_intlist_t* triangles = run.triangles_of_tag.find(constraint.location.tag);
  if (triangles == nullptr) return kOk;
  for (const int f : *triangles) {
    for (const int side : sides) run.apply(f, side, constraint);
  }
  return kOk;
}

// Each triangle on the boundary of the domain gets the side that faces into it, or both where the domain lies on both.
int apply_at_domain(Evaluation& run, const SizeConstraint& constraint) {
  const tfe_mesh_t& mesh = run.mesh;
  const int domains = tfe_tags_domain_count(mesh);
  List<bool> named;
  // Domains are numbered from 1, so the list has one slot more than there are domains and slot 0
  // stays false.
  TFE_TRY(named.assign(domains + 1, false));
  for (int d = 1; d <= domains; ++d)
    named[d] = tfe_tags_refers_to_constraint(mesh, d, constraint.location.domain_constraint);

  const TetraStore& tetras = mesh.tetras;
  for (const int t : LiveIds(tetras)) {
    const int d = tetras.domain[t];
    if (d < 1 || d > domains || !named[d]) continue;
    for (int face = 0; face < 4; ++face) {
      const Triangle corners = inward_face(tetras.vertices[t], face);
      const int f = tfe_mesh_find_surface_triangle(mesh, corners);
      // Faces inside the volume match no surface triangle. A surface triangle between two
      // tetrahedra of named domains is found once from each, which is how it gets both sides.
      if (f == 0) continue;
      const int side = tfe_triangle_same_orientation(mesh.triangles.vertices[f], corners);
      run.apply(f, side == kFrontSide ? kFrontSide : kBackSide, constraint);
    }
  }
  return kOk;
}

struct LawHeight {
  double height = 0;
  bool first_segment = false;
};

// The height of layer k by the law alone, in the host's units or as a share of the longest edge; none past its layers.
std::optional<LawHeight> law_height(const SizeConstraint& constraint, int k) {
  // With first height 1, steps 0.5 and 1 and 3 layers in the first segment, the arithmetic law
  // gives 2 for layer 3 and 1 + 1 + 2 = 4 for layer 5. The geometric law with ratios 1.2 and 1.5
  // gives 1.44 for layer 3 and 1.44 * 1.5 = 2.16 for layer 4.
  const LayerHeights& law = constraint.layers;
  const int k1 = law.first_segment_layers;
  const bool first = k <= k1;
  switch (constraint.law) {
    case SizeLaw::Arithmetic:
      // A maximum below 1 means no limit for this law and the geometric one; the uniform law reads
      // 0 as no layers at all.
      if (law.max_layers >= 1 && k > law.max_layers) return std::nullopt;
      if (first) return LawHeight{law.first_height + (k - 1) * law.first_step, true};
      return LawHeight{law.first_height + (k1 - 1) * law.first_step + (k - k1) * law.second_step, false};
    case SizeLaw::Geometric:
      if (law.max_layers >= 1 && k > law.max_layers) return std::nullopt;
      if (first) return LawHeight{law.first_height * std::pow(law.first_step, k - 1), true};
      return LawHeight{law.first_height * std::pow(law.first_step, k1 - 1) * std::pow(law.second_step, k - k1), false};
    case SizeLaw::Uniform:
      if (k > law.max_layers) return std::nullopt;
      return LawHeight{law.first_height, true};
    case SizeLaw::Growth:
      break;
  }
  return std::nullopt;
}

// Sends a constraint to the resolver for its kind of location. A tag without orientation covers
// both sides, an oriented one only the side it names.
int apply_constraint(Evaluation& run, const SizeConstraint& constraint) {
  switch (constraint.location.kind) {
    case LocationKind::TypedFace:
      return apply_at_input_face(run, constraint);
    case LocationKind::Face:
      return apply_at_tag(run, constraint, {kFrontSide, kBackSide});
    case LocationKind::OrientedFace:
      return apply_at_tag(run, constraint, {constraint.location.side});
    case LocationKind::Domain:
      return apply_at_domain(run, constraint);
    case LocationKind::LegacyDomain:
      break;
  }
  return kFailure;
}

// Tells the host why constraint `position` of the specification gives no layer, and what to give instead.
void refuse_unmet(const tfe_mesh_t& mesh, int position, const ConstraintLocation& at) {
  constexpr int kCode = -kMessageError;
  switch (at.kind) {
    case LocationKind::TypedFace:
      tfe_mesh_send_formatted(mesh, kCode, "Boundary layer constraint %d: the input has no %s %d\n", position,
                              at.element_type == TESSIVA_SEED_QUADRANGLE ? "quadrangle" : "triangle", at.element);
      break;
    case LocationKind::Domain:
      tfe_mesh_send_formatted(mesh, kCode,
                              "Boundary layer constraint %d: domain constraint %d bounds no domain of the mesh\n",
                              position, at.domain_constraint);
      break;
    default:
      tfe_mesh_send_formatted(mesh, kCode, "Boundary layer constraint %d: no triangle of the input has tag %d\n",
                              position, at.tag);
      break;
  }
}

}  // namespace

// The count is set last, so a store whose allocation failed covers no triangle and gives no
// heights.
int tfe_bl_heights_new(const tfe_mesh_t& mesh, tfe_bl_heights_t& store) {
  store = {};
  const int count = mesh.triangles.count;
  TFE_TRY(store.front.assign(count, SideHeight{}));
  TFE_TRY(store.back.assign(count, SideHeight{}));
  store.count = count;
  return kOk;
}

// Merges into what the store already holds, so each layer needs a fresh store: otherwise a smaller
// height of an earlier layer would win. Without constraints it succeeds before it asks for the
// domains.
int tfe_bl_compute_heights(const tfe_mesh_t& mesh, tfe_bl_heights_t& store, int k) {
  const SizeSpecification* specification = mesh.params.size_specification;
  if (specification == nullptr || specification->constraints.empty()) return kOk;
  if (!mesh.tetras.domain.exists()) return kFailure;

  Evaluation run{.mesh = mesh, .store = &store, .k = k};
  for (const SizeConstraint& constraint : specification->constraints) TFE_TRY(apply_constraint(run, constraint));
  return kOk;
}

int tfe_bl_check_constraints_reach(const tfe_mesh_t& mesh) {
  const SizeSpecification* specification = mesh.params.size_specification;
  if (specification == nullptr || !mesh.tetras.domain.exists()) return kOk;
  // No store is set, so the constraints are only resolved to triangles and no height is evaluated.
  Evaluation run{.mesh = mesh};
  int position = 0;
  for (const SizeConstraint& constraint : specification->constraints) {
    // Counts every constraint, also those skipped below, so that the number in the message is the
    // place in the host's own list.
    ++position;
    // A legacy domain is passed over because applying it would fail here without a message.
    if (!constraint.is_boundary_layer() || constraint.location.kind == LocationKind::LegacyDomain) continue;
    run.met = false;
    TFE_TRY(apply_constraint(run, constraint));
    if (run.met) continue;
    refuse_unmet(mesh, position, constraint.location);
    return kFailure;
  }
  return kOk;
}

void tfe_bl_layer_height(const tfe_mesh_t& mesh, tfe_bl_heights_t& store, int triangle, int side, int k,
                         const SizeConstraint& constraint) {
  if (triangle < 1 || triangle > store.count) return;
  const std::optional<LawHeight> law = law_height(constraint, k);
  if (!law) return;

  const double longest = tfe_geom_longest_side(mesh, mesh.triangles.vertices[triangle]);
  // A relative height of 0.1 on a triangle whose longest side is 2 becomes 0.2. An absolute one is
  // scaled from the host's units into the mesh's frame.
  const double height = law->height * (constraint.layers.relative ? longest : mesh.frame.scale);
  // A host's NaN, infinite or negative height or ratio gives no layer rather than a point at no place.
  if (!std::isfinite(height) || height <= 0) return;
  // Beyond the first segment a layer ends where its height reaches the longest side: with a side
  // of 2, a height of 2.5 is dropped there but kept in the first segment.
  if (height >= longest && !law->first_segment) return;

  SideHeight& at = side == kFrontSide ? store.front[triangle] : store.back[triangle];
  // The flag is overwritten even when the height below is not: 0.5 followed by 0.8 leaves 0.5 with
  // the second law's flag. The order of the constraints thus matters for the flag, not for the
  // height.
  at.first_segment = law->first_segment;
  // An unset side holds height 0, which would win any comparison, so set is tested first.
  if (!at.set || height < at.height) at.height = height;
  at.set = true;
}

TriangleHeight tfe_bl_triangle_height(const tfe_mesh_t& mesh, const tfe_bl_heights_t& store, const Triangle& corners) {
  // Corners that form no surface triangle give id 0, for which the store returns null on both
  // sides, and the result stays empty.
  const int f = tfe_mesh_find_surface_triangle(mesh, corners);
  TriangleHeight result;
  for (const int side : {kFrontSide, kBackSide}) {
    const SideHeight* at = store.of(f, side);
    if (at == nullptr || !at->set || at->height <= 0) continue;
    if (result.height == 0 || at->height < result.height) result.height = at->height;
    // Either side's flag is enough, even when the other side supplies the smaller height.
    result.first_segment = result.first_segment || at->first_segment;
  }
  return result;
}

int tfe_bl_unlayered_tags(const tfe_mesh_t& mesh, const tfe_bl_heights_t& store, tfe_intset_t& tags) {
  tfe_intmap_t layered_by_tag;  // in the order of first occurrence
  for (const int f : LiveIds(mesh.triangles)) {
    const bool layered = tfe_bl_triangle_height(mesh, store, mesh.triangles.vertices[f]).height > 0;
    int entry = 0;
    TFE_TRY(layered_by_tag.insert(mesh.triangles.tag[f], entry));
    // One triangle with a height is enough to keep its tag off the list, whatever the others of
    // that tag have.
    layered_by_tag.value(entry) |= static_cast<int>(layered);
  }
  tags.clear();
  for (int entry = 1; entry <= layered_by_tag.count(); ++entry) {
    if (layered_by_tag.value(entry) == 0) TFE_TRY(tags.append(layered_by_tag.key(entry)));
  }
  return kOk;
}

}  // namespace tfe
