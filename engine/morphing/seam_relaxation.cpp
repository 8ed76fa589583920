/*
 * Moves one vertex through the surface move operation and wraps that as the callback that opens
 * the lips. The vertex's recorded tetrahedron supplies the corner to move, and a refused first try
 * is followed by a more permissive one.
 */
#include "morphing/seam_relaxation.h"

namespace tfe {
namespace {

constexpr double kMoveTolerance = 1e-8;
constexpr double kFirstTryDihedralAngle = 15.0;  // degrees

int try_move(tfe_mesh_t& mesh, tfe_smo_t& smo, int tetra, int corner, const Vec3& target, bool single_try,
             double dihedral_angle, bool& done) {
  // Each try starts from a reset context, so no setting of the previous try or of the pass carries
  // over.
  tfe_smo_reset(smo);
  tfe_smo_set_tolerance(smo, kMoveTolerance);
  tfe_smo_set_move_single_try(smo, single_try);
  tfe_smo_set_normal_check(smo, true);
  tfe_smo_set_max_dihedral_angle(smo, dihedral_angle);
  return tfe_smo_move_vertex(mesh, smo, tetra, corner, &target, done);
}

int relax(tfe_mesh_t& mesh, int v, const Vec3& target, bool& moved, void* smo) {
  int count = 0;
  TFE_TRY(tfe_seam_relax_vertex(mesh, *static_cast<tfe_smo_t*>(smo), v, target, count));
  moved = count > 0;
  return kOk;
}

}  // namespace

int tfe_seam_relax_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, int v, const Vec3& target, int& moved) {
  const int tetra = mesh.vertices.tetra.value_or(v, 0);
  if (tetra < 1 || tetra > mesh.tetras.count) return kFailure;
  const int corner = position_of(mesh.tetras.vertices[tetra], v);
  if (corner == kNoPosition) return kFailure;
  bool done = false;
  // position_of counts corners from 0, the operation from 1: corner 2 is passed as 3.
  TFE_TRY(try_move(mesh, smo, tetra, corner + 1, target, true, kFirstTryDihedralAngle, done));
  if (!done) TFE_TRY(try_move(mesh, smo, tetra, corner + 1, target, false, 0, done));
  moved += done ? 1 : 0;
  return kOk;
}

// The callback holds the address of smo, which must outlive it.
SeamVertexMove tfe_seam_relaxing_move(tfe_smo_t& smo) { return {&relax, &smo}; }

}  // namespace tfe
