// The two sources that tell the outside of an external wrap from the wrapped solid: an input wrapped surface and the
// voxel shrink-wrap.
#include "wrapping/outside_sources.h"

#include <gtest/gtest.h>
#include <tessiva_tfe.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "kernel/geometry/proximity.h"
#include "pipeline/input_fixtures.h"
#include "pipeline/pending_transfer.h"
#include "pipeline/steps.h"
#include "wrapping/classification.h"
#include "wrapping/wrap_driver.h"
#include "wrapping/wrap_flood.h"

namespace tfe::test {
namespace {

// A block of 3 x 3 x 3 unit cells without its two lower middle cells: a closed surface with a pocket of the outside
// that opens at the bottom. (The grid of the input wrapped surface lies on the input's box and is flooded from its
// three lower sides.) Each cell face is two triangles, facing out.
Input block_with_pocket() {
  std::set<std::array<int, 3>> cells;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) cells.insert({i, j, k});
    }
  }
  cells.erase({1, 1, 0});
  cells.erase({1, 1, 1});

  Input input;
  std::map<std::array<int, 3>, int> ids;
  const auto id = [&](const std::array<int, 3>& node) {
    auto [at, added] = ids.try_emplace(node, static_cast<int>(input.points.size()) + 1);
    if (added) input.points.push_back({1.0 * node[0], 1.0 * node[1], 1.0 * node[2]});
    return at->second;
  };
  for (const std::array<int, 3>& cell : cells) {
    for (int axis = 0; axis < 3; ++axis) {
      for (const int side : {0, 1}) {
        std::array<int, 3> beyond = cell;
        beyond[axis] += side == 1 ? 1 : -1;
        if (cells.contains(beyond)) continue;
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        const auto corner = [&](int du, int dv) {
          std::array<int, 3> node = cell;
          node[axis] += side;
          node[u] += du;
          node[v] += dv;
          return id(node);
        };
        std::array quad{corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1)};
        if (side == 0) std::swap(quad[1], quad[3]);
        input.triangles.push_back({{quad[0], quad[1], quad[2]}, 1});
        input.triangles.push_back({{quad[0], quad[2], quad[3]}, 1});
      }
    }
  }
  return input;
}

// The classes of an external wrap after its initial flood, before any source has decided.
tfe_wrap_t undecided_wrap(tfe_mesh_t& mesh) {
  tfe_wrap_t wrap = tfe_wrap_context_new(mesh, WrapMode::External, nullptr, nullptr, 0, false);
  EXPECT_EQ(wrap.classes.assign(mesh.tetras.count + 1, kClassNone), kOk);
  EXPECT_EQ(tfe_wrap_init_seeds(mesh, wrap), kOk);
  EXPECT_EQ(tfe_wrap_flood_initial(mesh, wrap), kOk);
  for (const int t : LiveIds(mesh.tetras)) {
    if (wrap.class_of(t) == kClassNone) wrap.class_of(t) = kClassOtherSide;
  }
  return wrap;
}

// Both sources give the pocket to the outside. The voxel shrink-wrap,
// which runs after the surface, decides again every tetrahedron that the surface decides: skipping the surface changes
// no class.
TEST(OutsideSources, TheInputWrappedSurfaceAgreesWithTheShrinkWrap) {
  Root root(block_with_pocket(), {{"resilient_insertion", "yes"}});
  tessiva_mesh_t* wrapped_surface = to_host_mesh(root.host.context, block_with_pocket());
  ASSERT_EQ(tessiva_tfe_session_set_input_wrapped_surface_mesh(root.host.session, wrapped_surface), 0);
  ASSERT_EQ(root.import(), kOk);
  ASSERT_EQ(tfe_subdomain_transfer_pending(*root.subdomain), kOk);
  tfe_mesh_t& mesh = root.mesh();
  ASSERT_EQ(tfe_pipeline_run_steps(mesh, MeshingStep::Boundary), kOk);
  ASSERT_EQ(tfe_wrap_prepare_mesh(mesh), kOk);

  // The host's surface reaches the wrap through the session.
  tfe_wrap_t from_surface = undecided_wrap(mesh);
  ASSERT_EQ(from_surface.input_wrapped_surface, wrapped_surface);
  ASSERT_EQ(tfe_wrap_classify_from_surface(mesh, from_surface), kOk);
  ASSERT_EQ(tfe_wrap_flood_from_class1(mesh, from_surface), kOk);

  tfe_wrap_t by_voxels = undecided_wrap(mesh);
  ASSERT_EQ(tfe_wrap_classify_vsw(mesh, by_voxels), kOk);

  // The sources may differ on tetrahedra within a voxel or two of the surface, which the exact wrap refines.
  const double near = 2 * tfe_wrap_voxel_sizes(mesh, by_voxels).voxel;
  const auto distance_to_surface = [&](const Vec3& p) {
    double least = std::numeric_limits<double>::max();
    for (const int f : LiveIds(mesh.triangles)) {
      const auto [a, b, c] = mesh.triangles.vertices[f];
      least = std::min(least, tfe_geom_point_triangle_distance(p, mesh.point(a), mesh.point(b), mesh.point(c)));
    }
    return std::sqrt(least);
  };
  int outside = 0;
  for (const int t : LiveIds(mesh.tetras)) {
    Vec3 centre;
    for (const int v : mesh.tetras.vertices[t]) centre += mesh.point(v) / 4;
    if (distance_to_surface(centre) < near) continue;
    EXPECT_EQ(from_surface.class_of(t), by_voxels.class_of(t)) << t;
    outside += by_voxels.class_of(t) == kClassSeedSide ? 1 : 0;
  }
  EXPECT_GT(outside, 0);

  ASSERT_EQ(tfe_wrap_classify_vsw(mesh, from_surface), kOk);
  EXPECT_TRUE(std::ranges::equal(from_surface.classes, by_voxels.classes));
}

}  // namespace
}  // namespace tfe::test
