/*
 * Carries out one morphing pass, from the host's targets to a mesh whose seam is cut open again.
 * tfe_morph_apply refuses unusable input, saves the targets and hands a Pass to run_pass, whose
 * steps share that record and depend on their order: list and measure the front, seal the seam,
 * lay the cover, make the thin layer, walk the front, grade the sizes, then optimise and reopen.
 * Refusals by the layer or the walk are dropped, while lack of memory or an interrupt ends the
 * pass. The other functions prepare the ids, sizes and tables that a pass relies on.
 */
#include "morphing/morphing_pass.h"

#include <optional>

#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/elements.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "morphing/cover.h"
#include "morphing/edge_length_check.h"
#include "morphing/front_motion.h"
#include "morphing/front_sizes.h"
#include "morphing/morphing_optimisation.h"
#include "morphing/seam_lists.h"
#include "morphing/seam_rebuild.h"
#include "morphing/seam_relaxation.h"
#include "morphing/seam_sealing.h"

namespace tfe {
namespace {

// A starting capacity for the id map: 10 targets reserve 80 entries.
constexpr int kOutputMapEntriesPerTarget = 8;
// Negative, so it cannot be mistaken for a measured length; the front measurement tests for it
// with a simple sign check.
constexpr double kUnsetLength = -1;

// What one pass holds; all of it goes when the pass returns.
struct Pass {
  tfe_mesh_t& mesh;
  MorphingSpecification& specification;
  Owned<tfe_smo_t> smo;
  Owned<tfe_seam_crack_t> seam;
  Owned<tfe_cover_t> cover;
  std::optional<MorphEdgeLengths> edge_lengths;  // while the edge-length check is on
  tfe_intlist_t front_vertices;                  // of the linear targets, in target order
  tfe_intlist_t front_edges;                     // between consecutive ones; 0 where they are not joined
  List<MorphLayerRecord> layer;
  int front_edge_count = 0;
  double min_length = kUnsetLength;
  double average_length = 0;
  // Separates the vertices present before the cover from those the cover adds, and serves as the
  // upper bound on target ids when the walk counts its increments.
  int vertices_before_cover = 0;
};

// Puts the host's targets back when the pass ends, whichever way: the pass renames their vertices in the engine's
// numbering, which an update that keeps the targets must not see.
class HostTargets {
 public:
  explicit HostTargets(MorphingSpecification& specification) : specification_(specification) {}
  // Not copyable, as two guards on one specification would each swap their targets in.
  HostTargets(const HostTargets&) = delete;
  HostTargets& operator=(const HostTargets&) = delete;
  ~HostTargets() {
    // Swapping needs no copy to be made while leaving the scope. If the save failed, the flag is
    // still false and the targets stay as they are.
    if (saved_) specification_.targets.swap(copy_);
  }

  // Must succeed before the pass changes a target; the flag is set last, so a partial copy is
  // never put back.
  [[nodiscard]] int save() {
    TFE_TRY(
        copy_.assign(std::span<const MorphingTarget>(specification_.targets.begin(), specification_.targets.end())));
    saved_ = true;
    return kOk;
  }

 private:
  MorphingSpecification& specification_;
  List<MorphingTarget> copy_;
  bool saved_ = false;
};

// The walk of the front and the move back of the layer refuse vertices as a matter of course; only a lack of memory
// or the host's stop ends the pass.
int only_serious(int status) { return status == kNoMemory || status == kInterrupted ? status : kOk; }

bool is_linear_target(const MorphingSpecification& specification, const MorphingTarget& target) {
  return target.vertex <= specification.linear_vertex_count;
}

// Gives the highest vertex id used by a kept tetrahedron, not the number of vertices in use: a
// single tetrahedron with corners 1, 4, 7 and 9 gives 9. The result then serves as a bound on ids.
// Without a kept tetrahedron it is 0.
int linear_vertex_count(const tfe_mesh_t& mesh) {
  int count = 0;
  for (const int t : LiveIds(mesh.tetras)) {
    if (mesh.tetras.is_excluded(t)) continue;
    for (const int v : mesh.tetras.vertices[t]) count = std::max(count, v);
  }
  return count;
}

void report_frame(const tfe_mesh_t& mesh) {
  const Frame& frame = mesh.frame;
  for (int axis = 0; axis < 3; ++axis)
    tfe_mesh_log(mesh, kVerboseMorphing, "tfe->alpha[%d] =  %f \n", axis, frame.offset[axis]);
  // The frame has one scale for the three axes, so the same value is logged three times.
  for (int axis = 0; axis < 3; ++axis)
    tfe_mesh_log(mesh, kVerboseMorphing, "tfe->beta[%d] =  %f \n", axis, frame.scale);
  tfe_mesh_log(mesh, kVerboseMorphing, "Mesh gradation =  %f \n", mesh.params.gradation);
}

// Targets that cannot name a vertex or a point are refused before anything changes.
int check_targets(const tfe_mesh_t& mesh, const MorphingSpecification& specification) {
  for (const MorphingTarget& target : specification.targets) {
    // Finiteness is tested in the mesh frame, because that is the form in which the walk uses the
    // position.
    if (target.vertex < 1 || !is_finite(mesh.frame.from_input(target.position))) return kFailure;
  }
  return kOk;
}

// The engine ids of the targets that name output vertices.
int map_output_ids(MorphingSpecification& specification) {
  // Without a map the targets are taken to hold engine ids already.
  if (!specification.output_vertex_map) return kOk;
  for (MorphingTarget& target : specification.targets) {
    if (!is_linear_target(specification, target)) continue;
    const int* engine = specification.output_vertex_map->find(target.vertex);
    // A number the map does not know fails the pass. Targets renamed before that are put back by
    // HostTargets.
    if (engine == nullptr) return kFailure;
    target.vertex = *engine;
  }
  return kOk;
}

// The front as the targets give it: their vertices, and the surface edge between each and the next.
int list_front(Pass& pass) {
  tfe_mesh_t& mesh = pass.mesh;
  MorphingSpecification& specification = pass.specification;
  const List<MorphingTarget>& targets = specification.targets;
  for (int i = 1; i < targets.count(); ++i) pass.front_edge_count += targets[i].vertex <= mesh.vertices.count ? 1 : 0;
  TFE_TRY(pass.front_vertices.reserve(pass.front_edge_count + 1));
  TFE_TRY(pass.front_edges.reserve(pass.front_edge_count + 1));
  TFE_TRY(map_output_ids(specification));

  for (const MorphingTarget& target : targets) {
    if (!is_linear_target(specification, target)) {
      // Targets above the linear vertices are left out of the front, and the specification records
      // that there were some.
      specification.linear_targets = false;
      continue;
    }
    // The edge is pushed before its second vertex, so entry i joins front vertices i and i + 1,
    // and there is one edge entry fewer than vertices. A target left out in between does not break
    // the chain: its neighbours in the list are looked up as a pair.
    if (!pass.front_vertices.empty())
      TFE_TRY(pass.front_edges.push(tfe_mesh_find_surface_edge(mesh, {pass.front_vertices.back(), target.vertex})));
    TFE_TRY(pass.front_vertices.push(target.vertex));
  }
  tfe_morph_crack_front_lengths(mesh, pass.front_edges, pass.min_length, pass.average_length);
  tfe_mesh_log(mesh, kVerboseMorphing, "Average crack front length =  %f \n", pass.average_length);
  // The walk is cut into steps of about one average front edge, which a front without length does not have, and a
  // target too far away would need more of them than can be held. The pass drops the walk's refusals, so these are
  // refused here, before anything changes.
  int increments = 0;
  TFE_TRY(tfe_morph_increment_count(mesh, specification, pass.average_length, mesh.vertices.count, increments));
  // A negative size means unset. An average of 0.2 and a normalised size of 0.5 give 0.1. The
  // value stays in the specification after the pass, since only the targets are put back, so a
  // later pass finds it set.
  if (specification.local_size < 0)
    specification.local_size = pass.average_length * specification.normalised_local_size;
  return kOk;
}

// The front goes into the seam record first, then the surfaces are located, then sealed. Sealing
// changes the mesh, so the hashes are dropped and the topology is rebuilt before anything else
// reads it.
int seal_seam(Pass& pass) {
  tfe_mesh_t& mesh = pass.mesh;
  tfe_seam_crack_t& seam = *pass.seam;
  TFE_TRY(tfe_seam_set_front(mesh, seam, pass.front_edges, pass.min_length, pass.average_length));
  TFE_TRY(tfe_seam_locate_surfaces(mesh, seam));
  TFE_TRY(tfe_seam_seal(mesh, seam));
  tfe_mesh_free_hashes(mesh);
  return tfe_morph_rebuild_topology(mesh);
}

int cover_outer_surface(Pass& pass) {
  // Has to be read before the cover is laid, which can add vertices.
  pass.vertices_before_cover = pass.mesh.vertices.count;
  pass.cover = tfe_cover_new();
  if (!pass.cover) return kNoMemory;
  // The seam record is brought up to date after sealing, because the cover is laid from it.
  TFE_TRY(tfe_seam_refresh(pass.mesh, *pass.seam));
  return tfe_cover_lay(pass.mesh, *pass.cover, *pass.seam, pass.min_length);
}

int make_thin_layer(Pass& pass) {
  tfe_mesh_t& mesh = pass.mesh;
  const tfe_seam_crack_t& seam = *pass.seam;
  tfe_mesh_log(mesh, kVerboseMorphing, "Creating thin layer near crack front ...\n");
  TFE_TRY(pass.layer.reserve(pass.front_edge_count + 1));
  const int vertices_before_layer = mesh.vertices.count;
  // Stays a failure when the seam has no front edge; that is logged below, but it does not end the
  // pass.
  int status = kFailure;
  if (!seam.front_edges.empty()) {
    status = tfe_morph_create_thin_layer(mesh, *pass.smo, pass.specification, seam.front_edges, seam.front_vertices,
                                         pass.layer);
    // The repair depends on whether vertices were added, not on the status, so a layer that was
    // only partly made is repaired too. Vertices with ids above the old count are the new ones.
    if (mesh.vertices.count != vertices_before_layer) {
      const int repair = tfe_morph_fix_layer(mesh, *pass.smo, pass.specification, seam.front_edges, seam.front_vertices,
                                             vertices_before_layer, pass.layer);
      // The first failure is kept; the repair's status counts only if the creation went well.
      status = status != kOk ? status : repair;
    }
  }
  if (status != kOk)
    tfe_mesh_log(mesh, kVerboseMorphing, "Failed to create a complete layer behind the crack front!\n");
  return only_serious(status);
}

int walk_front(Pass& pass) {
  tfe_mesh_t& mesh = pass.mesh;
  tfe_mesh_log(mesh, kVerboseMorphing, "Morphing crack front nodes ...\n");
  bool used_fallback = false;
  TFE_TRY(
      only_serious(tfe_morph_incremental(mesh, *pass.smo, *pass.cover, *pass.seam, pass.specification, pass.min_length,
                                         pass.average_length, pass.vertices_before_cover, used_fallback)));
  // The layer records were written before the walk. A fall-back has since optimised the mesh round
  // the front, so the move back is done only when there was none.
  if (used_fallback) return kOk;
  tfe_mesh_log(mesh, kVerboseMorphing, "Morphing nodes to previous crack locations ...\n");
  return only_serious(tfe_morph_to_previous_locations(mesh, *pass.smo, pass.layer));
}

// Optimises, drops the covering layer and what only it used, and cuts the seam open again.
int finish_mesh(Pass& pass) {
  tfe_mesh_t& mesh = pass.mesh;
  tfe_mesh_log(mesh, kVerboseMorphing, "Optimizing mesh ...\n");
  TFE_TRY(tfe_morph_optimize(mesh, pass.specification));
  TFE_TRY(tfe_mesh_purge_excluded_tets(mesh));
  TFE_TRY(tfe_morph_flag_orphans(mesh));
  TFE_TRY(tfe_mesh_compress_tetra_all(mesh));
  TFE_TRY(tfe_mesh_compress_triangles_all(mesh));
  TFE_TRY(tfe_mesh_compress_edges_all(mesh));
  TFE_TRY(tfe_mesh_compress_vertices_all(mesh));
  tfe_mesh_free_hashes(mesh);
  TFE_TRY(tfe_morph_rebuild_topology(mesh));
  return tfe_seam_build(mesh, *pass.seam, tfe_seam_relaxing_move(*pass.smo));
}

// A step that returns an error ends the pass at once, and what the Pass owns is released by its
// destructor.
int run_pass(Pass& pass) {
  tfe_mesh_t& mesh = pass.mesh;
  MorphingSpecification& specification = pass.specification;
  if (specification.pass_count == 0) report_frame(mesh);

  // The count below asks whether a tetrahedron is excluded, so the flags have to exist first.
  TFE_TRY(tfe_mesh_alloc_tetra_flags(mesh));
  specification.linear_vertex_count = linear_vertex_count(mesh);
  tfe_mesh_log(mesh, kVerboseMorphing, "Volume morphing number of linear vertices: %d \n",
               specification.linear_vertex_count);
  TFE_TRY(tfe_morph_rebuild_topology(mesh));
  // Done on the mesh before the seam is sealed or covered, so the sizes come from the surface as
  // it was handed in.
  TFE_TRY(tfe_morph_vertex_sizes(mesh));

  // Counted before the steps that can fail, so a pass that is cut short is counted too.
  ++specification.pass_count;
  tfe_mesh_log(mesh, kVerboseMorphing, "Mesh morphing number:  %d \n", specification.pass_count);
  pass.smo = tfe_smo_new();
  pass.seam = tfe_seam_new();
  if (!pass.smo || !pass.seam) return kNoMemory;

  TFE_TRY(list_front(pass));
  TFE_TRY(seal_seam(pass));
  TFE_TRY(cover_outer_surface(pass));
  if (tfe_morph_edge_length_check_on()) {
    // Recorded after sealing and covering but before the layer and the walk move anything, so the
    // check at the end has lengths from before the morphing to compare with.
    pass.edge_lengths.emplace();
    // A failed recording leaves the record empty, which the verification passes.
    static_cast<void>(tfe_morph_record_edge_lengths(mesh, specification, *pass.edge_lengths));
  }
  TFE_TRY(make_thin_layer(pass));
  TFE_TRY(walk_front(pass));
  // Comes after the walk, as the sizes are graded by distance from the front's new place, and
  // before the optimisation, which works on the list of triangles filled here.
  TFE_TRY(tfe_morph_volume(mesh, specification, pass.front_edge_count, pass.average_length));
  TFE_TRY(finish_mesh(pass));

  if (pass.edge_lengths) {
    const int status = tfe_volume_morphing_verify_edge_lengths(mesh, specification, *pass.edge_lengths);
    if (status != kNoMemory) return status;
  }
  tfe_mesh_log(mesh, kVerboseMorphing, "Mesh morphing completed...\n");
  return pass.edge_lengths ? kNoMemory : kOk;
}

}  // namespace

int tfe_morph_apply(tfe_mesh_t& mesh) {
  tfe_mesh_log(mesh, kVerboseMorphing, "Applying mesh morphing Version 4.4 April 25, 2023 ...\n");
  MorphingSpecification* specification = mesh.params.morphing_specification;
  // Sends the reason to the host and gives back the status, so a refusal is a single return
  // statement. The refusals come before the targets are saved or the mesh is touched.
  const auto refuse = [&](const char* why) {
    tfe_mesh_send_message(mesh, -kMessageError, why);
    return kFailure;
  };
  if (specification == nullptr) {
    return refuse("Morphing is on without a morphing specification: give the session one, or set morph to no\n");
  }
  if (specification->targets.empty()) {
    return refuse("The morphing specification has no target: give the new positions of the crack front vertices\n");
  }
  // Every size written here is one value.
  if (mesh.params.is_anisotropic()) return refuse("Morphing needs an isotropic metric: set metric to isotropic\n");
  if (check_targets(mesh, *specification) != kOk) {
    return refuse("A morphing target has a vertex id below 1, or a position that is not finite\n");
  }

  // Declared before the Pass and therefore destroyed after it, so the targets are put back once
  // the pass has released what it holds.
  HostTargets host_targets(*specification);
  TFE_TRY(host_targets.save());
  Pass pass{.mesh = mesh, .specification = *specification};
  return run_pass(pass);
}

void tfe_morph_forget_output_ids(tfe_mesh_t& mesh) {
  if (mesh.params.morphing_specification != nullptr) mesh.params.morphing_specification->output_vertex_map.reset();
}

// Holds only until the next pass, which works the count out again from the tetrahedra.
int tfe_morph_set_linear_vertex_count(tfe_mesh_t& mesh, int count) {
  if (mesh.params.morphing_specification == nullptr) return kFailure;
  mesh.params.morphing_specification->linear_vertex_count = count;
  return kOk;
}

// Maps output numbers to engine ids for the vertices of the crack-front edges, which is what
// map_output_ids looks up when a pass starts. Targets elsewhere are not in the map.
int tfe_morph_map_output_vertex_ids(tfe_mesh_t& mesh, const LabelArray& output_numbers) {
  MorphingSpecification* specification = mesh.params.morphing_specification;
  if (specification == nullptr || !specification->has_crack_front_tags()) return kFailure;
  std::optional<tfe_intmap_t>& map = specification->output_vertex_map;
  // An existing map is emptied and used again, so entries of an earlier output do not linger.
  if (map) {
    map->clear();
  } else {
    map.emplace();
  }
  TFE_TRY(map->reserve(std::max(1, kOutputMapEntriesPerTarget * specification->targets.count())));
  for (const int e : LiveIds(mesh.edges)) {
    if (!specification->crack_front_edge_tags.contains(mesh.edges.tag[e])) continue;
    for (const int v : mesh.edges.vertices[e]) {
      const int output = output_numbers[v];
      // A number of 0 or less means the vertex has no output number. A vertex shared by two front
      // edges comes up twice, with the same number and id.
      if (output > 0) TFE_TRY(map->add_new(output, v));
    }
  }
  return kOk;
}

void tfe_morph_crack_front_lengths(const tfe_mesh_t& mesh, std::span<const int> edges, double& shortest,
                                   double& average) {
  // Stays negative when there is no joined edge. The average is 0 for an empty list, which
  // tfe_morph_increment_count then refuses.
  shortest = kUnsetLength;
  double sum = 0;
  for (const int e : edges) {
    if (e == 0) continue;
    const Edge& ends = mesh.edges.vertices[e];
    const double length = distance(mesh.point(ends[0]), mesh.point(ends[1]));
    shortest = shortest < 0 ? length : std::min(shortest, length);
    sum += length;
  }
  average = edges.empty() ? 0 : sum / static_cast<double>(edges.size());
}

// Sets a vertex's size to the mean length of the triangle sides that meet there. In a lone
// triangle with sides 3, 4 and 5, the corner between 3 and 4 gets (3 + 4) / 2 = 3.5. A side shared
// by two triangles enters twice, and so weighs more than one on an open border.
int tfe_morph_vertex_sizes(tfe_mesh_t& mesh) {
  if (!mesh.vertices.size.exists()) return kFailure;
  List<double> sums;
  List<int> counts;
  // One entry more than there are vertices, because ids start at 1.
  TFE_TRY(sums.assign(mesh.vertices.count + 1, 0.0));
  TFE_TRY(counts.assign(mesh.vertices.count + 1, 0));
  for (const int f : LiveIds(mesh.triangles)) {
    const Triangle& corners = mesh.triangles.vertices[f];
    for (int i = 0; i < 3; ++i) {
      const int v = corners[i];
      sums[v] += distance(mesh.point(v), mesh.point(corners[(i + 1) % 3])) +
                 distance(mesh.point(v), mesh.point(corners[(i + 2) % 3]));
      counts[v] += 2;
    }
  }
  for (int v = 1; v <= mesh.vertices.count; ++v) {
    // Vertices on no live triangle keep the size they had, which also avoids dividing by zero.
    if (counts[v] > 0) mesh.vertices.size[v] = sums[v] / counts[v];
  }
  return kOk;
}

// Brings the connectivity, incidence lists, stamps and subdomain maps in line with the current
// mesh. It is called at the start of a pass, after sealing and after the last compaction, since
// these steps leave the earlier tables behind the mesh.
int tfe_morph_rebuild_topology(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  TFE_TRY(tfe_mesh_refresh_vertex_tetra(mesh));
  TFE_TRY(tfe_mesh_alloc_face_stamp(mesh));
  TFE_TRY(tfe_mesh_build_subdomain_map(mesh));
  TFE_TRY(tfe_mesh_build_input_subdomain_map(mesh));
  return tfe_mesh_alloc_tetra_flags(mesh);
}

// Deletes the vertices that no counted tetrahedron uses, and the triangles that are untagged or
// have such a vertex as a corner. Slots are only released here; the ids do not change until the
// caller compacts.
int tfe_morph_flag_orphans(tfe_mesh_t& mesh) {
  List<bool> used;
  TFE_TRY(used.assign(mesh.vertices.count + 1, false));
  for (const int t : LiveIds(mesh.tetras)) {
    // Tetrahedra that are excluded or do not lead an element do not keep their vertices alive.
    if (mesh.tetras.is_excluded(t) || !tfe_mesh_leads_element(mesh, t)) continue;
    for (const int v : mesh.tetras.vertices[t]) used[v] = true;
  }
  // Deleted through the stores' own accounting, so that the compactions that follow see them.
  for (int v = mesh.vertices.count; v >= 1; --v) {
    if (!used[v] && !mesh.vertices.is_deleted(v)) tfe_mesh_delete_vertex(mesh, v);
  }
  for (int f = mesh.triangles.count; f >= 1; --f) {
    if (mesh.triangles.is_deleted(f)) continue;
    const Triangle& corners = mesh.triangles.vertices[f];
    // One unused corner is enough to drop a tagged triangle, as that vertex has just been deleted
    // and the triangle would refer to nothing.
    const bool kept = mesh.triangles.tag[f] != 0 && std::ranges::all_of(corners, [&](int v) { return used[v]; });
    if (!kept) {
      mesh.triangles.set(f, TriangleFlag::Deleted);
      release_slot(mesh.triangles, f);
    }
  }
  return kOk;
}

}  // namespace tfe
