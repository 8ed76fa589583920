/*
 * Sets the capacities of the entity stores and opens ranges of vertex ids. Growth asks for
 * somewhat more than is needed and falls back to the exact need, both through the one reallocation
 * function, where a capacity of 0 means that the store is left alone. Preparing for an insertion
 * first makes room, then shifts the vertices above the box watermark upwards, so that the new ids
 * follow the watermark without a gap. That shift changes existing vertex ids, so the references to
 * them are renumbered in the same call.
 */
#include "kernel/mesh/growth.h"

#include <limits>

#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/vertex_renumbering.h"

namespace tfe {
namespace {

// Large enough that the start mesh and small runs never grow.
constexpr Capacities kFirstCapacities{.vertices = 11000, .edges = 100, .triangles = 300, .tetras = 7000};
constexpr double kGrowthFactor = 1.1;
// One less than the largest int, so that the id just past the last one, where a loop over LiveIds
// ends, can still be represented.
constexpr int kMaxCapacity = std::numeric_limits<int>::max() - 1;
constexpr int kRoomAboveWatermark = 100;

// Compares by subtraction because count + more could itself overflow.
bool fits_in_ids(int count, int more) { return more <= kMaxCapacity - count; }

int resize_vertices(tfe_mesh_t& mesh, int capacity) {
  // The size and tensor arrays are optional, and resizing only follows optional arrays that exist,
  // so the one that this mesh uses has to be there first.
  TFE_TRY(tfe_mesh_alloc_vertex_sizes(mesh));
  return resize_slots(mesh.vertices, capacity);
}

// 0 when the store has that room already.
template <typename Store>
int capacity_for(const Store& store, int more) {
  // An exact fit returns the present capacity, not 0, which only asks for a resize to the same
  // length. The caller has checked that the sum fits in an int.
  return store.count + more < store.capacity ? 0 : store.count + more;
}

// Moves the vertices above `last_fixed` up by `gap`, for which there is room, and clears the slots in between.
int open_vertex_slots(tfe_mesh_t& mesh, int last_fixed, int gap) {
  VertexStore& vertices = mesh.vertices;
  const int old_count = vertices.count;

  IdMap map;
  TFE_TRY(map.resize(old_count));
  // With 10 vertices, 8 of them fixed, and a gap of 3, vertices 9 and 10 become 12 and 13, and
  // slots 9 to 11 are opened.
  for (int v = 1; v <= old_count; ++v) map[v] = v > last_fixed ? v + gap : v;

  // With the labels long enough, no move can fail halfway.
  for (LabelArray* labels : {&vertices.tag, &vertices.input_id}) {
    // Label arrays can be shorter than the store. One that ends at or below the last fixed vertex
    // holds nothing for the vertices that move, so it is left as it is.
    if (labels->length() > last_fixed) TFE_TRY(labels->resize(std::min(labels->length(), old_count) + gap));
  }
  // Goes from the top down, because source and target ranges can overlap and an upward pass would
  // overwrite vertices not yet moved.
  for (int v = old_count; v > last_fixed; --v) TFE_TRY(copy_slot(vertices, v, vertices, v + gap));
  for (int v = last_fixed + 1; v <= last_fixed + gap; ++v) clear_slot(vertices, v);
  vertices.count += gap;
  vertices.box_watermark = last_fixed + gap;
  return tfe_mesh_renumber_vertex_references(mesh, map);
}

}  // namespace

int tfe_mesh_realloc(tfe_mesh_t& mesh, Capacities capacities) {
  tfe_mesh_log(mesh, kVerboseMemory,
               "Reallocating memory for %d (%d) vertices %d edges %d faces and %d tetrahedra (%d %d %d)\n",
               capacities.vertices, capacities.box_watermark, capacities.edges, capacities.triangles, capacities.tetras,
               mesh.vertices.capacity, mesh.triangles.capacity, mesh.tetras.capacity);

  // The watermark may not lie above the room for vertices, so the request is raised to cover it.
  // The watermark itself is stored only after every resize has succeeded.
  if (capacities.box_watermark > std::max(capacities.vertices, mesh.vertices.capacity)) {
    if (!fits_in_ids(capacities.box_watermark, kRoomAboveWatermark)) return kNoMemory;
    capacities.vertices = capacities.box_watermark + kRoomAboveWatermark;
    tfe_mesh_log(mesh, kVerboseDetails, "  forcing %d -> %d\n", capacities.vertices, capacities.box_watermark);
  }

  if (capacities.vertices != 0) TFE_TRY(resize_vertices(mesh, capacities.vertices));
  if (capacities.edges != 0) TFE_TRY(resize_slots(mesh.edges, capacities.edges));
  if (capacities.triangles != 0) TFE_TRY(resize_slots(mesh.triangles, capacities.triangles));
  if (capacities.tetras != 0) TFE_TRY(resize_slots(mesh.tetras, capacities.tetras));
  if (capacities.box_watermark != 0) mesh.vertices.box_watermark = capacities.box_watermark;
  return kOk;
}

void tfe_mesh_relocate_arrays(tfe_mesh_t& mesh) {
  relocate_slots(mesh.vertices);
  relocate_slots(mesh.edges);
  relocate_slots(mesh.triangles);
  relocate_slots(mesh.tetras);
}

int tfe_mesh_fit_arrays(tfe_mesh_t& mesh) {
  return tfe_mesh_realloc(mesh, {.vertices = mesh.vertices.count,
                                 .box_watermark = mesh.vertices.box_watermark,
                                 .edges = mesh.edges.count,
                                 .triangles = mesh.triangles.count,
                                 .tetras = mesh.tetras.count});
}

int tfe_mesh_grow(tfe_mesh_t& mesh, int Capacities::*kind, int count, int capacity, int more) {
  if (!fits_in_ids(count, more)) return kNoMemory;
  const int need = count + more;
  // A capacity of 11000 grows to 12100. The product is limited as a double, before the cast, so it
  // cannot overflow an int. For a tiny capacity, such as 5, the factor adds nothing and the need
  // decides.
  const int generous = capacity == 0 ? kFirstCapacities.*kind
                                     : static_cast<int>(std::min<double>(kGrowthFactor * capacity, kMaxCapacity));
  Capacities request;
  request.*kind = std::max(need, generous);
  if (tfe_mesh_realloc(mesh, request) == kOk) return kOk;

  // The generous block could not be had, but the smaller one may still fit.
  request.*kind = need;
  return tfe_mesh_realloc(mesh, request);
}

int tfe_mesh_prepare_memory(tfe_mesh_t& mesh, int vertices, int edges, int triangles) {
  const VertexStore& store = mesh.vertices;
  // All three kinds are checked before anything changes, so a request that is too large leaves the
  // mesh as it was.
  if (!fits_in_ids(store.count, vertices) || !fits_in_ids(mesh.edges.count, edges) ||
      !fits_in_ids(mesh.triangles.count, triangles)) {
    return kNoMemory;
  }

  // Deleting the last vertex can leave the watermark above the count.
  const int watermark = std::min(store.box_watermark, store.count);
  const int raised = vertices == 0 ? 0 : watermark + vertices;
  const Capacities room{.vertices = capacity_for(store, vertices),
                        .edges = capacity_for(mesh.edges, edges),
                        .triangles = capacity_for(mesh.triangles, triangles)};
  tfe_mesh_log(mesh, kVerboseDetails, "preparing mem : %d %d %d %d\n", room.vertices, raised, room.edges,
               room.triangles);
  if (room.vertices != 0 || room.edges != 0 || room.triangles != 0) TFE_TRY(tfe_mesh_realloc(mesh, room));

  if (vertices != 0) {
    tfe_mesh_log(mesh, kVerboseDetails, "prepare : %d %d %d | %d\n", store.cube_corners, store.count, raised, vertices);
    TFE_TRY(open_vertex_slots(mesh, watermark, vertices));
    // The opened ids run from here for as many as were asked: 9 to 11 for a watermark of 8 and 3
    // vertices.
    mesh.reserved.next_vertex = watermark + 1;
    tfe_mesh_log(mesh, kVerboseDetails, "prepare : %d %d %d \n", mesh.reserved.next_vertex, store.count, raised);
  }
  mesh.reserved.vertices = vertices;
  mesh.reserved.edges = edges;
  mesh.reserved.triangles = triangles;
  mesh.last_step_done = 0;
  return kOk;
}

}  // namespace tfe
