/*
 * Replaces two tetrahedra on a shared face by three around the edge between their apexes, if every
 * test allows it. The candidate travels as a Flip: the tests read its corners, meets_targets
 * leaves the new volumes and qualities in it, and write_tetras later stores them in the mesh. All
 * refusals come before the first change to the tetrahedra, so a refused flip leaves them connected
 * as they were.
 */
#include "operators/face_flip.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/quality/tetra_measures.h"
#include "operators/edge_length_bounds.h"
#include "operators/element_marks.h"
#include "operators/overconstrained.h"
#include "operators/surface_entities.h"
#include "operators/tetra_region.h"

namespace tfe {
namespace {

struct Flip {
  Triangle face;  // its normal points at p
  int p;
  int q;
  std::array<int, 2> old_ids{};  // of the tetrahedra at p and at q; 0 when they are not in the mesh
  std::array<double, 3> volumes{};
  std::array<double, 3> qualities{kUnsetQuality, kUnsetQuality, kUnsetQuality};

  // The second one lists the face backwards, since q lies on its other side; both then have the
  // same orientation and volumes of the same sign.
  Tetra old_tetra(int i) const {
    return i == 0 ? Tetra{face[0], face[1], face[2], p} : Tetra{face[2], face[1], face[0], q};
  }
  // Each one takes a side of the face and both apexes: for i = 2 it is {face[2], p, face[0], q}.
  // write_tetras counts on p and q being at places 1 and 3.
  Tetra new_tetra(int i) const { return {face[i], p, face[(i + 1) % 3], q}; }
  std::array<int, 5> vertices() const { return {face[0], face[1], face[2], p, q}; }
};

// A flip adds one edge, p-q, and three faces, each made of that edge and a corner of the old face,
// so nothing else has to be looked up.
bool makes_protected_entity(const tfe_mesh_t& mesh, const Flip& flip, const tfe_shell_opts_t& opts) {
  if (!mesh.protected_sets) return false;
  const ProtectedSets& sets = *mesh.protected_sets;
  return (opts.has(SHELL_PROTECT_EDGES) && sets.edges.contains({flip.p, flip.q})) ||
         (opts.has(SHELL_PROTECT_FACES) && std::ranges::any_of(flip.face, [&](int v) {
            return sets.faces.contains({flip.p, flip.q, v});
          }));
}

bool adds_overconstrained(const tfe_mesh_t& mesh, const Flip& flip, const tfe_shell_opts_t& opts) {
  if (!opts.has(SHELL_COUNT_EDGES | SHELL_COUNT_FACES)) return false;
  const auto count = [&](const Tetra& tetra) {
    return tfe_mesh_count_edge_faces(mesh, tetra, opts.has(SHELL_COUNT_EDGES), opts.has(SHELL_COUNT_FACES));
  };
  return count(flip.new_tetra(0)) + count(flip.new_tetra(1)) + count(flip.new_tetra(2)) >
         count(flip.old_tetra(0)) + count(flip.old_tetra(1));
}

bool breaks_length_bounds(const tfe_mesh_t& mesh, const Flip& flip, const tfe_shell_opts_t& opts) {
  const EdgeLengthBounds bounds(mesh, opts.has(SHELL_MIN_LENGTH), opts.has(SHELL_MAX_LENGTH));
  return bounds.binds() && bounds.violation(mesh.point(flip.p), mesh.point(flip.q)) > 0;
}

double old_volume(tfe_mesh_t& mesh, const Flip& flip, int i) {
  const int t = flip.old_ids[i];
  return t != 0 ? tfe_quality_tet_shape_cached(mesh, t) : tfe_mesh_volume(mesh, flip.old_tetra(i));
}

double old_quality(tfe_mesh_t& mesh, const Flip& flip, int i, double volume) {
  const int t = flip.old_ids[i];
  return t != 0 ? tfe_tet_quality_cached(mesh, t, volume) : tfe_mesh_quality(mesh, flip.old_tetra(i), volume);
}

// Fills in the new volumes and, when the options compare them, the new qualities.
bool meets_targets(tfe_mesh_t& mesh, Flip& flip, const tfe_shell_opts_t& opts) {
  const std::array<double, 2> old_volumes{old_volume(mesh, flip, 0), old_volume(mesh, flip, 1)};
  const double smallest = std::min(old_volumes[0], old_volumes[1]);
  // A pair already below min_volume is held to its own smallest volume instead. With min_volume
  // 1e-6, volume_factor 0.5 and a smallest volume of 0.01, the floor rises to 0.005.
  double floor = std::min(opts.min_volume, smallest);
  if (opts.volume_factor > 0) floor = std::max(floor, opts.volume_factor * smallest);
  for (int i = 0; i < 3; ++i) {
    flip.volumes[i] = tfe_mesh_volume(mesh, flip.new_tetra(i));
    // The negated comparison refuses a NaN volume too.
    if (!(flip.volumes[i] >= floor)) return false;
  }
  if (opts.quality_factor <= 0 && opts.min_quality <= 0) return true;

  const double worst = std::min(old_quality(mesh, flip, 0, old_volumes[0]), old_quality(mesh, flip, 1, old_volumes[1]));
  // The new ones must be strictly better than this: with min_quality 0.1, factor 1 and a worst old
  // quality of 0.3, a new tetrahedron of exactly 0.3 is refused.
  const double threshold = std::max(opts.min_quality, opts.quality_factor * worst);
  for (int i = 0; i < 3; ++i) {
    flip.qualities[i] = tfe_mesh_quality(mesh, flip.new_tetra(i), flip.volumes[i]);
    if (!(flip.qualities[i] > threshold)) return false;
  }
  return true;
}

bool tfe_tet_flip23_evaluate(tfe_mesh_t& mesh, Flip& flip, const tfe_shell_opts_t& opts) {
  return !makes_protected_entity(mesh, flip, opts) && !adds_overconstrained(mesh, flip, opts) &&
         !breaks_length_bounds(mesh, flip, opts) && meets_targets(mesh, flip, opts) &&
         !tfe_topo_is_split_edge(mesh, {flip.p, flip.q});
}

// Needs real ids on both sides. Equal regions let the three new tetrahedra share one, and p equals
// q when both tetrahedra have the same four vertices, which would give an edge from a vertex to
// itself.
bool may_lose_face(const tfe_mesh_t& mesh, const Flip& flip, int colour, const tfe_shell_opts_t& opts) {
  const auto [t, n] = flip.old_ids;
  return is_replaceable(mesh, t, colour) && is_replaceable(mesh, n, colour) &&
         region_of(mesh, t) == region_of(mesh, n) && flip.p != flip.q &&
         !(opts.has(SHELL_KEEP_SURFACE_TRIANGLE) && tfe_shell_find_free_triangle(mesh, flip.face) != 0) &&
         !(mesh.modified && mesh.modified->faces.contains(flip.face));
}

// Rounding can let a nearly flat flip pass although its new edge is in the mesh already. Searches the tetrahedra
// around the five vertices for it.
int find_duplicate_edge(tfe_mesh_t& mesh, const Flip& flip, bool& exists) {
  constexpr unsigned kBothEnds = 0b11000;  // p and q among the five
  const std::array<int, 5> vertices = flip.vertices();
  if (std::ranges::min(flip.volumes) > tfe_mesh_bbox_tolerance(mesh, vertices)) return kOk;

  TetraStore& tetras = mesh.tetras;
  const std::uint32_t seen = tfe_mesh_next_tet_stamp(mesh);
  if (seen == 0) return kFailure;
  tfe_intlist_t& queue = mesh.scratch;
  TFE_TRY(queue.assign(flip.old_ids));
  for (const int t : queue) tetras.stamp[t] = seen;

  // Spreads from the old pair through neighbours that hold at least one of the five vertices, each
  // stamped on its first visit so that it is queued once. `exists` has to be false on entry, or
  // the loop never starts.
  for (int i = 0; i < queue.count() && !exists; ++i) {
    TFE_TRY(queue.reserve_more(4));
    for (const int n : tetras.neighbours[queue[i]]) {
      if (n == 0) continue;
      const unsigned held = tetras.stamp.first_visit(n, seen) ? positions_of(vertices, tetras.vertices[n]) : 0;
      exists = exists || (held & kBothEnds) == kBothEnds;
      queue.push_reserved_if(held != 0, n);
    }
  }
  queue.clear();
  return kOk;
}

// New tetrahedron i takes the place of the two outer faces on the side (face[i], face[i + 1]).
void write_tetras(tfe_mesh_t& mesh, const Flip& flip, const std::array<int, 3>& ids) {
  constexpr int kFaceAtQ = 1;
  constexpr int kFaceAtP = 3;
  TetraStore& tetras = mesh.tetras;
  std::array<std::array<int, 4>, 3> neighbours;
  // Every old link is read before any is written, because ids[0] and ids[1] are the old slots. For
  // i = 0 the outer faces are those on the side (face[0], face[1]), opposite face[2] in both old
  // tetrahedra.
  for (int i = 0; i < 3; ++i) {
    const int off_side = flip.face[(i + 2) % 3];
    neighbours[i] = {ids[(i + 1) % 3], neighbour_opposite(mesh, flip.old_ids[1], off_side), ids[(i + 2) % 3],
                     neighbour_opposite(mesh, flip.old_ids[0], off_side)};
  }
  for (int i = 0; i < 3; ++i) {
    const int t = ids[i];
    tetras.vertices[t] = flip.new_tetra(i);
    tetras.neighbours[t] = neighbours[i];
    for (const int face : {kFaceAtQ, kFaceAtP}) tfe_mesh_join_tetras(mesh, t, face, neighbours[i][face]);
    tetras.clear(t, TetraFlag::Input);
    tfe_mesh_tet_reset_caches(mesh, t);
    tetras.volume.set_if_exists(t, flip.volumes[i]);
    tetras.quality.set_if_exists(t, flip.qualities[i]);
  }
  // Tetrahedra 0 and 1 hold all five vertices between them, so two calls are enough.
  tfe_mesh_link_tetra_vertices(mesh, ids[1]);
  tfe_mesh_link_tetra_vertices(mesh, ids[0]);
}

}  // namespace

int tfe_tet_flip23_tagged(tfe_mesh_t& mesh, int t, int face, int colour, int mark, const tfe_shell_opts_t& opts,
                          bool& flipped) {
  flipped = false;
  ++mesh.counters.flips.attempts;
  const int n = mesh.tetras.neighbours[t][face];
  if (n == 0) return kOk;

  const Triangle shared = reversed(outward_face(mesh.tetras.vertices[t], face));
  Flip flip{.face = shared,
            .p = mesh.tetras.vertices[t][face],
            .q = vertex_off(mesh.tetras.vertices[n], shared),
            .old_ids = {t, n}};
  if (!may_lose_face(mesh, flip, colour, opts) || !tfe_tet_flip23_evaluate(mesh, flip, opts)) return kOk;
  bool duplicate = false;
  TFE_TRY(find_duplicate_edge(mesh, flip, duplicate));
  if (duplicate) return kOk;

  // The slot is taken before any change to the old pair, so running out of memory here leaves both
  // tetrahedra intact.
  const int third = tfe_mesh_append_tet(mesh);
  if (third == 0) return kNoMemory;
  const std::array<int, 3> ids{t, n, third};
  // Has to precede write_tetras, which overwrites the corners of the old tetrahedra.
  for (const int old : flip.old_ids) tfe_mesh_remove_tetra_from_edge_lists(mesh, old);
  write_tetras(mesh, flip, ids);
  set_region(mesh, third, region_of(mesh, t));
  mesh.tetras.mark.set_if_exists(third, static_cast<std::uint8_t>(colour));
  for (const int id : ids) tfe_op_mark_element(mesh, id, mark);
  flipped = true;
  ++mesh.counters.flips.successes;
  // The tetrahedra are complete by now: a failure here is returned with `flipped` already true.
  for (const int id : ids) TFE_TRY(tfe_mesh_add_tetra_to_edge_lists(mesh, id));
  return kOk;
}

// The ids stay 0, so the old pair is measured from its points. Colours, regions and duplicate
// edges are not looked at, so true is no promise that the flip in the mesh will go through.
bool tfe_flip_face23_check(tfe_mesh_t& mesh, const Triangle& face, int p, int q, const tfe_shell_opts_t& opts) {
  Flip flip{.face = face, .p = p, .q = q};
  return tfe_tet_flip23_evaluate(mesh, flip, opts);
}

}  // namespace tfe
