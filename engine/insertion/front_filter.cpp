/*
 * Decides, face by face, whether a front point becomes a new vertex or gives way to one that is
 * too close. A new vertex enters the octree before the next face is decided, so the order shapes
 * the result. That order comes from a breadth-first walk over pending faces that share vertices,
 * using linked chains of corners held in the workspace.
 */
#include "insertion/front_filter.h"

#include "kernel/mesh/entities.h"
#include "kernel/mesh/messages.h"
#include "kernel/search/point_grid.h"
#include "sizing/point_filter.h"

namespace tfe {
namespace {

// The inverse of 3 * i + k + 1: corners 7, 8 and 9 belong to face 2. Counting from 1 leaves 0 free
// as the end of a chain.
constexpr int face_of_corner(int corner) { return (corner - 1) / 3; }

// Chains the corners of the pending faces at each vertex, in the order of the front, and leaves only those faces
// unvisited.
int chain_corners(const tfe_mesh_t& mesh, Front& front, FrontFilterWorkspace& workspace) {
  if (front.count() > std::numeric_limits<int>::max() / 3) return kNoMemory;
  TFE_TRY(workspace.first_corner.resize(mesh.vertices.count));
  TFE_TRY(workspace.next_corner.resize(3 * front.count()));
  workspace.queue.clear();
  TFE_TRY(workspace.queue.reserve_more(front.count()));

  // Each corner is put at the head of its chain, so walking backwards leaves the chains in front
  // order.
  for (int i = front.count() - 1; i >= 0; --i) {
    tfe_front_face_t& face = front[i];
    face.state |= FRONT_VISITED;
    if (!face.is_pending()) continue;
    // The bit was set just above, so the exclusive or clears it. Flags left by an earlier call are
    // thereby overwritten.
    face.state ^= FRONT_VISITED;
    for (int k = 0; k < 3; ++k) {
      const int corner = 3 * i + k + 1;
      workspace.next_corner[corner] = std::exchange(workspace.first_corner[face.face[k]], corner);
    }
  }
  return kOk;
}

void visit(Front& front, int i, tfe_intlist_t& queue) {
  if (front[i].has(FRONT_VISITED)) return;
  front[i].state |= FRONT_VISITED;
  // Room for the whole front was reserved, and the visited bit keeps a face from entering twice.
  queue.push_reserved(i);
}

// Each chain is used up by the first face that reaches its vertex.
void order_breadth_first(Front& front, FrontFilterWorkspace& workspace) {
  tfe_intlist_t& queue = workspace.queue;
  // `start` opens the next group of connected faces once the queue has run out; `next` carries on
  // across groups.
  for (int start = 0, next = 0; start < front.count(); ++start) {
    for (visit(front, start, queue); next < queue.count(); ++next) {
      for (const int v : front[queue[next]].face) {
        // Emptying the chain keeps the walk linear and leaves first_corner all 0 for the next
        // call.
        for (int corner = std::exchange(workspace.first_corner[v], 0); corner != 0;
             corner = workspace.next_corner[corner]) {
          visit(front, face_of_corner(corner), queue);
        }
      }
    }
  }
}

int choose_vertex(tfe_mesh_t& mesh, tfe_front_face_t& face, tfe_point_size_t& size) {
  face.vertex = tfe_volins_point_too_close(mesh, face.point, size);
  if (face.vertex != 0) {
    face.state |= FRONT_EXISTING;
    return kOk;
  }
  face.vertex = tfe_mesh_new_vertex(mesh, VertexKind::Volume);
  if (face.vertex == 0) return kNoMemory;
  // Position and size are stored before the octree receives the vertex.
  mesh.vertices.point[face.vertex] = face.point;
  tfe_size_set_vertex_metric(mesh, face.vertex, size);
  return tfe_volins_octree_add_vertex(mesh, face.vertex);
}

}  // namespace

int tfe_frontal_filter_vertices(tfe_mesh_t& mesh, Front& front, FrontFilterWorkspace& workspace) {
  TFE_TRY(chain_corners(mesh, front, workspace));
  order_breadth_first(front, workspace);

  tfe_point_size_t size;
  int decided = 0;
  int merged = 0;
  for (const int i : workspace.queue) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, ++decided));
    front.get_size(i, size);
    TFE_TRY(choose_vertex(mesh, front[i], size));
    if (front[i].has(FRONT_EXISTING)) ++merged;
  }
  tfe_mesh_log(mesh, kVerboseDetails, "   filtered %d vertices \n", merged);
  return kOk;
}

void tfe_frontal_octree_remove_vertex(tfe_mesh_t& mesh, int v) { mesh.insertion_grid->remove(v); }

}  // namespace tfe
