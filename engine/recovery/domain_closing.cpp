/*
 * Closes the domains left open by missing triangles, one at a time. The surviving triangles of a
 * domain supply seed tetrahedra, a wrap grows these into an inside and an outside, and the border
 * between the two then gets the domain on its inner sides, with new triangles where there were
 * none. Each domain works on the mesh as the previous one left it, so triangles added for one are
 * seen by the next.
 */
#include "recovery/domain_closing.h"

#include "kernel/domains/domain_table.h"
#include "kernel/domains/tags.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/triangle_sides.h"
#include "wrapping/corrective_wrap.h"

namespace tfe {
namespace {

constexpr int kVerboseSummary = 4;

struct Seeds {
  tfe_intlist_t inside;
  tfe_intlist_t outside;
};

int list_open_domains(const tfe_mesh_t& mesh, const MissingList& missing, tfe_intset_t& domains) {
  if (!mesh.triangles.side_domains.exists()) return kOk;
  tfe_missing_iter_t cursor(missing);
  while (const int f = cursor.next_in_order()) {
    for (const int side : {1, 0}) {
      // Both sides count, since a missing triangle opens the domain on each of them. The set keeps
      // a domain once however many of its triangles are missing.
      if (const int domain = mesh.triangles.side_domains[f][side]; domain != 0) TFE_TRY(domains.insert(domain));
    }
  }
  return kOk;
}

// The tetrahedra that the domain's surviving triangles place on one side only.
int find_seeds(tfe_mesh_t& mesh, int domain, Seeds& seeds) {
  for (const int t : LiveIds(mesh.tetras)) {
    bool inside = false;
    bool outside = false;
    for (int face = 0; face < 4; ++face) {
      const std::optional<TriangleSide> side = side_at_face(mesh, t, face);
      if (!side) continue;
      const int own = side->domain(mesh);
      inside = inside || own == domain;
      // For domain 3, a tetrahedron that sees 3 is inside, and one that sees 5 with 3 across the
      // triangle is outside. One that sees 0 gives no evidence, and one with evidence for both is
      // left out below.
      outside = outside || (own != 0 && own != domain && side->opposite().domain(mesh) == domain);
    }
    if (inside != outside) TFE_TRY((inside ? seeds.inside : seeds.outside).push(t));
  }
  return kOk;
}

int fill_gap(tfe_mesh_t& mesh, const Triangle& inward, int domain) {
  // A reference into the parameters: the tag is made at the first gap and reused for every later
  // one.
  int& tag = mesh.params.wrap.gap_filling_tag;
  if (tag == 0) TFE_TRY(tfe_tags_new_base_tag(mesh, tag));
  for (const int v : inward) mesh.vertices.set_kind(v, VertexKind::Surface);
  int f = 0;
  TFE_TRY(tfe_mesh_add_face(mesh, inward, f));
  // The corners are ordered inward, so side 0 is the one that faces the inside tetrahedron.
  mesh.triangles.side_domains[f][0] = domain;
  return tfe_mesh_set_triangle_tag(mesh, f, tag);
}

int bound_region(tfe_mesh_t& mesh, const tfe_wrap_t& wrap, int domain, int& created) {
  const auto is_inside = [&](int t) { return tfe_wrap_class_is_seed_side(tfe_wrap_context_get_class(wrap, t)); };
  for (const int t : LiveIds(mesh.tetras)) {
    for (int face = 0; face < 4; ++face) {
      const std::optional<TriangleSide> side = side_at_face(mesh, t, face);
      if (!is_inside(t)) {
        // A triangle may still claim the domain for a tetrahedron that the wrap put outside; that
        // claim is withdrawn.
        if (side && side->domain(mesh) == domain) side->domain(mesh) = 0;
      } else if (is_inside(mesh.tetras.neighbours[t][face])) {
        continue;
      } else if (!side) {
        // Gaps are filled from the inside tetrahedron only, so a face gets one triangle although
        // two tetrahedra share it.
        TFE_TRY(fill_gap(mesh, inward_face(mesh.tetras.vertices[t], face), domain));
        // A side that already names another domain keeps it; only an unassigned one is filled in
        // below.
        ++created;
      } else if (side->domain(mesh) == 0 && !tfe_tags_second_option(mesh, domain)) {
        side->domain(mesh) = domain;
      }
    }
  }
  return kOk;
}

}  // namespace

int tfe_nru_finalize(tfe_mesh_t& mesh, tfe_recovery_t& state) {
  tfe_intset_t domains;
  TFE_TRY(list_open_domains(mesh, state.missing.triangles, domains));
  int wraps = 0;
  int total = 0;
  for (const int domain : domains) {
    if (tfe_tags_any_implicit(mesh, domain)) continue;
    Seeds seeds;
    // Without inside seeds, as when nothing of the domain was recovered, the wrap finds no inside: the domain vanishes.
    TFE_TRY(find_seeds(mesh, domain, seeds));

    tfe_mesh_log(mesh, kVerboseStages, " Wrapping domain %d to finalize NRU\n", domain);
    tfe_wrap_t wrap = tfe_wrap_context_new_corrective(mesh, seeds.inside, seeds.outside);
    TFE_TRY(tfe_wrap_run_corrective(mesh, wrap));
    int created = 0;
    TFE_TRY(bound_region(mesh, wrap, domain, created));
    tfe_mesh_log(mesh, kVerboseStages, "   Created %d triangles to finalize NRU of domain %d\n", created, domain);
    ++wraps;
    total += created;
  }
  tfe_mesh_log(mesh, kVerboseSummary, " Performed %d wraps and created %d triangles to finalize NRU\n", wraps, total);
  return kOk;
}

}  // namespace tfe
