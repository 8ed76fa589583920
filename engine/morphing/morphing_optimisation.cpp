/*
 * Drives the surface and volume optimisers for morphing, over the listed triangles of the surface
 * or over a zone round vertices that failed to move. The surface entries share their tables and
 * context, stamp the triangles to be worked on and then run the stages. Zones are grown outwards
 * from the seeds while stamps record what was visited and which vertices proved near or far. The
 * volume entry hands its zone over as a mark on the tetrahedra. The local entries run in the
 * middle of the front's walk, which holds vertex ids, and so, unlike the whole-surface run, do not
 * call the compactions.
 */
#include "morphing/morphing_optimisation.h"

#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "kernel/search/tetra_search.h"
#include "morphing/front_motion.h"
#include "optimisation/special_passes.h"
#include "surface_optimisation/surface_volume_optimiser.h"

namespace tfe {
namespace {

// A local size of 0.2 gives a shortest edge of 0.1.
constexpr double kMinEdgeLengthPerLocalSize = 0.5;
// The density stage works under this tighter angle; the sliver and quality stages use the wider
// one below.
constexpr double kDensityDihedralAngle = 3;  // degrees
constexpr double kStageDihedralAngle = 15;
constexpr int kZoneScoreToCross = 2;

// Run before both surface optimisations, since the edge and face lists it builds are what the zone
// search walks through.
int prepare_tables(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_alloc_surface_operator_marks(mesh));
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  TFE_TRY(tfe_mesh_build_subdomain_map(mesh));
  TFE_TRY(tfe_mesh_build_input_subdomain_map(mesh));
  return tfe_mesh_alloc_tetra_flags(mesh);
}

// A context with what both surface optimisations share. The edges of a quadrangle complex that carry the crack front
// must not be cut across.
int new_context(tfe_mesh_t& mesh, const MorphingSpecification& specification, Owned<tfe_so_t>& so) {
  so = tfe_so_new(mesh);
  if (!so) return kNoMemory;
  tfe_so_set_defaults(mesh, *so);
  so->no_volume_repair = true;
  tfe_so_set_min_edge_length(*so, kMinEdgeLengthPerLocalSize * specification.local_size);
  // One edge that is not generated and carries a crack-front tag is enough to switch the
  // protection on, so the scan stops there.
  for (int e = 1; e <= mesh.edges.count; ++e) {
    const int tag = mesh.edges.tag[e];
    if (!mesh.edges.has(e, EdgeFlag::Generated) && tag > 0 && specification.crack_front_edge_tags.contains(tag)) {
      so->check_complex_edges = true;
      so->protect_complexes = true;
      break;
    }
  }
  return kOk;
}

// Sets the angle before the stage that uses it: 3 degrees for density, then 15 for slivers and
// quality. Changing the order of these calls changes which limit a stage sees.
int run_whole_surface(tfe_mesh_t& mesh, MorphingSpecification& specification) {
  TFE_TRY(prepare_tables(mesh));
  Owned<tfe_so_t> so;
  TFE_TRY(new_context(mesh, specification, so));
  tfe_so_set_density_off(*so, !mesh.params.morphing_density_optimisation);
  for (const int f : specification.triangles_to_optimise) {
    // Ids outside the present range of triangles are dropped, so they cannot be used as an index.
    if (f >= 1 && f <= mesh.triangles.count) tfe_so_stamp_triangle(mesh, *so, f);
  }
  tfe_so_set_max_dihedral_angle(*so, kDensityDihedralAngle);
  TFE_TRY(tfe_so_adjust_density(mesh, *so));
  tfe_so_set_max_dihedral_angle(*so, kStageDihedralAngle);
  TFE_TRY(tfe_so_remove_slivers_and_min_edges(mesh, *so));
  TFE_TRY(tfe_so_enhance_quality(mesh, *so));
  // Compaction closes gaps and so moves entities to other ids; the hashes are let go before that
  // happens.
  tfe_mesh_free_hashes(mesh);
  TFE_TRY(tfe_mesh_compress_triangles_all(mesh));
  TFE_TRY(tfe_mesh_compress_edges_all(mesh));
  return tfe_mesh_compress_vertices_all(mesh);
}

// The comparison is strict and on squares, so a vertex at exactly the radius is outside. The cost
// grows with the number of seeds, which is why the surface search stamps its answer on the vertex.
bool within(const tfe_mesh_t& mesh, const tfe_intlist_t& seeds, int w, double radius_sq) {
  return std::ranges::any_of(seeds, [&](int s) { return squared_distance(mesh.point(s), mesh.point(w)) < radius_sq; });
}

// Deleted triangles are tested for before the stamp, and the stamp lets a triangle into the zone
// only once, however many of its edges lead to it.
int add_triangles_at(tfe_mesh_t& mesh, int v, std::uint32_t stamp, tfe_intlist_t& zone) {
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    for (const int f : tfe_mesh_edge_faces(mesh, e)) {
      if (!mesh.triangles.is_deleted(f) && mesh.triangles.stamp.first_visit(f, stamp)) TFE_TRY(zone.push(f));
    }
  }
  return kOk;
}

// The walk starts from kept tetrahedra only, but crosses faces into any.
enum class Start : bool { No, Yes };

// Id 0 stands for no tetrahedron, as on the far side of a boundary face.
int add_tetra(tfe_mesh_t& mesh, int t, std::uint32_t stamp, tfe_intlist_t& zone, Start start) {
  if (t == 0 || (start == Start::Yes && mesh.tetras.is_excluded(t))) return kOk;
  if (!mesh.tetras.stamp.first_visit(t, stamp)) return kOk;
  return zone.push(t);
}

}  // namespace

// The marks and incidence lists are released whether or not the run succeeded, and the status of
// the run is what the caller gets.
int tfe_morph_optimize(tfe_mesh_t& mesh, MorphingSpecification& specification) {
  const int status = run_whole_surface(mesh, specification);
  mesh.triangles.mark.release();
  tfe_mesh_free_vertex_edges(mesh);
  tfe_mesh_free_edge_faces(mesh);
  return status;
}

int tfe_morph_surface_optimize_failed(tfe_mesh_t& mesh, MorphingSpecification& specification,
                                      const tfe_intlist_t& failing, int r, bool heavy) {
  tfe_mesh_log(mesh, kVerboseMorphing, "Applying surface optimzation near vertices that failed to morph ...\n");
  TFE_TRY(prepare_tables(mesh));
  Owned<tfe_so_t> so;
  TFE_TRY(new_context(mesh, specification, so));
  tfe_so_set_max_dihedral_angle(*so, kStageDihedralAngle);
  // The density stage is left out here, and the zone's triangles are the ones stamped for the two
  // remaining stages.
  tfe_so_set_density_off(*so, true);
  so->protect_linked_vertices = true;
  so->protect_complexes = true;

  const double local_size = specification.local_size;
  tfe_intlist_t zone;
  TFE_TRY(tfe_morph_collect_surface_zone(mesh, failing, zone, r * local_size));
  for (const int f : zone) tfe_so_stamp_triangle(mesh, *so, f);
  // The sizes have to be written before the stages run. A corner shared by several triangles is
  // set more than once, to the same value.
  if (heavy) {
    for (const int f : zone) {
      for (const int v : mesh.triangles.vertices[f]) {
        tfe_mesh_set_vertex_size(mesh, v, std::span<const double>(&local_size, 1));
      }
    }
  }
  TFE_TRY(tfe_so_remove_slivers_and_min_edges(mesh, *so));
  return tfe_so_enhance_quality(mesh, *so);
}

// Collects first and marks afterwards with a new mark value, so that the pass can tell this zone
// from tetrahedra marked earlier.
int tfe_morph_volume_optimize_failed(tfe_mesh_t& mesh, MorphingSpecification& specification,
                                     const tfe_intlist_t& failing, int r) {
  tfe_mesh_log(mesh, kVerboseMorphing, "Applying volume optimzation near vertices that failed to morph ...\n");
  TFE_TRY(tfe_mesh_alloc_tetra_mark(mesh));
  tfe_intlist_t zone;
  TFE_TRY(tfe_morph_collect_volume_zone(mesh, failing, zone, r * specification.local_size));
  const std::uint8_t mark = tfe_mesh_next_tetra_mark(mesh);
  for (const int t : zone) {
    // The search may have crossed into excluded tetrahedra; they stay unmarked and so outside the
    // pass.
    if (!mesh.tetras.is_excluded(t)) mesh.tetras.mark[t] = mark;
  }
  return tfe_opt_run_morphing_pass(mesh, mark);
}

int tfe_morph_collect_surface_zone(tfe_mesh_t& mesh, const tfe_intlist_t& seeds, tfe_intlist_t& zone, double radius) {
  zone.clear();
  const std::uint32_t stamp = tfe_mesh_next_face_stamp(mesh);
  const std::uint32_t far = tfe_mesh_next_vertex_stamp(mesh);
  const std::uint32_t near = tfe_mesh_next_vertex_stamp(mesh);
  if (stamp == 0 || near == 0) return kFailure;
  // Seeds count as near from the start, so the loop below neither measures them nor adds their
  // triangles a second time.
  for (const int s : seeds) mesh.vertices.stamp[s] = near;
  for (const int s : seeds) TFE_TRY(add_triangles_at(mesh, s, stamp, zone));

  const double radius_sq = square(radius);
  // The zone is also the queue: triangles pushed inside the loop are visited later in it. An index
  // is needed, as growth may move the list's storage.
  for (int i = 0; i < zone.count(); ++i) {
    for (const int w : mesh.triangles.vertices[zone[i]]) {
      if (mesh.vertices.stamp[w] == near || mesh.vertices.stamp[w] == far) continue;
      const bool is_near = within(mesh, seeds, w, radius_sq);
      mesh.vertices.stamp[w] = is_near ? near : far;
      // With 5 local sizes of 0.1 the radius is 0.5: a vertex 0.4 from a seed brings in the
      // triangles round it, one 0.6 away does not. The triangle that led to the far vertex stays
      // in the zone, so the rim reaches beyond the radius.
      if (is_near) TFE_TRY(add_triangles_at(mesh, w, stamp, zone));
    }
  }
  return kOk;
}

int tfe_morph_collect_volume_zone(tfe_mesh_t& mesh, const tfe_intlist_t& seeds, tfe_intlist_t& zone, double radius) {
  zone.clear();
  const std::uint32_t triangle_stamp = tfe_mesh_next_face_stamp(mesh);
  const std::uint32_t stamp = tfe_mesh_next_tet_stamp(mesh);
  const std::uint32_t far = tfe_mesh_next_vertex_stamp(mesh);
  const std::uint32_t near = tfe_mesh_next_vertex_stamp(mesh);
  if (triangle_stamp == 0 || stamp == 0 || near == 0) return kFailure;
  for (const int s : seeds) mesh.vertices.stamp[s] = near;

  for (const int f : LiveIds(mesh.triangles)) {
    const Triangle face = mesh.triangles.vertices[f];
    // Only the seeds carry the near stamp at this point, so this picks the triangles with a seed
    // at a corner.
    if (std::ranges::none_of(face, [&](int v) { return mesh.vertices.stamp[v] == near; })) continue;
    mesh.triangles.stamp[f] = triangle_stamp;
    int positive = 0;
    int negative = 0;
    // Looks up the tetrahedra on the two sides of the triangle; a side left at 0 is ignored by
    // add_tetra.
    TFE_TRY(tfe_mesh_triangle_tetras(mesh, face, false, positive, negative));
    TFE_TRY(add_tetra(mesh, positive, stamp, zone, Start::Yes));
    TFE_TRY(add_tetra(mesh, negative, stamp, zone, Start::Yes));
  }

  // A corner already near scores once for that and once more for lying within the radius, so one near corner is
  // enough to cross a face; corners met for the first time need two within the radius.
  const double radius_sq = square(radius);
  for (int i = 0; i < zone.count(); ++i) {
    const int t = zone[i];
    for (int face = 0; face < 4; ++face) {
      int score = 0;
      for (const int w : outward_face(mesh.tetras.vertices[t], face)) {
        // A reference, so the verdict written here is seen by the faces visited later. A face with
        // one newly met corner within the radius and two far ones scores 1 and is not crossed, but
        // the next face with that corner scores 2 and is.
        std::uint32_t& mark = mesh.vertices.stamp[w];
        if (mark == near) ++score;
        if (mark == far) continue;
        const bool is_near = within(mesh, seeds, w, radius_sq);
        mark = is_near ? near : far;
        score += is_near ? 1 : 0;
      }
      if (score >= kZoneScoreToCross) TFE_TRY(add_tetra(mesh, mesh.tetras.neighbours[t][face], stamp, zone, Start::No));
    }
  }
  return kOk;
}

}  // namespace tfe
