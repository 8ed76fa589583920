// A B-rep body into the id registry and the CAD description, and the evaluation functions that the description calls.
#include <algorithm>
#include <cmath>
#include <memory>

#include <tessiva_tfe/cad_mesher.h>
#include "cad_state.h"
#include "interface_values.h"
#include "status_guard.h"

using tfe::bindings::FaceInVolume;
using tfe::bindings::guarded;
using tfe::bindings::status_of;

namespace {

using tfe::bindings::kEdgeDimension;
using tfe::bindings::kFaceDimension;
using tfe::bindings::kVertexDimension;
using tfe::bindings::kVolumeDimension;

constexpr int kAmbientDimension = 3;

struct IteratorDeleter {
  void operator()(VyrBoundaryIterator* iterator) const { delete iterator; }
};
using BoundaryIterator = std::unique_ptr<VyrBoundaryIterator, IteratorDeleter>;

// Visits the cells on the boundary of a cell with their orientations, until `visit` gives a status that is not
// VYR_S_OK.
template <class Visit>
long walk_boundary(const VyrCell& cell, Visit visit) {
  const BoundaryIterator iterator(cell.CreateBoundaryIterator());
  if (!iterator) return VYR_E_OUTOFMEMORY;
  short orientation = 1;
  for (VyrCell* next = iterator->Next(&orientation); next != nullptr; next = iterator->Next(&orientation)) {
    VYR_TRY(visit(*next, orientation));
  }
  return VYR_S_OK;
}

VyrListPtrVyrDomain domains_of(const VyrBody& body, int dimension) {
  VyrListPtrVyrDomain domains;
  body.GetDomains(dimension, kAmbientDimension, domains);
  return domains;
}

// What an edge says of its ends, in its own order: start first.
struct EdgeEnds {
  const VyrCurve* curve = nullptr;
  short sense = 1;
  const VyrPoint* first = nullptr;
  const VyrPoint* last = nullptr;
  VyrVertex* first_vertex = nullptr;
  VyrVertex* last_vertex = nullptr;

  // False when a curve, a point or a vertex is missing.
  bool read(const VyrEdge& edge) {
    curve = edge.GetCurve(sense);
    edge.GetEndPoints(first, last);
    edge.GetVertices(first_vertex, last_vertex);
    return curve != nullptr && curve->GetReferenceCurve() != nullptr && first != nullptr && last != nullptr &&
           first_vertex != nullptr && last_vertex != nullptr;
  }

  // The parameters of the two ends on the reference curve, the last one reached from the first in `direction`, +1 or
  // -1. On a closed curve each point is located once in a period, so an edge back to its own start vertex, or past
  // the start of the period, ends whole periods further on.
  std::pair<double, double> range(int direction) const {
    const VyrCurve& reference = *curve->GetReferenceCurve();
    const double t0 = reference.Locate(first->GetCoordinates()).GetParam();
    double t1 = reference.Locate(last->GetCoordinates()).GetParam();
    const double period = reference.GetPeriod(), behind = direction * (t0 - t1);
    if (period > 0 && (behind > 0 || (behind == 0 && first_vertex == last_vertex))) {
      t1 += direction * period * std::max(1.0, std::ceil(behind / period));
    }
    return {t0, t1};
  }
};

void copy(const VyrVector3& from, double* to) {
  if (to != nullptr) std::copy(from.begin(), from.end(), to);
}

void copy(const VyrMathVector2D& from, double* to) {
  if (to != nullptr) std::copy(from.begin(), from.end(), to);
}

}  // namespace

long VyrMshTFE::Import(VyrBody* body) {
  // Init makes the description.
  if (body == nullptr || state_->cad == nullptr) return VYR_E_FAIL;
  return guarded([&] {
    State& state = *state_;
    state.bodies.push_back(body);

    const VyrListPtrVyrDomain solids = domains_of(*body, kVolumeDimension);
    for (int d = 1; d <= solids.Size(); ++d) {
      const VyrDomain* domain = solids[d];
      if (domain == nullptr) continue;
      for (int i = 1; i <= domain->GetNbCells(); ++i) {
        short volume_orientation = 1;
        VyrCell* cell = domain->GetCell(i, volume_orientation);
        if (cell == nullptr) continue;
        auto* volume = dynamic_cast<VyrVolume*>(cell);
        if (volume == nullptr || !cell->IsATypeOf(kVyrVolumeTypeId)) return VYR_E_FAIL;
        if (!state.volumes_of_body.insert(body, volume)) return VYR_E_FAIL;
        VYR_TRY(walk_boundary(*volume, [&](VyrCell& bound, short face_orientation) {
          auto* face = dynamic_cast<VyrFace*>(&bound);
          if (face == nullptr || !bound.IsATypeOf(kVyrFaceTypeId)) return VYR_S_OK;
          return LegacyImportFace(face, static_cast<short>(face_orientation * volume_orientation), body, volume);
        }));
      }
    }

    const VyrListPtrVyrDomain sheets = domains_of(*body, kFaceDimension);
    for (int d = 1; d <= sheets.Size(); ++d) {
      if (sheets[d] == nullptr) continue;
      VyrListPtrVyrCell cells;
      sheets[d]->GetCells(kFaceDimension, cells);
      for (int i = 1; i <= cells.Size(); ++i) {
        auto* face = dynamic_cast<VyrFace*>(cells[i]);
        if (face == nullptr || state.faces.id_of(face) != 0) continue;
        VYR_TRY(LegacyImportFace(face, 1, body, nullptr));
      }
    }

    const VyrListPtrVyrDomain wires = domains_of(*body, kEdgeDimension);
    for (int d = 1; d <= wires.Size(); ++d) VYR_TRY(LegacyImportWire(dynamic_cast<VyrWire*>(wires[d])));
    return VYR_S_OK;
  });
}

long VyrMshTFE::LegacyImportFace(VyrFace* face, short orientation, VyrBody* body, VyrVolume* volume) {
  if (body == nullptr) return VYR_E_FAIL;
  State& state = *state_;
  const auto new_id = [this] { return GetNewID(); };
  state.bodies_by_id.enter(body, new_id);
  if (face == nullptr) return VYR_E_OUTOFMEMORY;

  short sense = 1;
  const VyrSurface* surface = face->GetSurface(sense);
  if (volume == nullptr) {
    state.dangling_faces.insert(body, face);
  } else {
    // +1 when du x dv points into the volume.
    const FaceInVolume use{.face = face, .side = static_cast<short>(sense * orientation)};
    if (!state.faces_of_volume.insert(volume, use)) return VYR_E_FAIL;
    state.volumes.enter(volume, new_id);
  }
  // A face shared by two volumes, or met again, is described once.
  if (state.faces.id_of(face) != 0) return VYR_S_OK;

  const int id = state.faces.enter(face, new_id);
  state.face_senses[face] = sense;
  if (surface == nullptr) return VYR_E_FAIL;
  tessiva_cad_face_t* cad_face = tessiva_cad_face_new(state.cad, id, EvalSurface, const_cast<VyrSurface*>(surface));
  if (cad_face == nullptr) return VYR_E_OUTOFMEMORY;
  VyrSurLimits limits;
  face->GetLimits(limits);
  VyrSurParam low, high;
  limits.GetLow(low);
  limits.GetHigh(high);
  double u_range[2], v_range[2];
  low.GetParams(u_range[0], v_range[0]);
  high.GetParams(u_range[1], v_range[1]);
  VYR_TRY(status_of(tessiva_cad_face_set_tag(cad_face, id)));
  VYR_TRY(status_of(tessiva_cad_face_set_orientation(cad_face, 1)));
  VYR_TRY(status_of(tessiva_cad_face_set_surface_parametric_range(cad_face, u_range, v_range)));

  return walk_boundary(*face, [&](VyrCell& bound, short) {
    long status = VYR_S_OK;
    if (bound.GetDimension() == kEdgeDimension) {
      status = LegacyImportEdgeOnFace(dynamic_cast<VyrEdge*>(&bound), face, cad_face);
    } else if (bound.GetDimension() == kVertexDimension) {
      status = LegacyImportVertexOnFace(dynamic_cast<VyrVertex*>(&bound), cad_face);
    }
    return status == VYR_S_OK ? VYR_S_OK : VYR_E_FAIL;
  });
}

// Gives the vertex its id, and a CAD vertex when it is new.
long VyrMshTFE::RegisterVertexAt(VyrVertex* vertex, const VyrPoint& end, int& id) {
  State& state = *state_;
  id = state.vertices.id_of(vertex);
  if (id != 0) return VYR_S_OK;
  id = state.vertices.enter(vertex, [this] { return GetNewID(); });
  // The vertex takes the point of the first edge end that meets it, which every later edge is snapped to.
  const VyrVector3 point = end.GetCoordinates();
  return tessiva_cad_vertex_new(state.cad, id, point.data()) == nullptr ? VYR_E_OUTOFMEMORY : VYR_S_OK;
}

long VyrMshTFE::LegacyImportEdgeOnFace(VyrEdge* edge, VyrFace* face, tessiva_cad_face_t* cad_face) {
  if (edge == nullptr || face == nullptr) return VYR_E_FAIL;
  State& state = *state_;
  // A face that meets an edge twice must be split: the description has one p-curve per edge and face.
  if (!state.faces_of_edge.insert(edge, face)) return VYR_E_FAIL;
  const int id = state.edges.enter(edge, [this] { return GetNewID(); });

  EdgeEnds ends;
  if (!ends.read(*edge)) return VYR_E_FAIL;
  // In the curve's order.
  if (ends.sense == -1) {
    std::swap(ends.first, ends.last);
    std::swap(ends.first_vertex, ends.last_vertex);
  }

  const short side = edge->GetSide(*face);
  const VyrPCurve* pcurve = edge->GetPCurve(*face, side);
  if (pcurve == nullptr || ends.curve->CheckAgainst(*ends.curve->GetReferenceCurve()) == -1) return VYR_E_FAIL;
  const auto [t0, t1] = ends.range(1);

  state.edge_curves.push_back(
      std::make_unique<tfe::bindings::EdgeCurve>(tfe::bindings::EdgeCurve{.curve = ends.curve, .pcurve = pcurve}));
  tessiva_cad_edge_t* cad_edge = tessiva_cad_edge_new(cad_face, id, t0, t1, EvalPCurve, state.edge_curves.back().get());
  if (cad_edge == nullptr) return VYR_E_OUTOFMEMORY;
  VYR_TRY(status_of(tessiva_cad_edge_set_tag(cad_edge, id)));

  // +1 when the face lies on the left of the p-curve as t grows.
  const int q = state.face_senses.at(face) * side * ends.sense;
  if (q == 0) VYR_TRY(status_of(tessiva_cad_edge_set_property(cad_edge, TESSIVA_CAD_EDGE_BOTH_SIDES)));
  VYR_TRY(status_of(tessiva_cad_edge_set_orientation(cad_edge, q == -1 ? -1 : 1)));

  int first_id = 0, last_id = 0;
  VYR_TRY(RegisterVertexAt(ends.first_vertex, *ends.first, first_id));
  VYR_TRY(RegisterVertexAt(ends.last_vertex, *ends.last, last_id));
  return status_of(tessiva_cad_edge_set_extremities(cad_edge, first_id, last_id));
}

long VyrMshTFE::LegacyImportVertexOnFace(VyrVertex* vertex, tessiva_cad_face_t* cad_face) {
  if (vertex == nullptr || cad_face == nullptr) return VYR_E_FAIL;
  const VyrPoint* geometry = vertex->GetGeometry();
  if (geometry == nullptr) return VYR_E_FAIL;
  if (!geometry->IsAKindOf(VyrMacroPoint::ClassName())) return VYR_S_OK;
  const auto& macro = static_cast<const VyrMacroPoint&>(*geometry);
  for (int k = 1; k <= macro.GetNbPoints(); ++k) {
    const VyrPoint* point = macro.GetPoint(k);
    if (point == nullptr || !point->IsAKindOf(VyrPointOnSurface::ClassName())) continue;
    VyrSurParam at;
    static_cast<const VyrPointOnSurface&>(*point).GetParams(at);
    double uv[2];
    at.GetParams(uv[0], uv[1]);
    const int id = state_->vertices.enter(vertex, [this] { return GetNewID(); });
    tessiva_cad_point_t* cad_point = tessiva_cad_point_new(cad_face, id, uv);
    if (cad_point == nullptr) return VYR_E_OUTOFMEMORY;
    VYR_TRY(status_of(tessiva_cad_point_set_tag(cad_point, id)));
  }
  return VYR_S_OK;
}

long VyrMshTFE::LegacyImportWire(VyrWire* wire) {
  if (wire == nullptr) return VYR_E_FAIL;
  State& state = *state_;
  VyrListPtrVyrCell cells;
  wire->GetCells(kEdgeDimension, cells);
  for (int i = 1; i <= cells.Size(); ++i) {
    auto* edge = dynamic_cast<VyrEdge*>(cells[i]);
    EdgeEnds ends;
    if (edge == nullptr || !ends.read(*edge)) return VYR_E_FAIL;
    // A wire met again, in a body imported twice, is described once.
    if (state.edges.id_of(edge) != 0) continue;
    const auto [t0, t1] = ends.range(ends.sense);

    const int id = state.edges.enter(edge, [this] { return GetNewID(); });
    tessiva_cad_wire_t* cad_wire =
        tessiva_cad_wire_new(state.cad, id, t0, t1, EvalWireCurve, const_cast<VyrCurve*>(ends.curve));
    if (cad_wire == nullptr) return VYR_E_OUTOFMEMORY;
    VYR_TRY(status_of(tessiva_cad_wire_set_tag(cad_wire, id)));
    int first_id = 0, last_id = 0;
    VYR_TRY(RegisterVertexAt(ends.first_vertex, *ends.first, first_id));
    VYR_TRY(RegisterVertexAt(ends.last_vertex, *ends.last, last_id));
    VYR_TRY(status_of(tessiva_cad_wire_set_extremities(cad_wire, first_id, last_id)));
    VYR_TRY(status_of(tessiva_cad_wire_set_extremities_tag(cad_wire, first_id, last_id)));
  }
  return VYR_S_OK;
}

// ---- Evaluation ----

int VyrMshTFE::EvalSurface(const double* uv, double* xyz, double* du, double* dv, double* duu, double* duv, double* dvv,
                           void* surface) {
  if (surface == nullptr || uv == nullptr) return -1;
  return tfe::bindings::guarded_callback([&] {
    VyrSurEvalLocal local;
    static_cast<const VyrSurface*>(surface)->Evaluate(VyrSurParam(uv[0], uv[1]), local);
    copy(local.point, xyz);
    copy(local.du, du);
    copy(local.dv, dv);
    copy(local.duu, duu);
    copy(local.duv, duv);
    copy(local.dvv, dvv);
    return 0;
  });
}

int VyrMshTFE::EvalPCurve(double t, double* uv, double* duv, double* d2uv, void* edge_curve) {
  if (edge_curve == nullptr) return -1;
  return tfe::bindings::guarded_callback([&] {
    const auto& curves = *static_cast<const tfe::bindings::EdgeCurve*>(edge_curve);
    if (curves.curve->GetReferenceCurve() == nullptr) return 0;
    // The p-curve runs with the parameter of the reference curve, which t is.
    VyrPCrvEvalLocal local;
    curves.pcurve->Evaluate(VyrCrvParam(t), local);
    copy(local.uv, uv);
    copy(local.d1, duv);
    copy(local.d2, d2uv);
    return 0;
  });
}

int VyrMshTFE::EvalWireCurve(double t, double* xyz, double* d1, double* d2, void* curve) {
  if (curve == nullptr) return -1;
  return tfe::bindings::guarded_callback([&] {
    VyrCrvEvalLocal local;
    static_cast<const VyrCurve*>(curve)->Evaluate(VyrCrvParam(t), local);
    copy(local.point, xyz);
    copy(local.d1, d1);
    copy(local.d2, d2);
    return 0;
  });
}
