// Where a sub-domain is cut. Everything here is in input units.
#pragma once

#include "pipeline/subdomain.h"

namespace tfe {

// As bits, so that what both sides hold has both. Each side becomes a child.
enum Side : std::uint8_t { kNoSide = 0, kFirstSide = 1, kSecondSide = 2, kBothSides = 3 };

constexpr Side& operator|=(Side& a, Side b) { return a = static_cast<Side>(a | b); }

constexpr std::array<Side, 2> kSides{kFirstSide, kSecondSide};

struct tfe_cut_plane_t {
  Vec3 centre;
  Vec3 axis;  // a unit vector, toward the first side

  double signed_distance(const Vec3& p) const { return dot(p - centre, axis); }
  Side side_of(const Vec3& p) const { return signed_distance(p) >= 0 ? kFirstSide : kSecondSide; }
};

// The length of the surface's edges around a vertex of the mesh or a pending point.
double tfe_subdomain_vertex_size(const tfe_subdomain_t& subdomain, int reference);

// The plane through the centre of the sub-domain's triangles, across the direction in which they spread most. Without
// triangles it goes by the vertices.
[[nodiscard]] int tfe_inertia_axis(const tfe_subdomain_t& subdomain, tfe_cut_plane_t& plane);

// Moves the plane until that share of the vertices, scaffolding aside, lies on its first side.
[[nodiscard]] int tfe_inertia_tune_plane(const tfe_subdomain_t& subdomain, double share, tfe_cut_plane_t& plane);

}  // namespace tfe
