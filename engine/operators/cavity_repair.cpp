// Makes a grown cavity fit to be starred: every boundary face visible from the vertex, all in one piece, and no
// protected vertex inside. Rounding, protected entities and a mesh that is not Delaunay can each spoil that.

#include "kernel/mesh/stamps.h"
#include "operators/cavity_search.h"

namespace tfe {
namespace {

using enum CavityRole;

// The repair may add at most this many tetrahedra more than the cavity had.
constexpr int kAdditionsBeyondSize = 1000;

constexpr std::uint32_t kKeepAnyVertices =
    TFE_INS_KEEP_VERTICES | TFE_INS_KEEP_SURFACE_VERTICES | TFE_INS_KEEP_MODIFIED_VERTICES;

struct RepairLimits {
  int additions_left;
  int face_tests = 0;
  int size = 0;         // of the cavity, whose list also holds stale and repeated entries during a pass
  bool passed = false;  // once a pass has ended, every boundary face of the cavity is visible
};

// Each turns a member of the cavity into its other form, and tells whether it was in the first.
bool visit(CavitySearch& search, int t) { return search.shift_role(t, Fixed, FixedVisited); }
bool unvisit(CavitySearch& search, int t) { return search.shift_role(t, FixedVisited, Fixed); }

bool may_add(const CavitySearch& search, const RepairLimits& limits, int t) {
  const bool full = search.opts.max_cavity != 0 && limits.size >= search.opts.max_cavity;
  return limits.additions_left > 0 && !full && t != 0 && !search.is(t, TakenOut) && search.admits(t);
}

// Gives up t for its invisible face. That bares faces of its neighbours, which so come up again.
int take_out(CavitySearch& search, RepairLimits& limits, int t, int face) {
  tfe_insert_ws_t& ws = search.ws;
  if (search.removed >= search.opts.max_removals || search.is(t, FixedVisited)) {
    if (ws.record_failures) TFE_TRY(ws.failed_faces.insert({t, face}));
    return search.refuse(CavityStatus::NotStarShaped);
  }
  search.make(t, TakenOut);
  ++search.removed;
  --limits.size;
  for (const int neighbour : search.mesh.tetras.neighbours[t]) {
    if (neighbour == 0 || !unvisit(search, neighbour)) continue;
    TFE_TRY(ws.tets.push(neighbour));
    TFE_TRY(ws.aux.push(1));  // it was checked in this pass
  }
  return kOk;
}

// Buries each invisible boundary face of t by adding what lies behind it, or else takes t out. Once a pass has
// checked t, only a face bared since, by taking out what lay behind it, needs a test again: visibility depends on the
// face alone, and what leaves the cavity never comes back. That holds for t checked earlier in the same pass too.
int mend_faces(CavitySearch& search, RepairLimits& limits, int t, bool checked) {
  const int max_tests = search.opts.max_face_tests;
  for (int face = 0; face < 4; ++face) {
    const int neighbour = search.mesh.tetras.neighbours[t][face];
    if (search.in_cavity(neighbour)) continue;
    ++limits.face_tests;
    if (checked && (neighbour == 0 || !search.is(neighbour, TakenOut))) continue;
    if (search.volume_over(t, face) >= search.min_volume) continue;

    if (max_tests > 0 && limits.face_tests > max_tests) return search.refuse(CavityStatus::TooManyFaceTests);
    if (!may_add(search, limits, neighbour)) return take_out(search, limits, t, face);
    TFE_TRY(search.add(neighbour, Grown));
    TFE_TRY(search.ws.aux.push(0));
    --limits.additions_left;
    ++limits.size;
  }
  return kOk;
}

int make_star_shaped(CavitySearch& search, RepairLimits& limits) {
  tfe_intlist_t& cavity = search.ws.tets;
  tfe_intlist_t& checked = search.ws.aux;  // of each entry, whether it was checked before
  limits.size = cavity.count();
  // What a pass leaves, less what was taken out since, starts the list of the next one.
  TFE_TRY(checked.assign(cavity.count(), static_cast<int>(limits.passed)));
  for (int i = 0; i < cavity.count(); ++i) {
    if (!visit(search, cavity[i])) continue;
    TFE_TRY(mend_faces(search, limits, cavity[i], checked[i] != 0));
    if (search.refused) return kOk;
  }

  // An entry that is not visited was taken out, or repeats one just passed.
  for (int i = 0; i < cavity.count();) {
    if (unvisit(search, cavity[i])) {
      ++i;
    } else {
      cavity.swap_remove(i);
    }
  }
  limits.passed = true;
  return kOk;
}

// Drops what is cut off from the first seed.
int keep_one_piece(CavitySearch& search) {
  tfe_intlist_t& cavity = search.ws.tets;
  tfe_intlist_t& reached = search.ws.aux;
  reached.clear();
  TFE_TRY(reached.reserve_more(cavity.count() + 1));
  visit(search, cavity.front());
  reached.push_reserved(cavity.front());
  for (int i = 0; i < reached.count(); ++i) {
    for (const int neighbour : search.mesh.tetras.neighbours[reached[i]]) {
      if (neighbour != 0) reached.push_reserved_if(visit(search, neighbour), neighbour);
    }
  }

  for (const int t : cavity) {
    if (search.is(t, Fixed)) return search.refuse(CavityStatus::Disconnected);
    if (!unvisit(search, t)) search.make(t, TakenOut);
  }
  if (reached.count() < cavity.count()) cavity.swap(reached);
  return kOk;
}

int list_boundary(CavitySearch& search) {
  tfe_mesh_t& mesh = search.mesh;
  tfe_insert_ws_t& ws = search.ws;
  List<CavityFace>& faces = ws.edge_cache.faces;
  faces.clear();
  TFE_TRY(faces.reserve_more(std::int64_t{4} * ws.tets.count()));

  for (const int t : ws.tets) {
    const Tetra corners = mesh.tetras.vertices[t];
    for (int k = 0; k < 4; ++k) {
      const int neighbour = mesh.tetras.neighbours[t][k];
      faces.push_reserved_if(!search.in_cavity(neighbour),
                             {.vertices = outward_face(corners, k), .inner = t, .outer = neighbour});
    }
  }

  const std::uint32_t stamp = tfe_mesh_next_vertex_stamp(mesh);
  int vertices = 0;
  for (const CavityFace& face : faces) {
    for (const int v : face.vertices) vertices += static_cast<int>(mesh.vertices.stamp.first_visit(v, stamp));
  }
  ws.vertex_stamp = stamp;
  ws.boundary_vertices = vertices;
  return kOk;
}

bool must_keep(const CavitySearch& search, int v) {
  const tfe_mesh_t& mesh = search.mesh;
  const tfe_op_opts_t& opts = search.opts;
  return opts.has(TFE_INS_KEEP_VERTICES) || mesh.vertices.is_required(v) ||
         (opts.has(TFE_INS_KEEP_SURFACE_VERTICES) && mesh.vertices.is_surface(v)) ||
         (opts.has(TFE_INS_KEEP_MODIFIED_VERTICES) && mesh.modified && mesh.modified->vertices.contains(v));
}

// The first vertex, from the end of the cavity, that is on the wrong side of its boundary: a protected one inside it,
// or the re-starred one on it. 0 when there is none.
int misplaced_vertex(const CavitySearch& search) {
  const tfe_intlist_t& cavity = search.ws.tets;
  for (int i = cavity.count() - 1; i >= 0; --i) {
    for (const int v : search.mesh.tetras.vertices[cavity[i]]) {
      const bool on_boundary = search.on_boundary(v);
      if (v == search.ws.vertex ? search.restar && on_boundary : !on_boundary && must_keep(search, v)) return v;
    }
  }
  return 0;
}

// Brings a swallowed vertex back to the boundary by taking out the newest tetrahedron that holds it.
int free_vertex(CavitySearch& search, int v) {
  if (v == search.ws.vertex || search.removed >= search.opts.max_removals) return search.refuse();
  tfe_intlist_t& cavity = search.ws.tets;
  for (int i = cavity.count() - 1; i >= 0; --i) {
    const int t = cavity[i];
    if (!search.is(t, Grown) || !holds(search.mesh.tetras.vertices[t], v)) continue;
    search.make(t, TakenOut);
    ++search.removed;
    std::copy(cavity.begin() + i + 1, cavity.end(), cavity.begin() + i);
    cavity.pop();
    return kOk;
  }
  return search.refuse(CavityStatus::NotStarShaped);
}

}  // namespace

int repair_cavity(CavitySearch& search) {
  const tfe_op_opts_t& opts = search.opts;
  RepairLimits limits{.additions_left = std::min(opts.max_additions, search.ws.tets.count() + kAdditionsBeyondSize)};

  // Each further round has taken a tetrahedron out for good, so this ends.
  while (!search.refused) {
    TFE_TRY(make_star_shaped(search, limits));
    if (!search.refused && (!search.forced.empty() || search.removed > 0)) TFE_TRY(keep_one_piece(search));
    if (search.refused) break;

    TFE_TRY(list_boundary(search));
    const int misplaced = opts.has(kKeepAnyVertices) ? misplaced_vertex(search) : 0;
    if (misplaced == 0) break;
    TFE_TRY(free_vertex(search, misplaced));
  }
  return kOk;
}

}  // namespace tfe
