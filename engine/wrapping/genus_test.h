// The topological test of a flip that must keep the genus of the wrapped surface: the faces that the flip adds and
// removes (the patch) must form a sphere made of two discs, one of each, that the rest of the wrapped surface (the
// frame) meets only along their common border.
#pragma once

#include "kernel/containers/tuple_map.h"
#include "kernel/mesh/local_numbering.h"

namespace tfe {

struct WrapFaceSet {
  struct PatchFace {
    int code = 0;       // kPatchAdded or kPatchRemoved
    int root = 0;       // union-find over all patch faces
    int code_root = 0;  // over those of equal code
  };
  struct EdgeRecord {
    int first_patch = 0;
    int second_patch = 0;
    int frame_faces = 0;
  };

  tfe_intset_t vertices;
  tfe_intset_t frame_vertices;
  tfe_tripleset_t frame_faces;
  TupleMap<tfe_pairset_t, EdgeRecord> edges;
  IdList<PatchFace> patch;

  void clear();
};

constexpr int kPatchAdded = 1;    // becomes a wrap face
constexpr int kPatchRemoved = 2;  // stops being one

// Adds a face of the patch; refused when an edge would hold three.
[[nodiscard]] int tfe_wrap_face_set_add_patch_face(WrapFaceSet& set, const Triangle& face, int code, bool& accepted);

// Adds a wrap face that the flip keeps, near the patch; refused when the surface would fold at a patch edge.
[[nodiscard]] int tfe_wrap_face_set_add_frame_face(WrapFaceSet& set, const Triangle& face, bool& accepted);

// Whether the patch and the frame pass the test.
[[nodiscard]] int tfe_wrap_face_set_components(WrapFaceSet& set, bool& accepted);

}  // namespace tfe
