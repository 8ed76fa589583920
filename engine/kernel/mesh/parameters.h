// The engine's copy of a run's parameters, so that engine code never reaches back into the session. Fields are named
// for the parameters (docs/parameters.md). The values here are those of a bare mesh, not the session's defaults.
#pragma once

#include <tessiva/types.h>

#include <cmath>

#include "kernel/containers/list.h"

struct tessiva_tfe_size_specification_t_;
struct tessiva_tfe_domain_specification_t_;
struct tessiva_tfe_morphing_specification_t_;

namespace tfe {

enum class Effort { Minimal = 10, Light = 20, Standard = 30, Strong = 40, Maximal = 50 };
enum class OptimisationLevel { None = 0, Minimal = 1, Light = 2, Standard = 4, Strong = 5 };
enum class Components { All, Outside };
enum class ElementGeneration { Regular, Orthogonal, Cartesian, SizeDriven };
enum class ElementTarget { Tetrahedra, Prisms, Hexahedra };
enum class GradationMode { WithoutSize, Always };
enum class MetricKind { Isotropic, Anisotropic };
enum class MetricIntersection { ImprintReduction, SimultaneousReduction };
enum class MetricPropagation { InAllDirections, InDirection, TowardIsotropic };
enum class BoxSymmetry { None, XMax, XMin, YMax, YMin, ZMax, ZMin };

constexpr double kDefaultGradation = 1.05;

// A function of the host with the pointer that it gets back.
template <typename Function>
struct Callback {
  Function function = nullptr;
  void* data = nullptr;

  explicit operator bool() const { return function != nullptr; }

  template <typename... Args>
  auto operator()(Args... args) const {
    return function(args..., data);
  }
};

// Gets four points, the mean metric (null in an isotropic run) and the signed volume, all in the mesh's frame.
using TetraQualityCallback = double (*)(const double* p1, const double* p2, const double* p3, const double* p4,
                                        const double* metric, double volume, void* data);

// A bound on edge lengths in the mesh's frame; 0 when it is not set.
struct LengthBound {
  double length = 0;
  double squared = 0;
};

struct DisabledInserters {
  bool boundary_layer = false;
  bool hex_dominant = false;
  bool cartesian_core = false;
  bool regular = false;
};

struct ResilientOptions {
  bool allow_cracks = false;
  bool allow_partial_nru = true;
  bool intersect_surface_entities = false;
  bool move_surface_entities = false;
  bool refine_surface_entities = false;
  bool replace_surface_entities = false;
  bool propagate_tag_on_entity_collapse = true;
};

struct SurfaceOptimisationOptions {
  double flat_angle = 0;
  double sliver = 0;
  bool stl = false;
  bool density = false;
  bool discard_metric = false;
  bool ignore_sharp_angles = false;
};

struct BoundaryLayerOptions {
  double ridge_angle = 0;
  bool multinormal = false;
  bool snapping = false;
  bool imprinting = false;
  bool cross_imprinting = false;
  bool smoothing = false;
};

struct IdealisationOptions {
  bool process_external_domain = true;
  bool regularise_internal_surfaces = true;
  double tolerance = 0;
};

struct WrapOptions {
  bool outside_component = false;
  double voxel_size = 0;
  double hole_size = 0;
  double penetration_depth = 0;
  double minimum_penetration_depth = 0;
  double gap_size = 0;
  double internal_gap_size = 0;
  double gap_hit_angle_cos = -0.707;
  bool avoid_external_surfaces = true;
  double avoid_external_surfaces_effort = 1.0;
  double cost_factor_for_boundary_surface_face = 0.01;
  bool smooth_surface = false;
  double smooth_surface_angle = 45.0;
  double smooth_surface_effort = 1.0;
  bool enforce_gap_filling = true;
  int gap_filling_tag = 0;
  bool legacy_spikes = false;
  bool preserve_surface_genus = true;
  bool remove_internal_surface = false;
  double optimisation_effort = 1.0;
  bool internal_components = false;
};

// The named parameters that the session and the engine hold in the same form.
struct SharedParameters {
  int verbose = 10;
  bool debug = false;
  double numerical_resolution = 0;  // in input units
  bool enforce_numerical_resolution = false;

  double gradation = kDefaultGradation;
  GradationMode gradation_mode = GradationMode::WithoutSize;
  MetricKind metric = MetricKind::Isotropic;
  double anisotropic_ratio = 0;
  MetricIntersection metric_intersection = MetricIntersection::ImprintReduction;
  MetricPropagation metric_propagation = MetricPropagation::InAllDirections;
  double metric_relative_thickness_on_surface = 0;
  double metric_subsegment_length = 0.5;
  int metric_subsegment_level = 11;
  double min_number_of_layers = 0;

  bool insert_surface = true;
  bool disable_surface_insertion = false;
  bool non_conformal_insertion = false;
  Effort surface_insertion_effort = Effort::Standard;
  bool surface_insertion_recover_intersecting_entities = false;
  bool abort_surface_insertion_on_intersection_detection = false;
  Components components = Components::All;
  bool discard_unrelevant_domains = false;
  bool resilient_insertion = false;
  ResilientOptions resilient;

  Effort internal_points_removal_effort = Effort::Standard;
  Effort volume_insertion_regularity_effort = Effort::Standard;
  ElementGeneration element_generation = ElementGeneration::Regular;
  ElementTarget element_target = ElementTarget::Tetrahedra;
  DisabledInserters disable_inserter;
  bool complex_enforce_face_conformity = false;
  BoundaryLayerOptions boundary_layer;

  double create_cfd_box = 0;
  int create_cfd_box_tag = 0;
  BoxSymmetry create_cfd_box_symmetry = BoxSymmetry::None;

  bool optimisation = true;
  OptimisationLevel optimisation_level = OptimisationLevel::Standard;  // None in a mesh when optimisation is off
  bool optimisation_ignore_metric_for_element_shape = false;
  bool split_overconstrained_edges = false;
  bool split_overconstrained_tetrahedra = false;
  double worst_acceptable_quality = 0;
  double worst_acceptable_user_quality = 0;
  bool surface_optimisation = false;
  bool surface_volume_optimisation = false;
  SurfaceOptimisationOptions surface;

  bool idealisation = false;
  IdealisationOptions idealise;
  WrapOptions wrap;

  bool adaptation = false;
  bool adaptation_volume_only = false;
  bool morph = false;
  bool morphing_density_optimisation = true;
  double seam_crack_proximity_tol = -1.0;

  bool remove_bounding_box = false;
  bool extract_vyrimshmesh = false;
  bool extract_polybody = false;

  // Whether the session holds on to the run, for updates and views. A kept mesh stays in its frame.
  bool keeps_run() const { return morph || adaptation || extract_vyrimshmesh || extract_polybody; }

  bool is_anisotropic() const { return metric == MetricKind::Anisotropic; }

  // The number of values in one size.
  int metric_width() const { return is_anisotropic() ? 6 : 1; }
};

struct MeshParameters : SharedParameters {
  double log_gradation = std::log(kDefaultGradation);
  bool generate_volume_vertices = true;
  tfe_intlist_t given_cfd_box;

  // In the mesh's frame, set by the import; 0 when not set.
  double scaled_resolution = 0;
  double min_size = 0;
  double max_size = 0;
  LengthBound min_edge_length;
  LengthBound max_edge_length;
  LengthBound min_surface_edge_length;
  LengthBound max_surface_edge_length;

  Callback<tessiva_size_at_point_cb_t> size_function;  // the host's size or metric at a point, in input units
  Callback<TetraQualityCallback> tetra_quality;

  // Borrowed from the session; each may be null.
  const tessiva_tfe_size_specification_t_* size_specification = nullptr;
  const tessiva_tfe_domain_specification_t_* domain_specification = nullptr;
  tessiva_tfe_morphing_specification_t_* morphing_specification = nullptr;
  tessiva_mesh_t* input_wrapped_surface = nullptr;
};

}  // namespace tfe
