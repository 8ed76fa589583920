#include "kernel/mesh/tetra_links.h"

#include <limits>

#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entity_slots.h"

namespace tfe {
namespace {

// Pairs faces through a hash of those that still wait for their twin. Its chains run through the neighbour entries of
// these very faces, so that it takes only one bucket, four bytes, for each tetrahedron.
class FacePairing {
 public:
  // A face is coded in one int, as 4 t + its position.
  static constexpr int kMaxTetras = std::numeric_limits<int>::max() / 4;

  explicit FacePairing(TetraStore& tetras) : tetras_(tetras) {}

  [[nodiscard]] int allocate() { return tetras_.count > kMaxTetras ? kNoMemory : buckets_.assign(tetras_.count, 0); }

  void offer(int t, int face) {
    const Triangle corners = outward_face(tetras_.vertices[t], face);
    int& head = buckets_[hash_bucket_of(corners, buckets_.count())];
    for (int* link = &head; *link != 0; link = &entry_of(*link)) {
      const int twin = *link;
      if (twin / 4 != t && match::AnyOrder::same(corners_of(twin), corners)) {
        *link = std::exchange(entry_of(twin), t);
        tetras_.neighbours[t][face] = twin / 4;
        return;
      }
    }
    tetras_.neighbours[t][face] = std::exchange(head, 4 * t + face);
  }

  // The faces that found no twin lie on the outside.
  void finish() {
    for (int code : buckets_) {
      while (code != 0) code = std::exchange(entry_of(code), 0);
    }
  }

 private:
  int& entry_of(int code) { return tetras_.neighbours[code / 4][code % 4]; }
  Triangle corners_of(int code) const { return outward_face(tetras_.vertices[code / 4], code % 4); }

  TetraStore& tetras_;
  List<int> buckets_;
};

}  // namespace

int tfe_mesh_build_tetra_neighbours(tfe_mesh_t& mesh) {
  if (!mesh.tetras.neighbours.exists() || mesh.tetras.count == 0) return kOk;
  FacePairing pairing(mesh.tetras);
  TFE_TRY(pairing.allocate());
  for (const int t : LiveIds(mesh.tetras)) {
    for (int face = 0; face < 4; ++face) pairing.offer(t, face);
  }
  pairing.finish();
  return kOk;
}

int tfe_mesh_build_vertex_tetra(tfe_mesh_t& mesh) {
  if (mesh.vertices.tetra.exists()) return kOk;
  TFE_TRY(mesh.vertices.tetra.resize(mesh.vertices.capacity));
  tfe_mesh_update_vertex_tetra(mesh);
  return kOk;
}

int tfe_mesh_link_tets(tfe_mesh_t& mesh, int first, int second, const Triangle& face) {
  if (first < 1 || second < 1) return kOk;
  const int first_corner = tfe_mesh_tet_opposite_index(mesh, first, face);
  const int second_corner = tfe_mesh_tet_opposite_index(mesh, second, face);
  if (first_corner == kNoPosition || second_corner == kNoPosition) return kFailure;
  mesh.tetras.neighbours[first][first_corner] = second;
  mesh.tetras.neighbours[second][second_corner] = first;
  return kOk;
}

void tfe_mesh_update_vertex_tetra(tfe_mesh_t& mesh) {
  if (!mesh.vertices.tetra.exists()) return;
  mesh.vertices.tetra.fill(mesh.vertices.count, 0);
  for (const int t : LiveIds(mesh.tetras)) tfe_mesh_link_tetra_vertices(mesh, t);
}

int tfe_mesh_refresh_vertex_tetra(tfe_mesh_t& mesh) {
  if (!mesh.vertices.tetra.exists()) return tfe_mesh_build_vertex_tetra(mesh);
  tfe_mesh_update_vertex_tetra(mesh);
  return kOk;
}

}  // namespace tfe
