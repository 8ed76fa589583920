// Fresh values for the visit stamps and the byte marks. A fresh value is above all that the array holds; when the
// values run out, the array is cleared first. Each function returns 0 when the array does not exist.
#pragma once

#include <cstdint>

#include "kernel/mesh/mesh.h"

namespace tfe {

constexpr std::uint32_t kHighestStamp = 2'000'000'000;
constexpr int kHighestMark = 254;

// The first of n consecutive stamps, as in tfe_mesh_reserve_stamps(mesh.tetras, 4).
template <typename Flag>
std::uint32_t tfe_mesh_reserve_stamps(EntityStore<Flag>& store, std::uint32_t n) {
  StampArray& stamps = store.stamp;
  if (!stamps.exists()) return 0;
  if (stamps.counter + n > kHighestStamp) [[unlikely]] {
    stamps.fill(store.count, 0);
    stamps.counter = 0;
  }
  return std::exchange(stamps.counter, stamps.counter + n) + 1;
}

inline std::uint32_t tfe_mesh_next_tet_stamp(tfe_mesh_t& mesh) { return tfe_mesh_reserve_stamps(mesh.tetras, 1); }
inline std::uint32_t tfe_mesh_next_vertex_stamp(tfe_mesh_t& mesh) { return tfe_mesh_reserve_stamps(mesh.vertices, 1); }
inline std::uint32_t tfe_mesh_next_face_stamp(tfe_mesh_t& mesh) { return tfe_mesh_reserve_stamps(mesh.triangles, 1); }

// The first of n consecutive marks, none above `highest`, as in tfe_mesh_reserve_marks(mesh.tetras.mark2, 5).
inline std::uint8_t tfe_mesh_reserve_marks(MarkArray& marks, int n, int highest = kHighestMark) {
  assert(n <= highest && highest <= kHighestMark);
  if (!marks.exists()) return 0;
  if (marks.counter + n > highest) {
    marks.fill(marks.capacity(), 0);
    marks.counter = 0;
  }
  const int first = marks.counter + 1;
  marks.counter = static_cast<std::uint8_t>(marks.counter + n);
  return static_cast<std::uint8_t>(first);
}

// A colour that no tetrahedron has. The marks are cleared first when the counter is above 252.
inline std::uint8_t tfe_mesh_next_tetra_mark(tfe_mesh_t& mesh) {
  return tfe_mesh_reserve_marks(mesh.tetras.mark, 1, kHighestMark - 1);
}

}  // namespace tfe
