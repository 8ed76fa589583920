// Polyhedral bodies: solids whose faces are triangulated surfaces.
//
// A body holds cells of four dimensions: vertices (0), edges (1), faces (2) and volumes (3). Each cell has a tag of
// its own, unique within its body and counted from 1. A face carries a triangle mesh (its surface); an edge lies on
// a face as a line of that surface's vertices, and an isolated vertex as one of its vertices. A volume lists the faces
// that bound it, each with an orientation, +1 when the face's normals point out of the volume, and a qualifier.
//
// Vertices and edges carry no geometry of their own: a vertex takes its point from the first surface vertex that it is
// attached to, and an edge its polyline from the first line that it is attached with.
//
// Reference-counted objects (meshes, lines, surface vertices, polylines, cell layers, bodies) start with one reference,
// which their creator gives back with Release(). Cells belong to their body and live as long as it does.
//
// Indices of vertices and triangles in a mesh, and of points in a line or a polyline, count from 1; 0 names nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#define VYR_POLY_API __attribute__((visibility("default")))

class VyrPolyBody;
class VyrPolyCell;

inline constexpr long VYR_POLY_S_OK = 0;
inline constexpr long VYR_POLY_E_FAIL = 0x80004005L;
inline constexpr long VYR_POLY_E_OUTOFMEMORY = 0x8007000EL;

// What a host hands to a mesher that writes tags for the cells of a body it builds.
using VyrPolyCellTagMap = std::map<const VyrPolyCell*, std::uint32_t>;

class VYR_POLY_API VyrPolyRefCounted {
 public:
  VyrPolyRefCounted(const VyrPolyRefCounted&) = delete;
  VyrPolyRefCounted& operator=(const VyrPolyRefCounted&) = delete;

  void AddRef() const;
  void Release() const;  // deletes the object with the last reference

 protected:
  VyrPolyRefCounted() = default;
  virtual ~VyrPolyRefCounted();

 private:
  mutable std::atomic<int> references_{1};
};

// A triangle mesh as a reader sees it.
class VYR_POLY_API VyrIPolyMesh : public VyrPolyRefCounted {
 public:
  // The mesh behind a surface, or null when it is none.
  static const VyrIPolyMesh* Cast(const VyrPolyRefCounted* surface);

  virtual int GetNbVertices() const = 0;
  virtual int GetNbTriangles() const = 0;
  // Each fails for an index out of range, and then writes nothing.
  virtual long GetVertexPosition(int vertex, double (&position)[3]) const = 0;
  virtual long GetVertexNormal(int vertex, double (&normal)[3]) const = 0;
  virtual long GetTriangle(int triangle, int (&vertices)[3]) const = 0;
};

// A triangle mesh that grows by vertices and triangles.
class VYR_POLY_API VyrPolyMeshImpl final : public VyrIPolyMesh {
 public:
  // A new empty mesh, null when memory runs out. The precision is the distance under which points count as one; the
  // two flags are kept for the caller and change nothing here.
  static VyrPolyMeshImpl* New(double precision, int flags, int options);

  long AddVertex(double x, double y, double z, int& index);
  long AddTriangle(int a, int b, int c, int& index);  // the vertices must exist
  long SetVertexNormal(int vertex, const double (&normal)[3]);

  double GetPrecision() const { return precision_; }
  int GetNbVertices() const override;
  int GetNbTriangles() const override;
  long GetVertexPosition(int vertex, double (&position)[3]) const override;
  long GetVertexNormal(int vertex, double (&normal)[3]) const override;
  long GetTriangle(int triangle, int (&vertices)[3]) const override;

 private:
  struct Vertex {
    double position[3];
    double normal[3];
  };
  struct Triangle {
    int vertices[3];
  };

  explicit VyrPolyMeshImpl(double precision) : precision_(precision) {}

  double precision_;
  std::vector<Vertex> vertices_;
  std::vector<Triangle> triangles_;
};

class VYR_POLY_API VyrPolyMeshNormalComputer {
 public:
  // Sets each vertex normal to the unit sum of the normals of its triangles, weighted by their areas; 0 for a vertex
  // without a triangle of positive area.
  static long ComputeVertexNormals(VyrPolyMeshImpl& mesh);
};

// A vertex of a surface, named by its index.
class VYR_POLY_API VyrPolySurfaceVertex final : public VyrPolyRefCounted {
 public:
  // Null for a null surface, an index out of its range, or when memory runs out. The surface must outlive it.
  static VyrPolySurfaceVertex* New(const VyrIPolyMesh* surface, int index);

  const VyrIPolyMesh* GetSurface() const { return surface_; }
  int GetIndex() const { return index_; }

 private:
  VyrPolySurfaceVertex(const VyrIPolyMesh* surface, int index) : surface_(surface), index_(index) {}

  const VyrIPolyMesh* surface_;
  int index_;
};

// A chain of vertices of one surface.
class VYR_POLY_API VyrPolySurfaceVertexLine final : public VyrPolyRefCounted {
 public:
  // An empty line, null for a null surface or when memory runs out. The flags are kept for the caller.
  static VyrPolySurfaceVertexLine* New(const VyrIPolyMesh* surface, int flags, int options);

  long AppendVertex(int index);  // a vertex of the surface

  const VyrIPolyMesh* GetSurface() const { return surface_; }
  int GetNbVertices() const { return static_cast<int>(vertices_.size()); }
  int GetVertex(int position) const;  // from 1; 0 out of range

 private:
  explicit VyrPolySurfaceVertexLine(const VyrIPolyMesh* surface) : surface_(surface) {}

  const VyrIPolyMesh* surface_;
  std::vector<int> vertices_;
};

// The points of an edge, from its start vertex to its end vertex.
class VYR_POLY_API VyrPolyPolyline final : public VyrPolyRefCounted {
 public:
  int GetFirstIndex() const { return 1; }
  int GetLastIndex() const { return static_cast<int>(points_.size()); }
  int GetNextIndex(int index) const { return index + 1; }
  long GetPoint(int index, double (&point)[3]) const;

 private:
  friend class VyrPolyEdge;
  VyrPolyPolyline() = default;

  std::vector<std::array<double, 3>> points_;
};

class VYR_POLY_API VyrPolyCell {
 public:
  VyrPolyCell(const VyrPolyCell&) = delete;
  VyrPolyCell& operator=(const VyrPolyCell&) = delete;
  virtual ~VyrPolyCell();

  int GetDimension() const { return dimension_; }
  std::uint32_t GetCellTag() const { return tag_; }
  const VyrPolyBody& GetBody() const { return body_; }

 protected:
  VyrPolyCell(const VyrPolyBody& body, int dimension, std::uint32_t tag)
      : body_(body), dimension_(dimension), tag_(tag) {}

 private:
  const VyrPolyBody& body_;
  int dimension_;
  std::uint32_t tag_;
};

class VYR_POLY_API VyrPolyVertex final : public VyrPolyCell {
 public:
  // False while the vertex is attached to no surface.
  bool GetPoint(double (&point)[3]) const;

 private:
  friend class VyrPolyBody;
  VyrPolyVertex(const VyrPolyBody& body, std::uint32_t tag) : VyrPolyCell(body, 0, tag) {}

  const VyrIPolyMesh* surface_ = nullptr;  // where its point is
  int index_ = 0;
};

class VYR_POLY_API VyrPolyEdge final : public VyrPolyCell {
 public:
  VyrPolyVertex* GetStartVertex() const { return start_; }
  VyrPolyVertex* GetEndVertex() const { return end_; }

  // A new polyline through the vertices of its first line, null when it has none or memory runs out.
  VyrPolyPolyline* NewCurve() const;

 private:
  friend class VyrPolyBody;
  VyrPolyEdge(const VyrPolyBody& body, std::uint32_t tag, VyrPolyVertex* start, VyrPolyVertex* end)
      : VyrPolyCell(body, 1, tag), start_(start), end_(end) {}

  VyrPolyVertex* start_;
  VyrPolyVertex* end_;
  const VyrPolySurfaceVertexLine* line_ = nullptr;  // its first line, which a face of the body holds
};

class VYR_POLY_API VyrPolyFace final : public VyrPolyCell {
 public:
  struct EdgeUse {
    VyrPolyEdge* edge;
    const VyrPolySurfaceVertexLine* line;
    bool twice;  // the edge is a seam, which the surface meets on both sides
  };
  struct VertexUse {
    VyrPolyVertex* vertex;
    int index;  // in the surface
  };

  ~VyrPolyFace() override;

  const VyrIPolyMesh* GetSurface() const { return surface_; }
  const std::vector<EdgeUse>& GetEdges() const { return edges_; }
  const std::vector<VertexUse>& GetVertices() const { return vertices_; }

 private:
  friend class VyrPolyBody;
  VyrPolyFace(const VyrPolyBody& body, std::uint32_t tag, const VyrIPolyMesh* surface)
      : VyrPolyCell(body, 2, tag), surface_(surface) {}

  const VyrIPolyMesh* surface_;  // one reference
  std::vector<EdgeUse> edges_;   // one reference to each line
  std::vector<VertexUse> vertices_;
};

namespace Poly {

// How a face bounds a volume: on its outer skin, around a cavity or next to another volume, or inside it with the
// volume on both sides.
enum class OrbitQualifier : int { Outer = 1, Inner = 2, Embedded = 3 };

enum class SolidType : int { Unknown = 0, Solid = 1, Sheet = 2 };

}  // namespace Poly

class VYR_POLY_API VyrPolyVolume final : public VyrPolyCell {
 public:
  struct FaceUse {
    VyrPolyFace* face;
    int orientation;  // +1 when the face's normals leave the volume
    Poly::OrbitQualifier qualifier;
  };

  const std::vector<FaceUse>& GetFaces() const { return faces_; }

 private:
  friend class VyrPolyBody;
  VyrPolyVolume(const VyrPolyBody& body, std::uint32_t tag) : VyrPolyCell(body, 3, tag) {}

  std::vector<FaceUse> faces_;
};

class VYR_POLY_API VyrPolyBody final : public VyrPolyRefCounted {
 public:
  // A new empty body, null when memory runs out. A native body is one that this library made.
  static VyrPolyBody* NewNative(bool native);

  // Each returns a cell of the body, or null when an argument is null or of another body, or memory runs out.
  VyrPolyVertex* MakeVertex();
  VyrPolyEdge* MakeEdge(VyrPolyVertex* start, VyrPolyVertex* end);
  VyrPolyFace* MakeFace(const VyrIPolyMesh* surface);  // takes a reference to the surface
  VyrPolyVolume* MakeVolume();

  // Lays the edge on the face along a line of the face's surface that runs from the edge's start vertex to its end;
  // `twice` when the surface meets the edge on both sides. Takes a reference to the line.
  long FaceAddEdge(VyrPolyFace* face, VyrPolyEdge* edge, const VyrPolySurfaceVertexLine* line, bool twice);
  // Places the vertex on the face at a vertex of the face's surface.
  long FaceAddVertex(VyrPolyFace* face, VyrPolyVertex* vertex, const VyrPolySurfaceVertex* at);
  long VolumeAddFace(VyrPolyVolume* volume, VyrPolyFace* face, int orientation, Poly::OrbitQualifier qualifier);

  bool IsNative() const { return native_; }
  Poly::SolidType GetSolidType() const { return solid_type_; }
  void SetSolidType(Poly::SolidType type) { solid_type_ = type; }

  // Cells by position, from 1; null out of range.
  int GetNbVertices() const { return static_cast<int>(vertices_.size()); }
  int GetNbEdges() const { return static_cast<int>(edges_.size()); }
  int GetNbFaces() const { return static_cast<int>(faces_.size()); }
  int GetNbVolumes() const { return static_cast<int>(volumes_.size()); }
  VyrPolyVertex* GetVertex(int i) const;
  VyrPolyEdge* GetEdge(int i) const;
  VyrPolyFace* GetFace(int i) const;
  VyrPolyVolume* GetVolume(int i) const;

 private:
  explicit VyrPolyBody(bool native) : native_(native) {}
  ~VyrPolyBody() override;

  bool owns(const VyrPolyCell* cell) const { return cell != nullptr && &cell->GetBody() == this; }
  // A new cell with the next tag.
  template <typename Cell, typename... Args>
  Cell* make(std::vector<std::unique_ptr<Cell>>& cells, Args... args);

  bool native_;
  Poly::SolidType solid_type_ = Poly::SolidType::Unknown;
  std::uint32_t last_tag_ = 0;
  std::vector<std::unique_ptr<VyrPolyVertex>> vertices_;
  std::vector<std::unique_ptr<VyrPolyEdge>> edges_;
  std::vector<std::unique_ptr<VyrPolyFace>> faces_;
  std::vector<std::unique_ptr<VyrPolyVolume>> volumes_;
};

// On which cell of its body each vertex of a face's surface lies: a body vertex, an edge (with the index of the point
// in the edge's polyline) or none, when it is interior to the face.
class VYR_POLY_API VyrPolySurfaceVertexCellLayer final : public VyrPolyRefCounted {
 public:
  // Null for a null face or when memory runs out. The two other arguments are kept for the caller.
  static VyrPolySurfaceVertexCellLayer* New(const VyrPolyFace* face, const void* filter, const void* options);

  // Writes the cell (null for none) and the index on it (0 on a vertex or inside the face). Fails for an index that
  // is no vertex of the surface.
  long GetCell(int surface_vertex, const VyrPolyCell*& cell, int& index) const;

 private:
  struct Place {
    const VyrPolyCell* cell = nullptr;
    int index = 0;
  };

  VyrPolySurfaceVertexCellLayer() = default;

  std::vector<Place> places_;  // by surface vertex, from 1
};

namespace Poly {

// Decides the solid type: a solid when every face bounds some volume, a sheet otherwise.
VYR_POLY_API void SetSolidType(VyrPolyBody& body);

// The polyline of an edge (VyrPolyEdge::NewCurve); null for a null edge.
VYR_POLY_API VyrPolyPolyline* GetCurve(const VyrPolyEdge* edge);

// The point of a vertex; false for a null vertex or one without a point.
VYR_POLY_API bool GetPoint(const VyrPolyVertex* vertex, double (&point)[3]);

}  // namespace Poly
