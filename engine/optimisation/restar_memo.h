// Re-insertions of existing vertices that were refused, kept while the mesh stays as it was.
#pragma once

#include "kernel/containers/tuple_set.h"
#include "kernel/mesh/mesh.h"
#include "operators/insertion_workspace.h"
#include "operators/operation_options.h"

namespace tfe {

// What differs after any change that an operator makes to the tetrahedra or to the place of a vertex: the kernel's
// tallies of the commits, edge removals, flips, moves and collapses that succeeded; for the operators that keep no
// tally, such as the splits, the entity counts; and the measures in force.
struct MeshRevision {
  int tetras = 0;
  int deleted_tetras = 0;
  int vertices = 0;
  int deleted_vertices = 0;
  std::int64_t commits = 0;
  std::int64_t removals = 0;
  std::int64_t flips = 0;
  std::int64_t moves = 0;
  std::int64_t collapses = 0;
  QualityFunctions::Volume volume = nullptr;
  QualityFunctions::OfTetra quality = nullptr;

  explicit MeshRevision(const tfe_mesh_t& mesh);
  MeshRevision() = default;
  bool operator==(const MeshRevision&) const = default;
};

// A refused re-insertion leaves the mesh as it was and draws no random number: on the same mesh, from the same start,
// with the same workspace settings and options, it is refused again. This remembers those refusals until the mesh, the
// settings or the options change.
class RestarMemo {
 public:
  // Whether re-inserting ws.vertex from ws.start_tet, or through a cavity that holds tetrahedron `forced` when that is
  // not 0, is known to be refused.
  bool is_refused(const tfe_mesh_t& mesh, const tfe_insert_ws_t& ws, const tfe_op_opts_t& opts, int forced);

  // Notes that it was refused just now.
  [[nodiscard]] int note_refusal(const tfe_mesh_t& mesh, const tfe_insert_ws_t& ws, const tfe_op_opts_t& opts,
                                 int forced);

 private:
  struct Context {
    MeshRevision revision;
    tfe_op_opts_t opts;
    int colour = 0;
    int colour2 = 0;
    bool metric_mode = false;
    double reference = 0;

    bool operator==(const Context&) const = default;
  };

  // Forgets all refusals unless they were met in this context.
  void enter(const Context& context);

  Context context_;
  tfe_ordered_pairset_t free_;    // (vertex, start tetrahedron)
  tfe_ordered_pairset_t forced_;  // (vertex, tetrahedron held)
};

}  // namespace tfe
