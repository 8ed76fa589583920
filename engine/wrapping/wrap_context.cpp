/*
 * Sets up the context of a wrap from the mesh parameters and answers the questions its stages
 * share: which triangles it looks through, how two triangles are angled and what lies out at the
 * bounding box. The tests only read the mesh, and the distance test scales with its resolution.
 */
#include "wrapping/wrap_context.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/domains/domain_table.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/tetra_links.h"

namespace tfe {
namespace {

constexpr double kInputBoxMarginResolutions = 10;

}  // namespace

tfe_wrap_t tfe_wrap_context_new(const tfe_mesh_t& mesh, WrapMode mode, const tfe_intlist_t* seeds,
                                const tfe_intlist_t* opposite, int domain, bool create_surface) {
  tfe_wrap_t wrap;
  wrap.mode = mode;
  wrap.domain = domain;
  wrap.options = mesh.params.wrap;
  // The options are a copy, so clearing the penalty here leaves the mesh parameters as they were.
  if (mode != WrapMode::External) {
    wrap.options.avoid_external_surfaces = false;
    wrap.options.avoid_external_surfaces_effort = 0;
  } else {
    wrap.input_wrapped_surface = mesh.params.input_wrapped_surface;
  }
  wrap.seeds = seeds;
  wrap.opposite = opposite;
  wrap.create_surface = create_surface;
  // Without transparency every face triangle blocks, artificial or not.
  wrap.transparency = mode != WrapMode::Corrective;
  return wrap;
}

// The domains first: most triangles fail there, without a lookup in the face hash.
bool tfe_wrap_face_is_transparent_checked(const tfe_mesh_t& mesh, int f) {
  const auto [first, second] = mesh.triangles.side_domains[f];
  const auto artificial = [&](int domain) { return domain != 0 && tfe_tags_all_artificial(mesh, domain); };
  // With 7 artificial and 8 not, sides (7, 0) and (7, 7) go on to the lookup, while (7, 8) and (0,
  // 0) fail.
  if (!((artificial(first) || first == 0) && (artificial(second) || second == 0) && (first != 0 || second != 0))) {
    return false;
  }
  return tfe_mesh_find_surface_triangle(mesh, mesh.triangles.vertices[f]) != 0;
}

double tfe_wrap_dihedral_angle(const tfe_mesh_t& mesh, const Triangle& first, const Triangle& second) {
  const double cosine = dot(tfe_geom_triangle_normal(mesh, first), tfe_geom_triangle_normal(mesh, second));
  // Rounding can take the cosine just past 1, where acos would give NaN. Equal normals give 0
  // degrees, opposite ones 180.
  return std::acos(std::clamp(cosine, -1.0, 1.0)) * (180 / std::numbers::pi);
}

double tfe_wrap_resolution(const tfe_mesh_t& mesh) { return mesh.params.scaled_resolution; }

bool tfe_wrap_outside_input_box(const tfe_mesh_t& mesh, int v) {
  const double margin = kInputBoxMarginResolutions * tfe_wrap_resolution(mesh);
  const Vec3& p = mesh.point(v);
  const Box& box = mesh.input_box;
  // With a resolution of 0.01 the margin is 0.1, and a box ending at x = 5 leaves out only points
  // beyond 5.1.
  return p.x < box.min.x - margin || p.y < box.min.y - margin || p.z < box.min.z - margin || p.x > box.max.x + margin ||
         p.y > box.max.y + margin || p.z > box.max.z + margin;
}

bool tfe_wrap_touches_bounding_box(const tfe_mesh_t& mesh, int t) {
  // One such vertex is enough. A surface vertex never counts, however far out it lies.
  return std::ranges::any_of(mesh.tetras.vertices[t], [&](int v) {
    const VertexKind kind = mesh.vertices.kind(v);
    return kind == VertexKind::CubeCorner || (kind != VertexKind::Surface && tfe_wrap_outside_input_box(mesh, v));
  });
}

}  // namespace tfe
