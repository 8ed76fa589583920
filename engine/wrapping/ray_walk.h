// A ray through the tetrahedra from a face, stopped by the first surface triangle that it meets. Gap detection and the
// thin-part search both measure the distance across a domain with it.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// What differs between the callers: which triangles the ray passes through.
struct RayWalkOptions {
  // A triangle that this accepts lets the ray through; null stops the ray at every surface triangle.
  bool (*passes)(const tfe_mesh_t& mesh, int triangle) = nullptr;
};

// Where the ray stopped. Without a hit, tetra is 0.
struct RayHit {
  int tetra = 0;           // the last tetrahedron crossed
  int face = kNoPosition;  // its face through which the ray left, 0..3
  int triangle = 0;        // the surface triangle on that face
  Vec3 point;              // the point of that face nearest to the origin
  double cosine = 0;       // of the face's inward normal with the direction: near -1 for a triangle facing the ray

  bool found() const { return tetra != 0; }
};

// The most tetrahedra that one ray crosses before it gives up.
constexpr int kRayWalkMaxSteps = 9999;

// Walks from face `start_face` (0..3) of `start` into it and on along the unit direction for `distance`, never through
// a tetrahedron twice, until a surface triangle stops it. No hit when the end of the ray lies in a tetrahedron, the ray
// leaves the mesh or the walk is too long; a start of 0 gives none. `crossed`, when given, receives the tetrahedra in
// the order of the walk, the start first. Mesh frame. Needs the neighbours and the tetrahedron stamps, and draws a
// fresh stamp. kNoMemory when `crossed` cannot grow.
[[nodiscard]] int tfe_walk_ray(tfe_mesh_t& mesh, int start, int start_face, const Vec3& origin, const Vec3& direction,
                               double distance, const RayWalkOptions& options, RayHit& hit, tfe_intlist_t* crossed);

}  // namespace tfe
