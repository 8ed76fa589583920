#include "insertion/normalisation.h"

#include <numbers>

#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"

namespace tfe {
namespace {

// The side of the frame's cube stays below 2 to the power of its levels.
constexpr double kMaxLevels = 32;

// The resolution of a run that sets none, as a share of the shortest edge.
constexpr double kResolutionPerLength = 0.01;

// The finest resolution in the frame. Coordinates below 2^32 are spaced up to 2^-20 apart, and the finest tolerance
// of boundary recovery is a thousandth of the resolution: at 2^-10 that tolerance still spans the spacing.
constexpr double kFinestScaledResolution = 0x1p-10;

// Offsets are multiples of 2^-27.
constexpr double kOffsetSteps = 0x1p27;

double floor_log2(double x) { return std::floor(std::log(x) / std::numbers::ln2); }

struct Normalisation {
  double resolution = 0;     // in input units
  double levels_needed = 0;  // to resolve that; 0 without a resolution
  double levels = 0;
  double side = 0;  // of the cube, in the frame
  Frame frame;

  bool is_usable() const { return frame.scale > 0 && std::isfinite(side) && is_finite(frame.offset); }
};

Normalisation choose_frame(const Box& box, double resolution) {
  const double radius = max_component(box.extent()) * std::numbers::sqrt2;
  Normalisation n;
  n.resolution = resolution;
  n.levels_needed = resolution > 0 ? floor_log2(2 * radius / resolution + 1) + 1 : 0;
  n.levels = n.levels_needed > 0 && n.levels_needed <= kMaxLevels ? n.levels_needed : kMaxLevels;
  n.frame.scale = std::exp2(n.levels - (floor_log2(radius) + 2));
  n.side = 2 * radius * n.frame.scale;
  // A resolution that would need more levels than the frame has may be finer than the tolerances sized on it can
  // tell from the rounding of the coordinates: it is raised to the finest that they can.
  if (n.levels_needed > kMaxLevels) n.resolution = std::max(resolution, kFinestScaledResolution / n.frame.scale);

  const Vec3 centre = box.min + box.extent() / 2;
  for (int axis = 0; axis < 3; ++axis) {
    n.frame.offset[axis] = std::floor(-n.frame.scale * (centre[axis] - radius) * kOffsetSteps) / kOffsetSteps;
  }
  return n;
}

bool has_finite_points(const tfe_mesh_t& mesh) {
  for (const int v : LiveIds(mesh.vertices)) {
    if (!is_finite(mesh.point(v))) return false;
  }
  return true;
}

int report_bogus_input(const tfe_mesh_t& mesh) {
  tfe_mesh_log(mesh, kVerboseAlways, "Input mesh contains bogus data\n");
  tfe_mesh_send_message(mesh, -kMessageError, "");
  return kFailure;
}

}  // namespace

int tfe_box_normalise_coordinates(tfe_mesh_t& mesh, const Box& box, double length) {
  tfe_mesh_free_work_arrays_and_caches(mesh);
  if (!is_finite(box.extent()) || max_component(box.extent()) <= 0 || !has_finite_points(mesh)) {
    return report_bogus_input(mesh);
  }
  if (!std::isfinite(length)) length = 0;

  const double given = mesh.params.numerical_resolution;
  const Normalisation n = choose_frame(box, given > 0 ? given : length * kResolutionPerLength);
  if (!n.is_usable()) return report_bogus_input(mesh);

  const Frame& frame = n.frame;
  tfe_mesh_log(mesh, kVerboseIterations, "Normalisation : %e (%e)  %e - %e (%e - %e) (%e - %e)\n", n.levels,
               n.levels_needed, frame.scale, n.side, length, frame.scale * length, n.resolution,
               frame.scale * n.resolution);
  mesh.params.scaled_resolution = frame.scale * n.resolution;
  mesh.outer_box = {.min = {}, .max = {n.side, n.side, n.side}};
  mesh.input_box = {.min = frame.from_input(box.min), .max = frame.from_input(box.max)};
  for (const int v : LiveIds(mesh.vertices)) {
    Vec3& point = mesh.vertices.point[v];
    point = frame.from_input(mesh.frame.to_input(point));
    mesh.input_box.include(point);
  }
  mesh.frame = frame;
  return kOk;
}

int tfe_box_enlarge(double ratio, BoxSymmetry symmetry, Box& box) {
  if (!(ratio >= 0)) return kFailure;
  const double margin = 0.5 * ratio * max_component(box.extent());
  Box grown = box.grown({margin, margin, margin});
  if (symmetry != BoxSymmetry::None) {
    const int axis = symmetry_axis(symmetry);
    if (is_upper_side(symmetry)) {
      grown.max[axis] = box.max[axis];
    } else {
      grown.min[axis] = box.min[axis];
    }
  }
  box = grown;
  return kOk;
}

}  // namespace tfe
