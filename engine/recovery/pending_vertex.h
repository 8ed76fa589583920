#pragma once

#include "kernel/mesh/entities.h"

namespace tfe {

// A Steiner vertex on trial. It is created on first use, serves one failed insertion after another, and is deleted at
// the end of its scope unless it got into the mesh.
class PendingVertex {
 public:
  explicit PendingVertex(tfe_mesh_t& mesh) : mesh_(mesh) {}
  PendingVertex(const PendingVertex&) = delete;
  PendingVertex& operator=(const PendingVertex&) = delete;
  ~PendingVertex() {
    if (id_ != 0 && mesh_.vertices.tetra[id_] == 0) tfe_mesh_delete_vertex(mesh_, id_);
  }

  // 0 before place() and after release().
  int id() const { return id_; }

  // May grow the vertex arrays.
  [[nodiscard]] int place(Vec3 point) {
    if (id_ == 0) id_ = tfe_mesh_new_vertex(mesh_, VertexKind::Steiner);
    if (id_ == 0) return kNoMemory;
    mesh_.vertices.point[id_] = point;
    return kOk;
  }

  // Hands over the vertex once it is inserted; the next place() makes another.
  int release() { return std::exchange(id_, 0); }

 private:
  tfe_mesh_t& mesh_;
  int id_ = 0;
};

}  // namespace tfe
