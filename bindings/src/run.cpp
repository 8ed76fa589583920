// The run, the update and the size maps of the core mesher.
#include <tessiva_tfe/core_mesher.h>
#include "interface_values.h"
#include "parameter_text.h"
#include "status_guard.h"

using tfe::bindings::flag_text;
using tfe::bindings::guarded;
using tfe::bindings::integer_text;
using tfe::bindings::real_text;
using tfe::bindings::status_of;

namespace {

// The cast removes the compiler's check of the signature, so the map kind passed beside the
// callback must be the one that callback serves.
template <class Function>
tessiva_size_function_t size_function(Function function) {
  return reinterpret_cast<tessiva_size_function_t>(function);
}

// Replaces the map in `current` by a new one, which is installed when the metric option asks for its kind.
long renew_sizemap(tessiva_tfe_session_t* session, tessiva_sizemap_t*& current, tessiva_sizemap_t* fresh,
                   bool install) {
  // A failed creation leaves the old map in place. Past this point the old one is gone, even if
  // installing the new one then fails.
  if (fresh == nullptr) return VYR_E_FAIL;
  tessiva_sizemap_delete(current);
  current = fresh;
  if (install) return status_of(tessiva_tfe_session_set_sizemap(session, current));
  return VYR_S_OK;
}

}  // namespace

// A session keeps what a run set: parameters that no value takes back, sizes derived from the input, its count of
// errors. So every run after the first meshes on a new session, which is given again what the host forwarded.
long VyrMshTFECore::RenewSession(const tessiva_mesh_t* input) {
  if (!session_has_run_) return VYR_S_OK;
  // The replacement is made before anything is deleted, so a failure here leaves the current
  // session and its results usable.
  tessiva_tfe_session_t* fresh = tessiva_tfe_session_new(session_context_);
  if (fresh == nullptr) return VYR_E_OUTOFMEMORY;
  for (const auto& [name, value] : forwarded_) tessiva_tfe_session_set_param(fresh, name.c_str(), value.c_str());
  // Only maps that a session has accepted are given again; LegacyImportContinuousSizemap sets
  // these flags.
  if (continuous_iso_installed_) tessiva_tfe_session_set_sizemap(fresh, continuous_iso_sizemap_);
  if (continuous_aniso_installed_) tessiva_tfe_session_set_sizemap(fresh, continuous_aniso_sizemap_);

  // A result of the old session may be the new input, and lives as long as that session.
  tessiva_tfe_session_delete(previous_session_);
  previous_session_ = nullptr;
  // This has to be tested before run_output_mesh_ is cleared below. If run 1 on session S1 made
  // mesh M1 and run 2 takes M1 as input, S1 becomes previous_session_ and is deleted when the
  // session is next renewed.
  if (input == run_output_mesh_) {
    previous_session_ = session_;
  } else {
    tessiva_tfe_session_delete(session_);
  }
  session_ = fresh;
  run_output_mesh_ = nullptr;
  run_output_sizemap_ = nullptr;
  session_has_run_ = false;
  return VYR_S_OK;
}

long VyrMshTFECore::StartRun(tessiva_mesh_t* input) {
  // The input is remembered because the vertex size maps are later created on it. The old results
  // are dropped first, so a run that fails leaves no pointers to an earlier outcome.
  run_input_mesh_ = input;
  run_output_mesh_ = nullptr;
  run_output_sizemap_ = nullptr;
  // Set before the first call that can fail, so even a run that stops halfway makes the next one
  // begin on a new session.
  session_has_run_ = true;
  VYR_TRY(status_of(tessiva_tfe_session_set_message_callback(session_, MessageBridge, this)));
  VYR_TRY(status_of(tessiva_tfe_session_set_interrupt_callback(session_, InterruptBridge, this)));
  VYR_TRY(status_of(tessiva_tfe_session_set_input_mesh(session_, input)));
  VYR_TRY(status_of(tessiva_tfe_session_set_domain_specification(session_, domain_specification_)));
  if (steps_[kBoundaryLayer]) {
    VYR_TRY(status_of(tessiva_tfe_session_set_size_specification(session_, size_specification_)));
  }
  return VYR_S_OK;
}

// Translates the switches and numbers of this object into named session parameters, stopping at
// the first one refused. Mostly, only departures from the session's own settings are sent. That
// works because RenewSession supplies a new session for each later run, so a switch turned off
// since then leaves nothing behind.
long VyrMshTFECore::SetRunParameters() {
  const auto set = [&](const char* name, const std::string& value) {
    return status_of(tessiva_tfe_session_set_param(session_, name, value.c_str()));
  };
  const std::string yes = flag_text(true), no = flag_text(false);

  if (steps_[kAdaptation]) {
    VYR_TRY(set("adaptation", yes));
    VYR_TRY(set("surface_optimisation_density", yes));
  }
  if (max_number_of_threads_ != 0) VYR_TRY(set("max_number_of_threads", integer_text(max_number_of_threads_)));
  constexpr std::array<const char*, 3> kVerbosity{"1", "5", "10"};
  // Levels 0, 1 and 2 become "1", "5" and "10". Any other level sends nothing and does not fail
  // the run.
  if (verbose_ >= 0 && verbose_ < static_cast<int>(kVerbosity.size())) VYR_TRY(set("verbose", kVerbosity[verbose_]));
  switch (metric_) {
    case VyrMshTFEMetricIsotropic:
      VYR_TRY(set("metric", "isotropic"));
      break;
    case VyrMshTFEMetricAnisotropic:
      VYR_TRY(set("metric", "anisotropic"));
      break;
    default:
      return VYR_E_FAIL;
  }
  if (steps_[kResilientInsertion]) VYR_TRY(set("resilient_insertion", yes));
  if (steps_[kIdealisation]) VYR_TRY(set("idealisation", yes));
  if (steps_[kExternalWrap]) VYR_TRY(set("wrap_outside_component", yes));
  // Sent on every run, with 17 significant digits so that the session reads back the same double;
  // 0.1 goes out as 0.10000000000000001.
  VYR_TRY(set("gradation", real_text(volume_gradation_)));
  if (steps_[kSurfaceOptimisation]) {
    VYR_TRY(set("surface_optimisation", yes));
    // A length of 0 means that no limit was chosen, so it is not sent.
    if (surface_min_edge_length_ != 0) VYR_TRY(set("min_surface_edge_length", real_text(surface_min_edge_length_)));
    if (surface_max_edge_length_ != 0) VYR_TRY(set("max_surface_edge_length", real_text(surface_max_edge_length_)));
  }
  if (steps_[kInternalPointRemoval]) VYR_TRY(set("internal_points", no));
  // This switch and those for complex conformity and optimisation work the other way round: a
  // parameter is sent when the step is off.
  if (!steps_[kRegularInserter]) VYR_TRY(set("disable_inserter", "regular"));
  if (steps_[kCartesianCore]) VYR_TRY(set("element_generation", "cartesian"));
  if (!steps_[kComplexConformity]) VYR_TRY(set("complex_enforce_face_conformity", no));
  if (steps_[kOverConstrainedSplitting]) {
    constexpr std::array<const char*, 3> kSplits{"split_overconstrained_edges", "split_overconstrained_tetrahedra",
                                                 "split_overconstrained_elements"};
    // The value indexes kSplits, so it is checked first. With 1 the tetrahedra parameter is set
    // and then the edges one, which is set whatever the choice; with 0 the edges one is simply set
    // twice.
    if (overconstrained_element_ < 0 || overconstrained_element_ >= static_cast<int>(kSplits.size())) {
      return VYR_E_FAIL;
    }
    VYR_TRY(set(kSplits[overconstrained_element_], yes));
    VYR_TRY(set("split_overconstrained_edges", yes));
  }
  if (!steps_[kOptimisation]) VYR_TRY(set("optimisation", no));
  return VYR_S_OK;
}

long VyrMshTFECore::LegacyRunTFESession(tessiva_mesh_t* mesh) {
  return guarded([&] {
    // A null mesh selects the converted mesh. The order below matters: RenewSession may replace
    // session_, so everything set on the session comes after it, and the vertex size maps need the
    // input that StartRun records.
    tessiva_mesh_t* input = mesh != nullptr ? mesh : converted_mesh_;
    if (input == nullptr || session_ == nullptr) return VYR_E_FAIL;
    // Any failure to renew, VYR_E_OUTOFMEMORY included, is passed on as VYR_E_FAIL.
    VYR_TRY(RenewSession(input) == VYR_S_OK ? VYR_S_OK : VYR_E_FAIL);
    VYR_TRY(StartRun(input));
    VYR_TRY(SetRunParameters());
    VYR_TRY(LegacyImportDiscreetSizemap());
    return ComputeAndFetch(tessiva_tfe_session_compute_mesh);
  });
}

long VyrMshTFECore::LegacyUpdateTFESession() {
  return guarded([&] {
    if (session_ == nullptr) return VYR_E_FAIL;
    // An update stays on the session of the last run and does not set its parameters again; only
    // the vertex size maps are rebuilt, on that run's input mesh.
    VYR_TRY(LegacyImportDiscreetSizemap());
    return ComputeAndFetch(tessiva_tfe_session_update_mesh);
  });
}

// The session answers 1 for a mesh once any error was reported in its life; what counts is whether this call reported
// one. Every other answer but 0 is a failure.
long VyrMshTFECore::ComputeAndFetch(int (*compute)(tessiva_tfe_session_t*)) {
  constexpr int kMeshedWithErrors = 1;
  // Counting before and after separates old errors from new ones. With 3 errors already counted,
  // an answer of 1 is accepted if the count is still 3 and fails if it has become 4.
  const int errors_before = errors_reported_.load();
  const int computed = compute(session_);
  const bool reported_errors = errors_reported_.load() != errors_before;
  if (computed != TESSIVA_STATUS_OK && (computed != kMeshedWithErrors || reported_errors)) return VYR_E_FAIL;

  VYR_TRY(status_of(tessiva_tfe_session_get_mesh(session_, &run_output_mesh_)));
  return status_of(tessiva_tfe_session_get_sizemap(session_, &run_output_sizemap_));
}

// The session reads the vertex sizes through this object, so an old map may go at once.
long VyrMshTFECore::LegacyImportDiscreetSizemap() {
  return guarded([&] {
    // Both kinds of map are rebuilt when their data exists, but only the one matching metric_ is
    // installed. An empty container leaves its existing map alone.
    if (!vertex_sizes_.empty()) {
      VYR_TRY(renew_sizemap(session_, discrete_iso_sizemap_,
                            tessiva_sizemap_new(run_input_mesh_, TESSIVA_SIZEMAP_ISO_MESH_VERTEX,
                                                size_function(IsoVertexSizeCallback), this),
                            metric_ == VyrMshTFEMetricIsotropic));
    }
    if (!vertex_metrics_.empty()) {
      VYR_TRY(renew_sizemap(session_, discrete_aniso_sizemap_,
                            tessiva_sizemap_new(run_input_mesh_, TESSIVA_SIZEMAP_ANISO_MESH_VERTEX,
                                                size_function(AnisoVertexSizeCallback), this),
                            metric_ == VyrMshTFEMetricAnisotropic));
    }
    return VYR_S_OK;
  });
}

// A session reads a continuous map's own data, so a replaced one waits for this object to go.
long VyrMshTFECore::LegacyImportContinuousSizemap() {
  return guarded([&] {
    const auto regenerate = [&](tessiva_sizemap_creator_t* creator, tessiva_sizemap_t*& current, bool& installed,
                                int wanted_metric) {
      tessiva_sizemap_t* fresh = tessiva_sizemap_creator_generate_sizemap(creator);
      if (fresh == nullptr) return VYR_E_FAIL;
      retired_sizemaps_.reserve(retired_sizemaps_.size() + 1);
      // The replaced map is set aside, not deleted, because a session may still be reading it.
      if (current != nullptr) retired_sizemaps_.push_back(current);
      current = fresh;
      // With the other metric the new map is kept in current but not given to the session, and the
      // installed flag stays as it was.
      if (metric_ != wanted_metric) return VYR_S_OK;
      VYR_TRY(status_of(tessiva_tfe_session_set_sizemap(session_, current)));
      // Set only once the session has accepted the map, since RenewSession trusts this flag when
      // it equips a new session.
      installed = true;
      return VYR_S_OK;
    };
    if (iso_creator_ != nullptr) {
      VYR_TRY(regenerate(iso_creator_, continuous_iso_sizemap_, continuous_iso_installed_, VyrMshTFEMetricIsotropic));
    }
    if (aniso_creator_ != nullptr) {
      VYR_TRY(regenerate(aniso_creator_, continuous_aniso_sizemap_, continuous_aniso_installed_,
                         VyrMshTFEMetricAnisotropic));
    }
    return VYR_S_OK;
  });
}

long VyrMshTFECore::LegacyCreateSizemapCreator(const double (&min)[3], const double (&max)[3]) {
  return guarded([&] {
    // Existing creators are kept, so the box of a later call has no effect.
    if (iso_creator_ != nullptr || aniso_creator_ != nullptr) return VYR_S_OK;
    iso_creator_ = tessiva_sizemap_creator_new(session_context_, TESSIVA_SIZEMAP_CREATOR_ISOTROPIC, min, max);
    if (iso_creator_ == nullptr) return VYR_E_OUTOFMEMORY;
    aniso_creator_ = tessiva_sizemap_creator_new(session_context_, TESSIVA_SIZEMAP_CREATOR_ANISOTROPIC, min, max);
    if (aniso_creator_ == nullptr) return VYR_E_OUTOFMEMORY;
    for (tessiva_sizemap_creator_t* creator : {iso_creator_, aniso_creator_}) {
      VYR_TRY(status_of(tessiva_sizemap_creator_add_constraint_default_gradation(creator, volume_gradation_)));
      // The default size is the extent of the box along the first axis alone: a box from (0, 0, 0)
      // to (10, 4, 2) gives 10.
      VYR_TRY(status_of(tessiva_sizemap_creator_add_constraint_default(creator, max[0] - min[0])));
    }
    return VYR_S_OK;
  });
}
