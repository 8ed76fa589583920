/*
 * Divides the mesh of a parent sub-domain between its two heirs, given the side of each
 * tetrahedron. The sides of vertices, edges and surface triangles are derived first from the
 * tetrahedra that use them, so that an entity used on both sides is copied to both children.
 * Shared vertices are then given their input ids, which has to happen before the copies are made.
 * Vertices are copied ahead of the simplices, whose corners are renumbered through the vertex map
 * of the heir. Complexes, surface complexes and seeds come last, because they need the finished
 * maps of both heirs.
 */
#include "kernel/domains/colouring.h"
#include "kernel/domains/entity_copy.h"
#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/growth.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/surface_complexes.h"
#include "parallel/distribution.h"
#include "session/messages.h"

namespace tfe {
namespace {

// The three arrays hold bit masks, filled by find_sides before anything else reads them. An entity
// goes to an heir when its mask contains the heir's side.
struct Distribution {
  tfe_subdomain_t& parent;
  tfe_mesh_t& mesh;
  const Sides& sides;
  Heirs& heirs;
  IdArray<Side> of_vertex;  // the sides whose tetrahedra use each entity
  IdArray<Side> of_edge;
  IdArray<Side> of_triangle;
};

// Counts, indexed by Side.
using SideCounts = std::array<int, 4>;

// Deleted edges and triangles keep kNoSide, so they are counted there and take no room in a child.
SideCounts count_by_side(const IdArray<Side>& sides) {
  SideCounts counts{};
  for (int id = 1; id <= sides.capacity(); ++id) ++counts[sides[id]];
  return counts;
}

// With 40 entities on the first side alone, 35 on the second alone and 5 on both, the heirs need
// room for 45 and 40. The shared ones count twice.
int share_of(const Heir& heir, const SideCounts& counts) { return counts[heir.side] + counts[kBothSides]; }

template <typename Store>
int trim_labels(Store& store) {
  TFE_TRY(store.tag.trim());
  return store.input_id.trim();
}

// The hash finds one of several twins, so the others take its sides. An entity that repeats a vertex is in no
// tetrahedron, and goes with its vertices.
template <typename Store>
int complete_sides(const Distribution& d, const Store& store, IdArray<Side>& sides) {
  for (const int id : LiveIds(store)) {
    const auto& vertices = store.vertices[id];
    // An entity that the hash returns for its own vertices just keeps its sides.
    if (const int twin = find_in_hash(store, vertices); twin != 0) sides[id] = sides[twin];
    if (sides[id] != kNoSide) continue;
    int common = kBothSides;
    bool repeats = false;
    for (const int v : vertices) {
      common &= d.of_vertex[v];
      repeats = repeats || std::count(vertices.begin(), vertices.end(), v) > 1;
    }
    // An edge or triangle with distinct vertices that no tetrahedron uses cannot be placed, nor
    // can a degenerate one whose vertices have no side in common.
    if (!repeats || common == kNoSide) return kFailure;
    // A degenerate entity goes to one heir only. An edge from vertex 7 to itself, with 7 on the
    // interface, has both sides in common and goes to the first.
    sides[id] = (common & kFirstSide) != 0 ? kFirstSide : kSecondSide;
  }
  return kOk;
}

int find_sides(Distribution& d) {
  const tfe_mesh_t& mesh = d.mesh;
  // The vertex sides must be known before complete_sides, which falls back on them.
  TFE_TRY(tfe_tsplit_vertex_sides(mesh, d.sides, d.of_vertex));
  TFE_TRY(d.of_edge.assign(mesh.edges.count, kNoSide));
  TFE_TRY(d.of_triangle.assign(mesh.triangles.count, kNoSide));
  for (const int t : LiveIds(mesh.tetras)) {
    const Tetra& tetra = mesh.tetras.vertices[t];
    for (int face = 0; face < 4; ++face) {
      const int f = tfe_mesh_find_surface_triangle(mesh, outward_face(tetra, face));
      // A surface triangle between two tetrahedra is met once from each. If they lie on different
      // sides, the two bits add up to kBothSides and both children get the triangle.
      if (f != 0) d.of_triangle[f] |= d.sides.of_tetra[t];
    }
    for (int edge = 0; edge < 6 && mesh.edges.count > 0; ++edge) {
      const int e = tfe_mesh_find_surface_edge(mesh, tetra_edge(tetra, edge));
      if (e != 0) d.of_edge[e] |= d.sides.of_tetra[t];
    }
  }
  TFE_TRY(complete_sides(d, mesh.edges, d.of_edge));
  return complete_sides(d, mesh.triangles, d.of_triangle);
}

bool inherits_vertex(const Distribution& d, const Heir& heir, int v) {
  return (d.of_vertex[v] & heir.side) != 0 || d.mesh.vertices.kind(v) == VertexKind::CubeCorner;
}

// Pending records may name these, so their ids must not move when the child gains vertices.
bool is_leading(const Distribution& d, int v) {
  return d.of_vertex[v] == kBothSides || d.mesh.vertices.is_surface(v) ||
         d.mesh.vertices.kind(v) == VertexKind::CubeCorner;
}

void report_vertices(const Distribution& d) {
  SideCounts fixed{};
  SideCounts others{};
  int outside = 0;
  for (const int v : LiveIds(d.mesh.vertices)) {
    const VertexKind kind = d.mesh.vertices.kind(v);
    const Side side = d.of_vertex[v];
    if (kind == VertexKind::CubeCorner && side != kBothSides) {
      // Both heirs receive such a corner whatever tetrahedra use it, so it is counted for each.
      for (const Side each : kSides) ++fixed[each];
    } else {
      ++(kind == VertexKind::CubeCorner || kind == VertexKind::Surface ? fixed : others)[side];
    }
    if (side == kNoSide && kind == VertexKind::Volume) ++outside;
  }
  Session& session = d.parent.session;
  if (outside > 0) tfe_session_log(session, kVerboseDetails, "  WARNING : %d vtx oustside any volume ! \n", outside);
  const int leading = d.mesh.vertices.box_watermark;
  tfe_session_log(session, kVerboseDetails,
                  "  vtx repartition : (%d, %d, %d) -> (%d, %d, %d) | (%d, %d, %d) | (%d, %d, %d) \n", leading,
                  -leading, d.mesh.vertices.count, fixed[kFirstSide], 0, others[kFirstSide], fixed[kBothSides], 0,
                  others[kBothSides], fixed[kSecondSide], 0, others[kSecondSide]);
}

// The children will know the vertices that they share by their input ids alone. Both get all corners of the cube, which
// reach the output when the bounding box is kept.
int name_shared_vertices(Distribution& d) {
  VertexStore& vertices = d.mesh.vertices;
  IdRange& fresh = d.parent.ids.fresh_vertices;
  for (const int v : LiveIds(vertices)) {
    const bool on_interface = d.of_vertex[v] == kBothSides;
    if (on_interface) vertices.set(v, VertexFlag::Interface);
    const bool shared = on_interface || vertices.kind(v) == VertexKind::CubeCorner;
    // A shared vertex that already has an input id keeps it, since that id names it equally well
    // in both children.
    if (!shared || vertices.input_id[v] != 0) continue;
    if (fresh.empty()) return kFailure;
    // Ids are used up from the front of the parent's own range. If it starts at 1001 and three
    // shared vertices lack an id, they get 1001 to 1003 and the range then starts at 1004. An
    // exhausted range is a failure, because an unnamed vertex could not be matched between the
    // children.
    TFE_TRY(vertices.input_id.set(v, fresh.first++));
  }
  return kOk;
}

int copy_vertices(const Distribution& d, Heir& heir) {
  tfe_mesh_t& child = heir.mesh();
  int leading = 0;
  int total = 0;
  for (const int v : LiveIds(d.mesh.vertices)) {
    if (!inherits_vertex(d, heir, v)) continue;
    ++total;
    if (is_leading(d, v)) ++leading;
  }
  // An id of 0 means that the heir did not get the vertex; heir_of relies on this later.
  TFE_TRY(heir.vertex_ids.assign(d.mesh.vertices.count, 0));
  TFE_TRY(tfe_mesh_realloc(child, {.vertices = total, .box_watermark = leading}));
  if (d.mesh.vertices.split_record.exists()) TFE_TRY(tfe_mesh_alloc_vertex_records(child));
  // The count is set at once, since the copies below fill two ranges in parallel instead of
  // appending in sequence.
  child.vertices.count = total;
  child.vertices.cube_corners = d.mesh.vertices.cube_corners;

  // Two counters number the vertices in one sweep. With 5 vertices of which 2 are leading, the
  // leading ones get 1 and 2 and the others 3 to 5, each group in the parent's order. The first
  // sweep had to count the leading ones to know where the second range begins.
  int last_leading = 0;
  int last_free = leading;
  for (const int v : LiveIds(d.mesh.vertices)) {
    if (!inherits_vertex(d, heir, v)) continue;
    heir.vertex_ids[v] = ++(is_leading(d, v) ? last_leading : last_free);
    TFE_TRY(tfe_mesh_copy_vertex(d.mesh, v, child, heir.vertex_ids[v]));
  }
  return trim_labels(child.vertices);
}

// Appends the entities of the heir's side to a store that has room for them.
template <typename Store, typename Copy>
int copy_elements(const Distribution& d, Store tfe_mesh_t::*kind, const IdArray<Side>& sides, Copy copy,
                  const Heir& heir, IdMap& ids) {
  const Store& source = d.mesh.*kind;
  TFE_TRY(ids.assign(source.count, 0));
  for (const int id : LiveIds(source)) {
    if ((sides[id] & heir.side) == 0) continue;
    ids[id] = append_slot(heir.mesh().*kind);
    // The vertices of an entity on the heir's side have that side too, so none of them is
    // renumbered to 0. This holds only once copy_vertices has filled the map.
    TFE_TRY(copy(d.mesh, id, heir.mesh(), ids[id], renumbered(heir.vertex_ids, source.vertices[id])));
  }
  return kOk;
}

int copy_simplices(const Distribution& d, Heir& heir) {
  tfe_mesh_t& child = heir.mesh();
  // Room is made for the exact shares beforehand, because copy_elements takes slots without
  // growing the stores.
  TFE_TRY(tfe_mesh_realloc(child, {.edges = share_of(heir, count_by_side(d.of_edge)),
                                   .triangles = share_of(heir, count_by_side(d.of_triangle)),
                                   .tetras = share_of(heir, count_by_side(d.sides.of_tetra))}));
  // The child gets the optional arrays that the parent uses before its tetrahedra are copied, so
  // that their domains and flags have a place to go.
  if (d.mesh.domain_mode == DomainMode::PerTetra) TFE_TRY(tfe_mesh_build_domains(child));
  if (d.mesh.tetras.flags.exists()) TFE_TRY(tfe_mesh_alloc_tetra_flags(child));

  // Nothing looks up edges after the copy, so their map is local. Those of the triangles and
  // tetrahedra stay in the heir for the complexes.
  IdMap edge_ids;
  TFE_TRY(copy_elements(d, &tfe_mesh_t::edges, d.of_edge, tfe_mesh_copy_edge, heir, edge_ids));
  TFE_TRY(copy_elements(d, &tfe_mesh_t::triangles, d.of_triangle, tfe_mesh_copy_face, heir, heir.triangle_ids));
  TFE_TRY(copy_elements(d, &tfe_mesh_t::tetras, d.sides.of_tetra, tfe_mesh_copy_tetra, heir, heir.tetra_ids));
  TFE_TRY(trim_labels(child.edges));
  return trim_labels(child.triangles);
}

void report_elements(const Distribution& d, const char* kind, const IdArray<Side>& sides) {
  const SideCounts counts = count_by_side(sides);
  tfe_session_log(d.parent.session, kVerboseDetails, "  %s repartition : %d -> %d | %d (%d)  | %d \n", kind,
                  sides.capacity(), counts[kFirstSide], counts[kBothSides], 0, counts[kSecondSide]);
}

// The first child that has all of these; none when they lie on both sides.
const Heir* heir_of(const Heirs& heirs, IdMap Heir::*map, std::span<const int> ids) {
  // Entities held by both children match the first heir, and so does an empty list, for which
  // all_of is true.
  for (const Heir& heir : heirs) {
    if (std::all_of(ids.begin(), ids.end(), [&](int id) { return (heir.*map)[id] != 0; })) return &heir;
  }
  return nullptr;
}

int renumber(const IdMap& map, std::span<const int> ids, tfe_intlist_t& result) {
  TFE_TRY(result.assign(ids));
  for (int& id : result) id = map[id];
  return kOk;
}

int copy_complex(const Distribution& d, int c, tfe_intlist_t& ids) {
  const std::span<const int> vertices = tfe_complex_vertices(d.mesh, c);
  const std::span<const int> tetras = tfe_complex_tetras(d.mesh, c);
  // The tetrahedra decide when there are any, since vertices on the interface are in both children
  // and would not tell them apart.
  const Heir* heir =
      tetras.empty() ? heir_of(d.heirs, &Heir::vertex_ids, vertices) : heir_of(d.heirs, &Heir::tetra_ids, tetras);
  // A complex that fits into neither child as a whole is left out, and the distribution goes on.
  if (heir == nullptr) return kOk;
  int copy = 0;
  TFE_TRY(renumber(heir->vertex_ids, vertices, ids));
  TFE_TRY(tfe_complex_add(heir->mesh(), tfe_complex_type(d.mesh, c), ids, copy));
  TFE_TRY(renumber(heir->tetra_ids, tetras, ids));
  return tfe_complex_set_tetras(heir->mesh(), copy, ids);
}

int copy_surface_complex(const Distribution& d, int s, tfe_intlist_t& ids) {
  const std::span<const int> vertices = tfe_surface_complex_get_vertices(d.mesh, s);
  const std::span<const int> triangles = tfe_surface_complex_get_triangles(d.mesh, s);
  // The vertices are only a fallback for a surface complex without triangles. A recorded side that
  // equals that of an heir takes precedence in the loop below.
  const Heir* heir = triangles.empty() ? heir_of(d.heirs, &Heir::vertex_ids, vertices) : nullptr;
  for (const Heir& candidate : d.heirs) {
    if (candidate.side == d.sides.of_surface_complex[s]) heir = &candidate;
  }
  if (heir == nullptr) return kOk;
  int copy = 0;
  TFE_TRY(renumber(heir->vertex_ids, vertices, ids));
  TFE_TRY(tfe_surface_complex_add(heir->mesh(), tfe_surface_complex_kind(d.mesh, s), ids, copy));
  TFE_TRY(renumber(heir->triangle_ids, triangles, ids));
  // A triangle that this heir did not get has been renumbered to 0. The complex would then refer
  // to no triangle at all, so this ends the distribution.
  return ids.contains(0) ? kFailure : tfe_surface_complex_set_triangles(heir->mesh(), copy, ids);
}

int copy_hybrid_elements(const Distribution& d) {
  // Both children get the stores that the parent uses, even if one of them ends up with no
  // complex, so the copies below can add to either.
  for (const Heir& heir : d.heirs) {
    if (tfe_complex_count(d.mesh) > 0) TFE_TRY(tfe_complex_store_create(heir.mesh()));
    if (tfe_surface_complex_count(d.mesh) > 0) TFE_TRY(tfe_surface_complex_store_alloc(heir.mesh()));
  }
  tfe_intlist_t ids;
  for (int c = 1; c <= tfe_complex_count(d.mesh); ++c) {
    if (!tfe_complex_is_deleted(d.mesh, c)) TFE_TRY(copy_complex(d, c, ids));
  }
  for (int s = 1; s <= tfe_surface_complex_count(d.mesh); ++s) {
    if (!tfe_surface_complex_is_deleted(d.mesh, s)) TFE_TRY(copy_surface_complex(d, s, ids));
  }
  return kOk;
}

// A seed goes with the tetrahedron that it points into.
int copy_seeds(const Distribution& d) {
  tfe_mesh_t& mesh = d.mesh;
  if (mesh.descriptions.records.empty()) return kOk;
  // The map from faces to descriptions is dropped and built anew, so that the lookups below go by
  // the records as they stand now.
  mesh.descriptions.by_key.reset();
  TFE_TRY(tfe_mesh_build_subdomain_map(mesh));
  for (const int t : LiveIds(mesh.tetras)) {
    // Relies on the heirs being ordered with the first side at index 0.
    const Heir& heir = d.heirs[d.sides.of_tetra[t] == kFirstSide ? 0 : 1];
    for (int face = 0; face < 4; ++face) {
      // The tetrahedron across this face sees the same three vertices in the opposite orientation.
      // The orientation therefore tells which of the two a seed belongs to, even when the face
      // lies on the interface.
      const Triangle key = inward_face(mesh.tetras.vertices[t], face);
      const int seed = tfe_mesh_subdomain_description_of_face(mesh, key);
      if (seed != 0)
        TFE_TRY(tfe_mesh_copy_subdomain_description(mesh, seed, heir.mesh(), renumbered(heir.vertex_ids, key)));
    }
  }
  return kOk;
}

}  // namespace

int tfe_tsplit_distribute_mesh(tfe_subdomain_t& parent, const Sides& sides, Heirs& heirs) {
  Distribution d{parent, *parent.mesh, sides, heirs};
  // Neither heir is touched until the sides are complete and the shared vertices named, so a
  // failure in these two steps leaves the children as they were.
  TFE_TRY(find_sides(d));
  TFE_TRY(name_shared_vertices(d));
  report_vertices(d);
  report_elements(d, "edges", d.of_edge);
  report_elements(d, "faces", d.of_triangle);
  for (Heir& heir : heirs) {
    TFE_TRY(copy_vertices(d, heir));
    TFE_TRY(copy_simplices(d, heir));
    tfe_subdomain_shift_boundary_ids(heir.subdomain);
  }
  // Has to wait until the loop has served both heirs, because the heir of a complex is found by
  // searching the maps of one after the other.
  TFE_TRY(copy_hybrid_elements(d));
  return copy_seeds(d);
}

}  // namespace tfe
