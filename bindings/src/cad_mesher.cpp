// The life cycle of the CAD mesher, its registry and the size answers for the surface mesher.
#include <tessiva_tfe/cad_mesher.h>

#include <tessiva/context.h>
#include <tessiva/sizemap.h>

#include <algorithm>
#include <iostream>

#include "cad_state.h"
#include "status_guard.h"

using tfe::bindings::guarded;
using tfe::bindings::SurfaceSizing;

namespace {

constexpr double kDefaultApproximationAngle = 15.0;  // degrees
using tfe::bindings::kEdgeDimension;
using tfe::bindings::kFaceDimension;

// The sizing of an entity registered under `id`, or of the mesher's options when it has none; -1 for no entity.
template <class Entity>
int answer_size_query(const VyrMshTFE& mesher, const tfe::bindings::IdRegistry<Entity>& registry,
                      const std::unordered_map<const Entity*, const SurfaceSizing*>& sizings, int id,
                      SurfaceSizing& answer) {
  const Entity* entity = registry.entity_of(id);
  if (entity == nullptr) return TESSIVA_STATUS_ERROR;
  if (const auto found = sizings.find(entity); found != sizings.end()) {
    answer = *found->second;
  } else {
    answer = {.angle = mesher.GetGeometricApproximationAngle(),
              .chordal_error = mesher.GetChordalError(),
              .min_size = mesher.GetSurfaceMinSize(),
              .max_size = mesher.GetSurfaceMaxSize()};
  }
  return TESSIVA_STATUS_OK;
}

void write_sizing(const SurfaceSizing& sizing, double* angle, double* chordal_error, double* min_size,
                  double* max_size) {
  if (angle != nullptr) *angle = sizing.angle;
  if (chordal_error != nullptr) *chordal_error = sizing.chordal_error;
  if (min_size != nullptr) *min_size = sizing.min_size;
  if (max_size != nullptr) *max_size = sizing.max_size;
}

}  // namespace

VyrMshTFE::VyrMshTFE() : state_(std::make_unique<State>()) {}

VyrMshTFE::~VyrMshTFE() {
  State& state = *state_;
  state.sizings.clear();
  tessiva_sizemap_delete(state.face_sizemap);
  tessiva_sizemap_delete(state.edge_sizemap);
  tessiva_cad_delete(state.cad);
  tessiva_skinloom_session_delete(state.surface_session);
  state.surface_mesh = nullptr;
  tessiva_context_delete(state.surface_context);
  state.edge_curves.clear();
}

long VyrMshTFE::Init() {
  VYR_TRY(VyrMshTFECore::Init());
  return guarded([&] {
    SetGeometricApproximationAngle(kDefaultApproximationAngle);
    SetChordalError(0.0);
    SetSurfaceMinSize(0.0);
    SetSurfaceMaxSize(0.0);
    SetBoxSurfaceMinSize(0.0);
    SetBoxSurfaceMaxSize(0.0);

    // A second Init keeps the registry and the description of the first: ids are never reused.
    State& state = *state_;
    if (state.surface_context == nullptr) {
      state.last_id = 0;
      state.surface_context = tessiva_context_new();
      if (state.surface_context == nullptr) return VYR_E_OUTOFMEMORY;
      if (tessiva_context_set_banner(state.surface_context, 0) != TESSIVA_STATUS_OK) return VYR_E_FAIL;
    }
    if (state.surface_session == nullptr) state.surface_session = tessiva_skinloom_session_new(state.surface_context);
    if (state.surface_session == nullptr) return VYR_E_OUTOFMEMORY;
    if (state.cad == nullptr) state.cad = tessiva_cad_new(state.surface_context);
    if (state.cad == nullptr) return VYR_E_OUTOFMEMORY;
    if (state.face_sizemap == nullptr) {
      state.face_sizemap = tessiva_sizemap_new(state.cad, TESSIVA_SIZEMAP_CAD_FACE,
                                               reinterpret_cast<tessiva_size_function_t>(SurfaceSizeCallback5), this);
    }
    if (state.face_sizemap == nullptr) return VYR_E_OUTOFMEMORY;
    if (state.edge_sizemap == nullptr) {
      state.edge_sizemap = tessiva_sizemap_new(state.cad, TESSIVA_SIZEMAP_CAD_EDGE,
                                               reinterpret_cast<tessiva_size_function_t>(SurfaceSizeCallback6), this);
    }
    if (state.edge_sizemap == nullptr) return VYR_E_OUTOFMEMORY;
    return VYR_S_OK;
  });
}

VyrMshTFECore* VyrMshTFE::GetTFECore() { return this; }

tessiva_mesh_t* VyrMshTFE::LegacyGetSkinloomOutputMesh() const { return state_->surface_mesh; }
const tessiva_cad_t* VyrMshTFE::LegacyGetCadDescription() const { return state_->cad; }
const tessiva_sizemap_t* VyrMshTFE::LegacyGetFaceSizemap() const { return state_->face_sizemap; }
const tessiva_sizemap_t* VyrMshTFE::LegacyGetEdgeSizemap() const { return state_->edge_sizemap; }

VyrIMshMesh* VyrMshTFE::GetMesh(VyrListPtrVyrFace&, VyrRawCollint&) { return nullptr; }
VyrIMshMesh* VyrMshTFE::GetMesh(VyrListValVyrMshTag&, VyrListValVyrMshOrientation&) { return nullptr; }
VyrIMshMesh* VyrMshTFE::GetMesh(VyrBody*) { return nullptr; }
VyrIMshMesh* VyrMshTFE::GetMesh(VyrEdge*) { return nullptr; }
VyrIMshMesh* VyrMshTFE::GetMesh(VyrFace*) { return nullptr; }
VyrIMshMesh* VyrMshTFE::GetMesh(VyrFace*, short) { return nullptr; }
VyrIMshMesh* VyrMshTFE::GetMesh(VyrVertex*) { return nullptr; }
VyrIMshMesh* VyrMshTFE::GetMesh(VyrVolume*) { return nullptr; }

int VyrMshTFE::GetNewID() { return ++state_->last_id; }

// ---- Size answers ----

int VyrMshTFE::SurfaceSizeCallback5(int id, double* angle, double* chordal_error, double* min_size, double* max_size,
                                    void* mesher) {
  return AnswerSurfaceSizeQuery(kFaceDimension, id, angle, chordal_error, min_size, max_size, mesher);
}

int VyrMshTFE::SurfaceSizeCallback6(int id, double* angle, double* chordal_error, double* min_size, double* max_size,
                                    void* mesher) {
  return AnswerSurfaceSizeQuery(kEdgeDimension, id, angle, chordal_error, min_size, max_size, mesher);
}

int VyrMshTFE::AnswerSurfaceSizeQuery(int dimension, int id, double* angle, double* chordal_error, double* min_size,
                                      double* max_size, void* mesher) {
  return tfe::bindings::guarded_callback([&] {
    SurfaceSizing answer;
    write_sizing(answer, angle, chordal_error, min_size, max_size);
    if (mesher == nullptr) return static_cast<int>(TESSIVA_STATUS_ERROR);
    const auto& self = *static_cast<const VyrMshTFE*>(mesher);
    const State& state = *self.state_;
    const int status = dimension == kFaceDimension
                           ? answer_size_query(self, state.faces, state.face_sizing, id, answer)
                           : answer_size_query(self, state.edges, state.edge_sizing, id, answer);
    write_sizing(answer, angle, chordal_error, min_size, max_size);
    return status;
  });
}

// ---- The registry ----

void VyrMshTFE::DebugDumpBridge() {
  tfe::bindings::guarded_silently([&] {
    const State& state = *state_;
    std::ostream& out = std::cout;
    const auto sense_of = [&](const VyrFace* face) {
      const auto found = state.face_senses.find(face);
      return found == state.face_senses.end() ? 0 : found->second;
    };
    for (const VyrBody* body : state.bodies) {
      out << "BODY : " << state.bodies_by_id.id_of(body) << std::endl;
      for (const VyrVolume* volume : state.volumes_of_body.of(body)) {
        out << "\tVOLUME : " << state.volumes.id_of(volume) << std::endl;
        for (const tfe::bindings::FaceInVolume& use : state.faces_of_volume.of(volume)) {
          out << "\t\tFACE-INSIDE : " << state.faces.id_of(use.face) << " (" << sense_of(use.face) << ")" << std::endl;
        }
      }
      for (const VyrFace* face : state.dangling_faces.of(body)) {
        out << "\tDANGLING-FACE : " << state.faces.id_of(face) << " (" << sense_of(face) << ")" << std::endl;
      }
    }

    std::vector<std::pair<int, const std::vector<VyrFace*>*>> edges;
    state.faces_of_edge.for_each_owner([&](const VyrEdge* edge, const std::vector<VyrFace*>& faces) {
      edges.emplace_back(state.edges.id_of(edge), &faces);
    });
    std::ranges::sort(edges, {}, [](const auto& edge) { return edge.first; });
    for (const auto& [id, faces] : edges) {
      out << "EDGE " << id << " = (";
      for (std::size_t k = 0; k < faces->size(); ++k) out << (k == 0 ? "" : ", ") << state.faces.id_of((*faces)[k]);
      out << ")" << std::endl;
    }
    out << std::endl;
  });
}

VyrBody* VyrMshTFE::DebugGetBodyForGivenID(int id) { return state_->bodies_by_id.entity_of(id); }
VyrVolume* VyrMshTFE::DebugGetVolumeForGivenID(int id) { return state_->volumes.entity_of(id); }
VyrFace* VyrMshTFE::DebugGetFaceForGivenID(int id) { return state_->faces.entity_of(id); }
VyrEdge* VyrMshTFE::DebugGetEdgeForGivenID(int id) { return state_->edges.entity_of(id); }
VyrVertex* VyrMshTFE::DebugGetVertexForGivenID(int id) { return state_->vertices.entity_of(id); }
