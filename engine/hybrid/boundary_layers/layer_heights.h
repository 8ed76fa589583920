// The height of one boundary layer over each side of each surface triangle, from the layer constraints of the size
// specification. Heights are in the mesh's frame.
//
// Side +1 of a triangle (a, b, c) is the side that (b - a) x (c - a) points to; side -1 is the other. Where several
// constraints reach one side, the smallest height wins.
#pragma once

#include "kernel/constraints/size_specification.h"
#include "kernel/containers/tuple_set.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

constexpr int kFrontSide = 1;
constexpr int kBackSide = -1;

struct SideHeight {
  double height = 0;
  bool first_segment = false;  // of the law that last wrote here: the layer lies within its first segment
  bool set = false;
};

// The heights of one layer. It covers the triangles that existed when it was made; a later one has none.
struct tfe_bl_heights_t {
  int count = 0;
  IdArray<SideHeight> front;  // side +1
  IdArray<SideHeight> back;   // side -1

  const SideHeight* of(int triangle, int side) const {
    if (triangle < 1 || triangle > count) return nullptr;
    return side == kFrontSide ? &front[triangle] : &back[triangle];
  }
};

// A store without heights for every triangle slot of the mesh, deleted ones included.
[[nodiscard]] int tfe_bl_heights_new(const tfe_mesh_t& mesh, tfe_bl_heights_t& store);

// Merges the heights of layer k (from 1) of every layer constraint into the store, in the order of the specification.
// kFailure without the tetrahedra's domains, or at a constraint located at a legacy domain, which this version does
// not place; the constraints before it have written their heights.
[[nodiscard]] int tfe_bl_compute_heights(const tfe_mesh_t& mesh, tfe_bl_heights_t& store, int k);

// kFailure, with a message that says why, at the first layer constraint that meets no triangle: on a tag, an input
// element or a domain that the mesh does not have. A side that faces out of the mesh is met: the layers' own warning
// tells that it got none. Needs the tetrahedra's domains.
[[nodiscard]] int tfe_bl_check_constraints_reach(const tfe_mesh_t& mesh);

// Applies one constraint to one side of a triangle: kFrontSide, or any other value for the back.
void tfe_bl_layer_height(const tfe_mesh_t& mesh, tfe_bl_heights_t& store, int triangle, int side, int k,
                         const SizeConstraint& constraint);

struct TriangleHeight {
  double height = 0;  // 0 for none
  bool first_segment = false;
};

// The smaller height of the two sides of the surface triangle with these vertices, in any order; none when they are
// not the vertices of a surface triangle that the store covers.
TriangleHeight tfe_bl_triangle_height(const tfe_mesh_t& mesh, const tfe_bl_heights_t& store, const Triangle& corners);

// Fills tags with the tags of which no live triangle has a height in the store, in the order in which the tags first
// occur.
[[nodiscard]] int tfe_bl_unlayered_tags(const tfe_mesh_t& mesh, const tfe_bl_heights_t& store, tfe_intset_t& tags);

}  // namespace tfe
