/*
 * Builds bodies over triangle meshes and answers queries about them. A body creates its cells
 * through one helper, then attaches edges and vertices to faces, and these attachments also give
 * the edges and vertices their geometry. Faces hold the counted references to surfaces and lines;
 * edges and vertices keep plain pointers to the same objects, which stay valid because the faces
 * live as long as the body. When memory runs out, callers get a status or null instead of an
 * exception. The reference count is atomic, but nothing else here is synchronised.
 */
#include <vyr/polyhedral.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using Point = std::array<double, 3>;

// Runs an operation that may allocate, and turns a want of memory into its status.
template <typename Operation>
long guarded(Operation operation) {
  // Catches bad_alloc alone; other exceptions pass through. Where the operation is a single
  // push_back, a failure leaves the vector as it was.
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return VYR_POLY_E_OUTOFMEMORY;
  }
}

template <typename T>
T* at_position(const std::vector<std::unique_ptr<T>>& cells, int i) {
  // Position 1 is cells[0]; 0 and size + 1 both give null.
  return i >= 1 && i <= static_cast<int>(cells.size()) ? cells[i - 1].get() : nullptr;
}

Point position_of(const VyrIPolyMesh& surface, int vertex) {
  double position[3] = {0, 0, 0};
  // The status is dropped: for an index out of range nothing is written, and the result is the
  // origin.
  surface.GetVertexPosition(vertex, position);
  return {position[0], position[1], position[2]};
}

Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

// ---- Counted references ----------------------------------------------------------------------------------------

VyrPolyRefCounted::~VyrPolyRefCounted() = default;

// Relaxed order is enough, since the caller already holds a reference that keeps the object alive.
void VyrPolyRefCounted::AddRef() const { references_.fetch_add(1, std::memory_order_relaxed); }

void VyrPolyRefCounted::Release() const {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  // The acquire-release order makes other threads' earlier writes to the object visible before it
  // is deleted.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// ---- Meshes ------------------------------------------------------------------------------------------------------

const VyrIPolyMesh* VyrIPolyMesh::Cast(const VyrPolyRefCounted* surface) {
  return dynamic_cast<const VyrIPolyMesh*>(surface);
}

VyrPolyMeshImpl* VyrPolyMeshImpl::New(double precision, int, int) {
  return new (std::nothrow) VyrPolyMeshImpl(precision);
}

long VyrPolyMeshImpl::AddVertex(double x, double y, double z, int& index) {
  return guarded([&] {
    // The normal stays zero until it is set or computed.
    vertices_.push_back({{x, y, z}, {0, 0, 0}});
    // The size after the push is the new vertex's index, so the first one gets 1. On failure the
    // index is not written.
    index = static_cast<int>(vertices_.size());
    return VYR_POLY_S_OK;
  });
}

long VyrPolyMeshImpl::AddTriangle(int a, int b, int c, int& index) {
  const int count = GetNbVertices();
  // ComputeVertexNormals indexes its sums by these corners without a check and relies on this
  // test. Repeated corners are accepted and make a triangle of zero area.
  for (const int v : {a, b, c}) {
    if (v < 1 || v > count) return VYR_POLY_E_FAIL;
  }
  return guarded([&] {
    triangles_.push_back({{a, b, c}});
    index = static_cast<int>(triangles_.size());
    return VYR_POLY_S_OK;
  });
}

long VyrPolyMeshImpl::SetVertexNormal(int vertex, const double (&normal)[3]) {
  if (vertex < 1 || vertex > GetNbVertices()) return VYR_POLY_E_FAIL;
  std::copy(normal, normal + 3, vertices_[vertex - 1].normal);
  return VYR_POLY_S_OK;
}

int VyrPolyMeshImpl::GetNbVertices() const { return static_cast<int>(vertices_.size()); }

int VyrPolyMeshImpl::GetNbTriangles() const { return static_cast<int>(triangles_.size()); }

long VyrPolyMeshImpl::GetVertexPosition(int vertex, double (&position)[3]) const {
  if (vertex < 1 || vertex > GetNbVertices()) return VYR_POLY_E_FAIL;
  std::copy_n(vertices_[vertex - 1].position, 3, position);
  return VYR_POLY_S_OK;
}

long VyrPolyMeshImpl::GetVertexNormal(int vertex, double (&normal)[3]) const {
  if (vertex < 1 || vertex > GetNbVertices()) return VYR_POLY_E_FAIL;
  std::copy_n(vertices_[vertex - 1].normal, 3, normal);
  return VYR_POLY_S_OK;
}

long VyrPolyMeshImpl::GetTriangle(int triangle, int (&vertices)[3]) const {
  if (triangle < 1 || triangle > GetNbTriangles()) return VYR_POLY_E_FAIL;
  std::copy_n(triangles_[triangle - 1].vertices, 3, vertices);
  return VYR_POLY_S_OK;
}

long VyrPolyMeshNormalComputer::ComputeVertexNormals(VyrPolyMeshImpl& mesh) {
  return guarded([&] {
    std::vector<Point> sums(static_cast<std::size_t>(mesh.GetNbVertices()), Point{0, 0, 0});
    for (int t = 1; t <= mesh.GetNbTriangles(); ++t) {
      int corners[3];
      if (mesh.GetTriangle(t, corners) != VYR_POLY_S_OK) continue;
      const Point a = position_of(mesh, corners[0]);
      // Twice the area times the unit normal: larger triangles weigh more.
      const Point normal = cross(minus(position_of(mesh, corners[1]), a), minus(position_of(mesh, corners[2]), a));
      // Corners (0,0,0), (2,0,0) and (0,2,0) give (0,0,4): twice the area of 2, on the side from
      // which they run counterclockwise.
      for (const int v : corners) {
        for (int axis = 0; axis < 3; ++axis) sums[v - 1][axis] += normal[axis];
      }
    }
    for (int v = 1; v <= mesh.GetNbVertices(); ++v) {
      const Point& sum = sums[v - 1];
      const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
      // The sum is also zero when the triangles' normals cancel out. Dividing by that length would
      // put NaN into the normal.
      const double scale = length > 0 ? 1 / length : 0;
      const double unit[3] = {sum[0] * scale, sum[1] * scale, sum[2] * scale};
      mesh.SetVertexNormal(v, unit);
    }
    return VYR_POLY_S_OK;
  });
}

// ---- Vertices and lines of a surface ----------------------------------------------------------------------------

VyrPolySurfaceVertex* VyrPolySurfaceVertex::New(const VyrIPolyMesh* surface, int index) {
  if (surface == nullptr || index < 1 || index > surface->GetNbVertices()) return nullptr;
  return new (std::nothrow) VyrPolySurfaceVertex(surface, index);
}

VyrPolySurfaceVertexLine* VyrPolySurfaceVertexLine::New(const VyrIPolyMesh* surface, int, int) {
  // The line keeps a plain pointer to the surface and takes no reference, so the surface must
  // outlive its use.
  if (surface == nullptr) return nullptr;
  return new (std::nothrow) VyrPolySurfaceVertexLine(surface);
}

long VyrPolySurfaceVertexLine::AppendVertex(int index) {
  // Only the range is checked. A vertex may occur twice, as when a closed line ends where it
  // began.
  if (index < 1 || index > surface_->GetNbVertices()) return VYR_POLY_E_FAIL;
  return guarded([&] {
    vertices_.push_back(index);
    return VYR_POLY_S_OK;
  });
}

int VyrPolySurfaceVertexLine::GetVertex(int position) const {
  return position >= 1 && position <= GetNbVertices() ? vertices_[position - 1] : 0;
}

long VyrPolyPolyline::GetPoint(int index, double (&point)[3]) const {
  // An empty polyline has last index 0, below its first index 1, so every index fails.
  if (index < GetFirstIndex() || index > GetLastIndex()) return VYR_POLY_E_FAIL;
  std::copy_n(points_[index - 1].data(), 3, point);
  return VYR_POLY_S_OK;
}

// ---- Cells ---------------------------------------------------------------------------------------------------------

VyrPolyCell::~VyrPolyCell() = default;

bool VyrPolyVertex::GetPoint(double (&point)[3]) const {
  // Looked up in the surface at each call; the vertex stores no coordinates.
  return surface_ != nullptr && surface_->GetVertexPosition(index_, point) == VYR_POLY_S_OK;
}

VyrPolyPolyline* VyrPolyEdge::NewCurve() const {
  if (line_ == nullptr) return nullptr;
  auto* curve = new (std::nothrow) VyrPolyPolyline;
  if (curve == nullptr) return nullptr;
  // Point k of the curve is vertex k of the line. The cell layer reports the same k, which holds
  // only for the edge's first line.
  if (guarded([&] {
        for (int k = 1; k <= line_->GetNbVertices(); ++k) {
          curve->points_.push_back(position_of(*line_->GetSurface(), line_->GetVertex(k)));
        }
        return VYR_POLY_S_OK;
      }) != VYR_POLY_S_OK) {
    // This is the sole reference, so the partly filled curve is deleted.
    curve->Release();
    return nullptr;
  }
  return curve;
}

VyrPolyFace::~VyrPolyFace() {
  // Gives back the references that FaceAddEdge and MakeFace took, one for each use, even if a line
  // was added twice.
  for (const EdgeUse& use : edges_) use.line->Release();
  surface_->Release();
}

// ---- Bodies
// ----------------------------------------------------------------------------------------------------------

VyrPolyBody* VyrPolyBody::NewNative(bool native) { return new (std::nothrow) VyrPolyBody(native); }

// Volumes first: they name faces, which name edges and lines, which name vertices.
VyrPolyBody::~VyrPolyBody() {
  volumes_.clear();
  faces_.clear();
  edges_.clear();
  vertices_.clear();
}

template <typename Cell, typename... Args>
Cell* VyrPolyBody::make(std::vector<std::unique_ptr<Cell>>& cells, Args... args) {
  try {
    // Room is made first, so that emplace_back cannot fail on allocation after the cell exists and
    // leak it.
    cells.reserve(cells.size() + 1);
    cells.emplace_back(new Cell(*this, last_tag_ + 1, args...));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Advances only on success, so a failed call leaves no gap. The counter is shared by all kinds
  // of cell: two vertices and then an edge get tags 1, 2 and 3.
  ++last_tag_;
  return cells.back().get();
}

VyrPolyVertex* VyrPolyBody::MakeVertex() { return make(vertices_); }

VyrPolyEdge* VyrPolyBody::MakeEdge(VyrPolyVertex* start, VyrPolyVertex* end) {
  // Start and end may be the same vertex, which makes a closed edge.
  return owns(start) && owns(end) ? make(edges_, start, end) : nullptr;
}

VyrPolyFace* VyrPolyBody::MakeFace(const VyrIPolyMesh* surface) {
  if (surface == nullptr) return nullptr;
  // The face gives its reference back when it goes.
  surface->AddRef();
  VyrPolyFace* face = make(faces_, surface);
  // No face exists to release the surface, so the reference is returned here.
  if (face == nullptr) surface->Release();
  return face;
}

VyrPolyVolume* VyrPolyBody::MakeVolume() { return make(volumes_); }

long VyrPolyBody::FaceAddEdge(VyrPolyFace* face, VyrPolyEdge* edge, const VyrPolySurfaceVertexLine* line, bool twice) {
  // Vertex indices mean something only in their own surface, so the line must be on the very mesh
  // object of the face. Two vertices are the least that give a start and an end.
  if (!owns(face) || !owns(edge) || line == nullptr || line->GetSurface() != face->surface_ ||
      line->GetNbVertices() < 2) {
    return VYR_POLY_E_FAIL;
  }
  // The push is the only step that can fail. Doing it first means that a failure leaves the edge,
  // its vertices and the line's count unchanged.
  const long status = guarded([&] {
    face->edges_.push_back({edge, line, twice});
    return VYR_POLY_S_OK;
  });
  if (status != VYR_POLY_S_OK) return status;
  line->AddRef();
  // The first line wins: lines of the same edge on further faces do not alter its curve. No
  // reference is added for this pointer, as the face holds one.
  if (edge->line_ == nullptr) edge->line_ = line;
  // The ends of the line are the edge's vertices, which take their points from it unless they have some.
  for (auto [vertex, position] : {std::pair{edge->start_, 1}, std::pair{edge->end_, line->GetNbVertices()}}) {
    if (vertex->surface_ != nullptr) continue;
    vertex->surface_ = face->surface_;
    vertex->index_ = line->GetVertex(position);
  }
  return VYR_POLY_S_OK;
}

long VyrPolyBody::FaceAddVertex(VyrPolyFace* face, VyrPolyVertex* vertex, const VyrPolySurfaceVertex* at) {
  if (!owns(face) || !owns(vertex) || at == nullptr || at->GetSurface() != face->surface_) return VYR_POLY_E_FAIL;
  const long status = guarded([&] {
    // Only the index is kept, so the caller may release the surface vertex afterwards.
    face->vertices_.push_back({vertex, at->GetIndex()});
    return VYR_POLY_S_OK;
  });
  // A vertex that already has a point keeps it, though the face still records this use.
  if (status == VYR_POLY_S_OK && vertex->surface_ == nullptr) {
    vertex->surface_ = face->surface_;
    vertex->index_ = at->GetIndex();
  }
  return status;
}

long VyrPolyBody::VolumeAddFace(VyrPolyVolume* volume, VyrPolyFace* face, int orientation,
                                Poly::OrbitQualifier qualifier) {
  // Repeated faces are not rejected, so a face with the volume on both sides can be listed once
  // with each orientation.
  if (!owns(volume) || !owns(face) || (orientation != 1 && orientation != -1)) return VYR_POLY_E_FAIL;
  return guarded([&] {
    volume->faces_.push_back({face, orientation, qualifier});
    return VYR_POLY_S_OK;
  });
}

VyrPolyVertex* VyrPolyBody::GetVertex(int i) const { return at_position(vertices_, i); }
VyrPolyEdge* VyrPolyBody::GetEdge(int i) const { return at_position(edges_, i); }
VyrPolyFace* VyrPolyBody::GetFace(int i) const { return at_position(faces_, i); }
VyrPolyVolume* VyrPolyBody::GetVolume(int i) const { return at_position(volumes_, i); }

// ---- Cell layer --------------------------------------------------------------------------------------------------

VyrPolySurfaceVertexCellLayer* VyrPolySurfaceVertexCellLayer::New(const VyrPolyFace* face, const void*, const void*) {
  if (face == nullptr) return nullptr;
  auto* layer = new (std::nothrow) VyrPolySurfaceVertexCellLayer;
  if (layer == nullptr) return nullptr;
  const long status = guarded([&] {
    // One slot more than there are vertices, so that indices from 1 need no shift; slot 0 stays
    // unused.
    layer->places_.assign(static_cast<std::size_t>(face->GetSurface()->GetNbVertices()) + 1, Place{});
    for (const VyrPolyFace::VertexUse& use : face->GetVertices()) layer->places_[use.index] = {use.vertex, 0};
    for (const VyrPolyFace::EdgeUse& use : face->GetEdges()) {
      const int last = use.line->GetNbVertices();
      for (int k = 2; k < last; ++k) layer->places_[use.line->GetVertex(k)] = {use.edge, k};
      layer->places_[use.line->GetVertex(1)] = {use.edge->GetStartVertex(), 0};
      layer->places_[use.line->GetVertex(last)] = {use.edge->GetEndVertex(), 0};
    }
    return VYR_POLY_S_OK;
  });
  if (status != VYR_POLY_S_OK) {
    layer->Release();
    return nullptr;
  }
  return layer;
}

long VyrPolySurfaceVertexCellLayer::GetCell(int surface_vertex, const VyrPolyCell*& cell, int& index) const {
  // With 3 surface vertices the size is 4, so 1 to 3 pass. On failure neither output is written.
  if (surface_vertex < 1 || surface_vertex >= static_cast<int>(places_.size())) return VYR_POLY_E_FAIL;
  cell = places_[surface_vertex].cell;
  index = places_[surface_vertex].index;
  return VYR_POLY_S_OK;
}

// ---- Queries -------------------------------------------------------------------------------------------------------

void Poly::SetSolidType(VyrPolyBody& body) {
  // Searches the face uses of the volumes in turn, comparing faces by address, and stops at the
  // first match.
  const auto bounds_a_volume = [&](const VyrPolyFace* face) {
    for (int i = 1; i <= body.GetNbVolumes(); ++i) {
      const auto& uses = body.GetVolume(i)->GetFaces();
      if (std::ranges::any_of(uses, [&](const VyrPolyVolume::FaceUse& use) { return use.face == face; })) return true;
    }
    return false;
  };
  // A body without faces starts as false and becomes a sheet. Otherwise the loop ends at the first
  // face that bounds no volume.
  bool solid = body.GetNbFaces() > 0;
  for (int i = 1; solid && i <= body.GetNbFaces(); ++i) solid = bounds_a_volume(body.GetFace(i));
  body.SetSolidType(solid ? SolidType::Solid : SolidType::Sheet);
}

// The caller owns the returned polyline and must release it.
VyrPolyPolyline* Poly::GetCurve(const VyrPolyEdge* edge) { return edge == nullptr ? nullptr : edge->NewCurve(); }

bool Poly::GetPoint(const VyrPolyVertex* vertex, double (&point)[3]) {
  return vertex != nullptr && vertex->GetPoint(point);
}
