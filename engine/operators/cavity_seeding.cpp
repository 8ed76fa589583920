// The tetrahedra that a cavity cannot do without: those at the point, or the vertex's ball, and the forced ones.

#include "kernel/mesh/stamps.h"
#include "kernel/quality/selection.h"
#include "kernel/search/insertion_site.h"
#include "kernel/search/point_location.h"
#include "operators/cavity_search.h"

namespace tfe {
namespace {

// The status that reports each CavityObstacle.
using StatusByObstacle = std::array<CavityStatus, 8>;

using enum CavityStatus;
// Indexed by the numeric value of the CavityObstacle, so the entries must stay in the order of its
// enumerators. The first entry goes unread, because fix returns before the lookup when nothing
// stands in the way.
constexpr StatusByObstacle kSeedStatus{None,       SeedColour,    SeedExcluded,     SeedLocked,
                                       SeedDomain, SeedInComplex, SeedEnclosesFace, SeedEnclosesEdge};
constexpr StatusByObstacle kBallStatus{None,       None,          SeedExcluded,     SeedLocked,
                                       SeedDomain, SeedInComplex, SeedEnclosesFace, SeedEnclosesEdge};
constexpr StatusByObstacle kForcedStatus{None,         ForcedColour,    ForcedExcluded,     ForcedLocked,
                                         ForcedDomain, ForcedInComplex, ForcedEnclosesFace, ForcedEnclosesEdge};

// Stamps t as fixed, or refuses the cavity.
bool fix(CavitySearch& search, int t, const StatusByObstacle& statuses) {
  const CavityObstacle obstacle = search.obstacle_to(t);
  if (obstacle != CavityObstacle::None) {
    search.refuse(statuses[static_cast<int>(obstacle)]);
    return false;
  }
  search.make(t, CavityRole::Fixed);
  return true;
}

// Fills ws.tets with one tetrahedron of the vertex for a restar, otherwise with those found at the
// point. An empty list is no error here; seed_cavity reports it as PointOutside.
int locate_seeds(CavitySearch& search) {
  tfe_mesh_t& mesh = search.mesh;
  tfe_insert_ws_t& ws = search.ws;
  if (search.restar) return ws.tets.push(mesh.vertices.tetra[ws.vertex]);

  if (tfe_mesh_uses_checked_volume(mesh)) {
    InsertionSite site = InsertionSite::NotFound;
    TFE_TRY(tfe_locate_for_insertion(mesh, search.point, ws.start_tet, ws.aux, ws.tets, site));
    if (site != InsertionSite::NotFound) return kOk;
  }
  return tfe_locate_point(mesh, search.point, ws.start_tet, search.opts.has(TFE_INS_GATHER_TOUCHING), ws.tets);
}

// Spreads from the vertex's one tetrahedron over its ball, a wave at a time.
int fix_ball(CavitySearch& search) {
  const TetraStore& tetras = search.mesh.tetras;
  tfe_intlist_t& cavity = search.ws.tets;
  if (!fix(search, cavity.front(), kBallStatus)) return kOk;

  // The cavity list doubles as the queue. wave_end is frozen before each wave, so what is pushed
  // meanwhile waits for the next: if entry 0 adds three neighbours, the second wave is entries 1
  // to 3. The size limit is tested between waves, so a wave may overshoot it before the refusal.
  for (int next = 0; next < cavity.count();) {
    for (const int wave_end = cavity.count(); next < wave_end; ++next) {
      const int t = cavity[next];
      for (int face = 0; face < 4; ++face) {
        const int neighbour = tetras.neighbours[t][face];
        // The face opposite the vertex leads out of the ball; the other three hold the vertex, and
        // so do the tetrahedra beyond them.
        if (tetras.vertices[t][face] == search.ws.vertex || search.in_cavity(neighbour)) continue;
        if (neighbour == 0) return search.refuse();
        if (!fix(search, neighbour, kBallStatus)) return kOk;
        TFE_TRY(cavity.push(neighbour));
      }
    }
    if (search.opts.max_cavity > 0 && cavity.count() > search.opts.max_cavity) return search.refuse();
  }
  return kOk;
}

// An obstacle still gives kOk: the refusal is kept in the search, and the return value is left for
// errors. fix_ball and fix_forced do the same.
int fix_located(CavitySearch& search) {
  for (const int t : search.ws.tets) {
    if (!fix(search, t, kSeedStatus)) break;
  }
  return kOk;
}

int fix_forced(CavitySearch& search) {
  for (const int t : search.forced) {
    // A forced tetrahedron may already be a seed, and pushing it again would list it twice.
    if (search.in_cavity(t)) continue;
    if (!fix(search, t, kForcedStatus)) break;
    TFE_TRY(search.ws.tets.push(t));
  }
  return kOk;
}

}  // namespace

int seed_cavity(CavitySearch& search) {
  tfe_mesh_t& mesh = search.mesh;
  tfe_insert_ws_t& ws = search.ws;
  TFE_TRY(locate_seeds(search));
  if (ws.tets.empty()) return search.refuse(PointOutside);
  for (const int t : ws.tets) {
    if (tfe_complex_of_tetra(mesh, t) != 0) return search.refuse(SeedInComplex);
  }
  if (search.restar && search.opts.has(TFE_INS_NO_SURFACE_RESTAR) && mesh.vertices.is_surface(ws.vertex)) {
    return search.refuse();
  }

  // Both values come from the first tetrahedron alone, and are set before fix first asks for an
  // obstacle.
  search.excluded = mesh.tetras.is_excluded(ws.tets.front());
  search.domain = mesh.tetras.domain_of(ws.tets.front());

  // Only now, as the location draws stamps of its own.
  search.first_stamp = tfe_mesh_reserve_stamps(mesh.tetras, kCavityRoleCount);
  ws.tet_stamp = search.stamp_of(CavityRole::Fixed);

  TFE_TRY(search.restar ? fix_ball(search) : fix_located(search));
  // Counted before the forced ones are appended: 20 seeds and 2 forced give a seed_count of 20 in
  // a list of 22.
  ws.seed_count = ws.tets.count();
  return search.refused ? kOk : fix_forced(search);
}

}  // namespace tfe
