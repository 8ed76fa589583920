// The surface mesher's run on the CAD description: its callbacks, size maps and parameters, and the sizes it is given.
#include <tessiva/skinloom.h>

#include <functional>
#include <string>

#include <tessiva_tfe/cad_mesher.h>
#include "cad_state.h"
#include "interface_values.h"
#include "parameter_text.h"
#include "status_guard.h"

using tfe::bindings::flag_text;
using tfe::bindings::guarded;
using tfe::bindings::real_text;
using tfe::bindings::status_of;
using tfe::bindings::SurfaceSizing;

namespace {

// The surface mesher's verbosity whatever the core's, and the aspect ratio beyond which it removes a triangle.
constexpr const char* kVerbose = "1";
constexpr const char* kAspectRatioOfBadElements = "10.";

// The extreme of one size over the sizing records, starting from the first record's or from 0 without one, then over
// the options that are set.
template <class Size, class Better>
double extreme_size(const std::vector<std::unique_ptr<SurfaceSizing>>& sizings, Size size, double surface_option,
                    double box_option, Better better) {
  double extreme = 0.0;
  for (std::size_t k = 0; k < sizings.size(); ++k) {
    const double value = size(*sizings[k]);
    // The first record is taken unconditionally, because the initial 0 would otherwise win every
    // search for a minimum. Records of 0.5 and 0.2 give a minimum of 0.2.
    if (k == 0 || better(value, extreme)) extreme = value;
  }
  for (const double option : {surface_option, box_option}) {
    // An option of 0 means not set, and must be skipped or it would beat every positive size in a
    // minimum. After records giving 0.2, options 0 and 0.1 lower the result to 0.1.
    if (option != 0.0 && better(option, extreme)) extreme = option;
  }
  return extreme;
}

}  // namespace

double VyrMshTFE::LegacyComputeGlobalSurfaceMinSize() const {
  return extreme_size(
      state_->sizings, [](const SurfaceSizing& sizing) { return sizing.min_size; }, GetSurfaceMinSize(),
      GetBoxSurfaceMinSize(), std::less<>{});
}

double VyrMshTFE::LegacyComputeGlobalSurfaceMaxSize() const {
  return extreme_size(
      state_->sizings, [](const SurfaceSizing& sizing) { return sizing.max_size; }, GetSurfaceMaxSize(),
      GetBoxSurfaceMaxSize(), std::greater<>{});
}

long VyrMshTFE::LegacyImportSizemap() {
  return guarded([&] {
    // The continuous maps are regenerated first, so that the surface session receives the new
    // isotropic map rather than the one it replaces.
    VYR_TRY(LegacyImportContinuousSizemap());
    const tessiva_sizemap_t* sizes = LegacyGetSizemapIso3D();
    // Having no isotropic map is not an error: the surface session is then left as it is.
    if (sizes != nullptr && tessiva_skinloom_set_sizemap(state_->surface_session, sizes) != TESSIVA_STATUS_OK) {
      return VYR_E_FAIL;
    }
    return VYR_S_OK;
  });
}

long VyrMshTFE::LegacyRunSkinloomSession() {
  return guarded([&] {
    State& state = *state_;
    tessiva_skinloom_session_t* session = state.surface_session;
    if (session == nullptr) return VYR_E_FAIL;
    // Refused before anything is set on the session, with a message that tells the host what is
    // lacking.
    if (state.bodies.empty()) return RefuseWith("No B-rep body to mesh: import one before the compute\n");

    VYR_TRY(status_of(tessiva_skinloom_set_message_callback(session, MessageBridge, this)));
    VYR_TRY(status_of(tessiva_skinloom_set_interrupt_callback(session, InterruptBridge, this)));
    VYR_TRY(status_of(tessiva_skinloom_set_cad(session, state.cad)));
    VYR_TRY(status_of(tessiva_skinloom_set_sizemap(session, state.edge_sizemap)));
    VYR_TRY(status_of(tessiva_skinloom_set_sizemap(session, state.face_sizemap)));

    // One switch drives two parameters: when discard_topology is on, the input topology is
    // discarded and the 3D topology is processed; when off, both are "no".
    const std::string topology = flag_text(state.discard_topology);
    // The bounds are computed afresh for each run, from the sizing records and options as they
    // stand now. Like the gradation they are written with enough digits to read back as the same
    // double.
    const std::string min_size = real_text(LegacyComputeGlobalSurfaceMinSize());
    const std::string max_size = real_text(LegacyComputeGlobalSurfaceMaxSize());
    const std::string gradation = real_text(GetSurfaceGradation());
    const std::pair<const char*, const std::string> parameters[] = {
        {"discard_input_topology", topology},
        {"process_3d_topology", topology},
        {"verbose", kVerbose},
        {"correct_surface_intersections", flag_text(false)},
        {"tags", "respect"},
        {"geometric_size_mode", "local"},
        {"physical_size_mode", "local"},
        {"force_bad_surface_element_removal", flag_text(true)},
        {"bad_surface_element_aspect_ratio", kAspectRatioOfBadElements},
        {"min_size", min_size},
        {"max_size", max_size},
        {"gradation", gradation},
    };
    // Stops at the first parameter the session refuses, so nothing is meshed with only part of the
    // settings.
    for (const auto& [name, value] : parameters) {
      VYR_TRY(status_of(tessiva_skinloom_set_param(session, name, value.c_str())));
    }

    // A mesh made with warnings counts as success. Running out of memory keeps its own status, and
    // every other answer becomes VYR_E_FAIL.
    switch (tessiva_skinloom_compute_mesh(session)) {
      case TESSIVA_SKINLOOM_MESH_MADE:
      case TESSIVA_SKINLOOM_MESH_MADE_WITH_WARNINGS: {
        // Fetched into a local first, so state.surface_mesh changes only when the session has
        // really handed over a mesh.
        tessiva_mesh_t* made = nullptr;
        VYR_TRY(status_of(tessiva_skinloom_get_mesh(session, &made)));
        state.surface_mesh = made;
        return VYR_S_OK;
      }
      case TESSIVA_SKINLOOM_OUT_OF_MEMORY:
        return VYR_E_OUTOFMEMORY;
      default:
        return VYR_E_FAIL;
    }
  });
}
