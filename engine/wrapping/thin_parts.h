// The search for thin parts of a volume component: where a boundary triangle faces another across the component closer
// than a tolerance, the tetrahedra between them are selected. Rays are shot from a triangle along its inward normal
// for the tolerance, and one that meets a facing triangle selects what it crossed.
//
// Faces of a tetrahedron count from 0, opposite the corner of the same number, and are taken in inward order (their
// normal points into the tetrahedron). A surface triangle is a triangle of the face hash whose corners are surface
// vertices. Lengths are in the mesh frame.
#pragma once

#include "kernel/mesh/ball.h"
#include "kernel/mesh/mesh.h"
#include "wrapping/ray_walk.h"

namespace tfe {

// The messages of idealisation that have no level of their own.
constexpr int kVerboseIdealisationSummary = 4;
constexpr int kVerboseIdealisationDetails = 6;

// A face whose doubled area is below this has no trustworthy normal.
constexpr double kMinDoubledArea = 1e-6;

// A ray counts only when the triangle it meets faces it within 45 degrees.
constexpr double kFacingCosine = -0.707;

// Sample points along each side of a probed face, corners included.
constexpr int kProbeSamples = 5;

// The squared distance from p to the plane of (a, b, c); 0 for a degenerate triangle.
double tfe_point_plane_dist2(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);

// The least of the four heights of the tetrahedron; +infinity when its faces are all degenerate.
double tfe_tetra_min_height(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3);

inline double tfe_tetra_min_height(const tfe_mesh_t& mesh, int t) {
  const Tetra& c = mesh.tetras.vertices[t];
  return tfe_tetra_min_height(mesh.point(c[0]), mesh.point(c[1]), mesh.point(c[2]), mesh.point(c[3]));
}

// Whether v is a corner of the start cube, which stands outside every real part.
inline bool is_cube_corner(const tfe_mesh_t& mesh, int v) { return v >= 1 && v <= mesh.vertices.cube_corners; }
inline bool touches_cube_corner(const tfe_mesh_t& mesh, const Triangle& f) {
  return is_cube_corner(mesh, f[0]) || is_cube_corner(mesh, f[1]) || is_cube_corner(mesh, f[2]);
}

// Fills the list with the component of the seed: the tetrahedra of its domain that it reaches across faces that are no
// surface triangle, the seed first. Draws a fresh tetrahedron stamp.
[[nodiscard]] int tfe_ideal_flood_component(tfe_mesh_t& mesh, int seed, tfe_intlist_t& component);

// The tetrahedra of one component with the sets that the search of its thin parts fills.
struct ThinSearch {
  double tolerance = 0;
  const tfe_intset_t* component = nullptr;
  tfe_intset_t selection;
  tfe_intset_t grown;       // of the face being grown from
  tfe_intset_t degenerate;  // surface triangles too small to shoot from
  tfe_tripleset_t done_faces;
  tfe_intlist_t crossed;
  tfe_ball_t ball;
};

// What differs when the component is the exterior: the start cube's corners stand for no real part, so faces that
// touch one neither start a growth nor stop a ray.
struct GrowthVariant {
  bool ignores_cube_corners = false;
};

// The tetrahedra of the set that have the face: the last of the ball of its first corner that does, then its neighbour
// across the face when the set holds that too. Zeros stand for none.
std::array<int, 2> tfe_ideal_face_candidates(const tfe_mesh_t& mesh, const tfe_ball_t& ball, const Triangle& face,
                                             const tfe_intset_t& set);

// Shoots the rays from the sample points of face `face` of t along its inward unit normal for `length`, and calls
// on_ray(hit, crossed) after each. A failing walk or callback ends the volley with its status.
template <typename OnRay>
[[nodiscard]] int tfe_ideal_shoot_face_rays(tfe_mesh_t& mesh, int t, int face, const Vec3& normal, double length,
                                            tfe_intlist_t& crossed, OnRay on_ray);

// Shoots the probe rays of face `face` of t, when t is thin over that face, and adds to `found` the crossed tetrahedra
// that are in `eligible`. The face cache, when the mesh has one, is filled as it goes.
[[nodiscard]] int tfe_ideal_probe_face(tfe_mesh_t& mesh, double tolerance, int t, int face,
                                       const tfe_intset_t& eligible, tfe_intset_t& found, tfe_intlist_t& crossed);

// Grows from one boundary face of the component into search.grown; `accepted` when what grew reaches another surface
// triangle or the selection. The faces of triangles so reached join search.done_faces. The caller empties the grown
// set.
[[nodiscard]] int tfe_ideal_grow_selection(tfe_mesh_t& mesh, const GrowthVariant& variant, const Triangle& face,
                                           ThinSearch& search, bool& accepted);

// Adds to the selection the pockets of tetrahedra lower than twice the tolerance that the selection encloses.
[[nodiscard]] int tfe_ideal_fill_enclosed_pockets(tfe_mesh_t& mesh, ThinSearch& search);

// Extends the list with the tetrahedra that it reaches across faces that are no surface triangle, never entering the
// excluded set. They all carry a fresh stamp afterwards.
[[nodiscard]] int tfe_ideal_flood_outside_selection(tfe_mesh_t& mesh, tfe_intlist_t& tetras,
                                                    const tfe_intset_t& excluded);

// Selects the tetrahedra of domain d that lie pinched between degenerate triangles and the selection, and takes their
// triangles out of the degenerate set. `changed` when any was selected.
[[nodiscard]] int tfe_ideal_absorb_pinched_tetras(tfe_mesh_t& mesh, int domain, ThinSearch& search, bool& changed);

// The points at which a face is probed, as weights of its three corners: (1/4, 1/4, 1/2) and its rotations. Of the
// points of n samples a side, these are the (n - 3)(n - 2) / 2 strictly inside the face.
constexpr auto kProbeWeights = [] {
  constexpr double step = 1.0 / (kProbeSamples - 1);
  std::array<std::array<double, 3>, (kProbeSamples - 3) * (kProbeSamples - 2) / 2> weights{};
  int n = 0;
  for (int u = 1; u <= kProbeSamples - 2; ++u) {
    for (int w = 1; u + w <= kProbeSamples - 2; ++w) weights[n++] = {u * step, w * step, 1 - (u + w) * step};
  }
  return weights;
}();

template <typename OnRay>
int tfe_ideal_shoot_face_rays(tfe_mesh_t& mesh, int t, int face, const Vec3& normal, double length,
                              tfe_intlist_t& crossed, OnRay on_ray) {
  const Triangle f = inward_face(mesh.tetras.vertices[t], face);
  for (const auto& w : kProbeWeights) {
    const Vec3 origin = w[0] * mesh.point(f[0]) + w[1] * mesh.point(f[1]) + w[2] * mesh.point(f[2]);
    RayHit hit;
    TFE_TRY(tfe_walk_ray(mesh, t, face, origin, normal, length, {}, hit, &crossed));
    TFE_TRY(on_ray(hit, crossed));
  }
  return kOk;
}

}  // namespace tfe
