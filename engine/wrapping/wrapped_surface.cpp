/*
 * Turns the classes left by a wrap into mesh triangles, then tidies their tags. The first stage
 * closes each face between the two sides that has no triangle yet and, for an internal wrap,
 * assigns the wrapped domain to existing triangles. The second groups triangles that still carry
 * the gap-filling tag into patches and gives a patch the tag of a fitting neighbour. The
 * gap-filling tag links the two, so it must not change in between.
 */
#include "wrapping/wrapped_surface.h"

#include "kernel/constraints/domain_specification.h"
#include "kernel/domains/domain_table.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/triangle_sides.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

constexpr double kFoldAngle = 160;

// Under transparency, a side whose domain has an artificial tag is not overwritten by the wrapped
// domain.
bool keeps_its_domain(const tfe_mesh_t& mesh, const tfe_wrap_t& wrap, int domain) {
  return wrap.transparency && domain != 0 && tfe_tags_any_artificial(mesh, domain);
}

int add_wrap_triangle(tfe_mesh_t& mesh, const Triangle& corners, int domain) {
  // Corners can be volume vertices, such as midpoints added by the search, so they become surface
  // vertices before the face is added.
  for (const int v : corners) mesh.vertices.set_kind(v, VertexKind::Surface);
  int f = 0;
  TFE_TRY(tfe_mesh_add_face(mesh, corners, f));
  TFE_TRY(tfe_mesh_set_triangle_tag(mesh, f, mesh.params.wrap.gap_filling_tag));
  // The face is taken as the tetrahedron on the other side sees it, so the seed side lies behind.
  mesh.triangles.side_domains[f] = {0, domain};
  return kOk;
}

// Inside an inner wrap, triangles between two seed-side tetrahedra belong to the wrapped domain.
int claim_inner_triangles(tfe_mesh_t& mesh, const tfe_wrap_t& wrap) {
  for (const int f : LiveIds(mesh.triangles)) {
    int positive = 0;
    int negative = 0;
    TFE_TRY(tfe_mesh_triangle_tetras(mesh, mesh.triangles.vertices[f], /*global=*/true, positive, negative));
    const auto seed_side = [&](int t) {
      // A side without a tetrahedron counts as seed side, so a triangle on the hull needs only its
      // one tetrahedron there.
      return t == 0 || tfe_wrap_class_is_seed_side(tfe_wrap_context_get_class(wrap, t));
    };
    if (!seed_side(positive) || !seed_side(negative)) continue;
    std::array<int, 2>& sides = mesh.triangles.side_domains[f];
    if (keeps_its_domain(mesh, wrap, sides[0])) continue;
    sides = {wrap.domain, wrap.domain};
  }
  return kOk;
}

}  // namespace

// Needs the side domains and fails without them. The external wrap only adds triangles; existing
// ones keep their sides.
int tfe_wrap_create_surface(tfe_mesh_t& mesh, const tfe_wrap_t& wrap) {
  if (!mesh.triangles.side_domains.exists()) return kFailure;
  const bool inner = wrap.mode != WrapMode::External;
  int created = 0;
  for (int t = 1, count = mesh.tetras.count; t <= count; ++t) {
    // Working only from tetrahedra off the seed side meets each separating face once, so no
    // triangle is made twice.
    if (mesh.tetras.is_deleted(t) || tfe_wrap_class_is_seed_side(tfe_wrap_context_get_class(wrap, t))) continue;
    for (int face = 0; face < 4; ++face) {
      const int n = mesh.tetras.neighbours[t][face];
      if (n == 0 || tfe_wrap_context_get_class(wrap, n) > kClassSeedSide) continue;
      const Triangle corners = tfe_wrap_positive_face(mesh, t, face);
      if (tfe_mesh_find_surface_triangle(mesh, corners) == 0) {
        TFE_TRY(add_wrap_triangle(mesh, corners, wrap.domain));
        ++created;
      } else if (inner) {
        // Only the side that faces the seed-side tetrahedron n is assigned; the side towards t
        // keeps its domain.
        const std::optional<TriangleSide> side = side_at_face(mesh, n, position_of(mesh.tetras.neighbours[n], t));
        if (side && !keeps_its_domain(mesh, wrap, side->domain(mesh))) side->domain(mesh) = wrap.domain;
      }
    }
  }
  if (inner) TFE_TRY(claim_inner_triangles(mesh, wrap));
  tfe_mesh_log(mesh, kVerboseProgress, " Surface wrapper created %d triangles\n", created);
  return kOk;
}

namespace {

// Whether the domain's constraint is implicit and lists the tag.
bool implicit_with_tag(const tfe_mesh_t& mesh, int domain, int tag) {
  const DomainConstraint* constraint =
      tfe_domain_specification_constraint(mesh.params.domain_specification, (*mesh.domains)[domain].constraint);
  if (constraint == nullptr || !constraint->is_implicit()) return false;
  return std::ranges::any_of(constraint->faces, [&](const OrientedTag& face) { return face.tag == tag; });
}

// The edges of a triangle that join surface vertices and are edges of the mesh.
template <typename Visit>
void for_each_surface_edge(const tfe_mesh_t& mesh, int f, Visit&& visit) {
  for (const Edge& side : opposite_sides_of(mesh.triangles.vertices[f])) {
    const int e = tfe_mesh_find_surface_edge(mesh, side);
    if (e != 0) visit(e);
  }
}

// Looks for a triangle next to the patch whose tag is listed by an implicit constraint and whose
// dihedral angle with the patch exceeds kFoldAngle. The first match decides the tag of the whole
// patch, even if only one of its triangles touches it; without a match the patch keeps the
// gap-filling tag.
int retag_patch(tfe_mesh_t& mesh, const tfe_intlist_t& patch, int gap_tag) {
  const int domains = mesh.domains ? mesh.domains->count() : 0;
  int new_tag = 0;
  for (const int g : patch) {
    if (new_tag != 0) break;
    for_each_surface_edge(mesh, g, [&](int e) {
      for (const int h : tfe_mesh_edge_faces(mesh, e)) {
        // The visitor cannot stop the loop over the edges, so it checks here whether a tag has
        // already been found.
        if (new_tag != 0 || h == g || mesh.triangles.is_deleted(h)) continue;
        const int tag = mesh.triangles.tag[h];
        if (tag == gap_tag) continue;
        for (int d = 1; d <= domains && new_tag == 0; ++d) {
          if (!implicit_with_tag(mesh, d, tag)) continue;
          if (tfe_wrap_dihedral_angle(mesh, mesh.triangles.vertices[g], mesh.triangles.vertices[h]) > kFoldAngle) {
            new_tag = tag;
          }
        }
      }
    });
  }
  if (new_tag == 0) return kOk;
  for (const int g : patch) {
    if (!mesh.triangles.is_deleted(g)) TFE_TRY(tfe_mesh_set_triangle_tag(mesh, g, new_tag));
  }
  return kOk;
}

}  // namespace

// The order of the patches can matter: one that has been retagged counts as an ordinary neighbour,
// with its new tag, for those that follow.
int tfe_wrap_finalize_surfaces(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  const std::uint32_t seen = tfe_mesh_reserve_stamps(mesh.triangles, 2);
  const std::uint32_t in_patch = seen + 1;
  const int gap_tag = mesh.params.wrap.gap_filling_tag;
  tfe_intlist_t patch;
  TFE_TRY(patch.reserve(mesh.triangles.count / 10 + 111));
  StampArray& stamps = mesh.triangles.stamp;
  for (const int f : LiveIds(mesh.triangles)) {
    // A patch that found no tag still carries the gap-filling tag; its stamp keeps it from being
    // collected again from each of its triangles.
    if (mesh.triangles.tag[f] != gap_tag || stamps[f] == seen || stamps[f] == in_patch) continue;
    patch.clear();
    stamps[f] = in_patch;
    TFE_TRY(patch.push(f));
    for (int i = 0; i < patch.count(); ++i) {
      int status = kOk;
      for_each_surface_edge(mesh, patch[i], [&](int e) {
        const Incident faces = tfe_mesh_edge_faces(mesh, e);
        // The patch grows only across edges with exactly two triangles, so an edge where three or
        // more meet bounds it.
        if (faces.count() != 2 || status != kOk) return;
        for (const int h : faces) {
          if (mesh.triangles.is_deleted(h) || mesh.triangles.tag[h] != gap_tag || stamps[h] == in_patch) continue;
          stamps[h] = in_patch;
          // A return here would leave only the visitor, so a failed push is kept in `status` and
          // passed on after the edges.
          status = patch.push(h);
        }
      });
      TFE_TRY(status);
    }
    TFE_TRY(retag_patch(mesh, patch, gap_tag));
  }
  tfe_mesh_free_edge_faces(mesh);
  return kOk;
}

}  // namespace tfe
