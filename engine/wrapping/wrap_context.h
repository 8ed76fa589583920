// One wrap: the class of every tetrahedron, which puts it on the seed side of the wrap or on the other side, and the
// small services that the stages of a wrap share.
#pragma once

#include <tessiva/mesh.h>

#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/mesh.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/tetra_links.h"

namespace tfe {

enum class WrapMode {
  External = 0,    // the seed side is the outside: what the bounding box reaches
  Internal = 1,    // the seed side is the inside of one domain
  Corrective = 2,  // the same, for a domain that boundary recovery left open; nothing is created
};

// The classes of tetrahedra. 1 and 2 are the seed side, 3 to 5 the other side; only 2 and 3 change sides.
constexpr int kClassNone = 0;
constexpr int kClassAnchor = 1;  // a seed; in the external wrap also the space beyond the mesh
constexpr int kClassSeedSide = 2;
constexpr int kClassOtherSide = 3;
constexpr int kClassGap = 4;     // between two facing surfaces: held on the other side
constexpr int kClassBarred = 5;  // unreachable from the seeds, opposite to them, or at the bounding box

constexpr bool tfe_wrap_class_is_seed_side(int wrap_class) {
  return wrap_class == kClassAnchor || wrap_class == kClassSeedSide;
}

struct tfe_wrap_t {
  WrapMode mode = WrapMode::External;
  int domain = 0;  // the wrapped domain in the internal wrap, else 0

  // Entry k is the class of tetrahedron k; entry 0 is that of the space beyond the mesh's boundary.
  List<int> classes;

  // The parameters, with the sizes in the mesh's frame. The penalty of external surfaces is off but in the external
  // wrap.
  WrapOptions options;
  tessiva_mesh_t* input_wrapped_surface = nullptr;  // borrowed; external wrap only

  const tfe_intlist_t* seeds = nullptr;  // borrowed, tetrahedron ids; none in the external wrap
  const tfe_intlist_t* opposite = nullptr;
  bool create_surface = false;
  bool transparency = true;  // transparent triangles let floods and rays through and are left out of the voxels

  int class_count() const { return classes.count() - 1; }
  int& class_of(int t) { return classes[t]; }
  int class_of(int t) const { return classes[t]; }
};

// A context with no classes yet. The lists must outlive it.
tfe_wrap_t tfe_wrap_context_new(const tfe_mesh_t& mesh, WrapMode mode, const tfe_intlist_t* seeds,
                                const tfe_intlist_t* opposite, int domain, bool create_surface);

// The class of t in an array of classes, 0 beyond its end.
inline int tfe_wrap_class_or_none(const List<int>& classes, int t) {
  return t >= 0 && t < classes.count() ? classes[t] : kClassNone;
}

inline int tfe_wrap_context_get_class(const tfe_wrap_t& wrap, int t) { return tfe_wrap_class_or_none(wrap.classes, t); }

// Whether a triangle stands for an artificial constraint surface that the wrap looks through: its vertices are on the
// surface, the face hash finds it, and its sides hold artificial domains, or one and none. The checked form is the
// whole test, for a triangle with a domain on a side.
bool tfe_wrap_face_is_transparent_checked(const tfe_mesh_t& mesh, int f);
inline bool tfe_wrap_face_is_transparent(const tfe_mesh_t& mesh, int f) {
  if (f == 0 || !mesh.triangles.side_domains.exists()) return false;
  return mesh.triangles.side_domains[f] != std::array{0, 0} && tfe_wrap_face_is_transparent_checked(mesh, f);
}

// The triangle on face k (0..3) of t, or 0; through the face cache when the mesh has one.
inline int tfe_wrap_tetra_face_triangle(tfe_mesh_t& mesh, int t, int face) {
  return tfe_mesh_tetra_face_id(mesh, t, face);
}

// Whether a face triangle stops the wrap: any does without transparency, an opaque one with it.
inline bool tfe_wrap_face_blocks(const tfe_mesh_t& mesh, int f, bool transparency) {
  return f != 0 && (!transparency || !tfe_wrap_face_is_transparent(mesh, f));
}

// The first of n fresh tetrahedron stamps; 0 without the stamp array.
inline std::uint32_t tfe_wrap_next_stamp(tfe_mesh_t& mesh, std::uint32_t n) {
  return tfe_mesh_reserve_stamps(mesh.tetras, n);
}

// The angle in degrees between the unit normals of two triangles.
double tfe_wrap_dihedral_angle(const tfe_mesh_t& mesh, const Triangle& first, const Triangle& second);

// Whether v lies beyond the input's box widened by ten numerical resolutions.
bool tfe_wrap_outside_input_box(const tfe_mesh_t& mesh, int v);

// The tetrahedra that every wrap puts beyond reach of an inner seed: those at the bounding box, or with a vertex off
// the surface beyond the widened input box.
bool tfe_wrap_touches_bounding_box(const tfe_mesh_t& mesh, int t);

// The numerical resolution in the mesh's frame.
double tfe_wrap_resolution(const tfe_mesh_t& mesh);

// The face of t in the order in which it is positively oriented in t.
inline Triangle tfe_wrap_positive_face(const tfe_mesh_t& mesh, int t, int face) {
  return inward_face(mesh.tetras.vertices[t], face);
}

}  // namespace tfe
