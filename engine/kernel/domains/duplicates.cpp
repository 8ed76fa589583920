/*
 * Looks up each edge, then each triangle, by its vertices in the hash, and deletes it when the
 * hash names another one. Generated entities are passed over.
 */
#include "kernel/domains/duplicates.h"

#include "kernel/domains/tags.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/messages.h"

namespace tfe {

int tfe_mesh_merge_duplicates(tfe_mesh_t& mesh) {
  constexpr int kVerboseMerges = 4;

  int merged_edges = 0;
  for (const int e : LiveIds(mesh.edges)) {
    if (mesh.edges.has(e, EdgeFlag::Generated)) continue;
    const int survivor = tfe_mesh_find_edge(mesh, mesh.edges.vertices[e]);
    // If edges 4 and 9 share their vertices and the hash finds 4, then 4 meets itself and stays,
    // while 9 is merged into it.
    if (survivor == 0 || survivor == e) continue;
    // Merged before the deletion, while the tags of e can still be read.
    TFE_TRY(tfe_mesh_merge_edge_pair_tags(mesh, survivor, e));
    tfe_mesh_delete_edge(mesh, e);
    ++merged_edges;
  }

  int merged_faces = 0;
  for (const int f : LiveIds(mesh.triangles)) {
    if (mesh.triangles.has(f, TriangleFlag::Generated)) continue;
    const int survivor = tfe_mesh_find_face(mesh, mesh.triangles.vertices[f]);
    if (survivor == 0 || survivor == f) continue;
    TFE_TRY(tfe_mesh_merge_face_tags(mesh, survivor, f));
    tfe_mesh_delete_face(mesh, f);
    ++merged_faces;
  }

  if (merged_edges + merged_faces > 0) {
    tfe_mesh_log(mesh, kVerboseMerges, "Merged %d duplicate edges and %d duplicate faces\n", merged_edges,
                 merged_faces);
  }
  return kOk;
}

}  // namespace tfe
