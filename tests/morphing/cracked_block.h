// A lattice block with a planar crack in its middle plane z = cells / 2: the lips lie on twin vertices at the same
// points, shared only along the front. The lower lip is tagged 1 and the upper one 2, the outer faces 3 and the front
// edges 4; the specification names lips and front, and holds one target per front vertex, at that vertex, in front
// order.
#pragma once

#include <vector>

#include "kernel/constraints/morphing_specification.h"
#include "kernel/containers/owned.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {

enum class CrackShape {
  Straight,  // from the face x = 0 to a straight front, which ends on the faces y = 0 and y = cells
  Curved,    // the same with a curved front
  Penny,     // embedded, with a closed front
};

constexpr int kLowerLipTag = 1;
constexpr int kUpperLipTag = 2;
constexpr int kOuterTag = 3;
constexpr int kFrontTag = 4;
constexpr double kCrackSpacing = 1000;

struct CrackedBlock {
  TestMesh mesh;
  Owned<MorphingSpecification> specification;  // the mesh's
  std::vector<int> front;                      // vertices in front order; a closed front repeats its first
  std::vector<int> twins;                      // of the upper lip, off the front
  int lip_triangles = 0;                       // on each lip
};

// `cells` along each side, or the shape's own number (4 for the straight crack, else 6) when 0. The crack lies in the
// middle plane z = (cells / 2) spacings.
CrackedBlock make_cracked_block(CrackShape shape, int cells = 0);

// The plane of the crack, with the shape's own number of cells.
inline double crack_height(CrackShape shape) { return kCrackSpacing * (shape == CrackShape::Straight ? 2 : 3); }

}  // namespace tfe::test
