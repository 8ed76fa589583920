/*
 * Finds regions of tetrahedra, joined across faces that carry no triangle, and gives them domains
 * or excludes them. mesh.domain_mode tells whether the domains lie on the triangle sides or in the
 * tetrahedra; the store and build functions convert between the two forms and release the array
 * they leave. Creating tags and dropping unwanted domains work on the per-tetrahedron form. The
 * steps share the fill list, the Excluded flag and the newest tetrahedron stamp, which marks what
 * the last fill reached.
 */
#include "kernel/domains/colouring.h"

#include <algorithm>

#include "kernel/domains/domain_table.h"
#include "kernel/domains/tags.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

// AcrossDomains ignores the domains, so only triangles and the hull stop the fill.
enum class Spread { WithinFirstDomain, AcrossDomains };

// The entry, among the side domains of triangle f, of the side on which tetrahedron t lies.
int& side_domain(tfe_mesh_t& mesh, int f, int t) {
  // A positive sign picks entry 0, any other sign entry 1. The result is a reference, so the same
  // choice serves for reading a side and for writing it.
  const bool in_front = tfe_mesh_tet_permutation_sign(mesh, t, mesh.triangles.vertices[f]) > 0;
  return mesh.triangles.side_domains[f][in_front ? 0 : 1];
}

// The list is both queue and result, and the loop goes by index because tetrahedra are appended
// while it runs. A tetrahedron is stamped when it enters the list, not when it is visited, so the
// fill never appends one twice. An empty list returns before a new stamp is drawn, and the stamps
// of an earlier fill remain the newest.
int flood_fill(tfe_mesh_t& mesh, tfe_intlist_t& fill, Spread spread) {
  if (fill.empty()) return kOk;
  TetraStore& tetras = mesh.tetras;
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  const std::uint32_t stamp = tfe_mesh_next_tet_stamp(mesh);
  for (const int t : fill) tetras.stamp[t] = stamp;

  const int domain = tetras.domain_of(fill.front());
  for (int i = 0; i < fill.count(); ++i) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, i + 1));
    const int t = fill[i];
    if (spread == Spread::WithinFirstDomain && tetras.domain_of(t) != domain) continue;
    for (int face = 0; face < 4; ++face) {
      const int next = tetras.neighbours[t][face];
      if (next == 0 || tetras.stamp[next] == stamp || tetras.is_deleted(next)) continue;
      if (tfe_mesh_tetra_face_id(mesh, t, face) != 0) continue;
      tetras.stamp[next] = stamp;
      TFE_TRY(fill.push(next));
    }
  }
  return kOk;
}

int colour_region(tfe_mesh_t& mesh, int seed, int domain, tfe_intlist_t& fill) {
  TFE_TRY(fill.assign(1, seed));
  TFE_TRY(flood_fill(mesh, fill, Spread::WithinFirstDomain));
  // Written only after the fill has ended, because the fill compares the old domains to decide
  // where to go on.
  for (const int t : fill) mesh.tetras.domain[t] = domain;
  return kOk;
}

// A side without a domain colours nothing: it must not undo what another side of its region gave.
int colour_from_sides(tfe_mesh_t& mesh, tfe_intlist_t& fill) {
  const auto has_domain = [&](int f) { return mesh.triangles.side_domains[f] != std::array{0, 0}; };
  bool any_side_named = false;
  for (const int f : LiveIds(mesh.triangles)) any_side_named = any_side_named || has_domain(f);
  if (!any_side_named) return kOk;

  // Holds the domains that have had their region. A region whose sides name 2 and 5 can be filled
  // for both, and it then ends with the one met later.
  tfe_intset_t done;
  for (const int t : LiveIds(mesh.tetras)) {
    for (int face = 0; face < 4; ++face) {
      const int f = tfe_mesh_tetra_face_id(mesh, t, face);
      const int domain = f == 0 ? 0 : side_domain(mesh, f, t);
      if (domain == 0 || done.contains(domain)) continue;
      TFE_TRY(colour_region(mesh, t, domain, fill));
      TFE_TRY(done.insert(domain));
    }
  }
  return kOk;
}

template <typename IsSeed>
int fill_from_seeds(tfe_mesh_t& mesh, IsSeed is_seed, Spread spread, tfe_intlist_t& fill) {
  fill.clear();
  for (const int t : LiveIds(mesh.tetras)) {
    if (is_seed(t)) TFE_TRY(fill.push(t));
  }
  return flood_fill(mesh, fill, spread);
}

int exclude_exterior(tfe_mesh_t& mesh, tfe_intlist_t& fill) {
  const auto lies_outside = [&](int v) {
    const VertexKind kind = mesh.vertices.kind(v);
    return kind == VertexKind::CubeCorner || kind == VertexKind::OuterArmor;
  };
  const auto is_seed = [&](int t) { return std::ranges::any_of(mesh.tetras.vertices[t], lies_outside); };
  TFE_TRY(fill_from_seeds(mesh, is_seed, Spread::WithinFirstDomain, fill));
  for (const int t : fill) mesh.tetras.set(t, TetraFlag::Excluded);
  return kOk;
}

// Keeps only the regions that touch an excluded tetrahedron, whatever their domains.
int exclude_enclosed(tfe_mesh_t& mesh, tfe_intlist_t& fill) {
  TetraStore& tetras = mesh.tetras;
  // The seed test below reads the neighbours before flood_fill gets a chance to allocate them.
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  const auto is_excluded = [&](int t) { return t != 0 && tetras.is_excluded(t); };
  // For a core inside a shell, the shell touches the excluded exterior and gives seeds. The core
  // touches only the shell, so the fill does not reach it through the triangles between them.
  const auto is_seed = [&](int t) { return !is_excluded(t) && std::ranges::any_of(tetras.neighbours[t], is_excluded); };
  TFE_TRY(fill_from_seeds(mesh, is_seed, Spread::AcrossDomains, fill));
  for (const int t : LiveIds(tetras)) {
    // An empty fill drew no stamp, so the stamps say nothing about it and every tetrahedron is
    // excluded.
    if (fill.empty() || tetras.stamp[t] != tetras.stamp.counter) tetras.set(t, TetraFlag::Excluded);
  }
  return kOk;
}

void note_domains_in_use(tfe_mesh_t& mesh) {
  if (!mesh.domains) return;
  IdList<Domain>& domains = *mesh.domains;
  for (Domain& record : domains) record.in_use = false;
  for (const int t : LiveIds(mesh.tetras)) {
    if (const int domain = mesh.tetras.domain[t]; domains.has_position(domain)) domains[domain].in_use = true;
  }
}

int exclude_unwanted(tfe_mesh_t& mesh) {
  IdList<bool> unwanted;
  // Asked once per domain instead of once per tetrahedron, since each answer may search a tree of
  // records. If only domain 2 of 3 is kept, the list holds true, false, true; tetrahedra of 1 and
  // 3 are excluded and lose their domain.
  for (int domain = 1; domain <= tfe_tags_domain_count(mesh); ++domain) {
    TFE_TRY(unwanted.push(!tfe_tags_any_kept(mesh, domain)));
  }
  for (const int t : LiveIds(mesh.tetras)) {
    int& domain = mesh.tetras.domain[t];
    if (!unwanted.has_position(domain) || !unwanted[domain]) continue;
    domain = 0;
    mesh.tetras.set(t, TetraFlag::Excluded);
  }
  return kOk;
}

// Whether the tetrahedra round an edge of `start` close into a ring, and are all excluded.
bool is_ringed_by_excluded(const TetraStore& tetras, const Edge& edge, int start) {
  int t = start;
  // The walk turns round the edge from neighbour to neighbour. It fails at the hull, where the
  // neighbour is 0, and at a start of 0. The step limit ends it when the links never lead back to
  // the start.
  for (int step = 0; step < tetras.count && t != 0 && tetras.is_excluded(t); ++step) {
    const int code = tfe_mesh_tetra_local_edge(tetras.vertices[t], edge);
    if (code == 0) return false;
    t = tetras.neighbours[t][forward_face(code)];
    if (t == start) return true;
  }
  return false;
}

int delete_surface_among_excluded(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  const auto is_excluded = [&](int t) { return t != 0 && mesh.tetras.is_excluded(t); };

  for (const int f : LiveIds(mesh.triangles)) {
    int in_front = 0;
    int behind = 0;
    TFE_TRY(tfe_mesh_triangle_tetras(mesh, mesh.triangles.vertices[f], /*global=*/true, in_front, behind));
    // A side without a tetrahedron does not count as excluded, so a triangle on the hull stays.
    if (is_excluded(in_front) && is_excluded(behind)) tfe_mesh_delete_face(mesh, f);
  }
  for (const int e : LiveIds(mesh.edges)) {
    const Edge edge = mesh.edges.vertices[e];
    int t = 0;
    TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, edge, /*global=*/false, t));
    if (is_ringed_by_excluded(mesh.tetras, edge, t)) tfe_mesh_delete_edge(mesh, e);
  }
  return kOk;
}

}  // namespace

int tfe_mesh_store_face_side_domains(tfe_mesh_t& mesh) {
  if (mesh.domain_mode == DomainMode::PerTriangleSide) return kOk;
  TFE_TRY(mesh.triangles.side_domains.assign(mesh.triangles.capacity, {}));
  if (mesh.domain_mode == DomainMode::PerTetra) {
    for (const int t : LiveIds(mesh.tetras)) {
      const int domain = mesh.tetras.domain_of(t);
      if (domain == 0) continue;
      for (int face = 0; face < 4; ++face) {
        // A tetrahedron of domain 4 in front of f turns {0, 0} into {4, 0}; the one behind f fills
        // the other entry.
        if (const int f = tfe_mesh_tetra_face_id(mesh, t, face); f != 0) side_domain(mesh, f, t) = domain;
      }
    }
  }
  mesh.tetras.domain.release();
  mesh.domain_mode = DomainMode::PerTriangleSide;
  return kOk;
}

int tfe_mesh_build_domains(tfe_mesh_t& mesh) {
  if (mesh.domain_mode == DomainMode::PerTetra) return kOk;
  TFE_TRY(mesh.tetras.domain.assign(mesh.tetras.capacity, 0));

  tfe_intlist_t fill;
  if (mesh.domain_mode == DomainMode::PerTriangleSide) TFE_TRY(colour_from_sides(mesh, fill));
  if (mesh.tetras.flags.exists()) {
    TFE_TRY(exclude_exterior(mesh, fill));
    if (mesh.params.components == Components::Outside) TFE_TRY(exclude_enclosed(mesh, fill));
  }
  // Released last, so that after a failure above the mode is unchanged and the side domains are
  // still there.
  mesh.triangles.side_domains.release();
  mesh.domain_mode = DomainMode::PerTetra;
  return kOk;
}

int tfe_mesh_flood_fill_tetra(tfe_mesh_t& mesh, tfe_intlist_t& tetras) {
  return flood_fill(mesh, tetras, Spread::WithinFirstDomain);
}

int tfe_mesh_create_domain_tags(tfe_mesh_t& mesh) {
  TetraStore& tetras = mesh.tetras;
  if (!tetras.domain.exists()) return kFailure;
  tfe_intlist_t fill;
  for (const int t : LiveIds(tetras)) {
    // colour_region gives the whole region its new nonzero domain, so the rest of the region is
    // skipped here and does not get a tag of its own.
    if (tetras.is_excluded(t) || tetras.domain[t] != 0) continue;
    int domain = 0;
    TFE_TRY(tfe_tags_add_domain(mesh, domain));
    TFE_TRY(tfe_tags_new_base_tag(mesh, (*mesh.domains)[domain].tag));
    TFE_TRY(colour_region(mesh, t, domain, fill));
  }
  note_domains_in_use(mesh);
  return kOk;
}

int tfe_mesh_drop_unwanted_domains(tfe_mesh_t& mesh) {
  if (!mesh.tetras.flags.exists() || !mesh.tetras.domain.exists()) return kFailure;
  if (mesh.params.domain_specification == nullptr) return kOk;

  TFE_TRY(tfe_mesh_build_volume_connectivity(mesh));
  // The order matters: the deletions test the Excluded flags that this step sets, and the
  // compaction then closes the gaps that the deletions leave.
  TFE_TRY(exclude_unwanted(mesh));
  TFE_TRY(delete_surface_among_excluded(mesh));
  TFE_TRY(tfe_mesh_compress_triangles_all(mesh));
  TFE_TRY(tfe_mesh_compress_edges_all(mesh));
  TFE_TRY(tfe_mesh_compress_vertices_all(mesh));
  tfe_mesh_free_hashes(mesh);
  return kOk;
}

int tfe_mesh_flag_surface_in_volume(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_ensure_surface_connectivity(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  for (const int t : LiveIds(mesh.tetras)) {
    const Tetra& corners = mesh.tetras.vertices[t];

    // What t shares with a neighbour of lower id was looked up from there.
    const auto is_new = [&](int face) {
      // For t = 7 with neighbours 3, 9, 0 and 12, only the face towards 3 is left out.
      const int neighbour = mesh.tetras.neighbours[t][face];
      return neighbour == 0 || neighbour >= t;
    };
    for (int edge = 0; edge < 6; ++edge) {
      // An edge is looked up only if both faces that meet in it are new. The tetrahedron of lowest
      // id round the edge passes this test, so no edge is missed.
      if (!std::ranges::all_of(kCornersOffEdge[edge], is_new)) continue;
      const int e = tfe_mesh_find_surface_edge(mesh, tetra_edge(corners, edge));
      if (e != 0) mesh.edges.set(e, EdgeFlag::InTetra);
    }
    for (int face = 0; face < 4; ++face) {
      const int f = is_new(face) ? tfe_mesh_find_surface_triangle(mesh, outward_face(corners, face)) : 0;
      if (f != 0) mesh.triangles.set(f, TriangleFlag::InTetra);
    }
  }
  return kOk;
}

}  // namespace tfe
