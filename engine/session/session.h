// What a host sets up through the C interface, and what its last run left. One host thread uses a session at a time;
// during a run, workers read its parameters and send its messages.
#pragma once

#include <tessiva/mesh.h>
#include <tessiva/sizemap.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "kernel/constraints/domain_specification.h"
#include "kernel/constraints/morphing_specification.h"
#include "kernel/constraints/size_specification.h"
#include "kernel/containers/owned.h"
#include "session/parameters.h"

namespace tfe {

// The root sub-domain of a run that is held for updates and views. The driver defines it.
struct KeptRun;

// The name under which a session speaks to its host.
struct SessionModule {
  const char* label = "";
  int code_base = 0;  // added to every message code
};

constexpr SessionModule kTfeModule{.label = "KX-Quorim", .code_base = 9'000'000};
constexpr SessionModule kDuoflowModule{.label = "KX-Duoflow", .code_base = 12'000'000};

// The host's size functions, in input units. Those at vertices get the input id at import, the result's at an update.
struct SizeFunctions {
  Callback<tessiva_size_at_vertex_cb_t> size_at_vertex;
  Callback<tessiva_size_at_vertex_cb_t> metric_at_vertex;
  Callback<tessiva_size_at_point_cb_t> size_at_point;
  Callback<tessiva_size_at_point_cb_t> metric_at_point;
};

// One sub-domain in its own numbering. Entry j - 1 of a list is the global index of entity j.
struct SubdomainOutput {
  int index = 0;  // its first part
  Owned<tessiva_mesh_t> mesh;
  Owned<tessiva_sizemap_t> sizemap;
  tfe_intlist_t vertices;
  tfe_intlist_t edges;
  tfe_intlist_t triangles;
  tfe_intlist_t tetrahedra;
};

// The sizes of the global numbering.
struct GlobalCounts {
  int vertices = 0;
  int edges = 0;
  int triangles = 0;
  int tetrahedra = 0;
};

// The session alone owns these: make them with tfe_session_adopt.
struct SessionResults {
  Owned<tessiva_mesh_t> mesh;
  Owned<tessiva_sizemap_t> sizemap;
  Owned<tessiva_sizemap_t> distance;  // to the original surface, signed
  Owned<tessiva_sizemap_t> absolute_distance;
  IdList<SubdomainOutput> subdomains;
  GlobalCounts global_counts;
};

// Results of an earlier run that the host gave back as input, and that must so outlive that run.
struct ReusedResults {
  Owned<tessiva_mesh_t> input_mesh;
  Owned<tessiva_sizemap_t> sizes;
  Owned<tessiva_sizemap_t> metrics;
};

// Opened by the first message that is sent while `debug` is on.
struct DebugLog {
  std::mutex mutex;
  Owned<std::FILE> file;
};

}  // namespace tfe

struct tessiva_tfe_session_t_ {
  tessiva_context_t* context = nullptr;  // borrowed; deleting it destroys the session
  tfe::SessionModule module;
  int banner_flag = 0;
  tfe::Callback<tessiva_message_cb_t> on_message;
  tfe::Callback<tessiva_interrupt_cb_t> on_interrupt;
  tfe::Callback<tfe::TetraQualityCallback> tetra_quality;
  tfe::SizeFunctions size_functions;
  tfe::SessionParameters params;

  // Each may be null. All but the last are borrowed.
  tessiva_mesh_t* input_mesh = nullptr;
  tessiva_mesh_t* input_wrapped_surface = nullptr;
  const tfe::SizeSpecification* size_specification = nullptr;
  const tfe::DomainSpecification* domain_specification = nullptr;
  tfe::Owned<tfe::MorphingSpecification> morphing_specification;

  std::atomic<int> error_count{0};  // since creation
  double last_progress = 0;
  tfe::DebugLog debug_log;

  bool high_order_requested = false;  // set by the import when the input has extra vertices
  tfe::ReusedResults reused;
  tfe::SessionResults results;
  tfe::Owned<tfe::KeptRun> kept_run;  // last, so that it dies before what it borrows
};

namespace tfe {

using Session = tessiva_tfe_session_t_;

// A session with default parameters and the callbacks of the context, to which it is attached. Sends the start banner.
// Null when memory runs out.
Session* tfe_session_create(tessiva_context_t& context, const SessionModule& module);

// Detaches the session from its context, sends the end banner and destroys it.
void tfe_session_delete(Session& session);

// Take over a new object of the session's context, which then no longer deletes it. Null gives null.
Owned<tessiva_mesh_t> tfe_session_adopt(const Session& session, tessiva_mesh_t* mesh);
Owned<tessiva_sizemap_t> tfe_session_adopt(const Session& session, tessiva_sizemap_t* sizemap);

// Empties the slots of the merged mesh and its three size maps, as an update does before it fills them again.
void tfe_session_release_merged_output(Session& session);

// Releases the kept run and all results. The compute entry does so before it calls the driver.
void tfe_session_release_run(Session& session);

// The host's size at a point that a mesh of these parameters follows: its metric when they are anisotropic.
Callback<tessiva_size_at_point_cb_t> tfe_session_point_size_function(const Session& session,
                                                                     const MeshParameters& params);

// Gives a new engine mesh the parameters, callbacks and specifications of the run. Bounds on sizes and lengths are left
// to the import, which knows the frame.
[[nodiscard]] int tfe_session_copy_parameters(const Session& session, MeshParameters& params);

inline bool tfe_session_has_layer_constraints(const Session& session) {
  return tfe_size_specification_has_layer_constraints(session.size_specification);
}

inline bool tfe_session_has_subdomain_growth(const Session& session) {
  return tfe_size_specification_has_subdomain_growth(session.size_specification);
}

}  // namespace tfe
