// The boundary entities that a sub-domain has yet to put into its mesh. Coordinates and sizes are in input units.
//
// An element names a vertex by a reference: the id of a mesh vertex up to the sub-domain's recorded vertex count, and
// above that count the pending point of number (reference - count).
#pragma once

#include <span>

#include "kernel/containers/list.h"
#include "kernel/geometry/metric_record.h"
#include "kernel/mesh/local_numbering.h"

namespace tfe {

struct PendingPoint {
  Vec3 position;
  double weight = 0;  // the mean length of the edges around it; it becomes the vertex's scalar size
  int input_id = 0;
  int tag = 0;
  bool required = false;
};

struct PendingEdge {
  Edge vertices{};
  int input_id = 0;
  int tag = 0;
  bool required = false;
};

struct PendingTriangle {
  Triangle vertices{};
  int input_id = 0;
  int quadrangle = 0;  // the pending quadrangle of which it is a half, 0 for none
  int tag = 0;
  bool required = false;
};

struct PendingQuadrangle {
  std::array<int, 4> vertices{};
  std::array<int, 2> halves{};  // its mesh triangles, 0 until they are added
};

struct PendingEntities {
  IdList<PendingPoint> points;
  IdList<double> sizes;    // one for each point in an isotropic run, else empty
  IdList<Tensor> metrics;  // one for each point in an anisotropic run, else empty
  IdList<PendingEdge> edges;
  IdList<PendingTriangle> triangles;
  IdList<PendingQuadrangle> quadrangles;

  // The size of a point as one value, or as six in an anisotropic run.
  std::span<const double> size_values(int point) const {
    return metrics.empty() ? std::span<const double>(&sizes[point], 1) : std::span<const double>(metrics[point]);
  }

  // Appends a point of another set with its size.
  [[nodiscard]] int copy_point(const PendingEntities& source, int point) {
    TFE_TRY(source.metrics.empty() ? sizes.push(source.sizes[point]) : metrics.push(source.metrics[point]));
    return points.push(source.points[point]);
  }
};

}  // namespace tfe
