// A counted handle on a mesh, for objects that a host holds past the call that made them, such as the views of a
// kept run. Through it they learn whether the mesh still exists, and whether it was renumbered since they looked.
// The owner of the mesh ends the watch before the mesh goes; the handle itself lives until its last holder lets go.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "kernel/mesh/mesh.h"

namespace tfe {

class MeshWatch {
 public:
  MeshWatch() = default;  // watches nothing
  MeshWatch(const MeshWatch& other) : state_(other.state_) {
    if (state_ != nullptr) state_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  MeshWatch(MeshWatch&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  MeshWatch& operator=(MeshWatch other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~MeshWatch() {
    if (state_ != nullptr && state_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) tessiva_free(state_);
  }

  // A first handle on the mesh. kNoMemory leaves `watch` empty.
  [[nodiscard]] static int create(tfe_mesh_t& mesh, MeshWatch& watch) {
    void* memory = tessiva_malloc(sizeof(State));
    if (memory == nullptr) return kNoMemory;
    watch = MeshWatch(new (memory) State{.holders{1}, .mesh = &mesh, .revision = 0});
    return kOk;
  }

  // Null once the watch has ended, or for an empty handle.
  tfe_mesh_t* mesh() const { return state_ != nullptr ? state_->mesh : nullptr; }

  // Changes whenever ids that were read from the mesh may have lost their meaning.
  std::uint64_t revision() const { return state_ != nullptr ? state_->revision : 0; }
  void note_renumbering() const {
    if (state_ != nullptr) ++state_->revision;
  }

  // The mesh is about to go: every holder sees none from now on.
  void end() const {
    if (state_ != nullptr) state_->mesh = nullptr;
  }

 private:
  // The mesh and the revision are read and written by one host thread at a time; only the count is shared.
  struct State {
    std::atomic<int> holders;
    tfe_mesh_t* mesh;
    std::uint64_t revision;
  };
  static_assert(std::is_trivially_destructible_v<State>);

  explicit MeshWatch(State* state) : state_(state) {}

  State* state_ = nullptr;
};

}  // namespace tfe
