// A polyhedral body into the core's polyhedral input mesh.
//
// The conversion first reads the whole body into a plan, numbering the mesh vertices in three groups (the body's
// vertices, the inner points of the edges' polylines, the vertices inside faces) and resolving every triangle through
// the cell layer of its face, so that faces meeting along an edge or at a vertex share the mesh vertices there. Then it
// writes the plan. What cannot be read, or a triangle whose corners cannot all be found, is left out, and the import
// then fails once the rest is written.
#include <tessiva/context.h>
#include <tessiva/mesh.h>

#include <array>
#include <map>
#include <unordered_map>

#include <tessiva_tfe/cad_mesher.h>
#include "cad_state.h"
#include "services.h"
#include "status_guard.h"

using tfe::bindings::guarded;

namespace {

using tfe::bindings::Held;

struct PlannedVertex {
  std::array<double, 3> point{};
  std::uint32_t tag = 0;
};

struct PlannedElement {
  std::array<int, 3> vertices{};
  std::uint32_t tag = 0;
};

struct Plan {
  std::vector<PlannedVertex> vertices;  // mesh vertex k + 1 at position k
  std::vector<PlannedElement> segments;
  std::vector<PlannedElement> triangles;
  bool complete = true;  // every query of the body answered

  int add_vertex(const std::array<double, 3>& point, std::uint32_t tag) {
    vertices.push_back({point, tag});
    return static_cast<int>(vertices.size());
  }
};

class Reader {
 public:
  Reader(const VyrPolyBody& body, std::map<std::uint32_t, const VyrPolyCell*>& cells) : body_(body), cells_(cells) {}

  Plan read() {
    read_vertices();
    read_edges();
    read_faces();
    return std::move(plan_);
  }

 private:
  // A query that could not be answered, or whose answer leads nowhere, leaves out its part.
  void failed() { plan_.complete = false; }

  void read_vertices() {
    for (int i = 1; i <= body_.GetNbVertices(); ++i) {
      const VyrPolyVertex* vertex = body_.GetVertex(i);
      if (vertex == nullptr) {
        failed();
        continue;
      }
      cells_[vertex->GetCellTag()] = vertex;
      double point[3];
      if (!Poly::GetPoint(vertex, point)) {
        failed();
        continue;
      }
      vertex_number_[vertex] = plan_.add_vertex({point[0], point[1], point[2]}, vertex->GetCellTag());
    }
  }

  void read_edges() {
    for (int i = 1; i <= body_.GetNbEdges(); ++i) {
      const VyrPolyEdge* edge = body_.GetEdge(i);
      if (edge == nullptr) {
        failed();
        continue;
      }
      cells_[edge->GetCellTag()] = edge;
      const int start = number_of(edge->GetStartVertex()), end = number_of(edge->GetEndVertex());
      const Held<VyrPolyPolyline> polyline(Poly::GetCurve(edge));
      if (start == 0 || end == 0 || !polyline) {
        failed();
        continue;
      }
      int previous = start;
      for (int k = polyline->GetNextIndex(polyline->GetFirstIndex()); k < polyline->GetLastIndex();
           k = polyline->GetNextIndex(k)) {
        double point[3];
        if (polyline->GetPoint(k, point) != VYR_POLY_S_OK) {
          failed();
          previous = 0;
          break;
        }
        const int number = plan_.add_vertex({point[0], point[1], point[2]}, 0);
        edge_point_number_[{edge->GetCellTag(), k}] = number;
        plan_.segments.push_back({{previous, number, 0}, edge->GetCellTag()});
        previous = number;
      }
      if (previous != 0) plan_.segments.push_back({{previous, end, 0}, edge->GetCellTag()});
    }
  }

  void read_faces() {
    for (int i = 1; i <= body_.GetNbFaces(); ++i) {
      const VyrPolyFace* face = body_.GetFace(i);
      if (face == nullptr) {
        failed();
        continue;
      }
      cells_[face->GetCellTag()] = face;
      const Held<VyrPolySurfaceVertexCellLayer> layer(VyrPolySurfaceVertexCellLayer::New(face, nullptr, nullptr));
      const VyrIPolyMesh* mesh = VyrIPolyMesh::Cast(face->GetSurface());
      if (!layer || mesh == nullptr) {
        failed();
        continue;
      }
      std::unordered_map<int, int> inner;  // surface vertex to mesh vertex
      for (int t = 1; t <= mesh->GetNbTriangles(); ++t) {
        int corners[3];
        if (mesh->GetTriangle(t, corners) != VYR_POLY_S_OK) {
          failed();
          continue;
        }
        PlannedElement triangle{.tag = face->GetCellTag()};
        bool resolved = true;
        for (int c = 0; c < 3; ++c) {
          triangle.vertices[c] = resolve(*layer, *mesh, corners[c], inner);
          resolved = resolved && triangle.vertices[c] != 0;
        }
        // A triangle left out leaves a hole in the body's surface.
        if (resolved) {
          plan_.triangles.push_back(triangle);
        } else {
          failed();
        }
      }
    }
  }

  // The mesh vertex of a surface vertex of a face, or 0.
  int resolve(const VyrPolySurfaceVertexCellLayer& layer, const VyrIPolyMesh& mesh, int surface_vertex,
              std::unordered_map<int, int>& inner) {
    const VyrPolyCell* cell = nullptr;
    int index = 0;
    if (layer.GetCell(surface_vertex, cell, index) != VYR_POLY_S_OK) {
      failed();
      return 0;
    }
    if (cell == nullptr && index == 0) {
      if (const auto found = inner.find(surface_vertex); found != inner.end()) return found->second;
      double point[3];
      if (mesh.GetVertexPosition(surface_vertex, point) != VYR_POLY_S_OK) {
        failed();
        return 0;
      }
      return inner[surface_vertex] = plan_.add_vertex({point[0], point[1], point[2]}, 0);
    }
    if (cell != nullptr && cell->GetDimension() == tfe::bindings::kEdgeDimension) {
      const auto found = edge_point_number_.find({cell->GetCellTag(), index});
      return found == edge_point_number_.end() ? 0 : found->second;
    }
    if (cell != nullptr && cell->GetDimension() == tfe::bindings::kVertexDimension)
      return number_of(static_cast<const VyrPolyVertex*>(cell));
    return 0;
  }

  int number_of(const VyrPolyVertex* vertex) const {
    const auto found = vertex_number_.find(vertex);
    return found == vertex_number_.end() ? 0 : found->second;
  }

  const VyrPolyBody& body_;
  std::map<std::uint32_t, const VyrPolyCell*>& cells_;
  Plan plan_;
  std::unordered_map<const VyrPolyVertex*, int> vertex_number_;
  std::map<std::pair<std::uint32_t, int>, int> edge_point_number_;
};

long write_plan(const Plan& plan, tessiva_mesh_t& mesh) {
  const auto ok = [](int status) { return status == TESSIVA_STATUS_OK; };
  const auto count = [](const auto& items) { return static_cast<int>(items.size()); };
  if (!ok(tessiva_mesh_set_vertex_count(&mesh, count(plan.vertices))) ||
      !ok(tessiva_mesh_set_edge_count(&mesh, count(plan.segments))) ||
      !ok(tessiva_mesh_set_triangle_count(&mesh, count(plan.triangles)))) {
    return VYR_E_FAIL;
  }
  for (int k = 1; k <= count(plan.vertices); ++k) {
    const PlannedVertex& vertex = plan.vertices[k - 1];
    if (!ok(tessiva_mesh_set_vertex_coordinates(&mesh, k, vertex.point.data()))) return VYR_E_FAIL;
    const int tag = static_cast<int>(vertex.tag);
    if (tag != 0 && !ok(tessiva_mesh_set_vertex_tag(&mesh, k, &tag))) return VYR_E_FAIL;
  }
  for (int k = 1; k <= count(plan.segments); ++k) {
    const PlannedElement& segment = plan.segments[k - 1];
    const int tag = static_cast<int>(segment.tag);
    if (!ok(tessiva_mesh_set_edge_vertices(&mesh, k, segment.vertices.data())) ||
        !ok(tessiva_mesh_set_edge_tag(&mesh, k, &tag))) {
      return VYR_E_FAIL;
    }
  }
  for (int k = 1; k <= count(plan.triangles); ++k) {
    const PlannedElement& triangle = plan.triangles[k - 1];
    const int tag = static_cast<int>(triangle.tag);
    if (!ok(tessiva_mesh_set_triangle_vertices(&mesh, k, triangle.vertices.data())) ||
        !ok(tessiva_mesh_set_triangle_tag(&mesh, k, &tag))) {
      return VYR_E_FAIL;
    }
  }
  return VYR_S_OK;
}

}  // namespace

long VyrMshTFE::Import(VyrPolyBody* body) {
  State& state = *state_;
  if (body == nullptr || !state.polyhedral_bodies.empty()) return VYR_E_FAIL;
  return guarded([&] {
    state.polyhedral_bodies.push_back(body);
    state.polyhedral_bodies_by_id.enter(body, [this] { return GetNewID(); });

    const Plan plan = Reader(*body, state.polyhedral_cells).read();
    polyhedral_context_ = tessiva_context_new();
    if (polyhedral_context_ == nullptr) return VYR_E_OUTOFMEMORY;
    polyhedral_mesh_ = tessiva_mesh_new_in_memory(polyhedral_context_);
    if (polyhedral_mesh_ == nullptr) return VYR_E_OUTOFMEMORY;
    VYR_TRY(write_plan(plan, *polyhedral_mesh_));
    return plan.complete ? VYR_S_OK : VYR_E_FAIL;
  });
}
