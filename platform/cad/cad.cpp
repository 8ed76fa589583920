/*
 * Evaluates planes, cylinders, spheres, lines, arcs and curves in a parameter plane in closed
 * form, and answers coordinate and class queries on points. An Evaluate reads the stored data and
 * overwrites the whole result, so calls need no order. Locate, for lines and arcs, goes back from
 * a point to a parameter. Axes and directions are used as given, neither normalised nor checked,
 * and angles are in radians. A point on a surface gets its coordinates from the surface's
 * Evaluate, a macro point from its first member.
 */
#include <vyr/cad.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

VyrVector3 operator+(const VyrVector3& a, const VyrVector3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
VyrVector3 operator-(const VyrVector3& a, const VyrVector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// The scalar comes first and there is no unary minus for vectors, so a term such as -radius_ *
// radial negates the scalar.
VyrVector3 operator*(double s, const VyrVector3& a) { return {s * a[0], s * a[1], s * a[2]}; }
double dot(const VyrVector3& a, const VyrVector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

constexpr double kTwoPi = 2 * std::numbers::pi;

}  // namespace

VyrSurface::~VyrSurface() = default;
VyrCurve::~VyrCurve() = default;
VyrPCurve::~VyrPCurve() = default;
VyrPoint::~VyrPoint() = default;
VyrBoundaryIterator::~VyrBoundaryIterator() = default;
VyrCell::~VyrCell() = default;
VyrVolume::~VyrVolume() = default;
VyrFace::~VyrFace() = default;
VyrEdge::~VyrEdge() = default;
VyrVertex::~VyrVertex() = default;
VyrWire::~VyrWire() = default;
VyrDomain::~VyrDomain() = default;
VyrBody::~VyrBody() = default;

VyrPlane::VyrPlane(const VyrVector3& origin, const VyrVector3& u_axis, const VyrVector3& v_axis)
    : origin_(origin), u_axis_(u_axis), v_axis_(v_axis) {}

// One unit of u or v moves the point by the full length of its axis.
void VyrPlane::Evaluate(const VyrSurParam& at, VyrSurEvalLocal& result) const {
  double u = 0, v = 0;
  at.GetParams(u, v);
  result = {.point = origin_ + u * u_axis_ + v * v_axis_, .du = u_axis_, .dv = v_axis_};
}

VyrCylinder::VyrCylinder(const VyrVector3& centre, const VyrVector3& x_axis, const VyrVector3& y_axis,
                         const VyrVector3& z_axis, double radius)
    : centre_(centre), x_axis_(x_axis), y_axis_(y_axis), z_axis_(z_axis), radius_(radius) {}

// With right-handed unit axes, du x dv points away from the axis: at u = 0 it is radius * (y x z)
// = radius * x.
void VyrCylinder::Evaluate(const VyrSurParam& at, VyrSurEvalLocal& result) const {
  double u = 0, v = 0;
  at.GetParams(u, v);
  const VyrVector3 radial = std::cos(u) * x_axis_ + std::sin(u) * y_axis_;
  const VyrVector3 tangent = -std::sin(u) * x_axis_ + std::cos(u) * y_axis_;
  result = {.point = centre_ + radius_ * radial + v * z_axis_,
            .du = radius_ * tangent,
            .dv = z_axis_,
            .duu = -radius_ * radial};
}

VyrSphere::VyrSphere(const VyrVector3& centre, double radius) : centre_(centre), radius_(radius) {}

// u is the longitude about the global z axis and v the latitude. At v = pi/2 or -pi/2 du vanishes,
// so du x dv gives no normal there.
void VyrSphere::Evaluate(const VyrSurParam& at, VyrSurEvalLocal& result) const {
  double u = 0, v = 0;
  at.GetParams(u, v);
  const double cu = std::cos(u), su = std::sin(u), cv = std::cos(v), sv = std::sin(v), r = radius_;
  result = {.point = centre_ + VyrVector3{r * cv * cu, r * cv * su, r * sv},
            .du = {-r * cv * su, r * cv * cu, 0},
            .dv = {-r * sv * cu, -r * sv * su, r * cv},
            .duu = {-r * cv * cu, -r * cv * su, 0},
            .duv = {r * sv * su, -r * sv * cu, 0},
            .dvv = {-r * cv * cu, -r * cv * su, -r * sv}};
}

VyrLine::VyrLine(const VyrVector3& origin, const VyrVector3& direction) : origin_(origin), direction_(direction) {}

void VyrLine::Evaluate(const VyrCrvParam& at, VyrCrvEvalLocal& result) const {
  result = {.point = origin_ + at.GetParam() * direction_, .d1 = direction_};
}

// Projects the point at right angles onto the line. Dividing by the squared length allows a
// direction of any length but zero: from the origin along (2, 0, 0), the point (3, 1, 0) gives 6 /
// 4 = 1.5, which Evaluate maps to (3, 0, 0).
VyrCrvParam VyrLine::Locate(const VyrVector3& point) const {
  return VyrCrvParam(dot(point - origin_, direction_) / dot(direction_, direction_));
}

VyrArc::VyrArc(const VyrVector3& centre, const VyrVector3& x_axis, const VyrVector3& y_axis, double radius,
               double first)
    : centre_(centre), x_axis_(x_axis), y_axis_(y_axis), radius_(radius), first_(first) {}

void VyrArc::Evaluate(const VyrCrvParam& at, VyrCrvEvalLocal& result) const {
  const double t = at.GetParam();
  const VyrVector3 radial = std::cos(t) * x_axis_ + std::sin(t) * y_axis_;
  const VyrVector3 tangent = -std::sin(t) * x_axis_ + std::cos(t) * y_axis_;
  result = {.point = centre_ + radius_ * radial, .d1 = radius_ * tangent, .d2 = -radius_ * radial};
}

// The distance from the centre cancels out in atan2, so points off the arc are accepted too. The
// axes must be perpendicular and equally long for the angle to agree with Evaluate.
VyrCrvParam VyrArc::Locate(const VyrVector3& point) const {
  const VyrVector3 offset = point - centre_;
  double t = std::atan2(dot(offset, y_axis_), dot(offset, x_axis_));
  // Into [first - a little, first + 2 pi - a little), so that the first point of an arc is found at `first`.
  const double slack = 1e-9;
  // With first_ = 3 and t = -1.571, ceil(4.571 / 6.283) = 1 gives 4.712. A t that rounding leaves
  // at 3 - 1e-12 stays there, where without the slack it would jump a whole turn.
  t += kTwoPi * std::ceil((first_ - slack - t) / kTwoPi);
  return VyrCrvParam(t);
}

double VyrArc::GetPeriod() const { return kTwoPi; }

VyrPCurveLine::VyrPCurveLine(const VyrMathVector2D& origin, const VyrMathVector2D& direction)
    : origin_(origin), direction_(direction) {}

void VyrPCurveLine::Evaluate(const VyrCrvParam& at, VyrPCrvEvalLocal& result) const {
  const double t = at.GetParam();
  result = {.uv = {origin_[0] + t * direction_[0], origin_[1] + t * direction_[1]}, .d1 = direction_};
}

VyrPCurveCircle::VyrPCurveCircle(const VyrMathVector2D& centre, double radius, double rate, double phase)
    : centre_(centre), radius_(radius), rate_(rate), phase_(phase) {}

// By the chain rule each derivative gains a factor rate_: radius 3, rate 2 and angle 0 give d1 =
// (0, 6) and d2 = (-12, 0). A negative rate runs clockwise.
void VyrPCurveCircle::Evaluate(const VyrCrvParam& at, VyrPCrvEvalLocal& result) const {
  const double angle = rate_ * at.GetParam() + phase_, c = std::cos(angle), s = std::sin(angle);
  const double r = radius_, k = rate_;
  result = {.uv = {centre_[0] + r * c, centre_[1] + r * s},
            .d1 = {-r * k * s, r * k * c},
            .d2 = {-r * k * k * c, -r * k * k * s}};
}

// Compares with the object's own class name only, so a VyrMacroPoint answers false to "VyrPoint".
bool VyrPoint::IsAKindOf(const char* class_name) const {
  return class_name != nullptr && std::strcmp(GetClassName(), class_name) == 0;
}

const char* VyrCartesianPoint::ClassName() { return "VyrCartesianPoint"; }
const char* VyrCartesianPoint::GetClassName() const { return ClassName(); }

const char* VyrPointOnSurface::ClassName() { return "VyrPointOnSurface"; }
const char* VyrPointOnSurface::GetClassName() const { return ClassName(); }

VyrVector3 VyrPointOnSurface::GetCoordinates() const {
  VyrSurEvalLocal local;
  surface_.Evaluate(parameters_, local);
  return local.point;
}

const char* VyrMacroPoint::ClassName() { return "VyrMacroPoint"; }
const char* VyrMacroPoint::GetClassName() const { return ClassName(); }

// If the first entry is null, the later ones are not tried.
VyrVector3 VyrMacroPoint::GetCoordinates() const {
  return points_.empty() || points_.front() == nullptr ? VyrVector3{} : points_.front()->GetCoordinates();
}

// Positions count from 1; 0 or one past the end gives null.
const VyrPoint* VyrMacroPoint::GetPoint(int position) const {
  return position >= 1 && position <= GetNbPoints() ? points_[position - 1] : nullptr;
}
