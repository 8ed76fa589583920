/*
 * Collects the faces that a flip adds, removes and keeps, and decides whether they pass the sphere
 * and border test. Faces are first entered into shared edge records, which note up to two patch
 * faces and a count of frame faces; the final check then reads these records as a whole. Status
 * and verdict are separate: a refusal returns kOk with accepted false, and may leave part of a
 * face in the set, so clear comes before the next flip.
 */
#include "wrapping/genus_test.h"

namespace tfe {
namespace {

// Shortens the path while it climbs, by linking every second face to its grandparent: in the chain
// 4, 3, 2, 1, a search from 4 relinks 4 to 2. The member pointer selects which of the two forests
// is used.
int find_root(IdList<WrapFaceSet::PatchFace>& patch, int f, int WrapFaceSet::PatchFace::*link) {
  while (patch[f].*link != f) {
    patch[f].*link = patch[patch[f].*link].*link;
    f = patch[f].*link;
  }
  return f;
}

void join(IdList<WrapFaceSet::PatchFace>& patch, int a, int b, int WrapFaceSet::PatchFace::*link) {
  const int ra = find_root(patch, a, link);
  const int rb = find_root(patch, b, link);
  // The smaller id becomes the root, so links never lead to a larger one.
  if (ra != rb) patch[std::max(ra, rb)].*link = std::min(ra, rb);
}

int count_roots(IdList<WrapFaceSet::PatchFace>& patch, int WrapFaceSet::PatchFace::*link) {
  int roots = 0;
  for (int f = 1; f <= patch.count(); ++f) roots += find_root(patch, f, link) == f ? 1 : 0;
  return roots;
}

}  // namespace

void WrapFaceSet::clear() {
  vertices.clear();
  frame_vertices.clear();
  frame_faces.clear();
  edges.clear();
  patch.clear();
}

int tfe_wrap_face_set_add_patch_face(WrapFaceSet& set, const Triangle& face, int code, bool& accepted) {
  accepted = false;
  TFE_TRY(set.patch.push({.code = code}));
  const int f = set.patch.count();
  // Each face starts as its own root in both forests, which the searches rely on to end.
  set.patch[f].root = set.patch[f].code_root = f;
  for (const Edge& side : sides_of(face)) {
    int entry = 0;
    TFE_TRY(set.edges.insert(side, entry));
    WrapFaceSet::EdgeRecord& record = set.edges.value(entry);
    if (record.first_patch == 0) {
      record.first_patch = f;
    } else if (record.second_patch == 0) {
      record.second_patch = f;
    } else {
      return kOk;
    }
  }
  for (const int v : face) TFE_TRY(set.vertices.insert(v));
  accepted = true;
  return kOk;
}

// To be called once per face, as every call counts the face again at its three edges.
int tfe_wrap_face_set_add_frame_face(WrapFaceSet& set, const Triangle& face, bool& accepted) {
  accepted = false;
  int face_entry = 0;
  TFE_TRY(set.frame_faces.insert(face, face_entry));
  for (const int v : face) TFE_TRY(set.frame_vertices.insert(v));
  for (const Edge& side : sides_of(face)) {
    int entry = 0;
    TFE_TRY(set.edges.insert(side, entry));
    WrapFaceSet::EdgeRecord& record = set.edges.value(entry);
    ++record.frame_faces;
    // Away from the patch, an edge may hold more than two kept faces.
    if (record.frame_faces > 2 && record.first_patch != 0) return kOk;
  }
  accepted = true;
  return kOk;
}

int tfe_wrap_face_set_components(WrapFaceSet& set, bool& accepted) {
  accepted = false;
  int patch_edges = 0;
  tfe_intset_t border_vertices;
  for (int entry = 1; entry <= set.edges.count(); ++entry) {
    const WrapFaceSet::EdgeRecord& record = set.edges.value(entry);
    if (record.first_patch == 0) continue;
    ++patch_edges;
    if (record.second_patch != 0) {
      join(set.patch, record.first_patch, record.second_patch, &WrapFaceSet::PatchFace::root);
      if (set.patch[record.first_patch].code == set.patch[record.second_patch].code) {
        join(set.patch, record.first_patch, record.second_patch, &WrapFaceSet::PatchFace::code_root);
      }
    }
    if (record.frame_faces == 0) continue;
    // Where the frame meets the patch, it continues the border between the two discs.
    if (record.frame_faces != 1 || record.second_patch == 0 ||
        set.patch[record.first_patch].code == set.patch[record.second_patch].code) {
      return kOk;
    }
    for (const int v : set.edges.key(entry)) TFE_TRY(border_vertices.insert(v));
  }

  // For the flip of a single tetrahedron this is 4 - 6 + 4 = 2, the value of a sphere. An empty
  // patch gives 0 and is refused.
  const int euler = set.vertices.count() - patch_edges + set.patch.count();
  if (euler != 2) return kOk;
  // A frame face that reaches the patch at a vertex off the border would pinch the surface there.
  for (const int v : set.frame_vertices) {
    if (set.vertices.contains(v) && !border_vertices.contains(v)) return kOk;
  }
  if (count_roots(set.patch, &WrapFaceSet::PatchFace::root) != 1) return kOk;
  // One piece over all faces and two when joined by equal code: each code forms a single connected
  // part.
  if (count_roots(set.patch, &WrapFaceSet::PatchFace::code_root) != 2) return kOk;
  bool added = false;
  bool removed = false;
  for (const WrapFaceSet::PatchFace& f : set.patch) {
    added = added || f.code == kPatchAdded;
    removed = removed || f.code != kPatchAdded;
  }
  accepted = added && removed;
  return kOk;
}

}  // namespace tfe
