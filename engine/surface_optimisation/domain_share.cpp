#include "surface_optimisation/domain_share.h"

#include <cmath>

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

constexpr double kSixths = 1.0 / 6.0;
constexpr int kMostDomainsAtAVertex = 8;  // the triangles at a vertex border few domains; past these, none is bounded

// What the change gives to each domain that it touches, negative for what it takes.
struct DomainChanges {
  std::array<int, kMostDomainsAtAVertex> domains{};
  std::array<double, kMostDomainsAtAVertex> changes{};
  int count = 0;

  void add(int domain, double change) {
    for (int i = 0; i < count; ++i) {
      if (domains[i] == domain) {
        changes[i] += change;
        return;
      }
    }
    if (count == kMostDomainsAtAVertex) return;
    domains[count] = domain;
    changes[count++] = change;
  }
};

}  // namespace

int tfe_smo_measure_domains(const tfe_mesh_t& mesh, List<double>& volumes) {
  volumes.clear();
  for (const int t : LiveIds(mesh.tetras)) {
    const int domain = mesh.tetras.domain_of(t);
    while (volumes.count() <= domain) TFE_TRY(volumes.push(0.0));
    volumes[domain] += kSixths * tfe_geom_orient3d(mesh, mesh.tetras.vertices[t]);
  }
  return kOk;
}

int tfe_smo_sweeps_a_share(tfe_mesh_t& mesh, int v, const Vec3& x, const tfe_intset_t& triangles, int kept,
                           std::span<const double> volumes, double share, bool& sweeps) {
  sweeps = false;
  const Vec3 origin = mesh.point(v);
  DomainChanges domains;
  for (const int f : triangles) {
    const Triangle corners = mesh.triangles.vertices[f];
    if (kept != 0 && holds(corners, kept)) continue;
    // Positive when the place that v leaves lies on the side that the moved triangle's normal points to: the surface
    // goes over to the other side, and the domain on the normal's side gains what lies between.
    mesh.vertices.point[v] = x;
    const double swept =
        kSixths * tfe_geom_orient3d(mesh.point(corners[0]), mesh.point(corners[1]), mesh.point(corners[2]), origin);
    mesh.vertices.point[v] = origin;
    if (swept == 0) continue;
    int ahead = 0;
    int behind = 0;
    TFE_TRY(tfe_mesh_triangle_tetras(mesh, corners, false, ahead, behind));
    if (ahead != 0) domains.add(mesh.tetras.domain_of(ahead), swept);
    if (behind != 0) domains.add(mesh.tetras.domain_of(behind), -swept);
  }
  for (int i = 0; i < domains.count; ++i) {
    const int domain = domains.domains[i];
    if (domain >= static_cast<int>(volumes.size())) continue;
    if (std::abs(domains.changes[i]) > share * volumes[domain]) {
      sweeps = true;
      return kOk;
    }
  }
  return kOk;
}

}  // namespace tfe
