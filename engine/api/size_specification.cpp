/*
 * Lets a host fill a list of mesh size constraints through a C interface. Each layer function
 * turns its flat arguments into two records, one for where the constraint applies and one for how
 * the layers grow, and hands them with a law to add_layers, which appends one constraint. The
 * growth function appends directly, and the null constraint appends nothing. A null specification
 * gives kFailure before it is dereferenced. A specification is created first, filled by these
 * calls and finally passed to the delete function.
 */
#include "kernel/constraints/size_specification.h"

#include <tessiva_tfe.h>

#include "kernel/containers/owned.h"

using namespace tfe;

namespace {

// The kind says which other members were filled in. Members that a helper does not name take their
// defaults, so look at the kind before reading the rest.
ConstraintLocation at_face(int tag) { return {.kind = LocationKind::Face, .tag = tag}; }

ConstraintLocation at_oriented_face(int tag, int side) {
  return {.kind = LocationKind::OrientedFace, .tag = tag, .side = side};
}

ConstraintLocation at_domain(int constraint) { return {.kind = LocationKind::Domain, .domain_constraint = constraint}; }

// The triangle goes into element, the member that on_face uses too, but element_type is not set
// here; the kind tells the two apart.
ConstraintLocation at_legacy_domain(int triangle, int side) {
  return {.kind = LocationKind::LegacyDomain, .element = triangle, .side = side};
}

ConstraintLocation on_face(int element_type, int element, int side) {
  return {.kind = LocationKind::TypedFace, .element_type = element_type, .element = element, .side = side};
}

// The braces fill LayerHeights by position, so the arguments must follow the member order;
// swapping the two steps would still compile. The steps hold increments for the arithmetic law and
// ratios for the geometric one. The C flag becomes a bool: relative 0 gives false, while 1 and 2
// both give true.
LayerHeights graded(double first_height, double first_step, double second_step, int first_segment_layers,
                    int max_layers, int relative) {
  return {first_height, first_step, second_step, first_segment_layers, max_layers, relative != 0};
}

// One height and one count describe this law, so the steps and the first segment keep their
// defaults. Height 0.1 with 5 layers gives first_height 0.1 and max_layers 5.
LayerHeights uniform(double height, int layers, int relative) {
  return {.first_height = height, .max_layers = layers, .relative = relative != 0};
}

// The law and the heights must belong together: graded goes with Arithmetic or Geometric, uniform
// with Uniform. Callers build the location and heights before this null test runs, which does no
// harm because those helpers only copy numbers.
int add_layers(SizeSpecification* specification, SizeLaw law, const ConstraintLocation& location,
               const LayerHeights& heights) {
  if (specification == nullptr) return kFailure;
  return tfe_size_specification_append(*specification, {.law = law, .location = location, .layers = heights});
}

}  // namespace

// The context is only tested for null and is not stored in the specification. release() gives up
// ownership, so the caller holds the object until it passes it to
// tessiva_tfe_size_specification_delete.
tessiva_tfe_size_specification_t* tessiva_tfe_size_specification_new(tessiva_context_t* context) {
  return context == nullptr ? nullptr : make_owned<SizeSpecification>().release();
}

void tessiva_tfe_size_specification_delete(tessiva_tfe_size_specification_t* specification) {
  destroy_owned(specification);
}

// Bypasses add_layers because it fills growth instead of layers, and so needs its own null test
// before the dereference. The domain argument is ignored: triangle and side alone fix the
// location, so two calls that differ only in domain append equal constraints.
int tessiva_tfe_size_specification_add_growth_constraint_on_subdomain(tessiva_tfe_size_specification_t* specification,
                                                                      double gradation, double min_size,
                                                                      double max_size, int /*domain*/, int triangle,
                                                                      int side) {
  if (specification == nullptr) return kFailure;
  return tfe_size_specification_append(*specification, {.law = SizeLaw::Growth,
                                                        .location = at_legacy_domain(triangle, side),
                                                        .growth = {gradation, min_size, max_size}});
}

// The increments land in first_step and second_step. First height 0.1, increments 0.02 and 0.05, 3
// layers in the first segment and a maximum of 10 give the record {0.1, 0.02, 0.05, 3, 10,
// relative}.
int tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_face(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_increment,
    double second_increment, int first_segment_layers, int max_layers, int relative, int tag) {
  return add_layers(
      specification, SizeLaw::Arithmetic, at_face(tag),
      graded(first_height, first_increment, second_increment, first_segment_layers, max_layers, relative));
}

int tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_oriented_face(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_increment,
    double second_increment, int first_segment_layers, int max_layers, int relative, int tag, int side) {
  return add_layers(
      specification, SizeLaw::Arithmetic, at_oriented_face(tag, side),
      graded(first_height, first_increment, second_increment, first_segment_layers, max_layers, relative));
}

int tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_domain(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_increment,
    double second_increment, int first_segment_layers, int max_layers, int relative, int domain_constraint) {
  return add_layers(
      specification, SizeLaw::Arithmetic, at_domain(domain_constraint),
      graded(first_height, first_increment, second_increment, first_segment_layers, max_layers, relative));
}

// The domain number is accepted but unused, as in the growth function; triangle and side decide
// the place.
int tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_legacy_domain(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_increment,
    double second_increment, int first_segment_layers, int max_layers, int relative, int /*domain*/, int triangle,
    int side) {
  return add_layers(
      specification, SizeLaw::Arithmetic, at_legacy_domain(triangle, side),
      graded(first_height, first_increment, second_increment, first_segment_layers, max_layers, relative));
}

int tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_on_face(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_increment,
    double second_increment, int first_segment_layers, int max_layers, int relative, int element_type, int element,
    int side) {
  return add_layers(
      specification, SizeLaw::Arithmetic, on_face(element_type, element, side),
      graded(first_height, first_increment, second_increment, first_segment_layers, max_layers, relative));
}

// Uses the same record as the arithmetic functions, with ratios in the step members: a first_ratio
// of 1.2 sits where an increment of 0.02 would. Only the law tells them apart, so a wrong law here
// would compile and change the meaning of the numbers.
int tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_face(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_ratio, double second_ratio,
    int first_segment_layers, int max_layers, int relative, int tag) {
  return add_layers(specification, SizeLaw::Geometric, at_face(tag),
                    graded(first_height, first_ratio, second_ratio, first_segment_layers, max_layers, relative));
}

int tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_oriented_face(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_ratio, double second_ratio,
    int first_segment_layers, int max_layers, int relative, int tag, int side) {
  return add_layers(specification, SizeLaw::Geometric, at_oriented_face(tag, side),
                    graded(first_height, first_ratio, second_ratio, first_segment_layers, max_layers, relative));
}

int tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_domain(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_ratio, double second_ratio,
    int first_segment_layers, int max_layers, int relative, int domain_constraint) {
  return add_layers(specification, SizeLaw::Geometric, at_domain(domain_constraint),
                    graded(first_height, first_ratio, second_ratio, first_segment_layers, max_layers, relative));
}

int tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_legacy_domain(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_ratio, double second_ratio,
    int first_segment_layers, int max_layers, int relative, int /*domain*/, int triangle, int side) {
  return add_layers(specification, SizeLaw::Geometric, at_legacy_domain(triangle, side),
                    graded(first_height, first_ratio, second_ratio, first_segment_layers, max_layers, relative));
}

int tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_on_face(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_ratio, double second_ratio,
    int first_segment_layers, int max_layers, int relative, int element_type, int element, int side) {
  return add_layers(specification, SizeLaw::Geometric, on_face(element_type, element, side),
                    graded(first_height, first_ratio, second_ratio, first_segment_layers, max_layers, relative));
}

int tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(
    tessiva_tfe_size_specification_t* specification, double height, int layers, int relative, int tag) {
  return add_layers(specification, SizeLaw::Uniform, at_face(tag), uniform(height, layers, relative));
}

int tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(
    tessiva_tfe_size_specification_t* specification, double height, int layers, int relative, int tag, int side) {
  return add_layers(specification, SizeLaw::Uniform, at_oriented_face(tag, side), uniform(height, layers, relative));
}

int tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_domain(
    tessiva_tfe_size_specification_t* specification, double height, int layers, int relative, int domain_constraint) {
  return add_layers(specification, SizeLaw::Uniform, at_domain(domain_constraint), uniform(height, layers, relative));
}

int tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_legacy_domain(
    tessiva_tfe_size_specification_t* specification, double height, int layers, int relative, int /*domain*/,
    int triangle, int side) {
  return add_layers(specification, SizeLaw::Uniform, at_legacy_domain(triangle, side),
                    uniform(height, layers, relative));
}

int tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_on_face(
    tessiva_tfe_size_specification_t* specification, double height, int layers, int relative, int element_type,
    int element, int side) {
  return add_layers(specification, SizeLaw::Uniform, on_face(element_type, element, side),
                    uniform(height, layers, relative));
}

// Checks the pointer and appends nothing, so the specification stays as it was and the caller
// still gets kOk. The element type, element and side are not looked at.
int tessiva_tfe_size_specification_add_boundary_layer_null_constraint_on_face(
    tessiva_tfe_size_specification_t* specification, int /*element_type*/, int /*element*/, int /*side*/) {
  return specification == nullptr ? kFailure : kOk;
}
