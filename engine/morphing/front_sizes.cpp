/*
 * Grades the vertex sizes around the crack front: one size near it, another far away and a linear
 * change between. Two distances derived from the average front length bound the zones. A walk
 * through the tetrahedra starts at the triangles touching the front and sorts the vertices it
 * meets by their distance to the front's vertices, which are held in a grid. Only after the walk
 * has succeeded are sizes written, first the local and then the transition ones, and sizes not
 * given are filled into the specification on the way. Last, the live triangles are listed for
 * optimisation.
 */
#include "morphing/front_sizes.h"

#include <cmath>

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/stamps.h"
#include "kernel/search/point_grid.h"
#include "kernel/search/tetra_search.h"
#include "morphing/front_motion.h"

namespace tfe {
namespace {

constexpr double kDefaultNormalisedLocalSize = 0.667;
constexpr int kFewestSeeds = 2;

// What the walk from the front shares. The three vertex stamps tell a vertex already found near, one found far, and a
// seed.
struct FrontWalk {
  tfe_mesh_t& mesh;
  const MorphingSpecification& specification;
  double local_sq;
  double global_sq;
  std::uint32_t near;
  std::uint32_t far = 0;
  std::uint32_t seed = 0;
  std::uint32_t tetra_stamp = 0;
  tfe_intlist_t local;
  tfe_intlist_t transition;
  // Indexed by vertex id; the values are read for transition vertices only.
  List<double> distance_sq;
  tfe_intlist_t seeds;
  Owned<tfe_pointgrid_t> seed_grid;
  tfe_intlist_t queue;
};

bool stamped(const tfe_mesh_t& mesh, int v, std::uint32_t stamp) { return mesh.vertices.stamp[v] == stamp; }

// The vertices of the live crack-front edges, each once, into the local list.
int seed_front(FrontWalk& walk) {
  tfe_mesh_t& mesh = walk.mesh;
  const tfe_intlist_t& front_tags = walk.specification.crack_front_edge_tags;
  if (front_tags.empty()) return kFailure;
  for (const int e : LiveIds(mesh.edges)) {
    if (!front_tags.contains(mesh.edges.tag[e])) continue;
    for (const int v : mesh.edges.vertices[e]) {
      if (mesh.vertices.stamp.first_visit(v, walk.seed)) TFE_TRY(walk.local.push(v));
    }
  }
  return kOk;
}

// The seeds in a grid, so that each vertex is compared only with the seeds within the global distance of it. A vertex
// becomes local when any seed lies within the local distance, which the order of the comparisons does not change.
int index_seeds(FrontWalk& walk) {
  Box box;
  for (const int s : walk.seeds) box.include(walk.mesh.point(s));
  const double reach = std::sqrt(walk.global_sq);
  walk.seed_grid = tfe_pointgrid_new(walk.mesh, box.grown({reach, reach, reach}),
                                     {.root_cells = walk.seeds.count(), .expected_items = walk.seeds.count() + 1});
  if (!walk.seed_grid) return kNoMemory;
  for (const int s : walk.seeds) TFE_TRY(walk.seed_grid->insert(s));
  return kOk;
}

// Classifies the vertex once: near (local or transition) or far.
int classify(FrontWalk& walk, int w) {
  tfe_mesh_t& mesh = walk.mesh;
  const Vec3 p = mesh.point(w);
  const double reach = std::sqrt(walk.global_sq);
  bool local = false;
  double nearest = kInfinity;
  // The box reaches past the global distance at its corners, so the distance is tested again. With
  // local and global distances 2 and 5, the squared bounds are 4 and 25: a nearest seed at
  // distance 3 gives 9 and makes w a transition vertex.
  walk.seed_grid->for_each_in_box(Box{p, p}.grown({reach, reach, reach}), [&](int s) {
    const double d = squared_distance(mesh.point(s), p);
    if (d < walk.local_sq) {
      local = true;
    } else if (d < walk.global_sq) {
      nearest = std::min(nearest, d);
    }
  });
  if (!local && nearest == kInfinity) {
    mesh.vertices.stamp[w] = walk.far;
    return kOk;
  }
  mesh.vertices.stamp[w] = walk.near;
  walk.distance_sq[w] = local ? 0 : nearest;
  return local ? walk.local.push(w) : walk.transition.push(w);
}

int queue_tetra(FrontWalk& walk, int t) {
  // 0 means there is no tetrahedron on that side; the stamp lets each one enter the queue once.
  if (t == 0 || !walk.mesh.tetras.stamp.first_visit(t, walk.tetra_stamp)) return kOk;
  return walk.queue.push(t);
}

// A face with a near corner lets the walk into the tetrahedron beyond it.
int face_step(FrontWalk& walk, int t, int face) {
  tfe_mesh_t& mesh = walk.mesh;
  bool near = false;
  // All three corners are classified even after a near one is found. A face with far corners only
  // stops the walk there.
  for (const int w : outward_face(mesh.tetras.vertices[t], face)) {
    if (!stamped(mesh, w, walk.near) && !stamped(mesh, w, walk.far)) TFE_TRY(classify(walk, w));
    near = near || stamped(mesh, w, walk.near);
  }
  return near ? queue_tetra(walk, mesh.tetras.neighbours[t][face]) : kOk;
}

int walk_from_front(FrontWalk& walk) {
  tfe_mesh_t& mesh = walk.mesh;
  walk.tetra_stamp = tfe_mesh_next_tet_stamp(mesh);
  walk.far = tfe_mesh_next_vertex_stamp(mesh);
  walk.seed = tfe_mesh_next_vertex_stamp(mesh);
  if (walk.tetra_stamp == 0 || walk.seed == 0) return kFailure;

  TFE_TRY(seed_front(walk));
  if (walk.local.count() < kFewestSeeds) return kFailure;
  // A copy, because the walk goes on appending to the local list, where a front vertex can then
  // stand twice, while the seeds must stay as they are.
  TFE_TRY(walk.seeds.assign(std::span<const int>(walk.local.begin(), walk.local.end())));
  for (const int s : walk.seeds) walk.distance_sq[s] = 0;
  TFE_TRY(index_seeds(walk));

  // This scan has to end before the queue is worked off, as classifying a front vertex replaces
  // its seed stamp.
  for (const int f : LiveIds(mesh.triangles)) {
    const Triangle& face = mesh.triangles.vertices[f];
    if (std::ranges::none_of(face, [&](int v) { return stamped(mesh, v, walk.seed); })) continue;
    int positive = 0;
    int negative = 0;
    TFE_TRY(tfe_mesh_triangle_tetras(mesh, face, false, positive, negative));
    for (const int t : {positive, negative}) {
      if (t != 0 && !mesh.tetras.is_excluded(t)) TFE_TRY(queue_tetra(walk, t));
    }
  }
  // The queue grows during the loop, so its count is read anew each time and its entries are
  // reached by index.
  for (int i = 0; i < walk.queue.count(); ++i) {
    for (int face = 0; face < 4; ++face) TFE_TRY(face_step(walk, walk.queue[i], face));
  }
  return kOk;
}

// The mean size of the vertices of kept tetrahedra outside the near lists; the local size when there is none.
int far_field_size(tfe_mesh_t& mesh, const FrontWalk& walk, double local_size, double& size) {
  // The set holds a vertex once however many tetrahedra share it, so the mean is not weighted by
  // them.
  tfe_intset_t far;
  TFE_TRY(far.reserve(mesh.vertices.count));
  for (const int t : LiveIds(mesh.tetras)) {
    if (mesh.tetras.is_excluded(t)) continue;
    for (const int v : mesh.tetras.vertices[t]) TFE_TRY(far.insert(v));
  }
  for (const int v : walk.transition) far.remove(v);
  for (const int v : walk.local) far.remove(v);
  double sum = 0;
  for (const int v : far) sum += mesh.vertices.size[v];
  size = far.empty() ? local_size : sum / far.count();
  return kOk;
}

int write_sizes(tfe_mesh_t& mesh, MorphingSpecification& specification, const FrontWalk& walk, double local_distance,
                double global_distance, double average_front_length) {
  // A negative size stands for one not given. The value found is stored in the specification, so a
  // later call with the same specification reuses it. An average front length of 0.3 gives 0.2001.
  if (specification.local_size < 0) specification.local_size = kDefaultNormalisedLocalSize * average_front_length;
  const double hl = specification.local_size;
  for (const int v : walk.local) tfe_mesh_set_vertex_size(mesh, v, std::span<const double>(&hl, 1));

  // The local sizes just written do not enter this mean, which leaves out the local vertices.
  if (specification.global_size < 0) TFE_TRY(far_field_size(mesh, walk, hl, specification.global_size));
  const double hg = specification.global_size;
  tfe_mesh_log(mesh, kVerboseMorphing, "Volume morphing: local target mesh size: %f \n", hl);
  tfe_mesh_log(mesh, kVerboseMorphing, "Volume morphing: global target mesh size: %f \n", hg);

  for (const int v : walk.transition) {
    const double d = std::sqrt(walk.distance_sq[v]);
    // The divisor is positive here, since a transition vertex lies at or beyond the local distance
    // and below the global one. With distances 2 and 5, hl = 1 and hg = 4, a vertex at 3 gets 1/3
    // * 3 + 1 = 2.
    const double size = (d - local_distance) / (global_distance - local_distance) * (hg - hl) + hl;
    tfe_mesh_set_vertex_size(mesh, v, std::span<const double>(&size, 1));
  }
  return kOk;
}

int list_triangles_to_optimise(const tfe_mesh_t& mesh, MorphingSpecification& specification) {
  tfe_intlist_t& triangles = specification.triangles_to_optimise;
  triangles.clear();
  // The total count bounds the number of live triangles, so the pushes below have room reserved.
  TFE_TRY(triangles.reserve(mesh.triangles.count));
  for (const int f : LiveIds(mesh.triangles)) triangles.push_reserved(f);
  return kOk;
}

}  // namespace

int tfe_morph_volume(tfe_mesh_t& mesh, MorphingSpecification& specification, int front_edges,
                     double average_front_length) {
  if (front_edges < 1) return kFailure;
  const double local_distance = specification.local_size_layers * average_front_length;
  const double global_distance =
      (specification.local_size_layers + specification.size_transition_layers) * average_front_length;
  FrontWalk walk{.mesh = mesh,
                 .specification = specification,
                 .local_sq = square(local_distance),
                 .global_sq = square(global_distance),
                 .near = tfe_mesh_next_vertex_stamp(mesh)};
  TFE_TRY(walk.local.reserve(mesh.vertices.count + 1));
  TFE_TRY(walk.transition.reserve(mesh.vertices.count + 1));
  // The extra entry makes the highest vertex id a valid index.
  TFE_TRY(walk.distance_sq.assign(mesh.vertices.count + 1, 0.0));
  tfe_mesh_log(mesh, kVerboseMorphing, "Volume morphing: local mesh size distance: %f \n", local_distance);
  tfe_mesh_log(mesh, kVerboseMorphing, "Volume morphing: global mesh size distance: %f \n", global_distance);

  TFE_TRY(walk_from_front(walk));
  TFE_TRY(write_sizes(mesh, specification, walk, local_distance, global_distance, average_front_length));
  return list_triangles_to_optimise(mesh, specification);
}

}  // namespace tfe
