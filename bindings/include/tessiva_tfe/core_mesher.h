// The volume mesher for hosts of the mesh interface.
//
// A host derives from VyrMshTFECore and gives its two abstract operations a body: typically SetInputMesh calls
// Import and ComputeMesh calls LegacyRunTFESession(nullptr). Between Init and the run it sets options, constraints and
// callbacks; after a run that returned VYR_S_OK it reads LegacyGetTFEOutputMesh and LegacyGetTFEOutputSizemap, which
// live until the next run or update, or until the object goes.
//
// Every operation that can fail returns VYR_S_OK, VYR_E_FAIL or VYR_E_OUTOFMEMORY; no exception leaves this class,
// its callbacks included. One thread at a time may use an object; the host's message callback and the vertex sizes
// are read from the mesher's worker threads, several at once, while a run is going on.
#pragma once

#include <tessiva_tfe.h>
#include <vyr/mesh_interface.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#define VYR_TFE_API __attribute__((visibility("default")))

enum VyrMshTFEVerbose : int { VyrMshTFEVerboseLow = 0, VyrMshTFEVerboseMedium = 1, VyrMshTFEVerboseHigh = 2 };
enum VyrMshTFEMetric : int { VyrMshTFEMetricIsotropic = 0, VyrMshTFEMetricAnisotropic = 1 };
enum VyrMshTFEOverConstrainedElement : int {
  VyrMshTFEOverConstrainedEdges = 0,
  VyrMshTFEOverConstrainedTetrahedra = 1,
  VyrMshTFEOverConstrainedElements = 2,
};
enum VyrMshTFEComponents : int { VyrMshTFEComponentsAll = 0, VyrMshTFEComponentsOutside = 1 };
enum VyrMshTFEInternalPointsRemovalEffort : int {
  VyrMshTFEInternalPointsRemovalMinimal = 0,
  VyrMshTFEInternalPointsRemovalLight = 1,
  VyrMshTFEInternalPointsRemovalStandard = 2,
  VyrMshTFEInternalPointsRemovalStrong = 3,
  VyrMshTFEInternalPointsRemovalMaximal = 4,
};
enum VyrMshTFEMetricPropagation : int {
  VyrMshTFEMetricPropagationInAllDirections = 0,
  VyrMshTFEMetricPropagationInDirection = 1,
  VyrMshTFEMetricPropagationTowardIsotropic = 2,
};
enum VyrMshTFEOptimizationLevel : int {
  VyrMshTFEOptimizationLight = 0,
  VyrMshTFEOptimizationStandard = 1,
  VyrMshTFEOptimizationStrong = 2,
};
enum VyrMshTFEReproducibility : int {
  VyrMshTFEReproducible = 0,
  VyrMshTFEReproducibleGivenMaxNumberOfThreads = 1,
};
enum VyrMshTFEMemoryTradeoff : int { VyrMshTFEMemoryTradeoffNone = 0, VyrMshTFEMemoryTradeoffLight = 1 };

class VYR_TFE_API VyrMshTFECore : public VyrIMshMesher {
 public:
  VyrMshTFECore();
  ~VyrMshTFECore() override;

  // Makes the session and its specifications, with threads 8, gradation 1.5 and the regular inserter, complex
  // conformity and optimisation on. Needed before anything else.
  long Init();

  // A null function is refused and changes nothing.
  long SetInterruptCallback(VyrMshInterruptCallback function, void* data) override;
  long SetMessageCallback(VyrMshMessageCallback function, void* data) override;

  // Not available: VYR_E_FAIL, and every GetMesh gives null.
  long UpdateMesh() override;
  VyrIMshMesh* GetMesh(VyrIMshMesh* input) override;
  VyrIMshMesh* GetMesh(VyrIMshMesh* input, const VyrMshTag& tag) override;
  VyrIMshMesh* GetMesh(VyrIMshMesh* input, const VyrMshTag& tag, VyrMshElement::Orientation side) override;

  // ---- Options that the run reads ----
  void SetVerbose(VyrMshTFEVerbose verbose);
  VyrMshTFEVerbose GetVerbose() const;
  void SetMetric(VyrMshTFEMetric metric);
  VyrMshTFEMetric GetMetric() const;
  void SetOverconstrainedElement(VyrMshTFEOverConstrainedElement element);
  void SetMaxNumberOfThreads(int threads);  // 0 leaves the session's own
  void SetVolumeGradation(double gradation);
  double GetVolumeGradation() const;
  void SetSurfaceMinEdgeLength(double length);  // with surface optimisation; 0 leaves the session's own
  double GetSurfaceMinEdgeLength() const;
  void SetSurfaceMaxEdgeLength(double length);
  double GetSurfaceMaxEdgeLength() const;

  // Kept for a mesher of CAD input, which meshes the surface first.
  void SetSurfaceGradation(double gradation);
  double GetSurfaceGradation() const;
  void SetSurfaceMinSize(double size);
  double GetSurfaceMinSize() const;
  void SetSurfaceMaxSize(double size);
  double GetSurfaceMaxSize() const;
  void SetBoxSurfaceMinSize(double size);
  double GetBoxSurfaceMinSize() const;
  void SetBoxSurfaceMaxSize(double size);
  double GetBoxSurfaceMaxSize() const;
  void SetGeometricApproximationAngle(double angle);
  double GetGeometricApproximationAngle() const;
  void SetChordalError(double error);
  double GetChordalError() const;

  // Accepted, with no effect.
  void SetSurfaceProximityLayers(int layers);
  void SetMemoryTradeoff(VyrMshTFEMemoryTradeoff tradeoff);

  // ---- Options that go to the session at once: a value that it refuses leaves its parameter as it was, and an
  // enumeration outside its values sends nothing. Reals keep every digit. ----
  void SetAdaptationVolumeOnly(bool on);
  void SetAvoidExternalSurfaces(bool on);
  void SetAvoidExternalSurfacesEffort(double effort);
  void SetBoundaryLayerImprinting(bool on);
  void SetBoundaryLayerRidgeAngle(double angle);
  void SetComputeComponents(VyrMshTFEComponents components);
  void SetCostFactorForBoundarySurfaceFace(double factor);
  void SetCrossSurfaceVolumeOptimization(bool on);
  void SetDiscardUnrelevantDomains(bool on);
  void SetEnforceGapFilling(bool on);
  void SetEnforceNumericalResolution(bool on);
  void SetExternalGapSize(double size);
  void SetGapSize(double size);  // the same as SetExternalGapSize
  void SetHoleSize(double size);
  void SetIdealizationTolerance(double tolerance);
  void SetInternalGapSize(double size);
  void SetInternalPointsRemovalEffort(VyrMshTFEInternalPointsRemovalEffort effort);
  void SetJacobianThreshold(double threshold);
  void SetMetricPropagation(VyrMshTFEMetricPropagation propagation);
  void SetMinimumPenetrationDepth(double depth);
  void SetNumberOfSubdomains(int count);
  void SetNumericalResolution(double resolution);
  void SetOptimizationLevel(VyrMshTFEOptimizationLevel level);
  void SetPenetrationDepth(double depth);
  void SetRemoveInternalSurfaces(bool on);
  void SetReproducibility(VyrMshTFEReproducibility reproducibility);
  void SetSmoothWrapSurface(bool on);
  void SetSurfaceOptimizationDensity(bool on);
  void SetSurfaceOptimizationFlatAngle(double angle);
  void SetSurfaceOptimizationSliver(double sliver);
  void SetVolumeMaxEdgeLength(double length);
  void SetVolumeMaxSize(double size);
  void SetVolumeMinEdgeLength(double length);
  void SetVolumeMinSize(double size);
  void SetVolumeProximityLayers(int layers);
  void SetVoxelSize(double size);
  void SetWrapOptimizationEffort(double effort);
  void SetWrapSmoothSurfaceAngle(double angle);
  void SetWrapSmoothSurfaceEffort(double effort);
  void SetWrapSurfaceTag(int tag);

  // ---- Constraints. Orientation Positive is the side that the normals of the faces point to, Negative the other;
  // any other value is refused before anything is recorded. ----

  // Boundary layers, which also turn the boundary-layer step on. The mesh forms take each distinct tag of the
  // triangles and quadrangles of the mesh: the geometric law on both sides, the other two on the Positive side.
  long AddBoundaryLayerArithmeticConstraint(const VyrMshTag& tag, double first_height, double first_increment,
                                            double second_increment, int first_segment_layers, int max_layers,
                                            bool relative);
  long AddBoundaryLayerArithmeticConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side, double first_height,
                                            double first_increment, double second_increment, int first_segment_layers,
                                            int max_layers, bool relative);
  long AddBoundaryLayerArithmeticConstraint(VyrIMshMesh* faces, double first_height, double first_increment,
                                            double second_increment, int first_segment_layers, int max_layers,
                                            bool relative);
  long AddBoundaryLayerGeometricConstraint(const VyrMshTag& tag, double first_height, double first_ratio,
                                           double second_ratio, int first_segment_layers, int max_layers,
                                           bool relative);
  // Grows in the domain declared earlier on exactly this tag and side, if there is one.
  long AddBoundaryLayerGeometricConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side, double first_height,
                                           double first_ratio, double second_ratio, int first_segment_layers,
                                           int max_layers, bool relative);
  long AddBoundaryLayerGeometricConstraint(VyrIMshMesh* faces, double first_height, double first_ratio,
                                           double second_ratio, int first_segment_layers, int max_layers,
                                           bool relative);
  long AddBoundaryLayerUniformConstraint(const VyrMshTag& tag, double height, int layers, bool relative);
  long AddBoundaryLayerUniformConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side, double height,
                                         int layers, bool relative);
  long AddBoundaryLayerUniformConstraint(VyrIMshMesh* faces, double height, int layers, bool relative);

  // Domains on one side of the faces of a tag. `keep` survives the discarding of domains, `wrap` is closed by
  // wrapping.
  long AddDomainExplicitConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side, bool keep, bool wrap);
  long AddDomainImplicitConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side, bool keep);
  long AddDomainArtificialConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side);

  // A vertex of the imported mesh that the mesher keeps where it is. Needs Import.
  long AddFrozenConstraint(VyrMshVertexIndex& vertex);

  // Sizes at vertices of the imported mesh: a size keeps the least given, a metric (m11 m12 m22 m13 m23 m33) the last.
  // A relative value is a factor of what the last run gave the vertex.
  long AddVertexSizeConstraint(const VyrMshVertexIndex& vertex, double size);
  long AddVertexSizeConstraint(const VyrMshVertexIndex& vertex, double size, bool relative);
  long AddVertexSizeConstraint(const VyrMshVertexIndex& vertex, const double (&metric)[6]);
  long AddVertexSizeConstraint(const VyrMshVertexIndex& vertex, const double (&metric)[6], bool relative);

  // Sizes near shapes, for the size-map creators, which LegacyCreateSizemapCreator must have made. They act through
  // LegacyImportContinuousSizemap.
  long AddSphereSizeConstraint(const double (&centre)[3], double radius, double size);
  long AddCylinderSizeConstraint(const double (&a)[3], const double (&b)[3], double radius, double size);
  long AddCubeSizeConstraint(const double (&c1)[3], const double (&c2)[3], const double (&c3)[3], const double (&c4)[3],
                             const double (&c5)[3], const double (&c6)[3], const double (&c7)[3], const double (&c8)[3],
                             double size);

  // Not available: VYR_E_FAIL, and nothing is recorded.
  long AddCubeSizeConstraint(const double (&low)[3], const double (&high)[3], double size);
  long AddDomainArtificialConstraint(const VyrMshDomain& domain);
  long AddDomainExplicitConstraint(const VyrMshDomain& domain, bool keep, bool wrap);
  long AddDomainExplicitConstraint(VyrIMshMesh* faces, bool keep, bool wrap);
  long AddFrozenConstraint(VyrMshElementIndex& element);
  long AddShapeSizeConstraint(VyrIMshMesh* shape, double size);
  long AddShapeSizeConstraint(VyrIMshMesh* shape, const double (&metric)[6]);
  long AddSurfaceGeometricConstraint(const VyrMshTag& tag, double angle, double chordal_error, double min_size,
                                     double max_size);
  long AddVertexSizeConstraint(const double (&point)[3], double size);
  long AddVertexSizeConstraint(const double (&point)[3], double size, bool relative);
  long AddVertexSizeConstraint(const double (&point)[3], const double (&metric)[6]);
  long AddVertexSizeConstraint(const double (&point)[3], const double (&metric)[6], bool relative);

  // Accepted, and nothing is recorded.
  long AddCartesianCoreConstraint(VyrIMshMesh* core);
  long AddCartesianCoreConstraint(VyrIMshMesh* core, double size);

  // ---- The objects of the C interface underneath, which stay this object's ----
  // Every run after the first meshes on a new session, which is given again the options set through this class: the
  // session changes with each run, and what a host sets on it directly lasts until the next run begins.
  tessiva_tfe_session_t* LegacyGetTFESession() const;
  tessiva_tfe_domain_specification_t* LegacyGetTFEDomainSpecification() const;
  tessiva_tfe_domain_specification_t* LegacyGetDomainSpecification() const;
  tessiva_mesh_t* LegacyGetTFEInputMesh() const;
  tessiva_mesh_t* LegacyGetTFEOutputMesh() const;
  tessiva_sizemap_t* LegacyGetTFEOutputSizemap() const;

 protected:
  // Converts the host's mesh into the input of the run. Once only; a failed conversion leaves nothing behind.
  long Import(VyrIMshMesh* mesh);

  // Meshes `mesh`, or the imported mesh when it is null. Fails when this run's compute reported an error.
  long LegacyRunTFESession(tessiva_mesh_t* mesh);
  // Remeshes a kept run (adaptation, morphing or an extraction) with the current vertex sizes.
  long LegacyUpdateTFESession();
  long LegacyImportDiscreetSizemap();
  long LegacyImportContinuousSizemap();
  // Makes the two size-map creators over a box, with the volume gradation and the box's extent along x as default
  // size. A second call keeps the first creators.
  long LegacyCreateSizemapCreator(const double (&min)[3], const double (&max)[3]);

  // The constraints on lists of tags, each with its sign (+1 for the side that the normals point to), as the C
  // interface takes them.
  // A domain bounded by the tags: explicit or implicit, and also artificial when asked, which refuses a wrap.
  long AddDomainConstraint(const int* tags, const int* signs, int count, bool keep, bool wrap, bool implicit,
                           bool artificial);
  // A geometric layer law in the domain declared on exactly these tags and signs if there is one, else on the side of
  // each tag. Turns the boundary-layer step on.
  long AddGeometricLayerConstraint(const int* tags, const int* signs, int count, double first_height,
                                   double first_ratio, double second_ratio, int first_segment_layers, int max_layers,
                                   bool relative);

  VyrMshMessageCallback LegacyGetMessageCB() const;
  VyrMshInterruptCallback LegacyGetInterruptCB() const;
  tessiva_tfe_size_specification_t* LegacyGetTFESizeSpecification() const;
  tessiva_sizemap_t* LegacyGetSizemapIso3D() const;

  // Steps of the run: each setter turns one on or off.
  void LegacySetNRU(bool on);  // resilient insertion
  bool LegacyIsNRUNeeded() const;
  void LegacySetExternalWrap(bool on);
  bool LegacyIsExternalWrapNeeded() const;
  void LegacySetIdealization(bool on);
  bool LegacyIsIdealizationNeeded() const;
  void LegacySetSurfaceOptimization(bool on);
  bool LegacyIsSurfaceOptimizationNeeded() const;
  void LegacySetRemoveInternalPoints(bool on);
  bool LegacyIsRemoveInternalPointsNeeded() const;
  void LegacySetRegular(bool on);
  bool LegacyIsRegularNeeded() const;
  void LegacySetBoundaryLayer(bool on);
  bool LegacyIsBoundaryLayerNeeded() const;
  void LegacySetCartesianCore(bool on);
  bool LegacyIsCartesianCoreNeeded() const;
  void LegacySetComplexConformity(bool on);
  bool LegacyIsComplexConformityNeeded() const;
  void LegacySetSplitOverConstrained(bool on);
  bool LegacyIsSplitOverConstrainedNeeded() const;
  void LegacySetOptimization(bool on);
  bool LegacyIsOptimizationNeeded() const;
  void LegacySetAdaptation(bool on);
  bool LegacyIsAdaptationNeeded() const;

  void LegacySetExtractVyrIMshMesh(bool on);
  void LegacySetExtractPolyBody(bool on);

  // Not available: VYR_E_FAIL.
  long AdaptBoundaryLayers();
  long AdaptSurface();
  long AdaptVolume();
  long EnforceCompatibility();
  long EnforceComplexConformity();
  long Idealize();
  long InsertBoundaryLayers();
  long InsertCartesianCore();
  long InsertRegular();
  long InsertSurfaceElements();
  long InsertSurfaceVertices();
  long Morph();
  long Optimize();
  long OptimizeSurface();
  long PrepareInsertion();
  long RemoveInternalPoints();
  long SplitOverConstrainedEntities();
  long Wrap();

  // The session's message and interrupt callbacks, with this object as data: they pass messages and polls on to the
  // host's callbacks, from whatever thread calls them. A deriving class gives them to the meshers that it runs.
  static int MessageBridge(tessiva_message_t* message, void* data);
  static int InterruptBridge(int* stop, void* data);

  // Sends the host an error of this object's own, through the message bridge; VYR_E_FAIL, for the caller to return.
  long RefuseWith(const char* text);

  // The mesh of a polyhedral input, which a deriving class fills; this object deletes both.
  tessiva_context_t* polyhedral_context_ = nullptr;
  tessiva_mesh_t* polyhedral_mesh_ = nullptr;

 private:
  enum Step : int {
    kResilientInsertion,
    kExternalWrap,
    kIdealisation,
    kSurfaceOptimisation,
    kInternalPointRemoval,
    kRegularInserter,
    kBoundaryLayer,
    kCartesianCore,
    kComplexConformity,
    kOverConstrainedSplitting,
    kOptimisation,
    kAdaptation,
    kStepCount
  };
  using Metric = std::array<double, 6>;

  static int IsoVertexSizeCallback(int vertex, double* size, void* data);
  static int AnisoVertexSizeCallback(int vertex, double* metric, void* data);

  long AddDomainConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side, bool keep, bool wrap, bool implicit,
                           bool artificial);
  template <class Record>
  long AddBoundaryLayerAtEachFaceTag(VyrIMshMesh* faces, Record record);
  // The status of a layer law given to the C interface; once it is recorded, the boundary-layer step is on.
  long LayerRecorded(int recorded);
  template <class Add>
  long AddToBothCreators(Add add);
  long RelativeVertexValue(const VyrMshVertexIndex& vertex, int sizemap_type, double* values) const;

  void Forward(const char* name, std::string value);
  void ForwardReal(const char* name, double value);
  void ForwardFlag(const char* name, bool on);
  void ForwardInteger(const char* name, int value);
  template <class Enumeration, std::size_t N>
  void ForwardKeyword(const char* name, Enumeration value, const std::array<const char*, N>& keywords);

  long StartRun(tessiva_mesh_t* input);
  long SetRunParameters();
  long RenewSession(const tessiva_mesh_t* input);
  long ComputeAndFetch(int (*compute)(tessiva_tfe_session_t*));
  std::uint32_t HostIndexOf(int vertex) const;
  // The id in the mesh that the host's vertex indices name, or 0 when it has no such vertex or there is no mesh yet.
  int InputIdOf(const VyrMshVertexIndex& vertex) const;
  const tessiva_mesh_t* NumberedMesh() const;
  // True when a mesh is there to judge by, and it has no vertex of this index. Before any import nothing is known,
  // and the index is taken as the host gives it.
  bool IsNoVertex(const VyrMshVertexIndex& vertex) const;

  std::vector<VyrIMshMesh*> imported_meshes_;
  tessiva_context_t* converted_context_ = nullptr;
  tessiva_mesh_t* converted_mesh_ = nullptr;
  // Between host vertex indices and the vertex ids of the converted mesh, which number them 1, 2 ... in turn.
  std::unordered_map<std::uint32_t, int> converted_id_of_host_;
  std::vector<std::uint32_t> host_index_of_converted_;

  tessiva_context_t* session_context_ = nullptr;
  tessiva_tfe_session_t* session_ = nullptr;
  tessiva_tfe_session_t* previous_session_ = nullptr;  // alive while its result is the input of the current one
  tessiva_tfe_size_specification_t* size_specification_ = nullptr;
  tessiva_tfe_domain_specification_t* domain_specification_ = nullptr;
  // What the forwarding setters gave the session and it took, in the order first given, to replay on a new session.
  std::vector<std::pair<std::string, std::string>> forwarded_;
  bool session_has_run_ = false;

  tessiva_sizemap_t* discrete_iso_sizemap_ = nullptr;
  tessiva_sizemap_t* discrete_aniso_sizemap_ = nullptr;
  tessiva_sizemap_creator_t* iso_creator_ = nullptr;
  tessiva_sizemap_creator_t* aniso_creator_ = nullptr;
  tessiva_sizemap_t* continuous_iso_sizemap_ = nullptr;
  tessiva_sizemap_t* continuous_aniso_sizemap_ = nullptr;
  bool continuous_iso_installed_ = false;
  bool continuous_aniso_installed_ = false;
  // Replaced continuous maps, whose data a session may still hold.
  std::vector<tessiva_sizemap_t*> retired_sizemaps_;

  tessiva_mesh_t* run_input_mesh_ = nullptr;
  tessiva_mesh_t* run_output_mesh_ = nullptr;
  tessiva_sizemap_t* run_output_sizemap_ = nullptr;
  std::atomic<int> errors_reported_{0};  // by the session, through the message bridge

  VyrMshInterruptCallback interrupt_function_ = nullptr;
  void* interrupt_data_ = nullptr;
  VyrMshMessageCallback message_function_ = nullptr;
  void* message_data_ = nullptr;

  std::array<bool, kStepCount> steps_{};
  int verbose_ = VyrMshTFEVerboseLow;
  int metric_ = VyrMshTFEMetricIsotropic;
  int overconstrained_element_ = VyrMshTFEOverConstrainedElements;
  double surface_gradation_ = 0;
  double surface_min_edge_length_ = 0;
  double surface_max_edge_length_ = 0;
  double surface_min_size_ = 0;
  double surface_max_size_ = 0;
  double box_surface_min_size_ = 0;
  double box_surface_max_size_ = 0;
  double geometric_approximation_angle_ = 0;
  double chordal_error_ = 0;
  double volume_gradation_ = 0;
  int max_number_of_threads_ = 0;

  std::unordered_map<std::uint32_t, double> vertex_sizes_;
  std::unordered_map<std::uint32_t, Metric> vertex_metrics_;
};
