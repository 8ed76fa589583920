#include "kernel/geometry/predicates.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/messages.h"
#include "morphing/seam_rebuild.h"

namespace tfe {
namespace {

constexpr double kFirstOpeningShare = 1.5;  // of the proximity tolerance, for each lip

double opening_distance(MorphingSpecification& specification, double tolerance) {
  // A pass that failed before its opening stored no gap, so the first opening is told by the gap and not by the count.
  if (specification.seam_opening_gap >= 0) return specification.seam_opening_gap / 2;
  const double h = kFirstOpeningShare * tolerance;
  specification.seam_opening_gap = 2 * h;
  return h;
}

}  // namespace

int tfe_seam_open(tfe_mesh_t& mesh, tfe_seam_crack_t& seam, const tfe_intset_t& split_vertices,
                  const SeamVertexMove& move) {
  MorphingSpecification* specification = mesh.params.morphing_specification;
  if (specification == nullptr || !move) return kFailure;
  const double h = opening_distance(*specification, seam.proximity_tolerance);
  tfe_mesh_log(mesh, kVerboseMorphing, "Seam crack opening distance: %f \n", h);

  // The normals of the seam triangles, each pointing into the tetrahedron that it bounds.
  List<Vec3> sums;
  List<int> counts;
  TFE_TRY(sums.assign(mesh.vertices.count + 1, Vec3{}));
  TFE_TRY(counts.assign(mesh.vertices.count + 1, 0));
  for (const int f : seam.seam_triangles) {
    const Triangle corners = mesh.triangles.vertices[f];
    int tetra = 0;
    if (tfe_seam_triangle_tets(mesh, corners, tetra) != kOk || tetra == 0) return kOk;
    Vec3 normal;
    tfe_geom_triangle_normal(mesh.point(corners[0]), mesh.point(corners[1]), mesh.point(corners[2]), normal);
    if (tfe_mesh_tet_permutation_sign(mesh, tetra, corners) < 0) normal = -normal;
    for (const int v : corners) {
      sums[v] += normal;
      ++counts[v];
    }
  }

  for (const int v : split_vertices) {
    if (counts[v] == 0) return kFailure;
    const Vec3 mean = sums[v] / counts[v];
    const int copy = seam.vertex_pairs.value_or(v, 0);
    if (copy == 0) return kFailure;
    bool moved = false;
    TFE_TRY(move.function(mesh, v, mesh.point(v) + h * mean, moved, move.data));
    TFE_TRY(move.function(mesh, copy, mesh.point(copy) - h * mean, moved, move.data));
  }
  return kOk;
}

}  // namespace tfe
