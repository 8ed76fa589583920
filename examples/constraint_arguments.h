// Boundary-layer and domain constraints given on a command line, one argument each, as in
//   --layers geometric:height=0.05:ratio=1.2:count=5:tags=3:side=in
//   --domain explicit:tags=1/in,2/out:keep
// Each argument is a kind followed by fields after colons: key=value, or a bare flag word.
#pragma once

#include <tessiva_tfe.h>

#include <string>
#include <vector>

// A face tag, and the side of its faces that is meant: +1 the side that the normals point to, -1 the other, 0 both.
struct TaggedSide {
  int tag = 0;
  int side = 0;
};

struct LayerArgument {
  enum class Law { Uniform, Arithmetic, Geometric };
  Law law = Law::Uniform;
  double height = 0;
  double growth = 0;         // the increment of an arithmetic law, the ratio of a geometric one
  double second_growth = 0;  // beyond the first `segment` layers; the first growth unless given
  int segment = 0;           // the layers of the first segment; all of them unless given
  int count = 0;             // the number of layers, or the most of them for a growing law
  bool relative = false;     // heights as fractions of the longest edge of each boundary triangle
  std::vector<TaggedSide> faces;
  int domain = 0;  // or the boundary of the domain constraint at this position, from 1
};

struct DomainArgument {
  enum class Kind { Explicit, Implicit, Artificial };
  Kind kind = Kind::Explicit;
  std::vector<TaggedSide> faces;  // every one with a side
  bool keep = false;
  bool wrap = false;
};

// A side given as "in" or "out" becomes +1 or -1 once the orientation of the surface is known; until then it is this.
inline constexpr int kSideIn = 2;
inline constexpr int kSideOut = 3;

// Read the text after --layers or --domain. Throw std::runtime_error naming the field that is wrong.
LayerArgument parse_layer_argument(const std::string& text);
DomainArgument parse_domain_argument(const std::string& text);

// +1 when the normals of the closed surface point out of the volume that it encloses, -1 when they point in.
int outward_side(const tessiva_mesh_t* surface);

// Add the constraints to the specifications, with "in" and "out" resolved against `outward` (outward_side). Throw
// std::runtime_error when the mesher refuses one.
void add_layer_constraint(tessiva_tfe_size_specification_t* sizes, const LayerArgument& layers, int outward);
void add_domain_constraint(tessiva_tfe_domain_specification_t* domains, const DomainArgument& domain, int outward);
