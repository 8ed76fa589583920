/*
 * Measures how far a vertex lies from the copied input triangles and how sharply the surface folds
 * around it, and logs a line when either goes past its limit. The caller takes
 * tfe_so_sharpest_near before its operation and hands the result to tfe_so_check_drift afterwards,
 * so that a fold which was already there is not reported again.
 */
#include "surface_optimisation/drift_check.h"

#include "kernel/geometry/proximity.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/local_numbering.h"
#include "kernel/mesh/messages.h"
#include "kernel/search/point_grid.h"
#include "surface_optimisation/background.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

constexpr double kStraight = 180.0;
constexpr double kDistanceShare = 1e-3;  // of the input's diagonal
constexpr double kSharpAngle = 20.0;     // degrees
constexpr double kAngleSlack = 1e-6;

// Takes the live triangles on the edges at v and measures each against its neighbours across its
// sides, so folds on the rim of the ring count too. A pair may be met more than once, which a
// minimum tolerates.
double sharpest_at(const tfe_mesh_t& mesh, int v) {
  double sharpest = kStraight;
  if (v == 0 || mesh.vertices.is_deleted(v)) return sharpest;
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    if (mesh.edges.is_deleted(e)) continue;
    for (const int f : tfe_mesh_edge_faces(mesh, e)) {
      if (mesh.triangles.is_deleted(f)) continue;
      for (const Edge& side : opposite_sides_of(mesh.triangles.vertices[f])) {
        const int g = tfe_smo_triangle_beside(mesh, f, side);
        if (g != 0) sharpest = std::min(sharpest, tfe_geom_opening_angle(mesh, f, g));
      }
    }
  }
  return sharpest;
}

// The distance to the nearest copied triangle that the tree gives for a box of the vertex's reach, or infinity.
double distance_to_input(const tfe_mesh_t& mesh, int v, double reach) {
  const BackgroundTessellation& background = mesh.background;
  const Vec3& p = mesh.point(v);
  const Vec3 half{reach, reach, reach};
  double nearest = kInfinity;
  // A triangle within reach of p meets this box, so a result up to reach is exact; a larger one
  // only says that the input is farther away than reach.
  background.triangle_tree->for_each_in_box(Box{p - half, p + half}, [&](int t) {
    const Triangle& f = background.triangles[t];
    nearest = std::min(nearest, tfe_geom_point_triangle_distance(p, background.points[f[0]], background.points[f[1]],
                                                                 background.points[f[2]], nullptr));
  });
  return std::sqrt(nearest);
}

}  // namespace

bool tfe_so_drift_checked(const tfe_mesh_t& mesh) {
  // The test for the tree matters beyond the switch: distance_to_input dereferences it without
  // looking.
  return mesh.params.verbose >= kVerboseDetails && mesh.background.triangle_tree != nullptr &&
         mesh.background.points.count() > 0;
}

double tfe_so_sharpest_near(const tfe_mesh_t& mesh, std::initializer_list<int> vertices) {
  double sharpest = kStraight;
  if (!tfe_so_drift_checked(mesh)) return sharpest;
  for (const int v : vertices) sharpest = std::min(sharpest, sharpest_at(mesh, v));
  return sharpest;
}

void tfe_so_check_drift(const tfe_mesh_t& mesh, tfe_so_t& so, const char* operation, int v, double sharpest_before) {
  if (!tfe_so_drift_checked(mesh) || v == 0 || mesh.vertices.is_deleted(v)) return;
  if (so.input_diagonal == 0) so.input_diagonal = tfe_so_background_diagonal(mesh);
  // Both the reach and the result scale with the diagonal: for a diagonal of 200 the reach is 0.2,
  // and a vertex 0.1 off gives 0.0005, which passes.
  const double off = distance_to_input(mesh, v, kDistanceShare * so.input_diagonal) / so.input_diagonal;
  const double sharpest = sharpest_at(mesh, v);
  // From 30 degrees to 15 is a fold; from 12 to 15 is not. The slack keeps rounding from reporting
  // an unchanged angle.
  const bool folds = sharpest < std::min(sharpest_before, kSharpAngle) - kAngleSlack;
  if (off <= kDistanceShare && !folds) return;
  // The cap at 1.0 below makes the infinity of an empty box printable.
  tfe_mesh_log(mesh, kVerboseDetails,
               "  drift : %s of %d leaves it %.3e of the diagonal off the input (at least), "
               "sharpest dihedral %.2f, before %.2f\n",
               operation, v, std::min(off, 1.0), sharpest, sharpest_before);
}

}  // namespace tfe
