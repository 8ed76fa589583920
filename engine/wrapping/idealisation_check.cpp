/*
 * Measures what idealisation has left behind. One component of each domain is flooded, its
 * boundary faces and inner triangles are listed, and rays are shot from nearby faces to find
 * triangles that still face each other within the tolerance. The tetrahedra along such rays are
 * gathered in a set, and their number, negated, is added to the total. Domains are only read; the
 * connectivity that the rays need is built first.
 */
#include "wrapping/idealisation_check.h"

#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/tetra_links.h"
#include "wrapping/thin_parts.h"

namespace tfe {
namespace {

constexpr int kUnreached = -1;

// Lives for one component. The sets matter because several rays can cross the same tetrahedron,
// and several candidates can belong to one face: each is counted or logged once.
struct Findings {
  tfe_tripleset_t reported_faces;
  tfe_intset_t counted_tetras;
  bool found = false;
};

// The faces of the component's tetrahedra that bound it, and the triangles inside it.
int boundary_faces(tfe_mesh_t& mesh, const tfe_intlist_t& component, const tfe_intset_t& members,
                   tfe_tripleset_t& faces) {
  const TetraStore& tetras = mesh.tetras;
  for (const int t : component) {
    for (int j = 0; j < 4; ++j) {
      const int m = tetras.neighbours[t][j];
      // A face counts as boundary when its neighbour is missing or not a member. Inner faces are
      // added only if they carry a triangle.
      const bool inside = m != 0 && members.contains(m);
      if (!inside || tfe_mesh_tetra_face_id(mesh, t, j) != 0) TFE_TRY(faces.insert(inward_face(tetras.vertices[t], j)));
    }
  }
  return kOk;
}

int check_faces(tfe_mesh_t& mesh, const tfe_tripleset_t& faces, const tfe_intset_t& members, double tolerance,
                Findings& findings) {
  tfe_ball_t ball;
  tfe_intlist_t crossed;
  const TetraStore& tetras = mesh.tetras;
  for (const Triangle& face : faces) {
    if (touches_cube_corner(mesh, face) || findings.reported_faces.contains(face)) continue;
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, face[0], collected));
    if (ball.tetras.empty()) return kOk;

    for (const int c : tfe_ideal_face_candidates(mesh, ball, face, members)) {
      // The candidates may contain 0, which stands for no tetrahedron.
      if (c == 0) continue;
      const int apex = vertex_off(tetras.vertices[c], face);
      const Vec3& a = mesh.point(face[0]);
      // Squared lengths are compared, which saves the root. The first apex farther from the plane
      // of the face than the tolerance ends the search among this face's candidates.
      if (tfe_point_plane_dist2(mesh.point(apex), a, mesh.point(face[1]), mesh.point(face[2])) > square(tolerance)) {
        break;
      }
      const int k = position_of(tetras.vertices[c], apex);
      // Rays start only from a face that carries a triangle. Once a boundary face is reported, its
      // other candidates are skipped.
      if (tfe_mesh_tetra_face_id(mesh, c, k) == 0 || findings.reported_faces.contains(face)) continue;
      const Triangle f = inward_face(tetras.vertices[c], k);
      Vec3 normal;
      const double doubled_area =
          tfe_geom_triangle_normal(mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]), normal);
      // A face with almost no area has no reliable normal, so no ray is shot from it.
      if (doubled_area < kMinDoubledArea || std::abs(dot(mesh.point(apex) - mesh.point(f[0]), normal)) > tolerance) {
        continue;
      }
      // Called with each ray's hit. It counts only if the triangle hit faces back, that is, if the
      // cosine isn't above kFacingCosine, and if the ray crossed at least one tetrahedron.
      const auto note_ray = [&](const RayHit& hit, const tfe_intlist_t& path) {
        if (!hit.found() || hit.cosine > kFacingCosine || path.empty()) return kOk;
        findings.found = true;
        if (!findings.reported_faces.contains(face)) {
          TFE_TRY(findings.reported_faces.insert(face));
          tfe_mesh_log(mesh, kVerboseIdealisationDetails, "       Idealisation check : problem for face (%i %i %i) \n",
                       face[0], face[1], face[2]);
        }
        for (const int t : path) TFE_TRY(findings.counted_tetras.insert(t));
        return kOk;
      };
      TFE_TRY(tfe_ideal_shoot_face_rays(mesh, c, k, normal, tolerance, crossed, note_ray));
    }
  }
  return kOk;
}

int check_component(tfe_mesh_t& mesh, const tfe_intlist_t& component, double tolerance, int& result) {
  result = 0;
  tfe_intset_t members;
  for (const int t : component) TFE_TRY(members.insert(t));
  tfe_tripleset_t faces;
  TFE_TRY(boundary_faces(mesh, component, members, faces));
  Findings findings;
  TFE_TRY(check_faces(mesh, faces, members, tolerance, findings));
  // The sign marks a problem: five distinct tetrahedra give -5.
  if (findings.found) result = -findings.counted_tetras.count();
  return kOk;
}

}  // namespace

int tfe_ideal_check(tfe_mesh_t& mesh, double tolerance, int& total) {
  total = 0;
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));

  const TetraStore& tetras = mesh.tetras;
  IdArray<int> marks;
  TFE_TRY(marks.assign(tetras.count, kUnreached));
  tfe_intlist_t component;
  int components = 0;
  // This first sweep only counts the components for the log; the marks aren't used afterwards.
  for (const int t : LiveIds(tetras)) {
    if (marks[t] != kUnreached) continue;
    TFE_TRY(tfe_ideal_flood_component(mesh, t, component));
    ++components;
    for (const int c : component) marks[c] = tetras.domain[c];
  }
  tfe_mesh_log(mesh, kVerboseIdealisationSummary, "  Idealisation check: number of volume components %i \n",
               components);

  tfe_intset_t seen_domains;
  int met = 0;
  for (const int t : LiveIds(tetras)) {
    const int domain = tetras.domain[t];
    // The first live tetrahedron met in a domain stands for it, so one component per domain is
    // checked.
    if (seen_domains.contains(domain)) continue;
    TFE_TRY(seen_domains.insert(domain));
    ++met;
    // The external domain is left out here on the same condition as in the treatment.
    if (domain == 0 && !mesh.params.idealise.process_external_domain) continue;
    TFE_TRY(tfe_ideal_flood_component(mesh, t, component));
    tfe_mesh_log(mesh, kVerboseIdealisationSummary,
                 "    Idealisation check: treatment of the volume components %i / %i ( number of tetras :  %i)\n", met,
                 components, component.count());
    int result = 0;
    TFE_TRY(check_component(mesh, component, tolerance, result));
    if (result < 0) {
      tfe_mesh_log(mesh, kVerboseIdealisationDetails, "       %i tetrahedra not swapped\n", -result);
      // Results of -3 and -4 add up to -7.
      total += result;
    }
  }
  return kOk;
}

}  // namespace tfe
