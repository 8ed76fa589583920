// Each option of the core mesher reaches the session as the parameter that it names, with the value that it was given.
#include <gmock/gmock.h>

#include <functional>
#include <limits>

#include "bindings/test_mesher.h"
#include "session/parameters.h"
#include "session/session.h"

namespace tfe::test {
namespace {

using P = SessionParameters;

// Each row drives one value along two ways: `set` sends it through the mesher, and `text` goes
// through tfe_parameters_set into a separate P. `read` is then applied to both parameter sets, so
// the expected number is not written down twice. All values are read as double, which makes a flag
// 0 or 1 and an enumeration its number.
struct Option {
  // Also the name that SCOPED_TRACE prints on a failure. Names may repeat: SetExternalGapSize and
  // SetGapSize both write wrap_gap_size, with 0.125 and 0.375, and only the value tells the two
  // rows apart.
  const char* parameter;
  const char* text;  // what the C interface takes for the same value
  // The table gives generic lambdas; storing them here instantiates them with TestMesher, so a
  // setter missing from that class fails to compile and not at run time.
  std::function<void(TestMesher&)> set;
  // Must pick the field that `parameter` names. A wrong field is caught, because
  // tfe_parameters_set leaves it at its default in `expected` and the check against `before` then
  // fails.
  std::function<double(const P&)> read;
};

// Values are away from the defaults, so that a setter that sends nothing fails.
const Option kOptions[] = {
    {"adaptation_volume_only", "yes", [](auto& m) { m.SetAdaptationVolumeOnly(true); },
     [](const P& p) { return p.adaptation_volume_only; }},
    {"wrap_avoid_external_surfaces", "no", [](auto& m) { m.SetAvoidExternalSurfaces(false); },
     [](const P& p) { return p.wrap.avoid_external_surfaces; }},
    {"wrap_avoid_external_surfaces_effort", "0.25", [](auto& m) { m.SetAvoidExternalSurfacesEffort(0.25); },
     [](const P& p) { return p.wrap.avoid_external_surfaces_effort; }},
    {"boundary_layer_imprinting", "yes", [](auto& m) { m.SetBoundaryLayerImprinting(true); },
     [](const P& p) { return p.boundary_layer.imprinting; }},
    {"boundary_layer_ridge_angle", "41.5", [](auto& m) { m.SetBoundaryLayerRidgeAngle(41.5); },
     [](const P& p) { return p.boundary_layer.ridge_angle; }},
    {"components", "outside_components", [](auto& m) { m.SetComputeComponents(VyrMshTFEComponentsOutside); },
     [](const P& p) { return static_cast<double>(p.components); }},
    {"wrap_cost_factor_for_boundary_surface_face", "0.5", [](auto& m) { m.SetCostFactorForBoundarySurfaceFace(0.5); },
     [](const P& p) { return p.wrap.cost_factor_for_boundary_surface_face; }},
    {"surface_volume_optimisation", "yes", [](auto& m) { m.SetCrossSurfaceVolumeOptimization(true); },
     [](const P& p) { return p.surface_volume_optimisation; }},
    {"discard_unrelevant_domains", "yes", [](auto& m) { m.SetDiscardUnrelevantDomains(true); },
     [](const P& p) { return p.discard_unrelevant_domains; }},
    {"wrap_enforce_gap_filling", "no", [](auto& m) { m.SetEnforceGapFilling(false); },
     [](const P& p) { return p.wrap.enforce_gap_filling; }},
    {"enforce_numerical_resolution", "yes", [](auto& m) { m.SetEnforceNumericalResolution(true); },
     [](const P& p) { return p.enforce_numerical_resolution; }},
    {"wrap_gap_size", "0.125", [](auto& m) { m.SetExternalGapSize(0.125); },
     [](const P& p) { return p.wrap.gap_size; }},
    {"wrap_gap_size", "0.375", [](auto& m) { m.SetGapSize(0.375); }, [](const P& p) { return p.wrap.gap_size; }},
    {"wrap_hole_size", "0.0123456789012345", [](auto& m) { m.SetHoleSize(0.0123456789012345); },
     [](const P& p) { return p.wrap.hole_size; }},
    {"idealisation_tolerance", "0.02", [](auto& m) { m.SetIdealizationTolerance(0.02); },
     [](const P& p) { return p.idealise.tolerance; }},
    {"wrap_internal_gap_size", "0.03", [](auto& m) { m.SetInternalGapSize(0.03); },
     [](const P& p) { return p.wrap.internal_gap_size; }},
    {"internal_points_removal_effort", "maximal",
     [](auto& m) { m.SetInternalPointsRemovalEffort(VyrMshTFEInternalPointsRemovalMaximal); },
     [](const P& p) { return static_cast<double>(p.internal_points_removal_effort); }},
    {"jacobian_threshold", "0.001", [](auto& m) { m.SetJacobianThreshold(0.001); },
     [](const P& p) { return p.jacobian_threshold; }},
    {"metric_propagation", "toward_isotropic",
     [](auto& m) { m.SetMetricPropagation(VyrMshTFEMetricPropagationTowardIsotropic); },
     [](const P& p) { return static_cast<double>(p.metric_propagation); }},
    {"wrap_minimum_penetration_depth", "0.04", [](auto& m) { m.SetMinimumPenetrationDepth(0.04); },
     [](const P& p) { return p.wrap.minimum_penetration_depth; }},
    {"number_of_subdomains", "3", [](auto& m) { m.SetNumberOfSubdomains(3); },
     [](const P& p) { return p.number_of_subdomains; }},
    {"numerical_resolution", "1e-7", [](auto& m) { m.SetNumericalResolution(1e-7); },
     [](const P& p) { return p.numerical_resolution; }},
    {"optimisation_level", "strong", [](auto& m) { m.SetOptimizationLevel(VyrMshTFEOptimizationStrong); },
     [](const P& p) { return static_cast<double>(p.optimisation_level); }},
    {"wrap_penetration_depth", "0.05", [](auto& m) { m.SetPenetrationDepth(0.05); },
     [](const P& p) { return p.wrap.penetration_depth; }},
    {"wrap_remove_internal_surface", "yes", [](auto& m) { m.SetRemoveInternalSurfaces(true); },
     [](const P& p) { return p.wrap.remove_internal_surface; }},
    {"parallel_strategy", "reproducible", [](auto& m) { m.SetReproducibility(VyrMshTFEReproducible); },
     [](const P& p) { return static_cast<double>(p.parallel_strategy); }},
    {"wrap_smooth_surface", "yes", [](auto& m) { m.SetSmoothWrapSurface(true); },
     [](const P& p) { return p.wrap.smooth_surface; }},
    {"surface_optimisation_density", "yes", [](auto& m) { m.SetSurfaceOptimizationDensity(true); },
     [](const P& p) { return p.surface.density; }},
    {"surface_optimisation_flat_angle", "12", [](auto& m) { m.SetSurfaceOptimizationFlatAngle(12); },
     [](const P& p) { return p.surface.flat_angle; }},
    {"surface_optimisation_sliver", "7", [](auto& m) { m.SetSurfaceOptimizationSliver(7); },
     [](const P& p) { return p.surface.sliver; }},
    {"max_edge_length", "0.6", [](auto& m) { m.SetVolumeMaxEdgeLength(0.6); },
     [](const P& p) { return p.max_edge_length.absolute; }},
    {"max_size", "0.7", [](auto& m) { m.SetVolumeMaxSize(0.7); }, [](const P& p) { return p.max_size.absolute; }},
    {"min_edge_length", "0.01", [](auto& m) { m.SetVolumeMinEdgeLength(0.01); },
     [](const P& p) { return p.min_edge_length.absolute; }},
    {"min_size", "0.02", [](auto& m) { m.SetVolumeMinSize(0.02); }, [](const P& p) { return p.min_size.absolute; }},
    {"volume_proximity_layers", "4", [](auto& m) { m.SetVolumeProximityLayers(4); },
     [](const P& p) { return p.min_number_of_layers; }},
    {"wrap_voxel_size", "0.06", [](auto& m) { m.SetVoxelSize(0.06); }, [](const P& p) { return p.wrap.voxel_size; }},
    {"wrap_optimisation_effort", "0.3", [](auto& m) { m.SetWrapOptimizationEffort(0.3); },
     [](const P& p) { return p.wrap.optimisation_effort; }},
    {"wrap_smooth_surface_angle", "60", [](auto& m) { m.SetWrapSmoothSurfaceAngle(60); },
     [](const P& p) { return p.wrap.smooth_surface_angle; }},
    {"wrap_smooth_surface_effort", "0.4", [](auto& m) { m.SetWrapSmoothSurfaceEffort(0.4); },
     [](const P& p) { return p.wrap.smooth_surface_effort; }},
    {"wrap_gap_filling_tag", "77", [](auto& m) { m.SetWrapSurfaceTag(77); },
     [](const P& p) { return p.wrap.gap_filling_tag; }},
    {"extract_polybody", "yes", [](auto& m) { m.LegacySetExtractPolyBody(true); },
     [](const P& p) { return p.extract_polybody; }},
};

// A new mesher per row keeps a value from one row out of the next, which matters for the two rows
// that share wrap_gap_size. No input mesh is given and no run is started, so these setters have to
// reach the session at once, unlike the options in kRunOptions.
TEST(CoreMesherOptions, EachReachesTheSessionAsItsParameter) {
  for (const Option& option : kOptions) {
    SCOPED_TRACE(option.parameter);
    TestMesher mesher;
    ASSERT_EQ(mesher.Init(), VYR_S_OK);
    // A reference, not a copy: the reads after `option.set` have to see what the setter changed in
    // the session itself.
    const P& params = mesher.LegacyGetTFESession()->params;
    // Taken ahead of the setter, since the same expression gives the new value afterwards.
    const double before = option.read(params);

    // The C interface fills a fresh set of parameters with the same value. The comparison is
    // exact, so digits lost on the way show up: a hole size of 0.0123456789012345 that went
    // through six significant digits would arrive as 0.0123457 and fail.
    P expected;
    // A refused name or text would leave `expected` at its defaults and make the comparison
    // meaningless, so this ends the whole test and not just the row.
    ASSERT_EQ(tfe_parameters_set(expected, option.parameter, option.text), kOk);
    option.set(mesher);
    EXPECT_EQ(option.read(params), option.read(expected));
    // The comparison above also passes for a setter that does nothing when the row's value happens
    // to be the default. This check rules that out, so a new row needs a value other than the
    // session's own.
    EXPECT_NE(option.read(params), before) << "the value is the session's default";
  }
}

// The options and steps that a run sends when it starts. Each is set alone on a new mesher, which then meshes a cube.
struct RunOption {
  // The parameter that is compared after the run. A row may change others on the way, as the wrap
  // row does with resilient insertion, and those are not looked at.
  const char* parameter;
  const char* text;
  // May call several setters, for an option that is tested together with the step it belongs to.
  std::function<void(TestMesher&)> set;
  std::function<double(const P&)> read;
  // Asks the mesher for its own record of the setting, before the run. The default answers true
  // for a row that leaves it out, which the max_number_of_threads row does.
  std::function<bool(const TestMesher&)> is_set = [](const TestMesher&) { return true; };
};

// The sense of a mesher flag and of its parameter can be opposite, and `text` follows the
// parameter: LegacySetRemoveInternalPoints(true) is expected as internal_points "no", and
// LegacySetRegular(false) as disable_inserter "regular". Scales differ as well, as
// VyrMshTFEVerboseHigh is expected as verbose 10.
const RunOption kRunOptions[] = {
    {"metric", "anisotropic", [](auto& m) { m.SetMetric(VyrMshTFEMetricAnisotropic); },
     [](const P& p) { return static_cast<double>(p.metric); },
     [](const auto& m) { return m.GetMetric() == VyrMshTFEMetricAnisotropic; }},
    {"verbose", "10", [](auto& m) { m.SetVerbose(VyrMshTFEVerboseHigh); }, [](const P& p) { return p.verbose; },
     [](const auto& m) { return m.GetVerbose() == VyrMshTFEVerboseHigh; }},
    {"gradation", "1.3", [](auto& m) { m.SetVolumeGradation(1.3); }, [](const P& p) { return p.gradation; },
     [](const auto& m) { return m.GetVolumeGradation() == 1.3; }},
    {"max_number_of_threads", "2", [](auto& m) { m.SetMaxNumberOfThreads(2); },
     [](const P& p) { return p.max_number_of_threads; }},
    {"min_surface_edge_length", "0.2",
     [](auto& m) {
       // The length is set with the surface optimisation step switched on, and `is_set` asks for
       // both back.
       m.LegacySetSurfaceOptimization(true);
       m.SetSurfaceMinEdgeLength(0.2);
     },
     [](const P& p) { return p.min_surface_edge_length.absolute; },
     [](const auto& m) { return m.LegacyIsSurfaceOptimizationNeeded() && m.GetSurfaceMinEdgeLength() == 0.2; }},
    {"max_surface_edge_length", "2.5",
     [](auto& m) {
       // The same pairing for the upper bound; here `is_set` looks at the length alone, as the row
       // above already covers the flag.
       m.LegacySetSurfaceOptimization(true);
       m.SetSurfaceMaxEdgeLength(2.5);
     },
     [](const P& p) { return p.max_surface_edge_length.absolute; },
     [](const auto& m) { return m.GetSurfaceMaxEdgeLength() == 2.5; }},
    {"split_overconstrained_tetrahedra", "yes",
     [](auto& m) {
       // The flag asks for splitting and the second call says which elements to split. The
       // parameter read back is the one for tetrahedra, so both settings have to arrive.
       m.LegacySetSplitOverConstrained(true);
       m.SetOverconstrainedElement(VyrMshTFEOverConstrainedTetrahedra);
     },
     [](const P& p) { return p.split_overconstrained_tetrahedra; },
     [](const auto& m) { return m.LegacyIsSplitOverConstrainedNeeded(); }},
    {"resilient_insertion", "yes", [](auto& m) { m.LegacySetNRU(true); },
     [](const P& p) { return p.resilient_insertion; }, [](const auto& m) { return m.LegacyIsNRUNeeded(); }},
    {"idealisation", "yes", [](auto& m) { m.LegacySetIdealization(true); }, [](const P& p) { return p.idealisation; },
     [](const auto& m) { return m.LegacyIsIdealizationNeeded(); }},
    {"wrap_outside_component", "yes",
     [](auto& m) {
       // The external wrap is set together with the NRU flag and a wrap optimisation effort of 0,
       // but only wrap.outside_component is compared and only the wrap flag is asked back.
       m.LegacySetNRU(true);
       m.LegacySetExternalWrap(true);
       m.SetWrapOptimizationEffort(0);
     },
     [](const P& p) { return p.wrap.outside_component; }, [](const auto& m) { return m.LegacyIsExternalWrapNeeded(); }},
    {"internal_points", "no", [](auto& m) { m.LegacySetRemoveInternalPoints(true); },
     [](const P& p) { return p.internal_points; },
     [](const auto& m) { return m.LegacyIsRemoveInternalPointsNeeded(); }},
    {"disable_inserter", "regular", [](auto& m) { m.LegacySetRegular(false); },
     [](const P& p) { return p.disable_inserter.regular; }, [](const auto& m) { return !m.LegacyIsRegularNeeded(); }},
    {"element_generation", "cartesian", [](auto& m) { m.LegacySetCartesianCore(true); },
     [](const P& p) { return static_cast<double>(p.element_generation); },
     [](const auto& m) { return m.LegacyIsCartesianCoreNeeded(); }},
    {"complex_enforce_face_conformity", "no", [](auto& m) { m.LegacySetComplexConformity(false); },
     [](const P& p) { return p.complex_enforce_face_conformity; },
     [](const auto& m) { return !m.LegacyIsComplexConformityNeeded(); }},
    {"optimisation", "no", [](auto& m) { m.LegacySetOptimization(false); },
     [](const P& p) { return static_cast<double>(p.optimisation); },
     [](const auto& m) { return !m.LegacyIsOptimizationNeeded(); }},
    {"adaptation", "yes", [](auto& m) { m.LegacySetAdaptation(true); }, [](const P& p) { return p.adaptation; },
     [](const auto& m) { return m.LegacyIsAdaptationNeeded(); }},
};

// Order matters in each pass: the input mesh and the option are set first, then ComputeMesh starts
// the run that sends the option, and only then is the session read. Reading it before the run
// would test something else, as these options are held by the mesher until then.
TEST(CoreMesherOptions, EachStepAndRunOptionReachesTheSessionWhenARunStarts) {
  const HostMesh cube = box(1);
  TestHost data;
  // One view serves all rows. It is declared after `data` and so destroyed before it, while the
  // context that the mesh was written with still exists; every mesher of the loop is gone by then
  // too.
  const std::unique_ptr<VyrIMshMesh> view(VyrMshTFELegacyServices().ConvertLegacyMesh(write_mesh(data.context, cube)));
  for (const RunOption& option : kRunOptions) {
    SCOPED_TRACE(option.parameter);
    TestMesher mesher;
    ASSERT_EQ(mesher.Init(), VYR_S_OK);
    ASSERT_EQ(mesher.SetInputMesh(view.get()), VYR_S_OK);
    option.set(mesher);
    // Separates two kinds of failure: if this fails the mesher did not record the setting, and if
    // only the comparison below fails the run did not pass it on.
    EXPECT_TRUE(option.is_set(mesher));
    mesher.ComputeMesh();  // what the run gives does not matter here

    P expected;
    ASSERT_EQ(tfe_parameters_set(expected, option.parameter, option.text), kOk);
    EXPECT_EQ(option.read(mesher.LegacyGetTFESession()->params), option.read(expected));
    // This guards the row and not the mesher: both sides come from plain parameters. If the row's
    // value equalled the default, the comparison above would pass for a run that sent nothing.
    EXPECT_NE(option.read(expected), option.read(P{})) << "the value is the session's default";
  }
}

// The step operations have no behaviour of their own: the run does every step.
TEST(CoreMesherOptions, StepOperationsFailAndChangeNothing) {
  // The step operations are called from inside a derived class, with the access of a subclass,
  // while UpdateMesh and GetMesh below are called from outside.
  struct StepMesher : TestMesher {
    std::vector<long> call_all() {
      // Items of a braced list are evaluated from left to right, so the steps are called in the
      // order written, and each status keeps its place in the result.
      return {AdaptBoundaryLayers(),
              AdaptSurface(),
              AdaptVolume(),
              EnforceCompatibility(),
              EnforceComplexConformity(),
              Idealize(),
              InsertBoundaryLayers(),
              InsertCartesianCore(),
              InsertRegular(),
              InsertSurfaceElements(),
              InsertSurfaceVertices(),
              Morph(),
              Optimize(),
              OptimizeSurface(),
              PrepareInsertion(),
              RemoveInternalPoints(),
              SplitOverConstrainedEntities(),
              Wrap()};
    }
  } mesher;
  ASSERT_EQ(mesher.Init(), VYR_S_OK);
  // Checks every status at once; on a mismatch the matcher reports the position in the list, which
  // leads back to the step.
  EXPECT_THAT(mesher.call_all(), testing::Each(VYR_E_FAIL));
  EXPECT_EQ(mesher.UpdateMesh(), VYR_E_FAIL);
  EXPECT_EQ(mesher.GetMesh(nullptr), nullptr);
  // These three steps are on after Init without being set, which is why kRunOptions tests them by
  // switching them off. They must still be on after the failed calls.
  EXPECT_TRUE(mesher.LegacyIsRegularNeeded() && mesher.LegacyIsComplexConformityNeeded() &&
              mesher.LegacyIsOptimizationNeeded());
}

// Two options are accepted for hosts that set them, and change nothing: the mesh of a cube is the one made without.
TEST(CoreMesherOptions, ProximityLayersOfTheSurfaceAndTheMemoryTradeoffChangeNoMesh) {
  const HostMesh cube = box(1);
  TestHost data;
  const std::unique_ptr<VyrIMshMesh> view(VyrMshTFELegacyServices().ConvertLegacyMesh(write_mesh(data.context, cube)));
  // Runs a new mesher on the shared view with a single setting. The checks inside are EXPECT and
  // not ASSERT, because ASSERT returns without a value and cannot be used in a lambda that returns
  // a mesh.
  const auto mesh_of = [&](const std::function<void(TestMesher&)>& set) {
    TestMesher mesher;
    EXPECT_EQ(mesher.Init(), VYR_S_OK);
    EXPECT_EQ(mesher.SetInputMesh(view.get()), VYR_S_OK);
    set(mesher);
    EXPECT_EQ(mesher.ComputeMesh(), VYR_S_OK);
    // Read out while `mesher` is alive; the caller compares the HostMesh after the mesher has
    // gone.
    return read_mesh(mesher.LegacyGetTFEOutputMesh());
  };
  // The reference run, with a setter that does nothing, takes the same path as the other two, so
  // that the setting is the only difference.
  const HostMesh plain = mesh_of([](TestMesher&) {});
  // Without this, runs that all gave an empty mesh would compare equal and the test would pass for
  // nothing.
  ASSERT_TRUE(fills(plain, cube));
  // Whole meshes are compared, not sizes or counts, so the test relies on equal input giving an
  // equal mesh from one run to the next.
  EXPECT_EQ(mesh_of([](TestMesher& m) { m.SetSurfaceProximityLayers(4); }), plain);
  EXPECT_EQ(mesh_of([](TestMesher& m) { m.SetMemoryTradeoff(VyrMshTFEMemoryTradeoffLight); }), plain);
}

// An enumeration outside its values sends nothing, and neither does a value that the session refuses.
TEST(CoreMesherOptions, WhatTheSessionWouldRefuseLeavesTheParameter) {
  TestMesher mesher;
  ASSERT_EQ(mesher.Init(), VYR_S_OK);
  // Refers to the live parameters, while `level` and `tolerance` below are copies of the values
  // before the calls.
  const P& params = mesher.LegacyGetTFESession()->params;
  const auto level = params.optimisation_level;
  mesher.SetOptimizationLevel(static_cast<VyrMshTFEOptimizationLevel>(7));
  EXPECT_EQ(params.optimisation_level, level);
  const double tolerance = params.idealise.tolerance;
  // NaN is unequal to everything, itself included, so had it been stored the comparison below
  // would fail.
  mesher.SetIdealizationTolerance(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(params.idealise.tolerance, tolerance);
}

}  // namespace
}  // namespace tfe::test
