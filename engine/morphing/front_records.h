// What the incremental morphing keeps about the crack front: its end vertices on the outer surface, and the thin layer
// of vertices behind it.
#pragma once

#include "kernel/containers/tuple_set.h"
#include "kernel/geometry/vec3.h"

namespace tfe {

// The two ends of a front that is open on the outer surface, 0 when absent, and the tags of that surface: 0 and every
// triangle tag of neither seam side.
struct MorphEnds {
  std::array<int, 2> vertices{};
  tfe_intset_t outer_tags;

  bool is_end(int v) const { return v != 0 && (vertices[0] == v || vertices[1] == v); }
};

// A vertex of the thin layer behind one crack vertex, with both points when the layer was made.
struct MorphLayerRecord {
  int crack_vertex = 0;
  int layer_vertex = 0;
  bool done = false;
  Vec3 crack_point;
  Vec3 layer_point;
};

}  // namespace tfe
