// Boundary layers and per-domain size bounds, recorded as the host gave them. Lengths are in input units.
#pragma once

#include "kernel/containers/list.h"

namespace tfe {

// Growth bounds the sizes of a domain; the other three give the heights of boundary layers.
enum class SizeLaw { Growth, Arithmetic, Geometric, Uniform };

// Layer k has the height of layer k - 1 plus a step (arithmetic) or times a step (geometric). A uniform law has only
// a first height, a number of layers and the relative flag.
struct LayerHeights {
  double first_height = 0;
  double first_step = 0;  // up to layer `first_segment_layers`
  double second_step = 0;
  int first_segment_layers = 0;
  int max_layers = 0;     // of an arithmetic or geometric law, no limit unless positive
  bool relative = false;  // heights are fractions of the longest edge of the boundary triangle
};

struct GrowthBounds {
  double gradation = 0;
  double min_size = 0;
  double max_size = 0;
};

enum class LocationKind {
  TypedFace,     // one side of the input face `element` of type `element_type`
  Face,          // both sides of the triangles with `tag`
  OrientedFace,  // one side of the triangles with `tag`
  Domain,        // the boundary of the domain constraint at position `domain_constraint`
  LegacyDomain,  // the domain on one side of the input triangle `element`
};

struct ConstraintLocation {
  LocationKind kind = LocationKind::Face;
  int tag = 0;
  int domain_constraint = 0;
  int element_type = 0;  // TESSIVA_SEED_TRIANGLE or TESSIVA_SEED_QUADRANGLE
  int element = 0;
  int side = 0;  // +1 or -1 where the kind has one
};

struct SizeConstraint {
  SizeLaw law = SizeLaw::Growth;
  ConstraintLocation location;
  LayerHeights layers;  // unless the law is Growth
  GrowthBounds growth;  // when it is

  bool is_boundary_layer() const { return law != SizeLaw::Growth; }
};

}  // namespace tfe

struct tessiva_tfe_size_specification_t_ {
  tfe::List<tfe::SizeConstraint> constraints;  // in the order given; never merged
};

namespace tfe {

using SizeSpecification = tessiva_tfe_size_specification_t_;

// Hosts rely on kNoMemory also for a location with a bad element type, element or side. A failure changes nothing.
[[nodiscard]] int tfe_size_specification_append(SizeSpecification& specification, const SizeConstraint& constraint);

// A null specification has no constraint.
bool tfe_size_specification_has_layer_constraints(const SizeSpecification* specification);
bool tfe_size_specification_has_subdomain_growth(const SizeSpecification* specification);

}  // namespace tfe
