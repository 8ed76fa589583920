/*
 * Reads the input into pending lists and measures it on the way, then builds the start mesh from
 * those measures. Points come first, because edges and faces look up their positions and may mark
 * them as required. Faces come before seeds, because a seed names its triangle. One job object
 * carries the reader, the pending lists and the measures through the steps, and the first step
 * that fails ends the import with its code.
 */
#include "pipeline/surface_import.h"

#include "insertion/armor.h"
#include "insertion/flow_box.h"
#include "insertion/normalisation.h"
#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/geometry/metric.h"
#include "kernel/mesh/growth.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/search/voxel_grid.h"
#include "pipeline/import_sizes.h"
#include "session/messages.h"

namespace tfe {
namespace {

struct SurfaceImport {
  const InputReader& input;
  PendingEntities& pending;
  // Grows with each record that is read. Its box and shortest length are complete only after the
  // faces.
  InputMeasures measures{};

  const Vec3& position(int point) const { return pending.points[point].position; }
};

template <std::size_t N>
void require_points(PendingEntities& pending, const InputElement<N>& element) {
  // The flag is only ever set here, so a point stays required once one element, or its own input
  // record, asks for it.
  if (!element.required) return;
  for (const int point : element.vertices) pending.points[point].required = true;
}

int read_points(SurfaceImport& job) {
  TFE_TRY(job.pending.points.reserve(job.input.kept_vertices()));
  return read_kept_vertices(job.input, job.measures, [&](int index, const InputVertex& vertex) {
    // Elements name a point by its place in this list, which can differ from its input index when
    // vertices are left out. The input index is kept in the record for the host and the seeds.
    job.pending.points.push_reserved(
        {.position = vertex.position, .input_id = index, .tag = vertex.tag, .required = vertex.required});
    return kOk;
  });
}

int read_edges(SurfaceImport& job) {
  TFE_TRY(job.pending.edges.reserve(job.input.counts().edges));
  for (int index = 1; index <= job.input.counts().edges; ++index) {
    InputElement<2> edge;
    TFE_TRY(job.input.read_edge(index, edge));
    require_points(job.pending, edge);
    job.measures.add_side(job.position(edge.vertices[0]), job.position(edge.vertices[1]));
    job.pending.edges.push_reserved(
        {.vertices = edge.vertices, .input_id = index, .tag = edge.tag, .required = edge.required});
  }
  return kOk;
}

// Its position among the records is its input id.
void append_triangle(SurfaceImport& job, PendingTriangle record) {
  const auto [a, b, c] = record.vertices;
  job.measures.add_sides(job.position(a), job.position(b), job.position(c));
  // Counted before the push, so the first record gets id 1.
  record.input_id = job.pending.triangles.count() + 1;
  job.pending.triangles.push_reserved(record);
}

int read_faces(SurfaceImport& job) {
  const InputCounts& counts = job.input.counts();
  // The pushes below have no way to report a lack of room, so this must cover the plain triangles
  // and two more for each quadrangle.
  TFE_TRY(job.pending.triangles.reserve(counts.all_triangles()));
  TFE_TRY(job.pending.quadrangles.reserve(counts.quadrangles));
  for (int index = 1; index <= counts.triangles; ++index) {
    InputElement<3> triangle;
    TFE_TRY(job.input.read_triangle(index, triangle));
    require_points(job.pending, triangle);
    append_triangle(job, {.vertices = triangle.vertices, .tag = triangle.tag, .required = triangle.required});
  }
  for (int index = 1; index <= counts.quadrangles; ++index) {
    InputElement<4> quadrangle;
    TFE_TRY(job.input.read_quadrangle(index, quadrangle));
    job.pending.quadrangles.push_reserved({.vertices = quadrangle.vertices});
    const auto [a, b, c, d] = quadrangle.vertices;
    // The quadrangle is cut along its diagonal from a to c. After 10 plain triangles, quadrangle 1
    // becomes triangles 11 and 12, and quadrangle 2 becomes 13 and 14.
    append_triangle(job, {.vertices = {a, b, c}, .quadrangle = index, .tag = quadrangle.tag});
    append_triangle(job, {.vertices = {a, c, d}, .quadrangle = index, .tag = quadrangle.tag});
  }
  return kOk;
}

// A seed is keyed by the input ids of its triangle, wound so that the normal points into the region.
int read_seeds(tfe_subdomain_t& subdomain, const InputReader& input) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  const int count = input.counts().descriptions;
  TFE_TRY(tfe_mesh_reserve_input_subdomain_descriptions(mesh, count));
  for (int index = 1; index <= count; ++index) {
    InputDescription seed;
    TFE_TRY(input.read_description(index, seed));
    // A seed without a triangle adds no description, but the seeds after it keep their own input
    // index.
    if (seed.triangle == 0) continue;

    // Plain triangles were stored first and in input order, so the input index of a triangle is
    // also its record number.
    Triangle key = subdomain.pending.triangles[seed.triangle].vertices;
    for (int& point : key) point = subdomain.pending.points[point].input_id;
    int id = 0;
    // Only a negative orientation keeps the triangle's own winding; zero is treated like a
    // positive one.
    TFE_TRY(tfe_mesh_add_input_subdomain_description(mesh, seed.orientation < 0 ? key : reversed(key), seed.tag, id));
    mesh.input_descriptions.records[id].input_index = index;
    // Covers every seed of the input, the skipped ones too, but is set only when at least one was
    // added.
    subdomain.ids.descriptions = {1, count};
  }
  return kOk;
}

// The box of the model when the input, or the run, puts a flow box around it.
std::optional<Box> model_box(const MeshParameters& params, const SurfaceImport& job) {
  // The measures still hold the model's own box, since the enlarging works on a copy.
  if (params.create_cfd_box != 0) return job.measures.box();
  if (params.given_cfd_box.empty()) return std::nullopt;
  Box box;
  for (const PendingTriangle& triangle : job.pending.triangles) {
    // Triangles with these tags form the given flow box itself, so they must not widen the box of
    // the model.
    if (params.given_cfd_box.contains(triangle.tag)) continue;
    for (const int point : triangle.vertices) box.include(job.position(point));
  }
  return box;
}

// The largest size that a point of the surface asks for, in input units: along its coarsest axis for a metric.
double coarsest_point_size(const PendingEntities& pending) {
  double coarsest = 0;
  for (int point = 1; point <= pending.points.count(); ++point) {
    double size = 0;
    if (pending.metrics.empty()) {
      size = pending.sizes[point];
    } else {
      tfe_metric_t metric;
      tfe_metric_set_tensor(metric, pending.metrics[point]);
      if (!tfe_metric_is_empty(metric)) size = tfe_metric_max_size(metric);
    }
    // Sizes at or beyond the unbounded mark express no wish and are passed over. When no point has
    // a usable size, the result is 0.
    if (size < kUnbounded) coarsest = std::max(coarsest, size);
  }
  return coarsest;
}

int build_voxel_grid(tfe_mesh_t& mesh, const SurfaceImport& job, const Box& box) {
  // At least one cell, even for a surface so small that the estimate comes out at zero.
  const int cells_per_axis = std::max(1, tfe_voxgrid_cells_per_axis(job.pending.triangles.count()));
  Owned<tfe_voxgrid_t> grid = tfe_voxgrid_new(box, cells_per_axis);
  if (!grid) return kNoMemory;
  for (const PendingTriangle& triangle : job.pending.triangles) {
    const auto [a, b, c] = triangle.vertices;
    tfe_voxgrid_mark_triangle(*grid, job.position(a), job.position(b), job.position(c));
  }
  // All triangles must be marked by now, as the flood tells the exterior from the surface by the
  // marked cells.
  TFE_TRY(tfe_voxgrid_flood_exterior(*grid));
  mesh.voxel_grid = std::move(grid);
  return kOk;
}

int insert_secondary_armor(tfe_mesh_t& mesh, const PendingEntities& pending) {
  int resolution = 0;
  TFE_TRY(tfe_armor_create_secondary_grid(mesh, pending.points.count(), resolution));
  // A resolution of 0 means that there is no grid to take sizes. The insertion below runs all the
  // same.
  if (resolution != 0) {
    for (int point = 1; point <= pending.points.count(); ++point) {
      tfe_armor_set_secondary_size(mesh, pending.points[point].position, pending.size_values(point));
    }
  }
  return tfe_armor_insert_secondary(mesh);
}

int build_start_mesh(tfe_subdomain_t& subdomain, const SurfaceImport& job) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  const MeshParameters& params = mesh.params;
  const bool creates_box = params.create_cfd_box != 0;

  Box box = job.measures.box();
  if (creates_box) TFE_TRY(tfe_box_enlarge(params.create_cfd_box, params.create_cfd_box_symmetry, box));
  TFE_TRY(tfe_box_normalise_coordinates(mesh, box, job.measures.shortest_length()));

  // Inside a created box the exterior of the model is meshed too, so there is nothing for voxels to tell.
  if (!creates_box) TFE_TRY(build_voxel_grid(mesh, job, box));
  TFE_TRY(tfe_armor_insert_primary(mesh, job.pending.points.count()));
  // Must come before the secondary and third armor, which read the pending sizes or metrics.
  TFE_TRY(tfe_import_sizes_and_weights(subdomain, box));
  if (creates_box) TFE_TRY(tfe_box_insert_triangles(mesh));
  TFE_TRY(insert_secondary_armor(mesh, job.pending));

  if (const std::optional<Box> model = model_box(params, job)) {
    TFE_TRY(tfe_armor_insert_third(mesh, *model, coarsest_point_size(job.pending)));
    tfe_armor_drop_mesh_hashes(mesh);
  }
  tfe_session_log(subdomain.session, kVerboseDetails, "niv em : %d \n", mesh.vertices.count);
  return kOk;
}

}  // namespace

int tfe_import_surface(tfe_subdomain_t& subdomain, const InputReader& input) {
  SurfaceImport job{.input = input, .pending = subdomain.pending};
  TFE_TRY(read_points(job));
  TFE_TRY(read_edges(job));
  TFE_TRY(read_faces(job));
  // Triangle ids above this base are halves of quadrangles; those up to it are triangles of the
  // input.
  subdomain.mesh->quadrangle_reference_base = input.counts().triangles;
  TFE_TRY(read_seeds(subdomain, input));
  TFE_TRY(build_start_mesh(subdomain, job));
  return input.counts().quadrangles > 0 ? tfe_surface_complex_store_alloc(*subdomain.mesh) : kOk;
}

}  // namespace tfe
