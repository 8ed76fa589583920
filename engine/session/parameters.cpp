/*
 * Maps each parameter name to a default text and to a function that parses a text into the
 * matching field. The constructor of SessionParameters runs the non-empty defaults through the
 * same functions that tfe_parameters_set uses for a host's value, so defaults and settings share
 * one syntax. The type of a field picks its parse_value overload at compile time. The table is
 * constant, and the values live in the SessionParameters object passed in. A new parameter takes a
 * field, a row and, if its type is new, a parser.
 */
#include "session/parameters.h"

#include <cassert>

#include "session/parameter_values.h"

namespace tfe {
namespace {

using P = SessionParameters;

// One row of the table. Both views point at string literals, which live as long as the program, so
// a row owns nothing.
struct Parameter {
  // Compared exactly, so case and spaces count: "Verbose" does not find "verbose".
  std::string_view name;
  std::string_view default_value;  // empty for a second name, and where the field starts at zero in a form of its own
  // Parses the text into its place in params and returns the parser's status. A plain function
  // pointer lets fields of different types share one table. For example, field<&P::resilient,
  // &ResilientOptions::allow_cracks> folds into params.resilient.allow_cracks, and the type of
  // that member selects the parser.
  int (*store)(P& params, std::string_view text);
};

// Stores into the field at the end of a path of members. The type of that field decides the syntax.
template <auto... Path>
int field(P& params, std::string_view text) {
  // clang-format off
  return parse_value(text, (params .* ... .* Path));
  // clang-format on
}

// One name that drives two flags, which a single path of members cannot express. The flags stay
// separate: after "yes" here, setting "split_overconstrained_edges" to "no" clears the edge flag
// and leaves the tetrahedron flag on.
int store_both_splits(P& params, std::string_view text) {
  const int status = parse_value(text, params.split_overconstrained_edges);
  // Must follow the parse, since it copies the flag just stored instead of parsing the text again.
  params.split_overconstrained_tetrahedra = params.split_overconstrained_edges;
  return status;
}

// Each name must appear once, because a lookup stops at the first match. Second names such as
// "optimise", "volume_proximity_layers" and "split_overconstrained_elements" have no default: it
// would be stored after that of the main name and replace it. The size rows are empty for another
// reason. Parsing "0" would set the absolute form and make the relative one -1, while both start
// at 0. The table is constant-initialised, so it is ready even for objects built during static
// initialisation.
constexpr Parameter kParameters[] = {
    // General, messages and debugging
    {"verbose", "3", field<&P::verbose>},
    {"debug", "no", field<&P::debug>},
    {"valid", "no", field<&P::valid>},
    {"numerical_resolution", "0.0", field<&P::numerical_resolution>},
    {"enforce_numerical_resolution", "no", field<&P::enforce_numerical_resolution>},
    {"output_interfaces", "no", field<&P::output_interfaces>},

    // Size field
    {"gradation", "1.05", field<&P::gradation>},
    {"gradation_mode", "without_size", field<&P::gradation_mode>},
    {"min_size", "", field<&P::min_size>},
    {"max_size", "", field<&P::max_size>},
    {"min_edge_length", "", field<&P::min_edge_length>},
    {"max_edge_length", "", field<&P::max_edge_length>},
    {"min_surface_edge_length", "", field<&P::min_surface_edge_length>},
    {"max_surface_edge_length", "", field<&P::max_surface_edge_length>},
    {"metric", "isotropic", field<&P::metric>},
    {"anisotropic_ratio", "0.0", field<&P::anisotropic_ratio>},
    {"metric_intersection", "imprint_reduction", field<&P::metric_intersection>},
    {"metric_propagation", "in_all_directions", field<&P::metric_propagation>},
    {"metric_relative_thickness_on_surface", "1.0", field<&P::metric_relative_thickness_on_surface>},
    {"metric_subsegment_length", "0.5", field<&P::metric_subsegment_length>},
    {"metric_subsegment_level", "11", field<&P::metric_subsegment_level>},
    {"min_number_of_layers", "0.0", field<&P::min_number_of_layers>},
    {"volume_proximity_layers", "", field<&P::min_number_of_layers>},

    // Surface insertion and boundary recovery
    {"insert_surface", "yes", field<&P::insert_surface>},
    {"disable_surface_insertion", "no", field<&P::disable_surface_insertion>},
    {"non_conformal_insertion", "no", field<&P::non_conformal_insertion>},
    {"surface_insertion_effort", "standard", field<&P::surface_insertion_effort>},
    {"surface_insertion_recover_intersecting_entities", "no",
     field<&P::surface_insertion_recover_intersecting_entities>},
    {"abort_surface_insertion_on_intersection_detection", "no",
     field<&P::abort_surface_insertion_on_intersection_detection>},
    {"components", "all", field<&P::components>},
    {"discard_unrelevant_domains", "no", field<&P::discard_unrelevant_domains>},

    // Resilient insertion
    {"resilient_insertion", "no", field<&P::resilient_insertion>},
    {"resilient_insertion_allow_cracks", "no", field<&P::resilient, &ResilientOptions::allow_cracks>},
    {"resilient_insertion_allow_partial_nru", "yes", field<&P::resilient, &ResilientOptions::allow_partial_nru>},
    {"resilient_insertion_intersect_surface_entities", "yes",
     field<&P::resilient, &ResilientOptions::intersect_surface_entities>},
    {"resilient_insertion_move_surface_entities", "no", field<&P::resilient, &ResilientOptions::move_surface_entities>},
    {"resilient_insertion_refine_surface_entities", "no",
     field<&P::resilient, &ResilientOptions::refine_surface_entities>},
    {"resilient_insertion_replace_surface_entities", "yes",
     field<&P::resilient, &ResilientOptions::replace_surface_entities>},
    {"resilient_propagate_tag_on_entity_collapse", "no",
     field<&P::resilient, &ResilientOptions::propagate_tag_on_entity_collapse>},

    // Volume vertices, elements and hybrid elements
    {"internal_points", "yes", field<&P::internal_points>},
    {"internal_points_removal_effort", "standard", field<&P::internal_points_removal_effort>},
    {"volume_insertion_regularity_effort", "standard", field<&P::volume_insertion_regularity_effort>},
    {"element_generation", "regular", field<&P::element_generation>},
    {"element_target", "hexa", field<&P::element_target>},
    {"disable_inserter", "", field<&P::disable_inserter>},
    {"complex_enforce_face_conformity", "yes", field<&P::complex_enforce_face_conformity>},
    {"boundary_layer_ridge_angle", "30.0", field<&P::boundary_layer, &BoundaryLayerOptions::ridge_angle>},
    {"boundary_layer_multinormal", "no", field<&P::boundary_layer, &BoundaryLayerOptions::multinormal>},
    {"boundary_layer_snapping", "yes", field<&P::boundary_layer, &BoundaryLayerOptions::snapping>},
    {"boundary_layer_imprinting", "no", field<&P::boundary_layer, &BoundaryLayerOptions::imprinting>},
    {"boundary_layer_cross_imprinting", "no", field<&P::boundary_layer, &BoundaryLayerOptions::cross_imprinting>},
    {"boundary_layer_smoothing", "yes", field<&P::boundary_layer, &BoundaryLayerOptions::smoothing>},
    {"boundary_layer_auto_adaptation", "no", field<&P::boundary_layer_auto_adaptation>},

    // Box around the model
    {"create_cfd_box", "0.0", field<&P::create_cfd_box>},
    {"create_cfd_box_tag", "0", field<&P::create_cfd_box_tag>},
    {"create_cfd_box_symmetry", "no", field<&P::create_cfd_box_symmetry>},
    {"given_cfd_box", "", field<&P::given_cfd_box>},

    // Optimisation
    {"optimisation", "yes", field<&P::optimisation>},
    {"optimise", "", field<&P::optimisation>},
    {"optimisation_level", "standard", field<&P::optimisation_level>},
    {"optimisation_ignore_metric_for_element_shape", "no", field<&P::optimisation_ignore_metric_for_element_shape>},
    {"split_overconstrained_edges", "no", field<&P::split_overconstrained_edges>},
    {"split_overconstrained_tetrahedra", "no", field<&P::split_overconstrained_tetrahedra>},
    {"split_overconstrained_elements", "", store_both_splits},
    {"worst_acceptable_quality", "0.0", field<&P::worst_acceptable_quality>},
    {"worst_acceptable_user_quality", "0.0", field<&P::worst_acceptable_user_quality>},
    {"surface_optimisation", "no", field<&P::surface_optimisation>},
    {"surface_volume_optimisation", "no", field<&P::surface_volume_optimisation>},
    {"surface_optimisation_sliver", "0.0", field<&P::surface, &SurfaceOptimisationOptions::sliver>},
    {"surface_optimisation_density", "no", field<&P::surface, &SurfaceOptimisationOptions::density>},
    {"surface_optimisation_flat_angle", "0.0", field<&P::surface, &SurfaceOptimisationOptions::flat_angle>},
    {"surface_optimisation_stl", "no", field<&P::surface, &SurfaceOptimisationOptions::stl>},
    {"surface_optimisation_discard_metric", "no", field<&P::surface, &SurfaceOptimisationOptions::discard_metric>},
    {"surface_optimisation_ignore_sharp_angles", "no",
     field<&P::surface, &SurfaceOptimisationOptions::ignore_sharp_angles>},

    // Idealisation
    {"idealisation", "no", field<&P::idealisation>},
    {"idealisation_process_external_domain", "yes", field<&P::idealise, &IdealisationOptions::process_external_domain>},
    {"idealisation_regularise_internal_surfaces", "yes",
     field<&P::idealise, &IdealisationOptions::regularise_internal_surfaces>},
    {"idealisation_tolerance", "0.0", field<&P::idealise, &IdealisationOptions::tolerance>},

    // Wrapping
    {"wrap_outside_component", "no", field<&P::wrap, &WrapOptions::outside_component>},
    {"wrap_voxel_size", "0.0", field<&P::wrap, &WrapOptions::voxel_size>},
    {"wrap_hole_size", "0.0", field<&P::wrap, &WrapOptions::hole_size>},
    {"wrap_penetration_depth", "0.0", field<&P::wrap, &WrapOptions::penetration_depth>},
    {"wrap_minimum_penetration_depth", "0.0", field<&P::wrap, &WrapOptions::minimum_penetration_depth>},
    {"wrap_gap_size", "0.0", field<&P::wrap, &WrapOptions::gap_size>},
    {"wrap_internal_gap_size", "0.0", field<&P::wrap, &WrapOptions::internal_gap_size>},
    {"wrap_gap_hit_angle_cos", "-0.707", field<&P::wrap, &WrapOptions::gap_hit_angle_cos>},
    {"wrap_avoid_external_surfaces", "yes", field<&P::wrap, &WrapOptions::avoid_external_surfaces>},
    {"wrap_avoid_external_surfaces_effort", "1.0", field<&P::wrap, &WrapOptions::avoid_external_surfaces_effort>},
    {"wrap_cost_factor_for_boundary_surface_face", "0.01",
     field<&P::wrap, &WrapOptions::cost_factor_for_boundary_surface_face>},
    {"wrap_smooth_surface", "no", field<&P::wrap, &WrapOptions::smooth_surface>},
    {"wrap_smooth_surface_angle", "45.0", field<&P::wrap, &WrapOptions::smooth_surface_angle>},
    {"wrap_smooth_surface_effort", "1.0", field<&P::wrap, &WrapOptions::smooth_surface_effort>},
    {"wrap_enforce_gap_filling", "yes", field<&P::wrap, &WrapOptions::enforce_gap_filling>},
    {"wrap_gap_filling_tag", "0", field<&P::wrap, &WrapOptions::gap_filling_tag>},
    {"wrap_legacy_spikes", "no", field<&P::wrap, &WrapOptions::legacy_spikes>},
    {"wrap_preserve_surface_genus", "no", field<&P::wrap, &WrapOptions::preserve_surface_genus>},
    {"wrap_remove_internal_surface", "no", field<&P::wrap, &WrapOptions::remove_internal_surface>},
    {"wrap_optimisation_effort", "1.0", field<&P::wrap, &WrapOptions::optimisation_effort>},
    {"wrap_internal_components", "no", field<&P::wrap, &WrapOptions::internal_components>},

    // Adaptation, morphing and seam crack
    {"adaptation", "no", field<&P::adaptation>},
    {"adaptation_volume_only", "no", field<&P::adaptation_volume_only>},
    {"morph", "no", field<&P::morph>},
    {"morphing_density_optimisation", "yes", field<&P::morphing_density_optimisation>},
    {"seam_crack_proximity_tol", "-1.0", field<&P::seam_crack_proximity_tol>},
    {"seam_crack_normalized_density", "1.0", field<&P::seam_crack_normalized_density>},
    {"seam_crack_num_local_layers", "4", field<&P::seam_crack_num_local_layers>},
    {"seam_crack_num_transition_layers", "3", field<&P::seam_crack_num_transition_layers>},

    // Parallel run and output
    {"number_of_subdomains", "0", field<&P::number_of_subdomains>},
    {"max_number_of_threads", "4", field<&P::max_number_of_threads>},
    {"parallel_strategy", "reproducible_given_max_number_of_threads", field<&P::parallel_strategy>},
    {"merge_subdomains", "yes", field<&P::merge_subdomains>},
    {"discard_subdomains", "yes", field<&P::discard_subdomains>},
    {"remove_bounding_box", "yes", field<&P::remove_bounding_box>},
    {"extract_vyrimshmesh", "no", field<&P::extract_vyrimshmesh>},
    {"extract_polybody", "no", field<&P::extract_polybody>},
    {"jacobian_threshold", "1e-6", field<&P::jacobian_threshold>},
    {"use_modquad_jacobian", "yes", field<&P::use_modquad_jacobian>},
};

}  // namespace

// Member initialisers run before this body, so a skipped row leaves its field as they set it. Rows
// apply in table order, and where two share a field the later non-empty default stays. For
// "gradation", the text "1.05" goes through the double parser, just as a host's value does.
SessionParameters::SessionParameters() {
  for (const Parameter& parameter : kParameters) {
    // Empty means that there is no default, not that the value is empty. Parsing it would fail for
    // a flag such as "optimise" and trip the assert below.
    if (parameter.default_value.empty()) continue;
    // The attribute is needed where NDEBUG removes the assert, and with it the only read of
    // status.
    [[maybe_unused]] const int status = parameter.store(*this, parameter.default_value);
    // A default that does not parse is a mistake in the table and not bad input, so it is asserted
    // instead of reported. With asserts off, the field would keep its earlier value without
    // notice.
    assert(status == kOk);
  }
}

// Settings take effect in the order of the calls, so the later of "optimise" and "optimisation"
// wins. Two parameters add instead of replacing: for "given_cfd_box", "1,2" followed by "2,3"
// leaves 1, 2 and 3, and each "disable_inserter" disables one more inserter. Nothing here checks
// one parameter against another.
int tfe_parameters_set(SessionParameters& params, std::string_view name, std::string_view value) {
  for (const Parameter& parameter : kParameters) {
    // The parser's status is the result, so a caller cannot tell a bad value from an unknown name.
    // An empty value goes to the parser like any other text and does not bring back the default.
    if (parameter.name == name) return parameter.store(params, value);
  }
  // An empty name ends here too, as no row has one.
  return kFailure;
}

}  // namespace tfe
