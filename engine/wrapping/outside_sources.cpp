#include "wrapping/outside_sources.h"

#include <algorithm>

#include "kernel/mesh/messages.h"

namespace tfe {
namespace {

constexpr double kThird = 1.0 / 3.0;
constexpr double kVoxelPerHole = 0.1;
constexpr double kVoxelPerDiagonal = 0.001;
constexpr int kCoordinatesPerTriangle = 9;

// Whether some sample point of t passes the test.
template <typename IsOutside>
bool has_outside_sample(const tfe_mesh_t& mesh, int t, IsOutside&& is_outside) {
  const Tetra& corners = mesh.tetras.vertices[t];
  return std::ranges::any_of(kTetraSamples, [&](const std::array<double, 4>& w) {
    const Vec3 point = w[0] * mesh.point(corners[0]) + w[1] * mesh.point(corners[1]) + w[2] * mesh.point(corners[2]) +
                       w[3] * mesh.point(corners[3]);
    return is_outside(point);
  });
}

bool is_decided(int wrap_class) { return wrap_class == kClassAnchor || wrap_class == kClassBarred; }

}  // namespace

const std::array<std::array<double, 4>, 15> kTetraSamples{{
    {1, 0, 0, 0},
    {0, 1, 0, 0},
    {0, 0, 1, 0},
    {0, 0, 0, 1},
    {0.5, 0.5, 0, 0},
    {0.5, 0, 0.5, 0},
    {0.5, 0, 0, 0.5},
    {0, 0.5, 0.5, 0},
    {0, 0.5, 0, 0.5},
    {0, 0, 0.5, 0.5},
    {kThird, kThird, kThird, 0},
    {kThird, kThird, 0, kThird},
    {kThird, 0, kThird, kThird},
    {0, kThird, kThird, kThird},
    {0.25, 0.25, 0.25, 0.25},
}};

VoxelSizes tfe_wrap_voxel_sizes(const tfe_mesh_t& mesh, const tfe_wrap_t& wrap) {
  const WrapOptions& given = wrap.options;
  const double r = tfe_wrap_resolution(mesh);
  VoxelSizes sizes{};
  sizes.hole = given.hole_size > 0 ? given.hole_size / 2 : r;
  sizes.penetration = given.penetration_depth > 0 ? given.penetration_depth : sizes.hole;
  sizes.minimum_penetration = std::max(given.minimum_penetration_depth, 0.0);
  sizes.gap = given.gap_size > 0 ? given.gap_size : r;
  const double diagonal = norm(mesh.input_box.extent());
  sizes.voxel =
      given.voxel_size > 0
          ? given.voxel_size
          : std::max({kVoxelPerHole * sizes.hole, kVoxelPerHole * sizes.gap, r, kVoxelPerDiagonal * diagonal});
  return sizes;
}

int tfe_wrap_classify_vsw(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  const VoxelSizes sizes = tfe_wrap_voxel_sizes(mesh, wrap);
  tfe_mesh_log(mesh, kVerboseStages,
               " Wrapper : calling VSW with parameters : \n  voxel_size = %e\n  hole_size = %e\n  penetration_depth = "
               "%e\n  minimum_penetration_depth = %e\n  gap_size = %e\n  relatively to numerical precision of %e\n",
               sizes.voxel, sizes.hole, sizes.penetration, sizes.minimum_penetration, sizes.gap,
               tfe_wrap_resolution(mesh));
  VoxelWrap envelope = tfe_vsw_new(sizes);
  if (!envelope) return kNoMemory;
  {
    List<double> records;
    TFE_TRY(records.reserve_more(std::int64_t{kCoordinatesPerTriangle} * mesh.triangles.count));
    for (const int f : LiveIds(mesh.triangles)) {
      if (wrap.transparency && tfe_wrap_face_is_transparent(mesh, f)) continue;
      for (const int v : mesh.triangles.vertices[f]) {
        const Vec3& p = mesh.point(v);
        for (const double x : {p.x, p.y, p.z}) records.push_reserved(x);
      }
    }
    if (tfe_vsw_add_triangles(*envelope, records) != 0) return kFailure;
  }
  const int run = tfe_vsw_run(*envelope);
  if (run == kVoxelGridTooLarge) {
    tfe_mesh_log(mesh, kVerboseAlways, " Voxel grid of the wrap too large: raise wrap_voxel_size\n");
    return kNoMemory;
  }
  if (run != 0) return kFailure;
  tfe_mesh_log(mesh, kVerboseDetails, " VSW succesfull\n");
  tfe_mesh_log(mesh, kVerboseDetails, " Using VSW classifcation\n");

  for (const int t : LiveIds(mesh.tetras)) {
    if (is_decided(wrap.class_of(t))) continue;
    const bool outside = has_outside_sample(
        mesh, t, [&](const Vec3& point) { return tfe_vsw_voxel_state(*envelope, point) == kVoxelOutside; });
    wrap.class_of(t) = outside ? kClassSeedSide : kClassOtherSide;
  }
  tfe_mesh_log(mesh, kVerboseDetails, " Closing VSW session \n");
  return kOk;
}

}  // namespace tfe
