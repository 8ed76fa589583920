// The life cycle of the core mesher, its options and its callbacks.
#include <tessiva_tfe/core_mesher.h>

#include <algorithm>

#include <tessiva_tfe/legacy_services.h>
#include "host_conversion.h"
#include "parameter_text.h"
#include "status_guard.h"

using tfe::bindings::guarded;
using tfe::bindings::guarded_silently;

namespace {

// Init puts this value into max_number_of_threads_ as its last step, and SetMaxNumberOfThreads can
// then replace it.
constexpr int kDefaultThreads = 8;
constexpr double kDefaultVolumeGradation = 1.5;

// ForwardKeyword uses the numeric value of an enumerator as the position in one of these tables,
// so the order of the words must follow the values of the matching enumeration. A word that is
// inserted or moved changes what the setters send, without an error from the compiler.
constexpr std::array<const char*, 2> kComponents{"all", "outside_components"};
constexpr std::array<const char*, 5> kRemovalEfforts{"minimal", "light", "standard", "strong", "maximal"};
constexpr std::array<const char*, 3> kPropagations{"in_all_directions", "in_direction", "toward_isotropic"};
constexpr std::array<const char*, 3> kOptimisationLevels{"light", "standard", "strong"};
constexpr std::array<const char*, 2> kReproducibility{"reproducible", "reproducible_given_max_number_of_threads"};

// The pointer is taken by reference and nulled after the delete, so releasing the same member
// later does not free the object twice. There is no null test here: destroy is also called with
// the null of a member that was not filled.
template <class T, class Delete>
void release(T*& object, Delete destroy) {
  destroy(object);
  object = nullptr;
}

}  // namespace

VyrMshTFECore::VyrMshTFECore() = default;

// Meshes go before their contexts, and both sessions and the specifications go before
// session_context_, from which Init creates them. Anything new that is created from that context
// has to be released above it.
VyrMshTFECore::~VyrMshTFECore() {
  release(polyhedral_mesh_, tessiva_mesh_delete);
  release(polyhedral_context_, tessiva_context_delete);
  release(continuous_iso_sizemap_, tessiva_sizemap_delete);
  release(continuous_aniso_sizemap_, tessiva_sizemap_delete);
  for (tessiva_sizemap_t* sizemap : retired_sizemaps_) tessiva_sizemap_delete(sizemap);
  release(iso_creator_, tessiva_sizemap_creator_delete);
  release(aniso_creator_, tessiva_sizemap_creator_delete);
  release(discrete_iso_sizemap_, tessiva_sizemap_delete);
  release(discrete_aniso_sizemap_, tessiva_sizemap_delete);
  release(converted_mesh_, tessiva_mesh_delete);
  release(converted_context_, tessiva_context_delete);
  release(size_specification_, tessiva_tfe_size_specification_delete);
  release(domain_specification_, tessiva_tfe_domain_specification_delete);
  release(session_, tessiva_tfe_session_delete);
  release(previous_session_, tessiva_tfe_session_delete);
  release(session_context_, tessiva_context_delete);
  // Cleared, not deleted: the destructor frees nothing through these three pointers.
  run_input_mesh_ = run_output_mesh_ = nullptr;
  run_output_sizemap_ = nullptr;
}

// Can be called again: the options assigned here go back to their defaults, while an existing
// context, session and specifications are kept, along with the parameters already forwarded to
// that session. Because the defaults overwrite earlier values, these options have to be set after
// Init: SetVolumeGradation(1.2) followed by Init leaves 1.5.
long VyrMshTFECore::Init() {
  return guarded([&] {
    verbose_ = VyrMshTFEVerboseLow;
    metric_ = VyrMshTFEMetricIsotropic;
    overconstrained_element_ = VyrMshTFEOverConstrainedElements;
    volume_gradation_ = kDefaultVolumeGradation;
    surface_min_edge_length_ = surface_max_edge_length_ = 0;
    steps_ = {};
    // The flags were cleared just before, so a step enabled before Init is off afterwards unless
    // it is one of these three.
    steps_[kRegularInserter] = steps_[kComplexConformity] = steps_[kOptimisation] = true;

    // The context comes first because the session and both specifications are created from it.
    if (session_context_ == nullptr) {
      session_context_ = tessiva_context_new();
      if (session_context_ == nullptr) return VYR_E_OUTOFMEMORY;
      if (tessiva_context_set_banner(session_context_, 0) != TESSIVA_STATUS_OK) return VYR_E_FAIL;
    }
    // A missing object is created and an existing one is left alone, so after a failed allocation
    // a further call to Init tries again just for what is still null.
    if (session_ == nullptr) session_ = tessiva_tfe_session_new(session_context_);
    if (size_specification_ == nullptr) size_specification_ = tessiva_tfe_size_specification_new(session_context_);
    if (domain_specification_ == nullptr) {
      domain_specification_ = tessiva_tfe_domain_specification_new(session_context_);
    }
    if (session_ == nullptr || size_specification_ == nullptr || domain_specification_ == nullptr) {
      return VYR_E_OUTOFMEMORY;
    }
    // Reached on success alone, so after a failed call the thread count keeps its earlier value,
    // although the options above are already reset.
    max_number_of_threads_ = kDefaultThreads;
    return VYR_S_OK;
  });
}

long VyrMshTFECore::Import(VyrIMshMesh* mesh) {
  // One mesh per mesher: after a successful Import the list is not empty, so a second call fails
  // here. It returns before the clean-up below, which would otherwise throw away the first
  // conversion.
  if (mesh == nullptr || !imported_meshes_.empty()) return VYR_E_FAIL;
  const long status = guarded([&] {
    imported_meshes_.push_back(mesh);
    // The numbering is filled in a local object and moved into the members once the whole copy has
    // succeeded. It leads both ways: from host index to id of the copy, and, at position id - 1,
    // from id back to host index.
    tfe::bindings::VertexNumbering numbering;
    // The conversion writes the context and the mesh straight into the members, so the clean-up
    // below finds them even when the copy stops half way.
    VYR_TRY(tfe::bindings::convert_host_mesh(*mesh, converted_context_, converted_mesh_, numbering));
    converted_id_of_host_ = std::move(numbering.id_of_host);
    host_index_of_converted_ = std::move(numbering.host_of_id);
    return VYR_S_OK;
  });
  if (status != VYR_S_OK) {
    // Nothing half converted stays, so the host may try again.
    release(converted_mesh_, tessiva_mesh_delete);
    release(converted_context_, tessiva_context_delete);
    // Emptying the list is what lets the next Import pass the test at the top.
    imported_meshes_.clear();
    converted_id_of_host_.clear();
    host_index_of_converted_.clear();
  }
  return status;
}

long VyrMshTFECore::SetInterruptCallback(VyrMshInterruptCallback function, void* data) {
  // A null function is refused and the callback set earlier stays, so a callback can be replaced
  // here but not taken away. The data pointer is stored with the function and is not looked at.
  if (function == nullptr) return VYR_E_FAIL;
  interrupt_function_ = function;
  interrupt_data_ = data;
  return VYR_S_OK;
}

long VyrMshTFECore::SetMessageCallback(VyrMshMessageCallback function, void* data) {
  if (function == nullptr) return VYR_E_FAIL;
  message_function_ = function;
  message_data_ = data;
  return VYR_S_OK;
}

VyrMshMessageCallback VyrMshTFECore::LegacyGetMessageCB() const { return message_function_; }
VyrMshInterruptCallback VyrMshTFECore::LegacyGetInterruptCB() const { return interrupt_function_; }

// ---- Accessors ----

tessiva_tfe_session_t* VyrMshTFECore::LegacyGetTFESession() const { return session_; }
// The mesher keeps ownership and deletes the specification in its destructor, so a caller must not
// delete it or use it beyond the mesher's life. The same holds for the session and the domain
// specification.
tessiva_tfe_size_specification_t* VyrMshTFECore::LegacyGetTFESizeSpecification() const { return size_specification_; }
tessiva_tfe_domain_specification_t* VyrMshTFECore::LegacyGetTFEDomainSpecification() const {
  return domain_specification_;
}
tessiva_tfe_domain_specification_t* VyrMshTFECore::LegacyGetDomainSpecification() const {
  return domain_specification_;
}
// The run pointers are handed out as they stand, null included.
tessiva_mesh_t* VyrMshTFECore::LegacyGetTFEInputMesh() const { return run_input_mesh_; }
tessiva_mesh_t* VyrMshTFECore::LegacyGetTFEOutputMesh() const { return run_output_mesh_; }
tessiva_sizemap_t* VyrMshTFECore::LegacyGetTFEOutputSizemap() const { return run_output_sizemap_; }
// The mesher deletes this size map in its destructor, so the caller just borrows it.
tessiva_sizemap_t* VyrMshTFECore::LegacyGetSizemapIso3D() const { return continuous_iso_sizemap_; }

// ---- Options kept here ----

void VyrMshTFECore::SetVerbose(VyrMshTFEVerbose verbose) { verbose_ = verbose; }
VyrMshTFEVerbose VyrMshTFECore::GetVerbose() const { return static_cast<VyrMshTFEVerbose>(verbose_); }
void VyrMshTFECore::SetMetric(VyrMshTFEMetric metric) { metric_ = metric; }
VyrMshTFEMetric VyrMshTFECore::GetMetric() const { return static_cast<VyrMshTFEMetric>(metric_); }
void VyrMshTFECore::SetOverconstrainedElement(VyrMshTFEOverConstrainedElement element) {
  overconstrained_element_ = element;
}
void VyrMshTFECore::SetMaxNumberOfThreads(int threads) { max_number_of_threads_ = threads; }
void VyrMshTFECore::SetVolumeGradation(double gradation) { volume_gradation_ = gradation; }
double VyrMshTFECore::GetVolumeGradation() const { return volume_gradation_; }
void VyrMshTFECore::SetSurfaceMinEdgeLength(double length) { surface_min_edge_length_ = length; }
double VyrMshTFECore::GetSurfaceMinEdgeLength() const { return surface_min_edge_length_; }
void VyrMshTFECore::SetSurfaceMaxEdgeLength(double length) { surface_max_edge_length_ = length; }
double VyrMshTFECore::GetSurfaceMaxEdgeLength() const { return surface_max_edge_length_; }
// From here to the chordal error, the values are plain members that Init does not reset:
// SetSurfaceGradation(1.3) followed by Init still gives 1.3.
void VyrMshTFECore::SetSurfaceGradation(double gradation) { surface_gradation_ = gradation; }
double VyrMshTFECore::GetSurfaceGradation() const { return surface_gradation_; }
void VyrMshTFECore::SetSurfaceMinSize(double size) { surface_min_size_ = size; }
double VyrMshTFECore::GetSurfaceMinSize() const { return surface_min_size_; }
void VyrMshTFECore::SetSurfaceMaxSize(double size) { surface_max_size_ = size; }
double VyrMshTFECore::GetSurfaceMaxSize() const { return surface_max_size_; }
void VyrMshTFECore::SetBoxSurfaceMinSize(double size) { box_surface_min_size_ = size; }
double VyrMshTFECore::GetBoxSurfaceMinSize() const { return box_surface_min_size_; }
void VyrMshTFECore::SetBoxSurfaceMaxSize(double size) { box_surface_max_size_ = size; }
double VyrMshTFECore::GetBoxSurfaceMaxSize() const { return box_surface_max_size_; }
void VyrMshTFECore::SetGeometricApproximationAngle(double angle) { geometric_approximation_angle_ = angle; }
double VyrMshTFECore::GetGeometricApproximationAngle() const { return geometric_approximation_angle_; }
void VyrMshTFECore::SetChordalError(double error) { chordal_error_ = error; }
double VyrMshTFECore::GetChordalError() const { return chordal_error_; }
// The argument is dropped: nothing is stored and the session gets no parameter.
void VyrMshTFECore::SetSurfaceProximityLayers(int) {}
void VyrMshTFECore::SetMemoryTradeoff(VyrMshTFEMemoryTradeoff) {}

// ---- Options forwarded to the session ----

void VyrMshTFECore::Forward(const char* name, std::string value) {
  guarded_silently([&] {
    // Without a session the value is lost, not kept for later, and the caller is not told. The
    // session is asked first and the value is recorded after it accepts, so forwarded_ gets no
    // value that the session refused.
    if (session_ == nullptr || tessiva_tfe_session_set_param(session_, name, value.c_str()) != TESSIVA_STATUS_OK) {
      return;
    }
    // forwarded_ has one entry for a name. Names are compared by their text, not by pointer, and a
    // new value replaces the old one in its place. Example: SetGapSize(2), then
    // SetExternalGapSize(3), leaves a single entry wrap_gap_size with the text for 3.
    const auto same = std::ranges::find(forwarded_, std::string_view(name), &decltype(forwarded_)::value_type::first);
    if (same == forwarded_.end()) {
      forwarded_.emplace_back(name, std::move(value));
    } else {
      same->second = std::move(value);
    }
  });
}

// Parameters go to the session as text, so the typed helpers convert first and then share Forward,
// with its recording and its silence on failure.
void VyrMshTFECore::ForwardReal(const char* name, double value) { Forward(name, tfe::bindings::real_text(value)); }
void VyrMshTFECore::ForwardFlag(const char* name, bool on) { Forward(name, tfe::bindings::flag_text(on)); }
void VyrMshTFECore::ForwardInteger(const char* name, int value) { Forward(name, tfe::bindings::integer_text(value)); }

// Turns an enumerator into the word at the same position of the table. N is deduced from the
// table, so the bound follows its length. With the five removal efforts, position 2 sends
// "standard", while 5 or -1 sends nothing and leaves the session's earlier value in force.
template <class Enumeration, std::size_t N>
void VyrMshTFECore::ForwardKeyword(const char* name, Enumeration value, const std::array<const char*, N>& keywords) {
  const int position = static_cast<int>(value);
  if (position >= 0 && position < static_cast<int>(N)) Forward(name, keywords[position]);
}

// The setters from here to LegacySetExtractPolyBody need a session, so they take effect after
// Init. Numbers are passed on without a range check. The parameter names are plain text that the
// compiler cannot check, and a name or value that the session refuses disappears without notice.
void VyrMshTFECore::SetAdaptationVolumeOnly(bool on) { ForwardFlag("adaptation_volume_only", on); }
void VyrMshTFECore::SetAvoidExternalSurfaces(bool on) { ForwardFlag("wrap_avoid_external_surfaces", on); }
void VyrMshTFECore::SetAvoidExternalSurfacesEffort(double effort) {
  ForwardReal("wrap_avoid_external_surfaces_effort", effort);
}
void VyrMshTFECore::SetBoundaryLayerImprinting(bool on) { ForwardFlag("boundary_layer_imprinting", on); }
void VyrMshTFECore::SetBoundaryLayerRidgeAngle(double angle) { ForwardReal("boundary_layer_ridge_angle", angle); }
void VyrMshTFECore::SetComputeComponents(VyrMshTFEComponents components) {
  ForwardKeyword("components", components, kComponents);
}
void VyrMshTFECore::SetCostFactorForBoundarySurfaceFace(double factor) {
  ForwardReal("wrap_cost_factor_for_boundary_surface_face", factor);
}
void VyrMshTFECore::SetCrossSurfaceVolumeOptimization(bool on) { ForwardFlag("surface_volume_optimisation", on); }
void VyrMshTFECore::SetDiscardUnrelevantDomains(bool on) { ForwardFlag("discard_unrelevant_domains", on); }
void VyrMshTFECore::SetEnforceGapFilling(bool on) { ForwardFlag("wrap_enforce_gap_filling", on); }
void VyrMshTFECore::SetEnforceNumericalResolution(bool on) { ForwardFlag("enforce_numerical_resolution", on); }
void VyrMshTFECore::SetExternalGapSize(double size) { ForwardReal("wrap_gap_size", size); }
// A second name for SetExternalGapSize: both write wrap_gap_size, so the later accepted call wins.
// The internal gap size is a separate parameter.
void VyrMshTFECore::SetGapSize(double size) { SetExternalGapSize(size); }
void VyrMshTFECore::SetHoleSize(double size) { ForwardReal("wrap_hole_size", size); }
void VyrMshTFECore::SetIdealizationTolerance(double tolerance) { ForwardReal("idealisation_tolerance", tolerance); }
void VyrMshTFECore::SetInternalGapSize(double size) { ForwardReal("wrap_internal_gap_size", size); }
void VyrMshTFECore::SetInternalPointsRemovalEffort(VyrMshTFEInternalPointsRemovalEffort effort) {
  ForwardKeyword("internal_points_removal_effort", effort, kRemovalEfforts);
}
void VyrMshTFECore::SetJacobianThreshold(double threshold) { ForwardReal("jacobian_threshold", threshold); }
void VyrMshTFECore::SetMetricPropagation(VyrMshTFEMetricPropagation propagation) {
  ForwardKeyword("metric_propagation", propagation, kPropagations);
}
void VyrMshTFECore::SetMinimumPenetrationDepth(double depth) { ForwardReal("wrap_minimum_penetration_depth", depth); }
void VyrMshTFECore::SetNumberOfSubdomains(int count) { ForwardInteger("number_of_subdomains", count); }
void VyrMshTFECore::SetNumericalResolution(double resolution) { ForwardReal("numerical_resolution", resolution); }
void VyrMshTFECore::SetOptimizationLevel(VyrMshTFEOptimizationLevel level) {
  ForwardKeyword("optimisation_level", level, kOptimisationLevels);
}
void VyrMshTFECore::SetPenetrationDepth(double depth) { ForwardReal("wrap_penetration_depth", depth); }
void VyrMshTFECore::SetRemoveInternalSurfaces(bool on) { ForwardFlag("wrap_remove_internal_surface", on); }
// Sent as parallel_strategy. The second word speaks of a maximum number of threads, but this
// setter does not send one: that number is kept apart, in max_number_of_threads_.
void VyrMshTFECore::SetReproducibility(VyrMshTFEReproducibility reproducibility) {
  ForwardKeyword("parallel_strategy", reproducibility, kReproducibility);
}
void VyrMshTFECore::SetSmoothWrapSurface(bool on) { ForwardFlag("wrap_smooth_surface", on); }
void VyrMshTFECore::SetSurfaceOptimizationDensity(bool on) { ForwardFlag("surface_optimisation_density", on); }
void VyrMshTFECore::SetSurfaceOptimizationFlatAngle(double angle) {
  ForwardReal("surface_optimisation_flat_angle", angle);
}
void VyrMshTFECore::SetSurfaceOptimizationSliver(double sliver) { ForwardReal("surface_optimisation_sliver", sliver); }
// The volume limits go straight to the session, under names without the word volume, whereas the
// surface limits stay in members. A second Init therefore resets the surface edge lengths but not
// the volume ones.
void VyrMshTFECore::SetVolumeMaxEdgeLength(double length) { ForwardReal("max_edge_length", length); }
void VyrMshTFECore::SetVolumeMaxSize(double size) { ForwardReal("max_size", size); }
void VyrMshTFECore::SetVolumeMinEdgeLength(double length) { ForwardReal("min_edge_length", length); }
void VyrMshTFECore::SetVolumeMinSize(double size) { ForwardReal("min_size", size); }
void VyrMshTFECore::SetVolumeProximityLayers(int layers) { ForwardInteger("volume_proximity_layers", layers); }
void VyrMshTFECore::SetVoxelSize(double size) { ForwardReal("wrap_voxel_size", size); }
void VyrMshTFECore::SetWrapOptimizationEffort(double effort) { ForwardReal("wrap_optimisation_effort", effort); }
void VyrMshTFECore::SetWrapSmoothSurfaceAngle(double angle) { ForwardReal("wrap_smooth_surface_angle", angle); }
void VyrMshTFECore::SetWrapSmoothSurfaceEffort(double effort) { ForwardReal("wrap_smooth_surface_effort", effort); }
void VyrMshTFECore::SetWrapSurfaceTag(int tag) { ForwardInteger("wrap_gap_filling_tag", tag); }
void VyrMshTFECore::LegacySetExtractVyrIMshMesh(bool on) { ForwardFlag("extract_vyrimshmesh", on); }
void VyrMshTFECore::LegacySetExtractPolyBody(bool on) { ForwardFlag("extract_polybody", on); }

// ---- Steps ----

void VyrMshTFECore::LegacySetNRU(bool on) { steps_[kResilientInsertion] = on; }
bool VyrMshTFECore::LegacyIsNRUNeeded() const { return steps_[kResilientInsertion]; }
// A step flag and the parameters of that step are independent. This setter changes steps_ and
// sends nothing to the session, while the wrap setters above send parameters and do not switch the
// step on.
void VyrMshTFECore::LegacySetExternalWrap(bool on) { steps_[kExternalWrap] = on; }
bool VyrMshTFECore::LegacyIsExternalWrapNeeded() const { return steps_[kExternalWrap]; }
void VyrMshTFECore::LegacySetIdealization(bool on) { steps_[kIdealisation] = on; }
bool VyrMshTFECore::LegacyIsIdealizationNeeded() const { return steps_[kIdealisation]; }
void VyrMshTFECore::LegacySetSurfaceOptimization(bool on) { steps_[kSurfaceOptimisation] = on; }
bool VyrMshTFECore::LegacyIsSurfaceOptimizationNeeded() const { return steps_[kSurfaceOptimisation]; }
void VyrMshTFECore::LegacySetRemoveInternalPoints(bool on) { steps_[kInternalPointRemoval] = on; }
bool VyrMshTFECore::LegacyIsRemoveInternalPointsNeeded() const { return steps_[kInternalPointRemoval]; }
// On after Init, like complex conformity and optimisation; the other steps have to be asked for.
void VyrMshTFECore::LegacySetRegular(bool on) { steps_[kRegularInserter] = on; }
bool VyrMshTFECore::LegacyIsRegularNeeded() const { return steps_[kRegularInserter]; }
void VyrMshTFECore::LegacySetBoundaryLayer(bool on) { steps_[kBoundaryLayer] = on; }
bool VyrMshTFECore::LegacyIsBoundaryLayerNeeded() const { return steps_[kBoundaryLayer]; }
void VyrMshTFECore::LegacySetCartesianCore(bool on) { steps_[kCartesianCore] = on; }
bool VyrMshTFECore::LegacyIsCartesianCoreNeeded() const { return steps_[kCartesianCore]; }
void VyrMshTFECore::LegacySetComplexConformity(bool on) { steps_[kComplexConformity] = on; }
bool VyrMshTFECore::LegacyIsComplexConformityNeeded() const { return steps_[kComplexConformity]; }
void VyrMshTFECore::LegacySetSplitOverConstrained(bool on) { steps_[kOverConstrainedSplitting] = on; }
bool VyrMshTFECore::LegacyIsSplitOverConstrainedNeeded() const { return steps_[kOverConstrainedSplitting]; }
void VyrMshTFECore::LegacySetOptimization(bool on) { steps_[kOptimisation] = on; }
bool VyrMshTFECore::LegacyIsOptimizationNeeded() const { return steps_[kOptimisation]; }
void VyrMshTFECore::LegacySetAdaptation(bool on) { steps_[kAdaptation] = on; }
bool VyrMshTFECore::LegacyIsAdaptationNeeded() const { return steps_[kAdaptation]; }

// ---- What this mesher does not offer ----

long VyrMshTFECore::UpdateMesh() { return VYR_E_FAIL; }
// The three forms return null whatever they are given and leave the argument mesh alone, so a
// caller must test the result.
VyrIMshMesh* VyrMshTFECore::GetMesh(VyrIMshMesh*) { return nullptr; }
VyrIMshMesh* VyrMshTFECore::GetMesh(VyrIMshMesh*, const VyrMshTag&) { return nullptr; }
VyrIMshMesh* VyrMshTFECore::GetMesh(VyrIMshMesh*, const VyrMshTag&, VyrMshElement::Orientation) { return nullptr; }

// From here to Wrap, the calls return a failure without reading or changing any state. The answer
// is the same before and after Init, and the step flags stay as they are.
long VyrMshTFECore::AdaptBoundaryLayers() { return VYR_E_FAIL; }
long VyrMshTFECore::AdaptSurface() { return VYR_E_FAIL; }
long VyrMshTFECore::AdaptVolume() { return VYR_E_FAIL; }
long VyrMshTFECore::EnforceCompatibility() { return VYR_E_FAIL; }
long VyrMshTFECore::EnforceComplexConformity() { return VYR_E_FAIL; }
long VyrMshTFECore::Idealize() { return VYR_E_FAIL; }
long VyrMshTFECore::InsertBoundaryLayers() { return VYR_E_FAIL; }
long VyrMshTFECore::InsertCartesianCore() { return VYR_E_FAIL; }
long VyrMshTFECore::InsertRegular() { return VYR_E_FAIL; }
long VyrMshTFECore::InsertSurfaceElements() { return VYR_E_FAIL; }
long VyrMshTFECore::InsertSurfaceVertices() { return VYR_E_FAIL; }
long VyrMshTFECore::Morph() { return VYR_E_FAIL; }
long VyrMshTFECore::Optimize() { return VYR_E_FAIL; }
long VyrMshTFECore::OptimizeSurface() { return VYR_E_FAIL; }
long VyrMshTFECore::PrepareInsertion() { return VYR_E_FAIL; }
long VyrMshTFECore::RemoveInternalPoints() { return VYR_E_FAIL; }
long VyrMshTFECore::SplitOverConstrainedEntities() { return VYR_E_FAIL; }
long VyrMshTFECore::Wrap() { return VYR_E_FAIL; }
