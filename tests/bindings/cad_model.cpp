/*
 * Builds small boundary models, each a volume with its faces, edges and vertices, and answers the
 * platform's topology queries on them. A builder first creates the volume with a point-inside
 * test, then vertices, edges on curves and faces on surfaces. CadModel::bound ties an edge to a
 * face through a curve in the face's (u, v) plane, and add_face ties a face to a volume. Both find
 * orientation by stepping a tiny way off the boundary and asking the inside test, so these tests
 * must be right before anything is attached. Cells refer to each other by plain pointers and
 * references into the lists that CadModel owns.
 */
#include "bindings/cad_model.h"

#include <cmath>
#include <map>
#include <numbers>

namespace tfe::test {
namespace {

constexpr double kPi = std::numbers::pi;
// The step is taken in (u, v) units by bound and in model length by add_face, so a model's
// features must be much larger than this in both.
constexpr double kProbe = 1e-6;  // how far a side is probed

VyrVector3 operator+(const VyrVector3& a, const VyrVector3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
VyrVector3 operator-(const VyrVector3& a, const VyrVector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
VyrVector3 operator*(double s, const VyrVector3& a) { return {s * a[0], s * a[1], s * a[2]}; }
double dot(const VyrVector3& a, const VyrVector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
VyrVector3 cross(const VyrVector3& a, const VyrVector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The vector must not be zero, since its length is the divisor.
VyrVector3 unit(const VyrVector3& a) { return (1 / std::sqrt(dot(a, a))) * a; }

// Holds its own copy of the list, so later changes to a cell's bounds don't disturb a walk under
// way. The cells themselves are only pointed to. CreateBoundaryIterator keeps no pointer to the
// new iterator, so releasing it falls to the caller.
class ListIterator final : public VyrBoundaryIterator {
 public:
  explicit ListIterator(std::vector<std::pair<VyrCell*, short>> cells) : cells_(std::move(cells)) {}
  VyrCell* Next(short* orientation) override {
    // At the end the orientation is left untouched, and further calls go on returning null.
    if (next_ == cells_.size()) return nullptr;
    if (orientation != nullptr) *orientation = cells_[next_].second;
    return cells_[next_++].first;
  }

 private:
  std::vector<std::pair<VyrCell*, short>> cells_;
  std::size_t next_ = 0;
};

// Gives each cell orientation 1. For a face's edges the real direction is found through
// ModelEdge::GetSide instead.
std::vector<std::pair<VyrCell*, short>> with_orientation(const std::vector<VyrCell*>& cells) {
  std::vector<std::pair<VyrCell*, short>> oriented;
  for (VyrCell* cell : cells) oriented.emplace_back(cell, 1);
  return oriented;
}

}  // namespace

VyrBoundaryIterator* ModelVertex::CreateBoundaryIterator() const { return new ListIterator({}); }

// Start and end follow the edge's own direction, which is against its curve when the sense is -1.
void ModelEdge::GetEndPoints(const VyrPoint*& start, const VyrPoint*& end) const {
  start = &start_.point();
  end = &end_.point();
}

void ModelEdge::GetVertices(VyrVertex*& start, VyrVertex*& end) const {
  start = &start_;
  end = &end_;
}

// Faces are matched by address, and the first use found decides. A face that doesn't use the edge
// gives 0.
short ModelEdge::GetSide(const VyrFace& face) const {
  for (const Use& use : uses_) {
    if (use.face == &face) return use.side;
  }
  return 0;
}

// The side argument is ignored, so an edge gives one and the same curve for a face whichever side
// is asked for.
const VyrPCurve* ModelEdge::GetPCurve(const VyrFace& face, short) const {
  for (const Use& use : uses_) {
    if (use.face == &face) return use.pcurve;
  }
  return nullptr;
}

VyrBoundaryIterator* ModelEdge::CreateBoundaryIterator() const { return new ListIterator({{&start_, 1}, {&end_, 1}}); }

// Locates both vertices on the curve, so first is greater than last when the edge runs against it;
// bound reads the direction from that order. For a closed edge both calls locate the same point,
// which is why an exact comparison is enough. A full circle starting at 0 with sense 1 then gives
// 0 to 2 pi instead of an empty range.
std::pair<double, double> ModelEdge::range() const {
  const double first = curve_.Locate(start_.point().GetCoordinates()).GetParam();
  const double last = curve_.Locate(end_.point().GetCoordinates()).GetParam();
  // An edge all the way round a closed curve ends a period after it starts.
  if (&start_ == &end_ && last == first) return {first, last + sense_ * curve_.GetPeriod()};
  return {first, last};
}

VyrBoundaryIterator* ModelFace::CreateBoundaryIterator() const { return new ListIterator(with_orientation(bounds_)); }

VyrBoundaryIterator* ModelVolume::CreateBoundaryIterator() const { return new ListIterator(faces_); }

VyrCell* ModelDomain::GetCell(int position, short& orientation) const {
  // A host's own list, whose positions are checked like the platform's.
  VyrRawColl<int> positions;
  for (int k = 1; k <= static_cast<int>(cells_.size()); ++k) positions.Append(k);
  // The list holds positions counted from 1 and the vector counts from 0, so a value of 3 picks
  // cells_[2]. The lookup in the platform's list comes first, which leaves a bad position to that
  // list.
  const auto& [cell, cell_orientation] = cells_[positions[position] - 1];
  orientation = cell_orientation;
  return cell;
}

// Appends to what the caller's list already holds, and drops the orientations.
void ModelDomain::GetCells(int dimension, VyrListPtrVyrCell& cells) const {
  for (const auto& [cell, orientation] : cells_) {
    if (cell->GetDimension() == dimension) cells.Append(cell);
  }
}

// Dimensions 1 to 3 map to slots 0 to 2; others add nothing, and neither does an empty domain. The
// cast is needed because the list takes non-const pointers from a const method.
void ModelBody::GetDomains(int dimension, int, VyrListPtrVyrDomain& domains) const {
  if (dimension < 1 || dimension > 3) return;
  auto& domain = const_cast<ModelDomain&>(domains_[dimension - 1]);
  if (domain.GetNbCells() > 0) domains.Append(&domain);
}

// ---- Building ----

ModelVertex& CadModel::vertex(const VyrVector3& point) {
  // Each vertex has its own allocation, so references handed out stay valid when the vector grows.
  // The same holds for edges, faces and volumes. Equal points aren't merged: two calls make two
  // vertices.
  vertices_.push_back(std::make_unique<ModelVertex>(point));
  return *vertices_.back();
}

// Reversing changes the curve, not the edge, which still runs from a to b. From (0,0,0) to (1,0,0)
// reversed, the curve starts at (1,0,0) with direction (-1,0,0) and the sense is -1. The two
// points must differ, or the line has no direction.
ModelEdge& CadModel::line(ModelVertex& a, ModelVertex& b, bool reversed) {
  const VyrVector3 p = a.point().GetCoordinates(), q = b.point().GetCoordinates();
  const VyrCurve& curve = reversed ? static_cast<const VyrCurve&>(make<VyrLine>(q, p - q))
                                   : static_cast<const VyrCurve&>(make<VyrLine>(p, q - p));
  edges_.push_back(std::make_unique<ModelEdge>(curve, reversed ? -1 : 1, a, b));
  return *edges_.back();
}

// The curve starts at the smaller angle, and the sense is -1 when the edge goes from the larger to
// the smaller. Vertex a must lie at angle from and b at angle to; this isn't checked here.
ModelEdge& CadModel::arc(ModelVertex& a, ModelVertex& b, const VyrVector3& centre, const VyrVector3& x_axis,
                         const VyrVector3& y_axis, double radius, double from, double to) {
  const VyrCurve& curve = make<VyrArc>(centre, x_axis, y_axis, radius, std::min(from, to));
  edges_.push_back(std::make_unique<ModelEdge>(curve, to > from ? 1 : -1, a, b));
  return *edges_.back();
}

// The sample must lie within the face's region and where the surface has a normal, because
// add_face probes there.
ModelFace& CadModel::face(const VyrSurface& surface, short sense, const VyrSurLimits& limits, UvInside inside,
                          VyrSurParam sample) {
  faces_.push_back(std::make_unique<ModelFace>(surface, sense, limits, std::move(inside), sample));
  return *faces_.back();
}

// The pcurve must share its parameter with the edge's curve, as it is evaluated at the middle of
// the edge's range. The middle keeps the probe away from corners, where a neighbouring edge could
// decide the answer.
void CadModel::bound(ModelFace& face, ModelEdge& edge, const VyrPCurve& pcurve) {
  const auto [first, last] = edge.range();
  VyrPCrvEvalLocal local;
  pcurve.Evaluate(VyrCrvParam((first + last) / 2), local);
  // The way from start to end, and whether the face lies on its left in the (u, v) plane, seen from du x dv.
  const double way = last > first ? 1 : -1;
  const double du = way * local.d1[0], dv = way * local.d1[1], norm = std::hypot(du, dv);
  // The left of direction (du, dv) is (-dv, du). On the lower edge of a unit square run towards
  // +u, the probe lands at (0.5, 0.000001), which is inside, so the face is on the left. The
  // pcurve's derivative must not be zero, since norm divides it.
  const bool left = face.inside(local.uv[0] - kProbe * dv / norm, local.uv[1] + kProbe * du / norm);
  short sense = 1;
  face.GetSurface(sense);
  // The side is seen from the face's normal, which is du x dv times the sense.
  edge.add_use(face, static_cast<short>((left ? 1 : -1) * sense), pcurve);
  face.add_bound(edge);
}

// Projects a straight edge into the plane's (u, v). Origin and axes must be those of the face's
// plane, and the axes must be perpendicular for the two projections to be independent.
void CadModel::bound_on_plane(ModelFace& face, ModelEdge& edge, const VyrVector3& origin, const VyrVector3& u_axis,
                              const VyrVector3& v_axis) {
  short sense = 1;
  const VyrCurve* curve = edge.GetCurve(sense);
  VyrCrvEvalLocal at_zero;
  curve->Evaluate(VyrCrvParam(0), at_zero);
  const double uu = dot(u_axis, u_axis), vv = dot(v_axis, v_axis);
  const VyrVector3 offset = at_zero.point - origin;
  // Dividing by the squared length allows for axes that aren't unit vectors: with u_axis (2,0,0),
  // an offset of (1,0,0) gives u = 2 / 4 = 0.5. Value and derivative at parameter 0 fix the whole
  // pcurve only because the edge is a line, and they keep the curve's own parameter.
  const VyrPCurve& pcurve =
      make<VyrPCurveLine>(VyrMathVector2D{dot(offset, u_axis) / uu, dot(offset, v_axis) / vv},
                          VyrMathVector2D{dot(at_zero.d1, u_axis) / uu, dot(at_zero.d1, v_axis) / vv});
  bound(face, edge, pcurve);
}

ModelVolume& CadModel::volume(PointInside inside, short orientation) {
  volumes_.push_back(std::make_unique<ModelVolume>(std::move(inside)));
  body.domain(3).add(*volumes_.back(), orientation);
  return *volumes_.back();
}

// Orientation 1 means that the face's normal points into the volume, -1 that it points out. A
// box's top face with its normal along +z is probed just above the box, so it gets -1. The same
// face can thus have opposite orientations in two volumes.
void CadModel::add_face(ModelVolume& volume, ModelFace& face) {
  short sense = 1;
  const VyrSurface* surface = face.GetSurface(sense);
  VyrSurEvalLocal local;
  surface->Evaluate(face.sample(), local);
  const VyrVector3 normal = sense * unit(cross(local.du, local.dv));
  volume.add_face(face, volume.inside(local.point + kProbe * normal) ? 1 : -1);
}

// ---- Solids ----

namespace {

constexpr VyrVector3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

// Boxes on a lattice of cells, which share the vertices, edges and faces where they meet.
class Lattice {
 public:
  Lattice(CadModel& model, const VyrVector3& origin, const VyrVector3& cell)
      : model_(model), origin_(origin), cell_(cell) {}

  using Node = std::array<int, 3>;

  // The box of cells from `low` to `high`, with a hole of `radius` along z through its centre when radius > 0.
  ModelVolume& box(const Node& low, const Node& high, bool mixed, double radius = 0) {
    const VyrVector3 a = point(low), b = point(high);
    const VyrVector3 centre = 0.5 * (a + b);
    // The test captures values by copy because the volume keeps it after the lattice is gone.
    ModelVolume& volume = model_.volume([=](const VyrVector3& p) {
      for (int k = 0; k < 3; ++k) {
        if (p[k] <= a[k] || p[k] >= b[k]) return false;
      }
      // Without the check for 0, points on the centre line would count as outside, since a
      // distance of 0 isn't greater than 0. The top and bottom faces are sampled on that line, so
      // their orientations would come out wrong.
      return radius == 0 || std::hypot(p[0] - centre[0], p[1] - centre[1]) > radius;
    });
    for (int axis = 0; axis < 3; ++axis) {
      for (int high_side = 0; high_side < 2; ++high_side) {
        ModelFace& face = side(low, high, axis, high_side, mixed, radius);
        // A face shared with an earlier box is found rather than made, but is still probed again
        // for this volume.
        model_.add_face(volume, face);
      }
    }
    return volume;
  }

  ModelVertex& vertex(const Node& node) {
    auto [found, added] = vertices_.try_emplace(node, nullptr);
    if (added) found->second = &model_.vertex(point(node));
    return *found->second;
  }

 private:
  VyrVector3 point(const Node& node) const {
    return {origin_[0] + node[0] * cell_[0], origin_[1] + node[1] * cell_[1], origin_[2] + node[2] * cell_[2]};
  }

  ModelEdge& edge(const Node& a, const Node& b, bool reversed) {
    // Ordering the two nodes makes a-b and b-a the same edge. Direction and reversal are settled
    // by the first call; later calls get that edge as it is.
    const auto key = std::minmax(a, b);
    auto [found, added] = edges_.try_emplace({key.first, key.second}, nullptr);
    if (added) found->second = &model_.line(vertex(a), vertex(b), reversed);
    return *found->second;
  }

  // The face of the box at its low or high end along an axis, made once.
  ModelFace& side(const Node& low, const Node& high, int axis, int high_side, bool mixed, double radius) {
    Node corner = low;
    corner[axis] = high_side != 0 ? high[axis] : low[axis];
    Node far = high;
    far[axis] = corner[axis];
    // Both corners lie in the face's plane, so neighbours build equal keys: the high x side of
    // cells (0,0,0)-(1,1,1) and the low x side of (1,0,0)-(2,1,1) both give (1,0,0)-(1,1,1).
    const auto key = std::make_pair(corner, far);
    if (const auto found = faces_.find(key); found != faces_.end()) return *found->second;

    const int count = static_cast<int>(faces_.size());
    // In a mixed model the variants go by the order in which faces are made. In a first box, faces
    // 0 and 3 swap their axes, which turns du x dv round, and faces 1, 3 and 5 have sense -1.
    // Faces across z never swap: box_with_hole_model relies on their u running along x.
    const bool swap = mixed && axis != 2 && count % 3 == 0;
    int b = (axis + 1) % 3, c = (axis + 2) % 3;
    if (swap) std::swap(b, c);
    const VyrVector3 origin = point(corner);
    VyrVector3 u_axis{}, v_axis{};
    u_axis[b] = (high[b] - low[b]) * cell_[b];
    v_axis[c] = (high[c] - low[c]) * cell_[c];
    const short sense = mixed && count % 2 == 1 ? -1 : 1;
    const bool holed = radius > 0 && axis == 2;
    const VyrMathVector2D hole_centre{0.5, 0.5};
    // The radius is scaled by the u width alone, so a holed box must be as wide in y as in x for
    // the hole to stay a circle in (u, v). Width 4 and radius 1 give 0.25.
    const double hole_radius = holed ? radius / u_axis[b] : 0;
    const auto inside = [=](double u, double v) {
      return u > 0 && u < 1 && v > 0 && v < 1 && std::hypot(u - hole_centre[0], v - hole_centre[1]) > hole_radius;
    };
    // The centre of a holed face lies in the hole. The point (0.05, 0.05) is about 0.64 from the
    // centre, clear of any hole that fits within the face, whose radius is below 0.5.
    const VyrSurParam sample = holed ? VyrSurParam(0.05, 0.05) : VyrSurParam(0.5, 0.5);
    ModelFace& face = model_.face(model_.make<VyrPlane>(origin, u_axis, v_axis), sense,
                                  VyrSurLimits(VyrSurParam(0, 0), VyrSurParam(1, 1)), inside, sample);
    faces_.emplace(key, &face);

    // The four corners of the face, around it.
    Node n0 = corner, n1 = corner, n2 = corner, n3 = corner;
    n1[b] = far[b];
    n2[b] = far[b];
    n2[c] = far[c];
    n3[c] = far[c];
    const Node ring[4] = {n0, n1, n2, n3};
    for (int k = 0; k < 4; ++k) {
      // The count is taken before the edge is made, so every second new edge is reversed.
      const bool reversed = mixed && (edges_.size() % 2 == 1);
      model_.bound_on_plane(face, edge(ring[k], ring[(k + 1) % 4], reversed), origin, u_axis, v_axis);
    }
    // Only the outer ring is bound so far. The hole's rim is bound later by the caller, once the
    // cylinder's arcs exist.
    if (holed) holes_.push_back({&face, origin, u_axis, v_axis});
    return face;
  }

 public:
  struct Hole {
    ModelFace* face;
    VyrVector3 origin, u_axis, v_axis;
  };
  std::vector<Hole> holes_;

 private:
  CadModel& model_;
  VyrVector3 origin_, cell_;
  std::map<Node, ModelVertex*> vertices_;
  std::map<std::pair<Node, Node>, ModelEdge*> edges_;
  std::map<std::pair<Node, Node>, ModelFace*> faces_;
};

// The side of a cylinder about the z axis through `centre`, from z = 0 to `height`, in two faces; its four arcs, bottom
// then top, each half from angle 0 to pi and from pi to 2 pi.
struct CylinderSide {
  ModelEdge* arcs[2][2];
};

// Serves a solid cylinder and a hole alike: add_face asks the volume's own test on which side the
// material lies. That test must agree with the centre, radius and height given here.
CylinderSide cylinder_side(CadModel& model, ModelVolume& volume, const VyrVector3& centre, double radius,
                           double height) {
  ModelVertex* rim[2][2];
  for (int level = 0; level < 2; ++level) {
    for (int half = 0; half < 2; ++half) {
      rim[level][half] = &model.vertex(centre + VyrVector3{half == 0 ? radius : -radius, 0, level * height});
    }
  }
  CylinderSide side{};
  for (int level = 0; level < 2; ++level) {
    const VyrVector3 axis_point = centre + VyrVector3{0, 0, level * height};
    side.arcs[level][0] = &model.arc(*rim[level][0], *rim[level][1], axis_point, kX, kY, radius, 0, kPi);
    // The second arc runs from the vertex at pi back to the one at 0, so that the two together go
    // once round in the same direction.
    side.arcs[level][1] = &model.arc(*rim[level][1], *rim[level][0], axis_point, kX, kY, radius, kPi, 2 * kPi);
  }
  ModelEdge* seams[2] = {&model.line(*rim[0][0], *rim[1][0]), &model.line(*rim[0][1], *rim[1][1])};

  const VyrSurface& surface = model.make<VyrCylinder>(centre, kX, kY, kZ, radius);
  for (int half = 0; half < 2; ++half) {
    const double from = half * kPi, to = from + kPi;
    // Each half has its own range of u on the one shared surface: 0 to pi, then pi to 2 pi.
    const auto inside = [=](double u, double v) { return u > from && u < to && v > 0 && v < height; };
    ModelFace& face =
        model.face(surface, half == 0 ? 1 : -1, VyrSurLimits(VyrSurParam(from, 0), VyrSurParam(to, height)), inside,
                   VyrSurParam(from + kPi / 2, height / 2));
    for (int level = 0; level < 2; ++level) {
      // The arc's parameter is its angle and so equals u; only v depends on the level.
      model.bound(face, *side.arcs[level][half],
                  model.make<VyrPCurveLine>(VyrMathVector2D{0, level * height}, VyrMathVector2D{1, 0}));
    }
    // The seam at u = 0 lies at u = 2 pi on the second half.
    model.bound(face, *seams[half], model.make<VyrPCurveLine>(VyrMathVector2D{from, 0}, VyrMathVector2D{0, height}));
    model.bound(face, *seams[1 - half], model.make<VyrPCurveLine>(VyrMathVector2D{to, 0}, VyrMathVector2D{0, height}));
    model.add_face(volume, face);
  }
  return side;
}

}  // namespace

// The lattice has a single cell as large as the box, so high must exceed low in each coordinate.
// The lattice can be a temporary because the model owns the cells.
std::unique_ptr<CadModel> box_model(const VyrVector3& low, const VyrVector3& high, bool mixed) {
  auto model = std::make_unique<CadModel>();
  Lattice(*model, low, high - low).box({0, 0, 0}, {1, 1, 1}, mixed);
  return model;
}

// The cubes share the face at x = 1, leaving 11 faces, 20 edges and 12 vertices. That face is the
// first cube's face 1, with sense -1 and its normal along -x, so it has orientation 1 in the first
// cube and -1 in the second.
std::unique_ptr<CadModel> two_cubes_model() {
  auto model = std::make_unique<CadModel>();
  Lattice lattice(*model, {0, 0, 0}, {1, 1, 1});
  lattice.box({0, 0, 0}, {1, 1, 1}, true);
  lattice.box({1, 0, 0}, {2, 1, 1}, true);
  return model;
}

std::unique_ptr<CadModel> cylinder_model(double radius, double height) {
  auto model = std::make_unique<CadModel>();
  ModelVolume& volume =
      model->volume([=](const VyrVector3& p) { return std::hypot(p[0], p[1]) < radius && p[2] > 0 && p[2] < height; });
  const CylinderSide side = cylinder_side(*model, volume, {0, 0, 0}, radius, height);
  for (int level = 0; level < 2; ++level) {
    const auto inside = [=](double u, double v) { return std::hypot(u, v) < radius; };
    // With unit axes, (u, v) is simply (x, y). The top cap's sense of -1 turns its normal down, so
    // both caps point into the cylinder and get orientation 1.
    ModelFace& cap = model->face(model->make<VyrPlane>(VyrVector3{0, 0, level * height}, kX, kY), level == 0 ? 1 : -1,
                                 VyrSurLimits(VyrSurParam(-radius, -radius), VyrSurParam(radius, radius)), inside,
                                 VyrSurParam(0, 0));
    for (int half = 0; half < 2; ++half) {
      model->bound(cap, *side.arcs[level][half], model->make<VyrPCurveCircle>(VyrMathVector2D{0, 0}, radius, 1, 0));
    }
    model->add_face(volume, cap);
  }
  return model;
}

// The side is one face closed on itself, and each rim is a single edge with the same vertex at
// both ends, which exercises the closed case in ModelEdge::range.
std::unique_ptr<CadModel> closed_cylinder_model(double radius, double height) {
  auto model = std::make_unique<CadModel>();
  ModelVolume& volume =
      model->volume([=](const VyrVector3& p) { return std::hypot(p[0], p[1]) < radius && p[2] > 0 && p[2] < height; });
  ModelVertex* rim[2];
  ModelEdge* circles[2];
  for (int level = 0; level < 2; ++level) {
    rim[level] = &model->vertex({radius, 0, level * height});
    circles[level] = &model->arc(*rim[level], *rim[level], {0, 0, level * height}, kX, kY, radius, 0, 2 * kPi);
  }
  ModelEdge& seam = model->line(*rim[0], *rim[1]);

  const auto round = [=](double u, double v) { return u > 0 && u < 2 * kPi && v > 0 && v < height; };
  ModelFace& side =
      model->face(model->make<VyrCylinder>(VyrVector3{0, 0, 0}, kX, kY, kZ, radius), 1,
                  VyrSurLimits(VyrSurParam(0, 0), VyrSurParam(2 * kPi, height)), round, VyrSurParam(kPi, height / 2));
  for (int level = 0; level < 2; ++level) {
    model->bound(side, *circles[level],
                 model->make<VyrPCurveLine>(VyrMathVector2D{0, level * height}, VyrMathVector2D{1, 0}));
  }
  model->bound(side, seam, model->make<VyrPCurveLine>(VyrMathVector2D{0, 0}, VyrMathVector2D{0, height}));
  // The face meets the seam at both u = 0 and u = 2 pi, but bound probes only at u = 0 and records
  // one side. This call therefore comes after bound has added the use.
  seam.set_both_sides();
  model->add_face(volume, side);

  for (int level = 0; level < 2; ++level) {
    const auto inside = [=](double u, double v) { return std::hypot(u, v) < radius; };
    ModelFace& cap = model->face(model->make<VyrPlane>(VyrVector3{0, 0, level * height}, kX, kY), level == 0 ? 1 : -1,
                                 VyrSurLimits(VyrSurParam(-radius, -radius), VyrSurParam(radius, radius)), inside,
                                 VyrSurParam(0, 0));
    model->bound(cap, *circles[level], model->make<VyrPCurveCircle>(VyrMathVector2D{0, 0}, radius, 1, 0));
    model->add_face(volume, cap);
  }
  return model;
}

std::unique_ptr<CadModel> sphere_model(double radius) {
  auto model = std::make_unique<CadModel>();
  ModelVolume& volume = model->volume([=](const VyrVector3& p) { return std::hypot(p[0], p[1], p[2]) < radius; });
  const double quarter = kPi / 2;
  ModelVertex* poles[2] = {&model->vertex({0, 0, -radius}), &model->vertex({0, 0, radius})};
  // The seam is the meridian at u = 0, from the south pole to the north pole; each pole is a circle of radius 0.
  ModelEdge& seam = model->arc(*poles[0], *poles[1], {0, 0, 0}, kX, kZ, radius, -quarter, quarter);
  // The sample is on the equator because du x dv vanishes at the poles and would leave no normal
  // to scale.
  ModelFace& face = model->face(
      model->make<VyrSphere>(VyrVector3{0, 0, 0}, radius), 1,
      VyrSurLimits(VyrSurParam(0, -quarter), VyrSurParam(2 * kPi, quarter)),
      [=](double u, double v) { return u > 0 && u < 2 * kPi && std::abs(v) < quarter; }, VyrSurParam(kPi, 0));
  for (int pole = 0; pole < 2; ++pole) {
    const double latitude = pole == 0 ? -quarter : quarter;
    // The height works out as -radius or +radius. The edge is a single point in space, yet its
    // pcurve crosses the full width in u, so bound still has a direction from which to tell the
    // side.
    ModelEdge& point =
        model->arc(*poles[pole], *poles[pole], {0, 0, latitude * radius / quarter}, kX, kY, 0, 0, 2 * kPi);
    model->bound(face, point, model->make<VyrPCurveLine>(VyrMathVector2D{0, latitude}, VyrMathVector2D{1, 0}));
  }
  model->bound(face, seam, model->make<VyrPCurveLine>(VyrMathVector2D{0, 0}, VyrMathVector2D{0, 1}));
  seam.set_both_sides();
  model->add_face(volume, face);
  return model;
}

// The box is centred on the z axis so that its hole matches the cylinder built about the origin.
// The radius must be less than half_width.
std::unique_ptr<CadModel> box_with_hole_model(double half_width, double radius, double height) {
  auto model = std::make_unique<CadModel>();
  Lattice lattice(*model, {-half_width, -half_width, 0}, {2 * half_width, 2 * half_width, height});
  ModelVolume& volume = lattice.box({0, 0, 0}, {1, 1, 1}, true, radius);
  const CylinderSide side = cylinder_side(*model, volume, {0, 0, 0}, radius, height);
  for (const Lattice::Hole& hole : lattice.holes_) {
    const int level = hole.origin[2] > 0 ? 1 : 0;
    // The plane's (u, v) is the point's offset from the face's corner over the box's width.
    const double scale = hole.u_axis[0];
    for (int half = 0; half < 2; ++half) {
      model->bound(*hole.face, *side.arcs[level][half],
                   model->make<VyrPCurveCircle>(VyrMathVector2D{0.5, 0.5}, radius / scale, 1, 0));
    }
  }
  return model;
}

}  // namespace tfe::test
