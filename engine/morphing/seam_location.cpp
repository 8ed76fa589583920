#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/search/tetra_search.h"
#include "morphing/seam_crack.h"
#include "morphing/seam_tags.h"

namespace tfe {
namespace {

constexpr double kFrontToleranceShare = 0.01;  // of the shortest front edge
constexpr double kSmallestTolerance = 1e-6;    // in force when the stored one is not positive
constexpr int kFirstLipTag = 101;              // and the next for side 2
constexpr int kFirstFrontTag = 103;

// What location shares between its phases.
struct Location {
  tfe_mesh_t& mesh;
  tfe_seam_crack_t& seam;
  MorphingSpecification& specification;
  double tolerance;
};

// Whether two points differ by the tolerance or more in any one coordinate.
bool apart(const Vec3& p, const Vec3& q, double tolerance) {
  return std::abs(p.x - q.x) >= tolerance || std::abs(p.y - q.y) >= tolerance || std::abs(p.z - q.z) >= tolerance;
}

Vec3 unit_normal(const tfe_mesh_t& mesh, const Triangle& f) {
  Vec3 normal;
  tfe_geom_triangle_normal(mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]), normal);
  return normal;
}

int pair_of(const tfe_intmap_t& pairs, int key) { return pairs.value_or(key, 0); }

void reset_maps(tfe_seam_crack_t& seam) {
  seam.seam_triangles.clear();
  for (tfe_intmap_t& map : seam.tetra_pairs) map.clear();
  seam.triangle_pairs.clear();
  seam.vertex_pairs.clear();
  seam.border_edges.clear();
  seam.side2_border_edges.clear();
}

// Reserves for a seam of about this many triangles; the maps grow past it by themselves.
int reserve_maps(tfe_seam_crack_t& seam, int triangles) {
  TFE_TRY(seam.seam_triangles.reserve(triangles));
  TFE_TRY(seam.tetra_pairs[0].reserve(triangles));
  TFE_TRY(seam.triangle_pairs.reserve(triangles));
  return seam.vertex_pairs.reserve(triangles);
}

// The first map that lacks the key takes the pair; the third takes any further one in place of its value.
int push_tetra_pair(tfe_seam_crack_t& seam, int key, int value) {
  for (int i = 0; i < 2; ++i) {
    if (!seam.tetra_pairs[i].contains(key)) return seam.tetra_pairs[i].set(key, value);
  }
  return seam.tetra_pairs[2].set(key, value);
}

int record_tetra_pair(Location& at, int side1_triangle, int side2_triangle) {
  int first = 0;
  int second = 0;
  TFE_TRY(tfe_mesh_triangle_single_tet(at.mesh, at.mesh.triangles.vertices[side1_triangle], false, first));
  TFE_TRY(tfe_mesh_triangle_single_tet(at.mesh, at.mesh.triangles.vertices[side2_triangle], false, second));
  if (first == 0 || second == 0) return kFailure;
  return push_tetra_pair(at.seam, first, second);
}

// The first triangle of the edge's list other than `other`, 0 when there is none.
int other_triangle(const tfe_mesh_t& mesh, const Edge& ends, int other) {
  const int e = tfe_mesh_find_edge(mesh, ends);
  if (e == 0) return 0;
  for (const int f : tfe_mesh_edge_faces(mesh, e)) {
    if (f != other) return f;
  }
  return 0;
}

struct FrontPair {
  bool recorded = false;
  int side1 = 0;
  Vec3 normal;
};

// Pairs the two triangles at a front edge when their far vertices coincide; side 1 is the one with a surf1 tag, else
// the one whose normal agrees with the last side 1 chosen.
int pair_front_triangles(Location& at, int first, int second, const FrontPair& previous, FrontPair& result) {
  const TriangleStore& triangles = at.mesh.triangles;
  const Triangle& t1 = triangles.vertices[first];
  const Triangle& t2 = triangles.vertices[second];
  Edge shared{};
  if (tfe_mesh_triangle_shared_edges(t1, t2, shared) != 1) return kFailure;
  const int o1 = vertex_off(t1, shared);
  const int o2 = vertex_off(t2, shared);
  if (apart(at.mesh.point(o1), at.mesh.point(o2), at.tolerance)) return kOk;

  const tfe_intlist_t& surf1 = at.specification.seam_surface1_tags;
  bool first_is_side1 = true;
  if (surf1.contains(triangles.tag[first])) {
    first_is_side1 = true;
  } else if (surf1.contains(triangles.tag[second])) {
    first_is_side1 = false;
  } else if (previous.side1 != 0) {
    first_is_side1 = dot(unit_normal(at.mesh, t1), previous.normal) >= 0;
  }
  const int side1 = first_is_side1 ? first : second;
  const int side2 = first_is_side1 ? second : first;

  TFE_TRY(at.seam.triangle_pairs.set(side1, side2));
  TFE_TRY(at.seam.vertex_pairs.add_new(first_is_side1 ? o1 : o2, first_is_side1 ? o2 : o1));
  TFE_TRY(at.seam.seam_triangles.push(side1));
  TFE_TRY(record_tetra_pair(at, side1, side2));
  for (const int v : shared) TFE_TRY(at.seam.vertex_pairs.add_new(v, v));
  result = {.recorded = true, .side1 = side1, .normal = unit_normal(at.mesh, triangles.vertices[side1])};
  return kOk;
}

// The two triangles on a front edge, the first listed first; false unless there are exactly two.
bool front_triangles(const tfe_mesh_t& mesh, int e, std::array<int, 2>& pair) {
  const Incident faces = tfe_mesh_edge_faces(mesh, e);
  if (faces.count() != 2) return false;
  pair = {faces.item(0), faces.item(1)};
  return true;
}

int pair_at_front(Location& at) {
  tfe_mesh_log(at.mesh, kVerboseMorphing, "Seam crack proximity tolerance: %f \n", at.seam.proximity_tolerance);
  const tfe_intlist_t& front = at.seam.front_edges;
  FrontPair previous;
  for (int i = 0; i < front.count(); ++i) {
    std::array<int, 2> pair{};
    if (!front_triangles(at.mesh, front[i], pair)) return kFailure;
    // Two consecutive front edges on one triangle would pair that triangle twice.
    std::array<int, 2> next{};
    if (i + 1 < front.count() && (!front_triangles(at.mesh, front[i + 1], next) || holds(next, pair[0]))) {
      return kFailure;
    }
    FrontPair result;
    TFE_TRY(pair_front_triangles(at, pair[0], pair[1], previous, result));
    if (result.recorded) previous = result;
  }
  return kOk;
}

// Whether the triangles match across the edge: all their vertices paired, or all but one pair of points that
// coincide, which then become twins.
int match_triangles(Location& at, int near, int far, bool& matched) {
  matched = false;
  const Triangle& n = at.mesh.triangles.vertices[near];
  const Triangle& f = at.mesh.triangles.vertices[far];
  int counted = 0;
  int unmatched = 0;
  Triangle images{};  // of the counted vertices
  for (const int v : n) {
    const int image = pair_of(at.seam.vertex_pairs, v);
    if (image != 0 && holds(f, image)) {
      images[counted++] = image;
    } else {
      unmatched = v;
    }
  }
  if (counted == 3) {
    matched = true;
    return kOk;
  }
  if (counted < 2) return kFailure;

  int twin = 0;
  int candidates = 0;
  for (const int w : f) {
    if (holds(images, w)) continue;
    twin = w;
    ++candidates;
  }
  if (candidates != 1) return kFailure;
  if (apart(at.mesh.point(unmatched), at.mesh.point(twin), at.tolerance)) return kOk;
  matched = true;
  return at.seam.vertex_pairs.set(unmatched, twin);
}

// Carries the pairing of a side-1 triangle and its partner across one of its edges.
int propagate_edge(Location& at, int triangle, int partner, const Edge& ends) {
  const int a = pair_of(at.seam.vertex_pairs, ends[0]);
  const int b = pair_of(at.seam.vertex_pairs, ends[1]);
  if (a == 0 || b == 0) return kFailure;
  if (holds(ends, a) && holds(ends, b)) return kOk;  // a front edge, where the lips meet
  if (partner == 0) return kFailure;
  const Triangle& facing = at.mesh.triangles.vertices[partner];
  if (!holds(facing, a) || !holds(facing, b)) return kFailure;

  const int near = other_triangle(at.mesh, ends, triangle);
  const int far = other_triangle(at.mesh, {a, b}, partner);
  if (near == 0 || far == 0) return kFailure;
  if (const int* known = at.seam.triangle_pairs.find(near)) return *known == far ? kOk : kFailure;

  bool matched = false;
  TFE_TRY(match_triangles(at, near, far, matched));
  if (!matched) {
    TFE_TRY(at.seam.border_edges.push(tfe_mesh_find_edge(at.mesh, ends)));
    return at.seam.side2_border_edges.push(tfe_mesh_find_edge(at.mesh, {a, b}));
  }
  TFE_TRY(at.seam.triangle_pairs.set(near, far));
  TFE_TRY(record_tetra_pair(at, near, far));
  return at.seam.seam_triangles.push(near);
}

int spread_pairing(Location& at) {
  const tfe_intlist_t& seam_triangles = at.seam.seam_triangles;
  for (int k = 0; k < seam_triangles.count(); ++k) {
    const int triangle = seam_triangles[k];
    const int partner = pair_of(at.seam.triangle_pairs, triangle);
    for (const Edge& ends : sides_of(at.mesh.triangles.vertices[triangle])) {
      TFE_TRY(propagate_edge(at, triangle, partner, ends));
    }
    // Each triangle enters once, so a longer list means that the pairing went astray.
    if (seam_triangles.count() > at.mesh.triangles.count) return kFailure;
  }
  return kOk;
}

// Side 1 always carries the surf1 tags. Untagged lips get new tags, which no triangle of the mesh has. No tag may
// mark both lips, and side 2 must carry one tag, which the rebuilt lip takes.
int register_surface_tags(Location& at) {
  MorphingSpecification& specification = at.specification;
  TriangleStore& triangles = at.mesh.triangles;
  const tfe_intlist_t& seam = at.seam.seam_triangles;
  if (specification.seam_surface2_tags.contains(triangles.tag[seam[0]]) && triangles.tag[seam[0]] > 0) {
    specification.seam_surface1_tags.swap(specification.seam_surface2_tags);
  }

  int largest = 0;
  bool untagged = false;
  for (const int side1 : seam) {
    const int side2 = pair_of(at.seam.triangle_pairs, side1);
    for (const auto& [f, tags] :
         {std::pair{side1, &specification.seam_surface1_tags}, std::pair{side2, &specification.seam_surface2_tags}}) {
      const int tag = triangles.tag[f];
      if (tag == 0) {
        untagged = true;
        continue;
      }
      TFE_TRY(tfe_morphing_specification_add_tag(*tags, tag));
      largest = std::max(largest, tag);
    }
  }

  if (untagged) {
    tfe_intset_t lips;
    for (const int side1 : seam) {
      TFE_TRY(lips.insert(side1));
      TFE_TRY(lips.insert(pair_of(at.seam.triangle_pairs, side1)));
    }
    int side1_tag = 0;
    int side2_tag = 0;
    TFE_TRY(tfe_seam_unused_tag(triangles, lips, largest <= kFirstLipTag ? kFirstLipTag : largest + 1, side1_tag));
    TFE_TRY(tfe_seam_unused_tag(triangles, lips, side1_tag + 1, side2_tag));
    TFE_TRY(tfe_morphing_specification_add_tag(specification.seam_surface1_tags, side1_tag));
    TFE_TRY(tfe_morphing_specification_add_tag(specification.seam_surface2_tags, side2_tag));
    for (const int side1 : seam) {
      for (const auto& [f, tag] :
           {std::pair{side1, side1_tag}, std::pair{pair_of(at.seam.triangle_pairs, side1), side2_tag}}) {
        if (triangles.tag[f] != 0) continue;
        TFE_TRY(tfe_seam_tag_triangle(at.mesh, f, tag));
      }
    }
  }

  const tfe_intlist_t& surf1 = specification.seam_surface1_tags;
  const tfe_intlist_t& surf2 = specification.seam_surface2_tags;
  const bool shared = std::any_of(surf1.begin(), surf1.end(), [&](int tag) { return surf2.contains(tag); });
  return shared || surf2.count() != 1 ? kFailure : kOk;
}

int set_reference_plane(Location& at) {
  const Triangle& first = at.mesh.triangles.vertices[at.seam.seam_triangles[0]];
  int tetra = 0;
  TFE_TRY(tfe_seam_triangle_tets(at.mesh, first, tetra));
  if (tetra == 0) return kFailure;
  const Vec3 normal = unit_normal(at.mesh, first);
  at.seam.reference_normal = tfe_mesh_tet_permutation_sign(at.mesh, tetra, first) == 1 ? normal : -normal;
  at.seam.reference_point = at.mesh.point(first[0]);
  return kOk;
}

double proximity_tolerance(const tfe_mesh_t& mesh, const MorphingSpecification& specification, double min_length) {
  if (mesh.params.seam_crack_proximity_tol >= 0) return mesh.params.seam_crack_proximity_tol;
  // An earlier pass opened the lips by its gap; a failed one stored none.
  if (specification.seam_opening_gap >= 0) return 2 * specification.seam_opening_gap;
  return kFrontToleranceShare * min_length;
}

int tag_front(tfe_mesh_t& mesh, const tfe_seam_crack_t& seam, MorphingSpecification& specification) {
  EdgeStore& edges = mesh.edges;
  int largest = 0;
  bool untagged = false;
  for (const int e : seam.front_edges) {
    const int tag = edges.tag[e];
    untagged = untagged || tag == 0;
    if (tag == 0) continue;
    TFE_TRY(tfe_morphing_specification_add_tag(specification.crack_front_edge_tags, tag));
    largest = std::max(largest, tag);
  }
  if (!untagged) return kOk;

  tfe_intset_t front;
  for (const int e : seam.front_edges) TFE_TRY(front.insert(e));
  int tag = 0;
  TFE_TRY(tfe_seam_unused_tag(edges, front, largest <= kFirstFrontTag ? kFirstFrontTag : largest + 1, tag));
  specification.crack_front_edge_tags.clear();
  TFE_TRY(specification.crack_front_edge_tags.push(tag));
  for (const int e : seam.front_edges) TFE_TRY(tfe_seam_tag_edge(mesh, e, tag));
  return kOk;
}

}  // namespace

int tfe_seam_set_front(tfe_mesh_t& mesh, tfe_seam_crack_t& seam, std::span<const int> front_edges,
                       double min_front_length, double average_front_length) {
  MorphingSpecification* specification = mesh.params.morphing_specification;
  if (specification == nullptr) return kFailure;
  seam.front_edges.clear();
  seam.front_vertices.clear();
  for (const int e : front_edges) {
    if (e < 1 || e > mesh.edges.count || mesh.edges.is_deleted(e)) return kFailure;
    TFE_TRY(seam.front_edges.push(e));
    for (const int v : mesh.edges.vertices[e]) {
      if (!seam.front_vertices.contains(v)) TFE_TRY(seam.front_vertices.push(v));
    }
  }
  seam.min_front_length = min_front_length;
  seam.average_front_length = average_front_length;
  seam.proximity_tolerance = proximity_tolerance(mesh, *specification, min_front_length);
  return tag_front(mesh, seam, *specification);
}

int tfe_seam_locate_surfaces(tfe_mesh_t& mesh, tfe_seam_crack_t& seam) {
  tfe_mesh_log(mesh, kVerboseMorphing, "Locating seam surfaces ...\n");
  MorphingSpecification* specification = mesh.params.morphing_specification;
  if (specification == nullptr) return kFailure;

  // A seam of n front edges has of the order of n^2 triangles, and never more than the mesh.
  const std::int64_t n = seam.front_edges.count();
  reset_maps(seam);
  TFE_TRY(reserve_maps(seam, static_cast<int>(std::min<std::int64_t>(16 * n * n + 1, mesh.triangles.count + 1))));

  const double tolerance = seam.proximity_tolerance > 0 ? seam.proximity_tolerance : kSmallestTolerance;
  Location at{.mesh = mesh, .seam = seam, .specification = *specification, .tolerance = tolerance};
  TFE_TRY(pair_at_front(at));
  if (seam.seam_triangles.empty()) {
    seam.state = SeamState::Closed;
    return kOk;
  }
  TFE_TRY(spread_pairing(at));
  TFE_TRY(register_surface_tags(at));
  TFE_TRY(set_reference_plane(at));
  seam.state = SeamState::Located;
  return kOk;
}

int tfe_seam_triangle_tets(tfe_mesh_t& mesh, const Triangle& face, int& tetra) {
  tetra = 0;
  for (const Triangle& rotation : {face, Triangle{face[1], face[2], face[0]}, Triangle{face[2], face[0], face[1]}}) {
    TFE_TRY(tfe_mesh_find_tetra_of_triangle(mesh, rotation, false, tetra));
    if (tetra != 0) return kOk;
  }
  return tfe_mesh_find_tetra_of_triangle(mesh, face, true, tetra);
}

}  // namespace tfe
