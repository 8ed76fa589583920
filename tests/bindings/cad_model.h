// A host's CAD model for the tests, and solids built of it. The builder works out the signs of the topology (face
// senses as chosen, orientations in volumes, edge sides on faces) from the geometry, through the inside tests that
// each face and volume carries, so that a test can check the description against the same solid.
#pragma once

#include <vyr/cad.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tfe::test {

using UvInside = std::function<bool(double u, double v)>;
using PointInside = std::function<bool(const VyrVector3&)>;

class ModelFace;
class ModelVolume;

class ModelVertex final : public VyrVertex {
 public:
  explicit ModelVertex(const VyrVector3& point) : point_(point) {}
  const VyrPoint* GetGeometry() const override { return geometry_ != nullptr ? geometry_ : &point_; }
  VyrBoundaryIterator* CreateBoundaryIterator() const override;

  const VyrCartesianPoint& point() const { return point_; }
  void set_geometry(const VyrPoint* geometry) { geometry_ = geometry; }

 private:
  VyrCartesianPoint point_;
  const VyrPoint* geometry_ = nullptr;
};

class ModelEdge final : public VyrEdge {
 public:
  ModelEdge(const VyrCurve& curve, short sense, ModelVertex& start, ModelVertex& end)
      : curve_(curve), sense_(sense), start_(start), end_(end) {}

  const VyrCurve* GetCurve(short& sense) const override {
    sense = sense_;
    return &curve_;
  }
  void GetEndPoints(const VyrPoint*& start, const VyrPoint*& end) const override;
  void GetVertices(VyrVertex*& start, VyrVertex*& end) const override;
  short GetSide(const VyrFace& face) const override;
  const VyrPCurve* GetPCurve(const VyrFace& face, short side) const override;
  VyrBoundaryIterator* CreateBoundaryIterator() const override;

  void add_use(const VyrFace& face, short side, const VyrPCurve& pcurve) { uses_.push_back({&face, side, &pcurve}); }
  // As for a seam, which the face lies on both sides of.
  void set_both_sides() {
    for (Use& use : uses_) use.side = 0;
  }
  // The parameters of its start and end on the curve.
  std::pair<double, double> range() const;

 private:
  struct Use {
    const VyrFace* face;
    short side;
    const VyrPCurve* pcurve;
  };

  const VyrCurve& curve_;
  short sense_;
  ModelVertex& start_;
  ModelVertex& end_;
  std::vector<Use> uses_;
};

class ModelFace final : public VyrFace {
 public:
  ModelFace(const VyrSurface& surface, short sense, const VyrSurLimits& limits, UvInside inside, VyrSurParam sample)
      : surface_(surface), sense_(sense), limits_(limits), inside_(std::move(inside)), sample_(sample) {}

  const VyrSurface* GetSurface(short& sense) const override {
    sense = sense_;
    return &surface_;
  }
  void GetLimits(VyrSurLimits& limits) const override { limits = limits_; }
  VyrBoundaryIterator* CreateBoundaryIterator() const override;

  void add_bound(VyrCell& cell) { bounds_.push_back(&cell); }
  bool inside(double u, double v) const { return inside_(u, v); }
  const VyrSurParam& sample() const { return sample_; }

 private:
  const VyrSurface& surface_;
  short sense_;
  VyrSurLimits limits_;
  UvInside inside_;
  VyrSurParam sample_;  // a point inside it
  std::vector<VyrCell*> bounds_;
};

class ModelVolume final : public VyrVolume {
 public:
  explicit ModelVolume(PointInside inside) : inside_(std::move(inside)) {}
  VyrBoundaryIterator* CreateBoundaryIterator() const override;

  void add_face(VyrFace& face, short orientation) { faces_.emplace_back(&face, orientation); }
  bool inside(const VyrVector3& point) const { return inside_(point); }

 private:
  PointInside inside_;
  std::vector<std::pair<VyrCell*, short>> faces_;
};

class ModelDomain final : public VyrWire {
 public:
  int GetNbCells() const override { return static_cast<int>(cells_.size()) + extra_; }
  VyrCell* GetCell(int position, short& orientation) const override;
  void GetCells(int dimension, VyrListPtrVyrCell& cells) const override;

  void add(VyrCell& cell, short orientation = 1) { cells_.emplace_back(&cell, orientation); }
  // A count that a broken host may claim.
  void overstate_count(int extra) { extra_ = extra; }

 private:
  std::vector<std::pair<VyrCell*, short>> cells_;
  int extra_ = 0;
};

class ModelBody final : public VyrBody {
 public:
  void GetDomains(int dimension, int ambient, VyrListPtrVyrDomain& domains) const override;

  ModelDomain& domain(int dimension) { return domains_[dimension - 1]; }

 private:
  ModelDomain domains_[3];  // wires, sheets, solids
};

// Owns a model, and builds its cells with the signs that the geometry gives.
class CadModel {
 public:
  ModelBody body;

  ModelVertex& vertex(const VyrVector3& point);
  // A straight edge from a to b; `reversed` lays it on a line that runs from b to a.
  ModelEdge& line(ModelVertex& a, ModelVertex& b, bool reversed = false);
  // An edge on a circle arc from angle `from` to angle `to` about `centre` in the plane of the axes.
  ModelEdge& arc(ModelVertex& a, ModelVertex& b, const VyrVector3& centre, const VyrVector3& x_axis,
                 const VyrVector3& y_axis, double radius, double from, double to);
  ModelFace& face(const VyrSurface& surface, short sense, const VyrSurLimits& limits, UvInside inside,
                  VyrSurParam sample);
  // The edge bounds the face along a p-curve; its side on the face follows.
  void bound(ModelFace& face, ModelEdge& edge, const VyrPCurve& pcurve);
  // The p-curve of a straight edge on a plane face.
  void bound_on_plane(ModelFace& face, ModelEdge& edge, const VyrVector3& origin, const VyrVector3& u_axis,
                      const VyrVector3& v_axis);
  ModelVolume& volume(PointInside inside, short orientation = 1);
  // The face bounds the volume; its orientation in it follows.
  void add_face(ModelVolume& volume, ModelFace& face);

  template <class Geometry, class... Args>
  const Geometry& make(Args&&... args) {
    auto geometry = std::make_shared<Geometry>(std::forward<Args>(args)...);
    geometry_.push_back(geometry);
    return *geometry;
  }

  const std::vector<std::unique_ptr<ModelFace>>& faces() const { return faces_; }
  const std::vector<std::unique_ptr<ModelVolume>>& volumes() const { return volumes_; }
  const std::vector<std::unique_ptr<ModelEdge>>& edges() const { return edges_; }
  const std::vector<std::unique_ptr<ModelVertex>>& vertices() const { return vertices_; }

 private:
  std::vector<std::shared_ptr<const void>> geometry_;
  std::vector<std::unique_ptr<ModelVertex>> vertices_;
  std::vector<std::unique_ptr<ModelEdge>> edges_;
  std::vector<std::unique_ptr<ModelFace>> faces_;
  std::vector<std::unique_ptr<ModelVolume>> volumes_;
};

// The solids of the tests. `mixed` gives half the faces the sense -1 and half the straight edges reversed curves.
std::unique_ptr<CadModel> box_model(const VyrVector3& low, const VyrVector3& high, bool mixed);
std::unique_ptr<CadModel> cylinder_model(double radius, double height);
// The same solid in three faces: a side that closes on itself along a seam, and two discs, each bounded by one edge
// round a whole circle.
std::unique_ptr<CadModel> closed_cylinder_model(double radius, double height);
// A ball in one face that closes on itself along a seam, with an edge of no length at each pole.
std::unique_ptr<CadModel> sphere_model(double radius);
std::unique_ptr<CadModel> box_with_hole_model(double half_width, double radius, double height);
// Two unit cubes side by side along x, one volume each, sharing the face x = 1.
std::unique_ptr<CadModel> two_cubes_model();

}  // namespace tfe::test
