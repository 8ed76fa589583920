/*
 * Grows the caller's list in place, breadth first: the list is both the queue and the result.
 * Stamps tell region members from listed ones, so the flood appends a tetrahedron at most once. A
 * neighbour refused at one face stays unstamped and can still enter through another.
 */
#include "wrapping/wrap_flood.h"

#include <algorithm>

namespace tfe {
namespace {

// A slot left at kClassNone beside a filled one still matches tetrahedra whose class reads as
// kClassNone.
bool accepts_class(const WrapFloodLimits& limits, bool any, int wrap_class) {
  const auto& accepted = limits.accepted;
  if (!any && wrap_class != accepted[0] && wrap_class != accepted[1] && wrap_class != accepted[2]) return false;
  return limits.forbidden == kClassNone || wrap_class != limits.forbidden;
}

}  // namespace

int tfe_wrap_flood_fill(tfe_mesh_t& mesh, tfe_intlist_t& list, const WrapFloodLimits& limits) {
  if (list.empty()) return kOk;
  const std::uint32_t region_stamp = tfe_wrap_next_stamp(mesh, 2);
  const std::uint32_t list_stamp = region_stamp + 1;
  StampArray& stamps = mesh.tetras.stamp;
  if (limits.region != nullptr) {
    for (const int t : *limits.region) stamps[t] = region_stamp;
  }
  // Done after the region: a member of both must end with the list stamp, or the flood would
  // append it again.
  for (const int t : list) stamps[t] = list_stamp;

  const bool any_class = std::ranges::all_of(limits.accepted, [](int c) { return c == kClassNone; });
  for (int i = 0; i < list.count(); ++i) {
    const int t = list[i];
    for (int face = 0; face < 4; ++face) {
      const int n = mesh.tetras.neighbours[t][face];
      if (n == 0 || mesh.tetras.is_deleted(n) || stamps[n] == list_stamp) continue;
      if (limits.region != nullptr && stamps[n] != region_stamp) continue;
      // The class is the cheaper test, so it comes before the lookup of the face's triangle.
      if (limits.classes != nullptr && !accepts_class(limits, any_class, tfe_wrap_class_or_none(*limits.classes, n))) {
        continue;
      }
      if (tfe_wrap_face_blocks(mesh, tfe_wrap_tetra_face_triangle(mesh, t, face), limits.transparency)) continue;
      stamps[n] = list_stamp;
      TFE_TRY(list.push(n));
    }
  }
  return kOk;
}

}  // namespace tfe
