// The CAD model of a host: boundary-represented bodies, their topology and their geometry.
//
// Topology. A body lists its domains by dimension: volumes (3), faces that bound no volume (2) and free wires (1). A
// domain holds cells, each with an orientation in it. A volume is bounded by faces, a face by edges and isolated
// vertices, an edge by two vertices. The topology classes are abstract: a host implements them over its own model.
//
// Geometry. A face lies on a surface, an edge on a curve and, on each of its faces, on a curve of that face's (u, v)
// plane, its p-curve, which shares the parameter of the edge's reference curve. Surfaces and curves give their second
// derivatives. Planes, cylinders, spheres, lines, arcs and the p-curves of lines and circles come with the layer.
//
// Signs, each +1 or -1:
// - a face's sense on its surface is +1 when the face's normal is du x dv;
// - a face's orientation in a volume is +1 when the face's normal points into the volume;
// - a volume's orientation in its domain is +1 unless the volume is turned inside out, which turns every face;
// - an edge's sense on its curve is +1 when the curve's parameter grows from the edge's start to its end;
// - an edge's side on a face is +1 when the face lies on the left of the edge, run from start to end and seen from the
//   side that the face's normal points to, -1 when on its right, and 0 when the face lies on both sides.
// So a face's sense times its orientation in a volume times the volume's orientation is +1 exactly when du x dv points
// into the volume, and a face's sense times an edge's side and sense is +1 when the face lies on the left of the
// p-curve in the (u, v) plane as its parameter grows.
//
// A face may close on itself, as the whole side of a cylinder or a whole sphere does. Its limits then span the whole
// period of its surface, and the edge where it meets itself, its seam, bounds it once, with side 0 and the p-curve
// that lies at the low end of the period (u = 0 for limits from 0 to 2 pi); the face is meshed up to the seam from both
// ends, and the seam once. An edge of no length, at the pole of a sphere, is a circle of radius 0 about the pole that
// bounds the face in (u, v) like any other and stands for that point. A closed curve, a full circle say, may be one
// edge whose two ends are one vertex, on a curve that gives its period (VyrCurve::GetPeriod, as VyrArc does);
// otherwise it is split into edges. A face may not meet one edge twice in any other way.
//
// Positions count from 1. Objects that a call hands out belong to the model, except boundary iterators, which the
// caller deletes.
#pragma once

#include <vyr/collections.h>

#include <array>
#include <vector>

#define VYR_CAD_API __attribute__((visibility("default")))

using VyrVector3 = std::array<double, 3>;

// A parameter pair of a surface.
class VyrSurParam {
 public:
  VyrSurParam() = default;
  VyrSurParam(double u, double v) : u_(u), v_(v) {}

  void GetParams(double& u, double& v) const {
    u = u_;
    v = v_;
  }

 private:
  double u_ = 0, v_ = 0;
};

// The parameter box of a face on its surface.
class VyrSurLimits {
 public:
  VyrSurLimits() = default;
  VyrSurLimits(const VyrSurParam& low, const VyrSurParam& high) : low_(low), high_(high) {}

  void GetLow(VyrSurParam& low) const { low = low_; }
  void GetHigh(VyrSurParam& high) const { high = high_; }

 private:
  VyrSurParam low_, high_;
};

// A parameter of a curve.
class VyrCrvParam {
 public:
  VyrCrvParam() = default;
  explicit VyrCrvParam(double t) : t_(t) {}

  double GetParam() const { return t_; }

 private:
  double t_ = 0;
};

// A surface at a parameter pair, up to its second derivatives.
struct VyrSurEvalLocal {
  VyrVector3 point{}, du{}, dv{}, duu{}, duv{}, dvv{};
};

// A curve at a parameter, up to its second derivative.
struct VyrCrvEvalLocal {
  VyrVector3 point{}, d1{}, d2{};
};

using VyrMathVector2D = std::array<double, 2>;

// A p-curve at a parameter: (u, v) and its two derivatives.
struct VyrPCrvEvalLocal {
  VyrMathVector2D uv{}, d1{}, d2{};
};

// ---- Geometry ----

class VYR_CAD_API VyrSurface {
 public:
  virtual ~VyrSurface();
  virtual void Evaluate(const VyrSurParam& at, VyrSurEvalLocal& result) const = 0;
};

// origin + u x u_axis + v x v_axis.
class VYR_CAD_API VyrPlane final : public VyrSurface {
 public:
  VyrPlane(const VyrVector3& origin, const VyrVector3& u_axis, const VyrVector3& v_axis);
  void Evaluate(const VyrSurParam& at, VyrSurEvalLocal& result) const override;

 private:
  VyrVector3 origin_, u_axis_, v_axis_;
};

// centre + radius (cos u x_axis + sin u y_axis) + v z_axis; the axes are orthonormal.
class VYR_CAD_API VyrCylinder final : public VyrSurface {
 public:
  VyrCylinder(const VyrVector3& centre, const VyrVector3& x_axis, const VyrVector3& y_axis, const VyrVector3& z_axis,
              double radius);
  void Evaluate(const VyrSurParam& at, VyrSurEvalLocal& result) const override;

 private:
  VyrVector3 centre_, x_axis_, y_axis_, z_axis_;
  double radius_;
};

// centre + radius (cos v cos u x + cos v sin u y + sin v z), u the longitude and v the latitude.
class VYR_CAD_API VyrSphere final : public VyrSurface {
 public:
  VyrSphere(const VyrVector3& centre, double radius);
  void Evaluate(const VyrSurParam& at, VyrSurEvalLocal& result) const override;

 private:
  VyrVector3 centre_;
  double radius_;
};

class VYR_CAD_API VyrCurve {
 public:
  virtual ~VyrCurve();
  virtual void Evaluate(const VyrCrvParam& at, VyrCrvEvalLocal& result) const = 0;
  // The parameter of the point of the curve nearest to a point near it.
  virtual VyrCrvParam Locate(const VyrVector3& point) const = 0;
  // For a curve that closes on itself, the length of parameter after which it comes back to the same point: Locate
  // gives each point one parameter in one such turn, so an edge that ends where it starts, or runs on past the start
  // of that turn, ends a period further than its end is located. 0 for a curve that does not close.
  virtual double GetPeriod() const { return 0; }

  // The curve whose parameter the edges and p-curves on this one use; itself unless it is a piece of another.
  virtual const VyrCurve* GetReferenceCurve() const { return this; }
  // 0 when this curve runs along `reference` with its parameter, -1 otherwise.
  virtual int CheckAgainst(const VyrCurve& reference) const { return &reference == this ? 0 : -1; }
};

// origin + t direction.
class VYR_CAD_API VyrLine final : public VyrCurve {
 public:
  VyrLine(const VyrVector3& origin, const VyrVector3& direction);
  void Evaluate(const VyrCrvParam& at, VyrCrvEvalLocal& result) const override;
  VyrCrvParam Locate(const VyrVector3& point) const override;

 private:
  VyrVector3 origin_, direction_;
};

// centre + radius (cos t x_axis + sin t y_axis), a circle, located from t = `first` up to less than first + 2 pi; the
// axes are orthonormal. One edge on it may run all the way round, from a vertex back to the same vertex.
class VYR_CAD_API VyrArc final : public VyrCurve {
 public:
  VyrArc(const VyrVector3& centre, const VyrVector3& x_axis, const VyrVector3& y_axis, double radius, double first);
  void Evaluate(const VyrCrvParam& at, VyrCrvEvalLocal& result) const override;
  VyrCrvParam Locate(const VyrVector3& point) const override;
  double GetPeriod() const override;

 private:
  VyrVector3 centre_, x_axis_, y_axis_;
  double radius_, first_;
};

class VYR_CAD_API VyrPCurve {
 public:
  virtual ~VyrPCurve();
  virtual void Evaluate(const VyrCrvParam& at, VyrPCrvEvalLocal& result) const = 0;
};

// origin + t direction in the (u, v) plane.
class VYR_CAD_API VyrPCurveLine final : public VyrPCurve {
 public:
  VyrPCurveLine(const VyrMathVector2D& origin, const VyrMathVector2D& direction);
  void Evaluate(const VyrCrvParam& at, VyrPCrvEvalLocal& result) const override;

 private:
  VyrMathVector2D origin_, direction_;
};

// centre + radius (cos(rate t + phase), sin(rate t + phase)) in the (u, v) plane.
class VYR_CAD_API VyrPCurveCircle final : public VyrPCurve {
 public:
  VyrPCurveCircle(const VyrMathVector2D& centre, double radius, double rate, double phase);
  void Evaluate(const VyrCrvParam& at, VyrPCrvEvalLocal& result) const override;

 private:
  VyrMathVector2D centre_;
  double radius_, rate_, phase_;
};

// ---- Points ----

// A point of the model, told apart by class name.
class VYR_CAD_API VyrPoint {
 public:
  virtual ~VyrPoint();
  virtual const char* GetClassName() const = 0;
  virtual VyrVector3 GetCoordinates() const = 0;

  bool IsAKindOf(const char* class_name) const;
};

class VYR_CAD_API VyrCartesianPoint final : public VyrPoint {
 public:
  explicit VyrCartesianPoint(const VyrVector3& coordinates) : coordinates_(coordinates) {}
  static const char* ClassName();
  const char* GetClassName() const override;
  VyrVector3 GetCoordinates() const override { return coordinates_; }

 private:
  VyrVector3 coordinates_;
};

// A point given by its parameters on a surface.
class VYR_CAD_API VyrPointOnSurface final : public VyrPoint {
 public:
  VyrPointOnSurface(const VyrSurface& surface, const VyrSurParam& parameters)
      : surface_(surface), parameters_(parameters) {}
  static const char* ClassName();
  const char* GetClassName() const override;
  VyrVector3 GetCoordinates() const override;

  void GetParams(VyrSurParam& parameters) const { parameters = parameters_; }

 private:
  const VyrSurface& surface_;
  VyrSurParam parameters_;
};

// One point of the model seen from several supports, say as a point on each of the faces that it lies on.
class VYR_CAD_API VyrMacroPoint final : public VyrPoint {
 public:
  explicit VyrMacroPoint(std::vector<const VyrPoint*> points) : points_(std::move(points)) {}
  static const char* ClassName();
  const char* GetClassName() const override;
  VyrVector3 GetCoordinates() const override;  // of its first point

  int GetNbPoints() const { return static_cast<int>(points_.size()); }
  const VyrPoint* GetPoint(int position) const;  // null out of range

 private:
  std::vector<const VyrPoint*> points_;
};

// ---- Topology ----

class VyrCell;
class VyrDomain;
class VyrFace;
class VyrVertex;

using VyrListPtrVyrCell = VyrRawColl<VyrCell*>;
using VyrListPtrVyrDomain = VyrRawColl<VyrDomain*>;
using VyrListPtrVyrFace = VyrRawColl<VyrFace*>;

// The type identifiers of the cells that a type test knows.
inline constexpr int kVyrVolumeTypeId = 0x8013005;
inline constexpr int kVyrFaceTypeId = 0x8012005;

// The cells on the boundary of a cell, one at a time.
class VYR_CAD_API VyrBoundaryIterator {
 public:
  virtual ~VyrBoundaryIterator();
  // The next cell, or null at the end; writes the cell's orientation in a volume (+1 otherwise) when asked.
  virtual VyrCell* Next(short* orientation = nullptr) = 0;
};

class VYR_CAD_API VyrCell {
 public:
  virtual ~VyrCell();
  virtual int GetDimension() const = 0;
  virtual bool IsATypeOf(int type_id) const = 0;
  // A new iterator, which the caller deletes; null when memory runs out.
  virtual VyrBoundaryIterator* CreateBoundaryIterator() const = 0;
};

class VYR_CAD_API VyrVolume : public VyrCell {
 public:
  ~VyrVolume() override;
  int GetDimension() const override { return 3; }
  bool IsATypeOf(int type_id) const override { return type_id == kVyrVolumeTypeId; }
};

class VYR_CAD_API VyrFace : public VyrCell {
 public:
  ~VyrFace() override;
  int GetDimension() const override { return 2; }
  bool IsATypeOf(int type_id) const override { return type_id == kVyrFaceTypeId; }

  virtual const VyrSurface* GetSurface(short& sense) const = 0;
  virtual void GetLimits(VyrSurLimits& limits) const = 0;
};

class VYR_CAD_API VyrEdge : public VyrCell {
 public:
  ~VyrEdge() override;
  int GetDimension() const override { return 1; }
  bool IsATypeOf(int) const override { return false; }

  virtual const VyrCurve* GetCurve(short& sense) const = 0;
  // The points and vertices at its start and its end; null where there is none.
  virtual void GetEndPoints(const VyrPoint*& start, const VyrPoint*& end) const = 0;
  virtual void GetVertices(VyrVertex*& start, VyrVertex*& end) const = 0;
  virtual short GetSide(const VyrFace& face) const = 0;
  // Its p-curve on the face, for a side that GetSide gave; null when there is none.
  virtual const VyrPCurve* GetPCurve(const VyrFace& face, short side) const = 0;
};

class VYR_CAD_API VyrVertex : public VyrCell {
 public:
  ~VyrVertex() override;
  int GetDimension() const override { return 0; }
  bool IsATypeOf(int) const override { return false; }

  virtual const VyrPoint* GetGeometry() const = 0;
};

class VYR_CAD_API VyrDomain {
 public:
  virtual ~VyrDomain();
  virtual int GetNbCells() const = 0;
  // The cell at a position and its orientation in the domain.
  virtual VyrCell* GetCell(int position, short& orientation) const = 0;
  // Appends its cells of a dimension.
  virtual void GetCells(int dimension, VyrListPtrVyrCell& cells) const = 0;
};

class VYR_CAD_API VyrWire : public VyrDomain {
 public:
  ~VyrWire() override;
};

class VYR_CAD_API VyrBody {
 public:
  virtual ~VyrBody();
  // Appends its domains of a dimension, within a space of dimension `ambient` (3).
  virtual void GetDomains(int dimension, int ambient, VyrListPtrVyrDomain& domains) const = 0;
};
