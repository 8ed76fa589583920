/*
 * Finds the connected pieces on the seed side of a wrap and gives them domains. Each piece is
 * flooded from its first tetrahedron not yet taken. The first one is held back until a second
 * turns up, because a single piece keeps the wrapped domain and needs no composite. With several
 * pieces, the wrapped domain is finally cleared from the triangle sides.
 */
#include "wrapping/internal_wrap_tags.h"

#include <tessiva/tag_system.h>

#include "kernel/domains/domain_table.h"
#include "kernel/mesh/triangle_sides.h"
#include "wrapping/wrap_flood.h"

namespace tfe {
namespace {

// Makes the piece a composite domain whose children are the wrapped domain, and an artificial domain that bounds it.
int tag_faces(tfe_mesh_t& mesh, const tfe_wrap_t& wrap, const tfe_intlist_t& piece) {
  const std::array<int, 1> children{wrap.domain};
  int composite = 0;
  TFE_TRY(tfe_tags_add_composite_domain(mesh, children, composite));
  (*mesh.domains)[composite].in_use = true;
  int artificial = 0;
  for (const int t : piece) {
    for (int face = 0; face < 4; ++face) {
      const std::optional<TriangleSide> side = side_at_face(mesh, t, face);
      if (!side) continue;
      const int domain = side->domain(mesh);
      // The old domain must be read before the next statement overwrites it. If several artificial
      // domains are met, the last one is kept.
      if (domain != 0 && tfe_tags_any_artificial(mesh, domain)) artificial = domain;
      side->domain(mesh) = composite;
    }
  }
  if (artificial != 0) TFE_TRY(tfe_tags_add_child(mesh, composite, artificial));

  List<int> tags;
  for (const int child : (*mesh.domains)[composite].children) {
    // Children without a tag are left out of the request.
    if (const int tag = (*mesh.domains)[child].tag; tag != 0) TFE_TRY(tags.push(tag));
  }
  // Without a tag system the composite domain is still set up, but gets no tag here.
  if (!mesh.tag_system) return kOk;
  int tag = 0;
  TFE_TRY(tessiva_tag_system_get_composite_tag(mesh.tag_system.get(), tags.begin(), tags.count(), &tag));
  (*mesh.domains)[composite].tag = tag;
  return kOk;
}

}  // namespace

int tfe_wrap_assign_tags(tfe_mesh_t& mesh, const tfe_wrap_t& wrap) {
  IdArray<std::uint8_t> taken;
  TFE_TRY(taken.assign(mesh.tetras.count, 0));
  tfe_intlist_t first;
  tfe_intlist_t piece;
  int pieces = 0;
  for (const int t : LiveIds(mesh.tetras)) {
    if (taken[t] != 0 || !tfe_wrap_class_is_seed_side(tfe_wrap_context_get_class(wrap, t))) continue;
    // The first piece has a list of its own, so it is still intact when the second is found; later
    // pieces share the other list.
    tfe_intlist_t& grown = pieces == 0 ? first : piece;
    grown.clear();
    TFE_TRY(grown.push(t));
    TFE_TRY(tfe_wrap_flood_fill(mesh, grown, {.transparency = false}));
    for (const int u : grown) taken[u] = 1;
    ++pieces;
    if (pieces == 2) TFE_TRY(tag_faces(mesh, wrap, first));
    if (pieces >= 2) TFE_TRY(tag_faces(mesh, wrap, piece));
  }
  if (pieces == 1) (*mesh.domains)[wrap.domain].in_use = true;
  if (pieces < 2) return kOk;
  for (const int f : LiveIds(mesh.triangles)) {
    for (int& domain : mesh.triangles.side_domains[f]) domain = domain == wrap.domain ? 0 : domain;
  }
  return kOk;
}

}  // namespace tfe
