// How the front starts and moves: which tetrahedra count as done, and which faces then border the rest.

#include "insertion/front_candidate.h"
#include "insertion/frontal_pass.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/mesh/vertex_size_access.h"
#include "kernel/search/tetra_search.h"
#include "operators/forced_entities.h"
#include "sizing/edge_length.h"

namespace tfe {
namespace {

// The longest edge of a tetrahedron that is left alone because done ones enclose it.
constexpr double kLongestPocketEdge = 2.0;

// Whether the three edges from this corner of t are at most that long. One that the host fails to measure is not.
bool has_short_edges(tfe_mesh_t& mesh, int t, int corner, double longest) {
  // Only the edges that meet at the corner are measured, because callers already accept the
  // opposite face. The test stops at the first edge that is too long.
  const Tetra& tetra = mesh.tetras.vertices[t];
  const Vec3& apex = mesh.point(tetra[corner]);
  const std::span<const double> apex_size = tfe_mesh_vertex_size_ptr(mesh, tetra[corner]);
  return std::ranges::all_of(inward_face(tetra, corner), [&](int v) {
    double length = 0;
    return tfe_size_edge_length(mesh, apex, apex_size, mesh.point(v), tfe_mesh_vertex_size_ptr(mesh, v), length) ==
               kOk &&
           length <= longest;
  });
}

// The face of t, and the corner opposite it, that t turns to its neighbour.
int face_toward(const tfe_mesh_t& mesh, int t, int neighbour) {
  return position_of(mesh.tetras.neighbours[t], neighbour);
}

// Doing nothing on a second call keeps each tetrahedron in newly_done once. That list drives the
// rest of the advance: spreading, closing pockets and finding the new border.
int mark_done(FrontalPass& pass, int t) {
  if (pass.is_done(t)) return kOk;
  pass.mesh.tetras.mark[t] = pass.marks.done;
  return pass.newly_done.push(t);
}

// The tetrahedron in front of a face, and its corner off that face.
struct FillSide {
  int tetra = 0;  // 0 when there is none
  int corner = 0;
  int apex = 0;
};

// A known tetrahedron behind the face gives its neighbour directly; otherwise the mesh is searched
// for the one on the normal's side. No tetrahedron is a normal result, reported by side.tetra ==
// 0, not by the status.
int find_fill_side(FrontalPass& pass, const tfe_front_face_t& face, FillSide& side) {
  side = {};
  if (face.other != 0) {
    side.tetra = pass.across_other(face);
  } else {
    TFE_TRY(tfe_mesh_triangle_tetra_on_side(pass.mesh, face.face, /*global=*/false, side.tetra));
  }
  if (side.tetra == 0) return kOk;

  const Tetra& tetra = pass.mesh.tetras.vertices[side.tetra];
  side.apex = vertex_off(tetra, face.face);
  side.corner = position_of(tetra, side.apex);
  if (side.corner == kNoPosition) side = {};  // an input tetrahedron can repeat a vertex
  return kOk;
}

// Accepts the tetrahedron in front of the face when its apex is the face's vertex.
int try_to_propagate(FrontalPass& pass, tfe_front_face_t& face, FillSide& side) {
  // The side is handed back even when the apex differs, since settle_face goes on to judge that
  // same tetrahedron by its edges.
  TFE_TRY(find_fill_side(pass, face, side));
  if (side.tetra == 0 || side.apex != face.vertex) return kOk;
  face.state |= FRONT_PROPAGATED;
  return mark_done(pass, side.tetra);
}

// Adds the face, unless it has no point or the vertex filter refuses that.
int add_with_candidate(FrontalPass& pass, tfe_front_face_t face, tfe_point_size_t& size) {
  tfe_mesh_t& mesh = pass.mesh;
  if (!tfe_frontal_candidate_point(mesh, face.face, face.point, size)) return kOk;
  if (tfe_size_candidate_rejected(mesh, face.point, tfe_size_metric_to_values(mesh, size))) return kOk;
  return pass.front.push(face, size);
}

// The set exists only while enforce_front runs, so a missing one means that no face is modified.
bool tfe_frontal_face_is_modified(const tfe_mesh_t& mesh, int t, int face) {
  return mesh.modified && mesh.modified->faces.contains(inward_face(mesh.tetras.vertices[t], face));
}

bool can_start_front(const FrontalPass& pass, int t) {
  const TetraStore& tetras = pass.mesh.tetras;
  return pass.is_base(t) && !tetras.is_excluded(t) && !tetras.has(t, TetraFlag::Input) &&
         tfe_complex_of_tetra(pass.mesh, t) == 0;
}

// A face borders the region when the tetrahedron across it is not to be filled, when the face
// carries an id, or when it is in the modified set. The last two can hold between two tetrahedra
// of the region, and then each side adds its own face.
bool bounds_region(const FrontalPass& pass, int t, int face) {
  return !pass.is_base(pass.mesh.tetras.neighbours[t][face]) || tfe_mesh_tetra_face_id(pass.mesh, t, face) != 0 ||
         tfe_frontal_face_is_modified(pass.mesh, t, face);
}

int add_first_face(FrontalPass& pass, int t, int k, tfe_point_size_t& size) {
  const TetraStore& tetras = pass.mesh.tetras;
  tfe_front_face_t face{.face = inward_face(tetras.vertices[t], k)};
  // Only an excluded neighbour is recorded as the tetrahedron behind. In the other cases `other`
  // stays 0 and find_fill_side searches by vertices.
  if (const int behind = tetras.neighbours[t][k]; behind != 0 && tetras.is_excluded(behind)) {
    face.other = behind;
    face.other_face_index = static_cast<std::uint8_t>(face_toward(pass.mesh, behind, t));
  }
  // When the three edges to the opposite corner are already short enough, that corner serves as
  // the apex and no new point is computed.
  if (!has_short_edges(pass.mesh, t, k, kLongestGoodEdge)) return add_with_candidate(pass, face, size);

  // Nothing reads the point or the size of a face whose vertex is in the mesh.
  face.vertex = tetras.vertices[t][k];
  face.state = FRONT_IN_MESH;
  return pass.front.push(face, size);
}

// With min_age 2, early_ages 4 and age_step 3, a face is tried at ages 2, 3, 4, 6, 9 and so on.
// After too many failures only faces of exactly min_age are still tried. An existing vertex counts
// only if it has a tetrahedron, so that it is part of the mesh, and is no input vertex.
bool is_worth_forcing(const FrontalPass& pass, const tfe_front_face_t& face, bool too_many_failures) {
  const VertexStore& vertices = pass.mesh.vertices;
  const FrontalEffort& effort = pass.effort;
  if (face.has(FRONT_PROPAGATED) || face.age < effort.min_age) return false;
  if (face.age > effort.early_ages && face.age % effort.age_step != 0) return false;
  if (too_many_failures && face.age > effort.min_age) return false;
  return face.has(FRONT_IN_MESH) || (face.has(FRONT_EXISTING) && vertices.tetra[face.vertex] != 0 &&
                                     !vertices.has(face.vertex, VertexFlag::Input));
}

int force_tetra(FrontalPass& pass, const tfe_front_face_t& face, tfe_force_workspace_t& workspace, bool& forced) {
  const auto [a, b, c] = face.face;
  const int apex = face.vertex;
  // The sets are emptied for each face, so that the recovery is asked for this tetrahedron alone.
  // The three marked sides and the front face together bound it.
  tfe_mesh_clear_modified_sets(pass.mesh);
  for (const Triangle& side : {Triangle{a, c, apex}, Triangle{b, apex, c}, Triangle{a, apex, b}}) {
    TFE_TRY(tfe_mesh_mark_face_modified(pass.mesh, side));
  }
  int missing_edges = 0;
  int missing_faces = 0;
  TFE_TRY(tfe_recover_force_required_edges(pass.mesh, pass.marks.base, workspace, missing_edges, missing_faces));
  forced = missing_edges == 0 && missing_faces == 0;
  return kOk;
}

int force_tetras(FrontalPass& pass, int max_failures) {
  tfe_force_workspace_t workspace;
  int attempts = 0;
  int failures = 0;
  for (tfe_front_face_t& face : pass.front) {
    // Exceeding the limit does not end the loop, it only narrows the choice: with max_failures 10,
    // the eleventh failure is the one that switches.
    if (!is_worth_forcing(pass, face, failures > max_failures)) continue;
    TFE_TRY(tfe_mesh_poll_interrupt_at(pass.mesh, ++attempts));
    bool forced = false;
    TFE_TRY(force_tetra(pass, face, workspace, forced));
    if (forced) {
      FillSide side;
      // Marking the tetrahedron done at once makes the result visible to the faces that follow.
      TFE_TRY(try_to_propagate(pass, face, side));
    } else {
      ++failures;
    }
  }
  return kOk;
}

// The last factor holds for all greater ages: with three factors, age 5 reads factors[2]. There
// must be at least one, or size() - 1 would wrap around.
double longest_edge_at_age(const FrontalEffort& effort, std::size_t age) {
  return effort.factors[std::min(age, effort.factors.size() - 1)] * kLongestGoodEdge;
}

// The older a face is, the longer the edges with which it accepts a tetrahedron that it did not ask for.
int settle_face(FrontalPass& pass, tfe_front_face_t& face, FrontTally& tally, bool& stays) {
  // A face leaves the front when it is rejected, has propagated, or has a done tetrahedron before
  // it. It stays when no tetrahedron is found there, or when the one found is still to be filled
  // and its edges are too long.
  stays = false;
  if (face.has(FRONT_REJECTED)) {
    ++tally.rejected;
    return kOk;
  }
  FillSide side;
  if (!face.has(FRONT_PROPAGATED)) TFE_TRY(try_to_propagate(pass, face, side));
  if (face.has(FRONT_PROPAGATED)) {
    ++tally.propagated;
    return kOk;
  }

  // The side is filled in here: a face that skipped the call above had already propagated and has
  // returned.
  stays = side.tetra == 0;
  if (stays || pass.is_done(side.tetra)) return kOk;
  if (has_short_edges(pass.mesh, side.tetra, side.corner, longest_edge_at_age(pass.effort, face.age))) {
    ++tally.done_by_size;
    return mark_done(pass, side.tetra);
  }
  ++tally.stalled;
  stays = pass.is_base(side.tetra);
  return kOk;
}

int drop_settled_faces(FrontalPass& pass, FrontTally& tally) {
  int status = kOk;
  int examined = 0;
  pass.front.keep_if([&](tfe_front_face_t& face) {
    pass.prefetch_after(face);
    bool stays = false;
    // keep_if cannot be stopped, so after a failure the remaining faces are skipped by these tests
    // and dropped. The front is then no longer usable.
    if (status == kOk) status = tfe_mesh_poll_interrupt_at(pass.mesh, ++examined);
    if (status == kOk) status = settle_face(pass, face, tally, stays);
    // Ageing comes after settling, so a new face is first judged with the factor for age 0.
    // keep_if copies the face afterwards, so the new age is kept.
    ++face.age;
    return stays;
  });
  return status;
}

int spread_over_short_edges(FrontalPass& pass, FrontTally& tally) {
  tfe_mesh_t& mesh = pass.mesh;
  // The list grows while it is read, and the count is taken anew at each step, so the spreading
  // goes on from the tetrahedra it has just added. Nothing is popped, because the two later steps
  // read the list again.
  for (int i = 0; i < pass.newly_done.count(); ++i) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, i + 1));
    pass.prefetch_after(i, +1);
    const int t = pass.newly_done[i];
    for (const int n : mesh.tetras.neighbours[t]) {
      // The corner of n opposite the shared face is the one vertex that n adds, so just its three
      // edges need to be short.
      if (n == 0 || pass.is_done(n) || !has_short_edges(mesh, n, face_toward(mesh, n, t), kLongestGoodEdge)) continue;
      ++tally.done_by_size;
      TFE_TRY(mark_done(pass, n));
    }
  }
  return kOk;
}

void close_pockets(FrontalPass& pass, FrontTally& tally) {
  tfe_mesh_t& mesh = pass.mesh;
  // A neighbour is closed when it exists and is not left to fill; the outside of the mesh, 0, does
  // not close a pocket.
  const auto is_closed = [&](int n) { return n != 0 && !pass.is_base(n); };
  for (int i = 0; i < pass.newly_done.count(); ++i) {
    pass.prefetch_after(i, +1);
    const int t = pass.newly_done[i];
    for (const int n : mesh.tetras.neighbours[t]) {
      if (n == 0 || pass.is_done(n) || !std::ranges::all_of(mesh.tetras.neighbours[n], is_closed)) continue;
      if (!has_short_edges(mesh, n, face_toward(mesh, n, t), kLongestPocketEdge)) continue;
      // The mark is set without queueing: no neighbour is left to fill, so a pocket has nothing to
      // spread into.
      mesh.tetras.mark[n] = pass.marks.done;
      ++tally.pockets;
    }
  }
}

// Runs after spreading and pocket closing, so that no face between two done tetrahedra is added.
// It empties newly_done, which leaves the list ready for the next advance.
int add_new_border(FrontalPass& pass) {
  tfe_mesh_t& mesh = pass.mesh;
  tfe_point_size_t size;
  while (!pass.newly_done.empty()) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, pass.newly_done.count()));
    const int t = pass.newly_done.pop();
    pass.prefetch_after(pass.newly_done.count(), -1);
    for (std::uint8_t k = 0; k < 4; ++k) {
      const int n = mesh.tetras.neighbours[t][k];
      if (n == 0 || pass.is_done(n)) continue;
      // The face is taken from n, not from t, so that its normal points into the region to fill.
      const Triangle face = inward_face(mesh.tetras.vertices[n], face_toward(mesh, n, t));
      TFE_TRY(add_with_candidate(pass, {.face = face, .other = t, .other_face_index = k}, size));
    }
  }
  return kOk;
}

}  // namespace

int open_front(FrontalPass& pass) {
  tfe_point_size_t size;
  for (int t = 1; t <= pass.mesh.tetras.count; ++t) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(pass.mesh, t));
    if (pass.mesh.tetras.is_deleted(t) || !can_start_front(pass, t)) continue;
    for (int k = 0; k < 4; ++k) {
      if (bounds_region(pass, t, k)) TFE_TRY(add_first_face(pass, t, k, size));
    }
  }
  // Pending faces need a point of their own; the others start with an apex that is already in the
  // mesh.
  const auto candidates = static_cast<int>(std::ranges::count_if(pass.front, &tfe_front_face_t::is_pending));
  tfe_mesh_log(pass.mesh, kVerboseIterations, "   initialisation : %d vertices computed (%d+%d)\n", pass.front.count(),
               candidates, pass.front.count() - candidates);
  return kOk;
}

int check_propagation(FrontalPass& pass, FrontTally& tally) {
  for (tfe_front_face_t& face : pass.front) {
    pass.prefetch_after(face);
    if (face.has(FRONT_REJECTED)) {
      ++tally.rejected;
      continue;
    }
    // An existing vertex that is a corner of the face itself can never be the apex of a
    // tetrahedron over it. Without this case the face would count as stalled and grow old for
    // nothing.
    if (face.has(FRONT_EXISTING) && holds(face.face, face.vertex)) {
      face.state |= FRONT_PROPAGATED;
    } else {
      FillSide side;
      TFE_TRY(try_to_propagate(pass, face, side));
    }
    ++(face.has(FRONT_PROPAGATED) ? tally.propagated : tally.stalled);
  }
  tfe_mesh_log(pass.mesh, kVerboseDetails, "   Front structure propagation : %d vs %d (%d) \n", tally.propagated,
               tally.stalled, tally.rejected);
  return kOk;
}

int enforce_front(FrontalPass& pass, int max_failures) {
  tfe_mesh_log(pass.mesh, kVerboseDetails, "   Front structure enforcement\n");
  tfe_mesh_new_modified_sets(pass.mesh);
  // The status is kept so that the sets are freed on failure too.
  const int status = force_tetras(pass, max_failures);
  pass.mesh.modified.reset();
  return status;
}

// The order matters: settling fills newly_done, spreading extends it, pockets are judged once
// spreading has ended, and only then is the border final.
int advance_front(FrontalPass& pass, FrontTally& tally) {
  TFE_TRY(drop_settled_faces(pass, tally));
  TFE_TRY(spread_over_short_edges(pass, tally));
  close_pockets(pass, tally);
  tfe_mesh_log(pass.mesh, kVerboseDetails, "   Final front structure propagation : %d | %d | %d vs %d (%d)\n",
               tally.propagated, tally.done_by_size, tally.pockets, tally.stalled, tally.rejected);
  return add_new_border(pass);
}

}  // namespace tfe
