/*
 * Drives the steps that move a crack front through a block and checks the mesh after them. Most
 * tests start from sealed_front, which closes the lips, rebuilds the incidence tables and lays the
 * covering layer; they then shift the targets and run the incremental walk or one of its
 * operators. The results are judged by validity, by the volume kept from before sealing, by the
 * distance to the targets and by the messages. The thin layer behind the front has an order of its
 * own: create, fix, walk, then move to the old front.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "morphing/cracked_block.h"
#include "morphing/end_sliding.h"
#include "morphing/front_motion.h"
#include "morphing/front_operations.h"
#include "morphing/seam_lists.h"
#include "morphing/seam_sealing.h"
#include "morphing/vertex_unblocking.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

constexpr CrackShape kShapes[] = {CrackShape::Straight, CrackShape::Curved, CrackShape::Penny};

// What the pass builds before the walk, on a cracked block: the sealed seam with its lists, the tables of the
// operators, and the covering layer.
struct SealedFront {
  // Initialised by name in sealed_front, so the members after it take their defaults and the seam,
  // the operators' tables and the cover start out new for each front.
  CrackedBlock block;
  Owned<tfe_seam_crack_t> seam = tfe_seam_new();
  Owned<tfe_smo_t> smo = tfe_smo_new();
  Owned<tfe_cover_t> cover = tfe_cover_new();
  int vertex_count = 0;  // before the covering layer
  double volume = 0;

  // Const here does not reach the mesh: a const SealedFront still hands out one that can be
  // changed.
  tfe_mesh_t& mesh() const { return *block.mesh; }
  MorphingSpecification& specification() const { return *block.specification; }
};

// Run after sealing, whose changes to the mesh the walk and the operators must find in the
// incidence lists and stamps.
int rebuild_tables(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_face_stamp(mesh));
  return tfe_mesh_alloc_tetra_flags(mesh);
}

// Brings the block to the state in which the walk starts. The order counts: the front edges are
// looked up before the hashes are freed, the tables are rebuilt from the sealed mesh before the
// seam is refreshed, and the cover comes last.
int seal(SealedFront& front) {
  tfe_mesh_t& mesh = front.mesh();
  MorphingSpecification& specification = front.specification();
  specification.linear_vertex_count = mesh.vertices.count;
  tfe_intlist_t edges;
  // Consecutive vertices make the edges, so five vertices give four. A closed front repeats its
  // first vertex and so gets its closing edge here too. Writing i + 1 on the left keeps an empty
  // front from wrapping the unsigned size.
  for (std::size_t i = 0; i + 1 < front.block.front.size(); ++i) {
    TFE_TRY(edges.push(tfe_mesh_find_edge(mesh, {front.block.front[i], front.block.front[i + 1]})));
  }
  TFE_TRY(tfe_seam_set_front(mesh, *front.seam, edges, kCrackSpacing, kCrackSpacing));
  TFE_TRY(tfe_seam_locate_surfaces(mesh, *front.seam));
  TFE_TRY(tfe_seam_seal(mesh, *front.seam));
  tfe_mesh_free_hashes(mesh);
  TFE_TRY(rebuild_tables(mesh));
  TFE_TRY(tfe_seam_refresh(mesh, *front.seam));
  specification.local_size = specification.normalised_local_size * kCrackSpacing;
  // Taken between sealing and covering, so that it counts the vertices of the sealed body alone;
  // the walk is handed this number.
  front.vertex_count = mesh.vertices.count;
  return tfe_cover_lay(mesh, *front.cover, *front.seam, kCrackSpacing);
}

// The volume is measured before sealing and serves as the reference for the checks after a walk.
// The status is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value.
SealedFront sealed_front(CrackShape shape) {
  SealedFront front{.block = make_cracked_block(shape)};
  front.mesh().params.verbose = 1;
  front.volume = snapshot_of(front.mesh()).volume;
  EXPECT_EQ(seal(front), kOk);
  return front;
}

// The way the front grows at a front vertex, in the crack's plane.
Vec3 growth_direction(CrackShape shape, const Vec3& p) {
  // The straight and the curved front both grow along x. The penny grows outwards from the middle
  // of its six cells, at 3 spacings in x and y: from (5000, 3000) the difference (2000, 0) gives
  // the direction (1, 0, 0). A zero z keeps the move in the crack's plane.
  if (shape != CrackShape::Penny) return {1, 0, 0};
  return normalized(Vec3{p.x - 3 * kCrackSpacing, p.y - 3 * kCrackSpacing, 0});
}

// Shifts each target from where it stands now, so repeated calls add up.
void advance_targets(SealedFront& front, CrackShape shape, double length) {
  for (MorphingTarget& target : front.specification().targets) {
    target.position += length * growth_direction(shape, target.position);
  }
}

// Every target vertex lies within 0.5 % of the displacement from its target, or the walk reported it blocked.
void expect_arrived_or_reported(const SealedFront& front, double displacement) {
  const tfe_mesh_t& mesh = front.mesh();
  for (const MorphingTarget& target : front.specification().targets) {
    SCOPED_TRACE(target.vertex);
    // A zero marks a target whose vertex has left the front, so there is no point to measure.
    if (target.vertex == 0) continue;
    // Targets are kept in input coordinates and mesh points in the mesh's own frame, so the target
    // is converted before the two are compared.
    const double miss = distance(mesh.point(target.vertex), mesh.frame.from_input(target.position));
    // For half an edge, 500, the allowance is 2.5; for one and a half edges, 1500, it is 7.5.
    if (miss > 0.005 * displacement) {
      EXPECT_TRUE(front.block.mesh.said("ERROR failed morphing vertex")) << miss;
    }
  }
}

// Removes the excluded tetrahedra first, so that the sum covers only what remains and can be
// compared with the volume before sealing. This changes the mesh for good, so checks on the state
// the walk left must come before it.
double kept_volume(tfe_mesh_t& mesh) {
  EXPECT_EQ(tfe_mesh_purge_excluded_tets(mesh), kOk);
  return snapshot_of(mesh).volume;
}

TEST(IncrementalMorphing, AdvancesTheFrontInItsPlaneByHalfAnEdge) {
  for (const CrackShape shape : kShapes) {
    SCOPED_TRACE(static_cast<int>(shape));
    SealedFront front = sealed_front(shape);
    tfe_mesh_t& mesh = front.mesh();
    // Half a front edge gives floor(0.5) + 1 = 1 increment.
    advance_targets(front, shape, 0.5 * kCrackSpacing);
    bool used_fallback = false;
    EXPECT_EQ(tfe_morph_incremental(mesh, *front.smo, *front.cover, *front.seam, front.specification(), kCrackSpacing,
                                    kCrackSpacing, front.vertex_count, used_fallback),
              kOk);
    // The space and line break close the number, so that 10 would not pass for 1.
    EXPECT_TRUE(front.block.mesh.said("Applying incremental morphing, increment number = 1 \n"));
    EXPECT_FALSE(front.block.mesh.said("increment number = 2"));
    EXPECT_TRUE(is_valid(mesh));
    expect_arrived_or_reported(front, 0.5 * kCrackSpacing);
    // The straight block measures 4000 on each side, so its volume is 6.4e10 and the tolerance 64,
    // tiny beside a single lattice tetrahedron.
    EXPECT_NEAR(kept_volume(mesh), front.volume, 1e-9 * front.volume);
    EXPECT_TRUE(is_valid(mesh));
  }
}

int walk(SealedFront& front, bool& used_fallback) {
  return tfe_morph_incremental(front.mesh(), *front.smo, *front.cover, *front.seam, front.specification(),
                               kCrackSpacing, kCrackSpacing, front.vertex_count, used_fallback);
}

TEST(IncrementalMorphing, CutsALongWalkIntoIncrementsOfAboutOneFrontEdge) {
  // The penny's front lies too near the faces of its block for such a walk.
  for (const CrackShape shape : {CrackShape::Straight, CrackShape::Curved}) {
    SCOPED_TRACE(static_cast<int>(shape));
    SealedFront front = sealed_front(shape);
    // One and a half edges give floor(1.5) + 1 = 2 increments.
    advance_targets(front, shape, 1.5 * kCrackSpacing);
    bool used_fallback = false;
    EXPECT_EQ(walk(front, used_fallback), kOk);
    EXPECT_TRUE(front.block.mesh.said("increment number = 2 \n"));
    EXPECT_FALSE(front.block.mesh.said("increment number = 3"));
    EXPECT_TRUE(is_valid(front.mesh()));
    // With no error reported, the next check has no excuse to accept: each target that still has
    // its vertex must be met within 7.5.
    EXPECT_FALSE(front.block.mesh.said("ERROR"));
    expect_arrived_or_reported(front, 1.5 * kCrackSpacing);
    // The ends slid on the outer faces y = 0 and y = cells.
    const tfe_mesh_t& mesh = front.mesh();
    // Targets are in front order, so the first and last are the two ends. The comparison is exact
    // because an end has to stay in the plane of its face, not merely near it.
    EXPECT_EQ(mesh.point(front.specification().targets.front().vertex).y, 0);
    EXPECT_EQ(mesh.point(front.specification().targets.back().vertex).y, shape == CrackShape::Straight ? 4000 : 6000);
    EXPECT_NEAR(kept_volume(front.mesh()), front.volume, 1e-9 * front.volume);
  }
}

TEST(IncrementalMorphing, ReportsAVertexThatCannotMoveAndGoesOn) {
  // An inner vertex, then an end, for which every iteration lays the covering layer again.
  for (const int blocked_target : {2, 0}) {
    SCOPED_TRACE(blocked_target);
    SealedFront front = sealed_front(CrackShape::Straight);
    tfe_mesh_t& mesh = front.mesh();
    advance_targets(front, CrackShape::Straight, 0.5 * kCrackSpacing);
    const int blocked = front.specification().targets[blocked_target].vertex;
    // Set after sealing, so that preparing the front is not affected and only the walk meets the
    // vertex that must not move.
    mesh.vertices.set(blocked, VertexFlag::Required);
    // Held by value, since the walk may write to the stored point.
    const Vec3 before = mesh.point(blocked);
    bool used_fallback = false;
    EXPECT_EQ(walk(front, used_fallback), kOk);
    EXPECT_EQ(mesh.point(blocked), before);
    EXPECT_TRUE(front.block.mesh.said("ERROR failed morphing vertex"));
    EXPECT_TRUE(front.block.mesh.said("Failed to morph all nodes in increment 1 \n"));
    // Set by the walk when it had to fall back; it starts false, so the value comes from this
    // call.
    EXPECT_TRUE(used_fallback);
    EXPECT_TRUE(is_valid(mesh));
    EXPECT_NEAR(kept_volume(mesh), front.volume, 1e-9 * front.volume);
  }
}

TEST(IncrementalMorphing, StopsAtTheBodysFaceForATargetBeyondIt) {
  SealedFront front = sealed_front(CrackShape::Straight);
  tfe_mesh_t& mesh = front.mesh();
  advance_targets(front, CrackShape::Straight, 0.5 * kCrackSpacing);
  // With the half edge from above this target lies 3 edges away, while its neighbours lie half an
  // edge away.
  front.specification().targets[2].position.x += 2.5 * kCrackSpacing;  // beyond the face x = cells
  bool used_fallback = false;
  EXPECT_EQ(walk(front, used_fallback), kOk);
  EXPECT_TRUE(used_fallback);
  // The longest way sets the number for the whole front: floor(3) + 1 = 4 increments, of which the
  // last is the one that fails here.
  EXPECT_TRUE(front.block.mesh.said("Failed to morph all nodes in increment 4 \n"));
  // It is reported at the last increment's final pass, or it left the front late in it by a collapse along the front.
  EXPECT_TRUE(front.specification().targets[2].vertex == 0 || front.block.mesh.said("ERROR failed morphing vertex"));
  EXPECT_TRUE(is_valid(mesh));
  EXPECT_NEAR(kept_volume(mesh), front.volume, 1e-9 * front.volume);
  // Comes after kept_volume, which has purged the excluded tetrahedra, so that only the body's own
  // vertices are held to the cube from 0 to 4000. The bounds are exact, with no tolerance for a
  // vertex pushed through a face.
  const double side = 4 * kCrackSpacing;
  for (const int t : LiveIds(mesh.tetras)) {
    for (const int v : mesh.tetras.vertices[t]) {
      const Vec3& p = mesh.point(v);
      EXPECT_TRUE(p.x >= 0 && p.x <= side && p.y >= 0 && p.y <= side && p.z >= 0 && p.z <= side) << v;
    }
  }
}

TEST(IncrementalMorphing, StopsWhenTheHostAsksForIt) {
  SealedFront front = sealed_front(CrackShape::Straight);
  tfe_mesh_t& mesh = front.mesh();
  advance_targets(front, CrackShape::Straight, 0.5 * kCrackSpacing);
  const Vec3 before = mesh.point(front.block.front[2]);
  // The callback itself succeeds and only raises the stop flag, so kInterrupted must come from the
  // request and not from a failed callback. It is installed after sealing, which therefore runs to
  // its end.
  mesh.on_interrupt = {[](int* stop, void*) {
                         *stop = 1;
                         return kOk;
                       },
                       nullptr};
  bool used_fallback = false;
  EXPECT_EQ(walk(front, used_fallback), kInterrupted);
  // The interrupt has to take effect before the front moves, not after the first increment.
  EXPECT_EQ(mesh.point(front.block.front[2]), before);
  EXPECT_TRUE(is_valid(mesh));
}

TEST(IncrementalMorphing, RefusesTargetsThatCannotBeWalked) {
  // Builds a new front for every case, because a walk changes the mesh and the targets of one case
  // must not reach the next.
  const auto with = [](auto&& change) {
    SealedFront front = sealed_front(CrackShape::Straight);
    change(front);
    bool used_fallback = false;
    return walk(front, used_fallback);
  };
  EXPECT_EQ(with([](SealedFront& front) { front.specification().targets[1].position.x = std::nan(""); }), kFailure);
  // Finite, but its square overflows a double and the number of increments would exceed every
  // integer type.
  EXPECT_EQ(with([](SealedFront& front) { front.specification().targets[1].position.x = 1e300; }), kFailure);
  // One target is left, and a front needs at least two to have an edge.
  EXPECT_EQ(with([](SealedFront& front) { front.specification().targets.truncate(1); }), kFailure);
  SealedFront front = sealed_front(CrackShape::Straight);
  bool used_fallback = false;
  // Called directly because walk always passes the spacing for both lengths, and here the second
  // one is zero.
  EXPECT_EQ(tfe_morph_incremental(front.mesh(), *front.smo, *front.cover, *front.seam, front.specification(),
                                  kCrackSpacing, 0, front.vertex_count, used_fallback),
            kFailure);
}

TEST(Unblocking, LeavesAVertexAtItsTargetAlone) {
  SealedFront front = sealed_front(CrackShape::Straight);
  tfe_mesh_t& mesh = front.mesh();
  const int v = front.block.front[2];
  const int tetras = mesh.tetras.count;
  UnblockOutcome outcome;
  EXPECT_EQ(
      tfe_morph_unblock_vertex(mesh, *front.smo, {.vertex = v, .target = mesh.point(v), .collapses = true}, outcome),
      kOk);
  EXPECT_EQ(outcome.unblocked, 0);
  // Callers go on with new_id, so it must name the vertex even when nothing was done.
  EXPECT_EQ(outcome.new_id, v);
  EXPECT_EQ(mesh.tetras.count, tetras);
}

TEST(Unblocking, SplitsTheEdgesAroundAVertexAThirdOfTheWayAlong) {
  SealedFront front = sealed_front(CrackShape::Straight);
  tfe_mesh_t& mesh = front.mesh();
  const int v = front.block.front[2];
  // Unlike the size of 1000 around it, so that the interpolated sizes below can be told from a
  // plain copy. A neighbour of size 1000 gives 0.667 * 600 + 0.333 * 1000 = 733.2.
  mesh.vertices.size[v] = 600;
  const int before = mesh.vertices.count;
  // Gathered before the split, after which the edges from v lead to the new vertices instead.
  std::vector<int> neighbours;
  int front_edges = 0;
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    if (mesh.edges.tag[e] == kFrontTag) {
      ++front_edges;
    } else {
      neighbours.push_back(tfe_morph_other_end(mesh, e, v));
    }
  }
  bool split = false;
  ASSERT_EQ(tfe_morph_split_edges_around(mesh, *front.smo, v, split), kOk);
  EXPECT_TRUE(split);
  EXPECT_TRUE(is_valid(mesh));
  int new_vertices = 0;
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    const int w = tfe_morph_other_end(mesh, e, v);
    // Counts down what was counted up before the split, so zero at the end means that v has as
    // many front edges as before.
    if (mesh.edges.tag[e] == kFrontTag) --front_edges;
    if (w <= before) continue;
    ++new_vertices;
    // On the way to one of the old neighbours, with the size in between.
    const bool on_an_edge = std::ranges::any_of(neighbours, [&](int u) {
      // The weights add up to 1, so the point lies on the edge, a third of the way from v: on an
      // edge of length 1000 it is 333 from v.
      return distance(mesh.point(w), 0.667 * mesh.point(v) + 0.333 * mesh.point(u)) < 1e-9 &&
             std::abs(mesh.vertices.size[w] - (0.667 * 600 + 0.333 * mesh.vertices.size[u])) < 1e-9;
    });
    EXPECT_TRUE(on_an_edge) << w;
  }
  EXPECT_GT(new_vertices, 0);
  EXPECT_EQ(front_edges, 0) << "the front's edges are not split";
}

// The far ends of the edges of v whose two triangles fold by more than the angle.
std::set<int> folds_at(const tfe_mesh_t& mesh, int v, double degrees) {
  std::set<int> far_ends;
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    const Incident triangles = tfe_mesh_edge_faces(mesh, e);
    // Only an edge between exactly two triangles has a fold to measure; edges inside the body and
    // those where more triangles meet are passed over.
    if (triangles.count() != 2) continue;
    const Vec3 first = tfe_geom_triangle_normal(mesh, mesh.triangles.vertices[triangles.item(0)]);
    const Vec3 second = tfe_geom_triangle_normal(mesh, mesh.triangles.vertices[triangles.item(1)]);
    // A smaller dot product of the normals means a sharper fold: coplanar triangles give 1, a
    // right angle 0, and the limit for 45 degrees is about 0.707.
    if (dot(first, second) < std::cos(degrees * std::numbers::pi / 180))
      far_ends.insert(tfe_morph_other_end(mesh, e, v));
  }
  return far_ends;
}

TEST(Unblocking, RemovesTheFoldsAroundAnEndVertex) {
  SealedFront front = sealed_front(CrackShape::Straight);
  tfe_mesh_t& mesh = front.mesh();
  // The end on the face y = 0 pushed into the body, as a move along a curved face would leave it.
  const int v = front.block.front.front();
  mesh.vertices.point[v].y += 0.7 * kCrackSpacing;
  ASSERT_TRUE(is_valid(mesh));
  // Kept as far ends and not as edge ids, since an id need not stand for the same edge once edges
  // have been swapped.
  const std::set<int> folds = folds_at(mesh, v, 45);
  // Without a fold to begin with, the loop at the end would prove nothing.
  ASSERT_FALSE(folds.empty());
  bool done = false;
  EXPECT_EQ(tfe_morph_swap_for_vertex(mesh, *front.smo, nullptr, v, 45, done), kOk);
  EXPECT_TRUE(done);
  // The folding edges are gone from v.
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) EXPECT_FALSE(folds.contains(tfe_morph_other_end(mesh, e, v)));
  EXPECT_TRUE(is_valid(mesh));
}

double distance_between(const tfe_mesh_t& mesh, int a, int b) { return distance(mesh.point(a), mesh.point(b)); }

TEST(ThinLayer, SplitsAnEdgeOfTheFirstLipBehindEveryFrontVertex) {
  for (const CrackShape shape : kShapes) {
    SCOPED_TRACE(static_cast<int>(shape));
    SealedFront front = sealed_front(shape);
    tfe_mesh_t& mesh = front.mesh();
    advance_targets(front, shape, 0.5 * kCrackSpacing);
    // Vertices made by the splits get ids above this count, which is how the layer's vertices are
    // recognised below and in tfe_morph_fix_layer.
    const int before = mesh.vertices.count;
    List<MorphLayerRecord> records;
    ASSERT_EQ(tfe_morph_create_thin_layer(mesh, *front.smo, front.specification(), front.seam->front_edges,
                                          front.seam->front_vertices, records),
              kOk);
    // A closed front handles its first vertex once.
    const int distinct = front.seam->front_vertices.count() - (shape == CrackShape::Penny ? 1 : 0);
    EXPECT_EQ(records.count(), distinct);
    for (const MorphLayerRecord& record : records) {
      EXPECT_GT(record.layer_vertex, before);
      // Exact, because making the layer must not move the front; the record keeps this place for
      // the step after the walk.
      EXPECT_EQ(record.crack_point, mesh.point(record.crack_vertex));
      EXPECT_EQ(record.layer_point.z, crack_height(shape));
      // At 15 % of a lattice edge or diagonal.
      const double share = distance_between(mesh, record.crack_vertex, record.layer_vertex) / kCrackSpacing;
      // That is 150 on a lattice edge of 1000, or about 212 on a diagonal of 1414.
      EXPECT_TRUE(std::abs(share - 0.15) < 1e-9 || std::abs(share - 0.15 * std::sqrt(2)) < 1e-9) << share;
      bool on_lower_lip = false;
      for (const int e : tfe_mesh_vertex_edges(mesh, record.layer_vertex)) {
        // One triangle of the lower lip around the vertex is enough; others there may carry other
        // tags.
        for (const int f : tfe_mesh_edge_faces(mesh, e)) on_lower_lip |= mesh.triangles.tag[f] == kLowerLipTag;
      }
      EXPECT_TRUE(on_lower_lip);
      for (const int e : tfe_mesh_vertex_edges(mesh, record.layer_vertex)) {
        EXPECT_NE(mesh.edges.tag[e], kFrontTag) << "a layer vertex on the front";
      }
    }
    EXPECT_TRUE(is_valid(mesh));
    EXPECT_EQ(tfe_morph_fix_layer(mesh, *front.smo, front.specification(), front.seam->front_edges,
                                  front.seam->front_vertices, before, records),
              kOk);
    EXPECT_TRUE(is_valid(mesh));

    // After the walk the layer takes the front's old place.
    bool used_fallback = false;
    // The walk must come between making the layer and moving it: only when the front has left its
    // old place can the layer vertices take it.
    EXPECT_EQ(walk(front, used_fallback), kOk);
    EXPECT_FALSE(used_fallback);
    EXPECT_EQ(tfe_morph_to_previous_locations(mesh, *front.smo, records), kOk);
    EXPECT_TRUE(is_valid(mesh));
    for (const MorphLayerRecord& record : records) {
      const double miss = distance(mesh.point(record.layer_vertex), record.crack_point);
      // The allowance is 0.5 % of the way the layer vertex had to go, so 0.75 for 150. A miss
      // beyond that must have been reported, here as a warning and not as the walk's error.
      if (miss > 0.005 * distance(record.layer_point, record.crack_point)) {
        EXPECT_TRUE(front.block.mesh.said("WARNING failed morphing vertex")) << miss;
      }
    }
    EXPECT_NEAR(kept_volume(mesh), front.volume, 1e-9 * front.volume);
  }
}

TEST(ThinLayer, ThickensOrLeavesOutTheLayerForATargetWithinHalfTheLocalSize) {
  struct Case {
    double advance;
    const char* message;  // null for none
  };
  // A target slightly ahead of its vertex brings the message about a thicker layer, one slightly
  // behind it brings none. In both cases the vertex gets no record.
  for (const Case& c : {Case{200, "Creating thicker layer behind vertex"}, Case{-200, nullptr}}) {
    SCOPED_TRACE(c.advance);
    SealedFront front = sealed_front(CrackShape::Straight);
    tfe_mesh_t& mesh = front.mesh();
    advance_targets(front, CrackShape::Straight, 0.5 * kCrackSpacing);
    MorphingTarget& target = front.specification().targets[2];
    // Takes back the half edge added above, so that this target alone ends up 200 ahead of its
    // vertex or 200 behind it.
    target.position.x += c.advance - 0.5 * kCrackSpacing;
    List<MorphLayerRecord> records;
    ASSERT_EQ(tfe_morph_create_thin_layer(mesh, *front.smo, front.specification(), front.seam->front_edges,
                                          front.seam->front_vertices, records),
              kOk);
    // The straight front repeats no vertex, so the one missing record is that of target 2.
    EXPECT_EQ(records.count(), front.seam->front_vertices.count() - 1);
    EXPECT_TRUE(
        std::ranges::none_of(records, [&](const MorphLayerRecord& r) { return r.crack_vertex == target.vertex; }));
    if (c.message != nullptr) {
      EXPECT_TRUE(front.block.mesh.said(c.message));
    }
    EXPECT_FALSE(front.block.mesh.said("Will not create a layer"));
    EXPECT_TRUE(is_valid(mesh));
  }
}

TEST(EndSliding, LocatesAPointAgainstATriangle) {
  const Vec3 a{0, 0, 0};
  const Vec3 b{1, 0, 0};
  const Vec3 c{0, 1, 0};
  struct Case {
    Vec3 point;
    int code;
  };
  // The code 1 means inside or on the border, and a negative one names the corner opposite the
  // side that was crossed. The point (0.6, 0.6) has the weights -0.2, 0.6 and 0.6, so it lies
  // beyond the side opposite a and gives -1; a negative x gives -2 for b, and a negative y gives
  // -3 for c.
  for (const Case& k : {Case{{0.2, 0.2, 0}, 1}, Case{a, 1}, Case{{0.6, 0.6, 0}, -1}, Case{{-0.1, 0.5, 0}, -2},
                        Case{{0.5, -0.1, 0}, -3}}) {
    EXPECT_EQ(tfe_morph_point_near_triangle(a, b, c, k.point, 1e-8), k.code) << k.point.x << " " << k.point.y;
  }
  // The three corners lie on one line, so no side can be told from another, and the answer is 1
  // even for a point far away.
  EXPECT_EQ(tfe_morph_point_near_triangle(a, b, Vec3{2, 0, 0}, Vec3{5, 5, 0}, 1e-8), 1) << "degenerate";
}

TEST(EndSliding, KeepsAnEndVertexOnTheOuterFace) {
  SealedFront front = sealed_front(CrackShape::Straight);
  tfe_mesh_t& mesh = front.mesh();
  MorphEnds ends;
  ASSERT_EQ(ends.outer_tags.insert(0), kOk);
  // The lips' tags 1 and 2 stay out of the set, so their triangles cannot hold an end vertex.
  ASSERT_EQ(ends.outer_tags.insert(kOuterTag), kOk);
  const int end = front.block.front.front();  // on the face y = 0
  const Vec3& p = mesh.point(end);
  Vec3 slid;
  // Into the face and a little out of it: the projection onto the face.
  ASSERT_EQ(tfe_morph_check_move(mesh, ends, end, p + Vec3{400, -100, 30}, slid), kOk);
  EXPECT_EQ(slid, (p + Vec3{400, 0, 30}));
  // Far out of the face: the walk across the outer triangles ends in the plane too.
  ASSERT_EQ(tfe_morph_check_move(mesh, ends, end, p + Vec3{0, -2000, 300}, slid), kOk);
  EXPECT_EQ(slid.y, 0);
  // A proposed point equal to the present one is refused, so kFailure does not always mean that
  // the face was missed.
  EXPECT_EQ(tfe_morph_check_move(mesh, ends, end, p, slid), kFailure);
  // An inner front vertex has no outer triangle.
  EXPECT_EQ(tfe_morph_check_move(mesh, ends, front.block.front[2], p + Vec3{400, 0, 0}, slid), kFailure);
}

}  // namespace
}  // namespace tfe::test
