/*
 * Measures how thin tetrahedra are and gathers the thin ones of a component by shooting rays
 * inward from faces. ThinSearch carries the state between the steps: growth from a triangle fills
 * grown, marks triangles it reached in done_faces and notes a starting triangle without a usable
 * normal in degenerate, while the pocket and pinch steps add straight to selection. Growth neither
 * empties grown nor moves it into the selection, so both are left to its caller. The pocket step
 * reads the stamps that its flood leaves behind, which serve only until the next flood draws a new
 * one.
 */
#include "wrapping/thin_parts.h"

#include <algorithm>
#include <bit>

#include "kernel/domains/colouring.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

// A pocket whose tetrahedra are all lower than this many tolerances is thin enough to follow the selection round it.
constexpr double kPocketHeightFactor = 2;

// The normal is usable only when doubled_area reaches kMinDoubledArea, so the area is tested
// before any height is measured.
struct FaceFrame {
  Triangle corners;
  int apex = 0;  // the corner of the tetrahedron off the face
  Vec3 normal;   // inward, of unit length
  double doubled_area = 0;
};

FaceFrame frame_of(const tfe_mesh_t& mesh, int t, int face) {
  const Tetra& corners = mesh.tetras.vertices[t];
  FaceFrame frame{.corners = inward_face(corners, face), .apex = corners[face]};
  const Triangle& f = frame.corners;
  frame.doubled_area = tfe_geom_triangle_normal(mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]), frame.normal);
  return frame;
}

// How far the apex lies from the face, along its normal.
double height_over(const tfe_mesh_t& mesh, const FaceFrame& frame) {
  return std::abs(dot(mesh.point(frame.apex) - mesh.point(frame.corners[0]), frame.normal));
}

// Needs no unit normal, so it can run before a frame is built. A face of exactly zero area
// measures 0 and passes, which lets tfe_ideal_grow_selection go on to record it as degenerate.
bool is_thin_over(const tfe_mesh_t& mesh, int t, const Triangle& face, double tolerance) {
  const int apex = vertex_off(mesh.tetras.vertices[t], face);
  return tfe_point_plane_dist2(mesh.point(apex), mesh.point(face[0]), mesh.point(face[1]), mesh.point(face[2])) <=
         square(tolerance);
}

int face_of(const tfe_mesh_t& mesh, int t, const Triangle& face) {
  return position_of(mesh.tetras.vertices[t], vertex_off(mesh.tetras.vertices[t], face));
}

bool is_degenerate_hit(const tfe_mesh_t& mesh, const RayHit& hit) {
  const Triangle f = inward_face(mesh.tetras.vertices[hit.tetra], hit.face);
  return 2 * tfe_geom_triangle_area(mesh, f) < kMinDoubledArea;
}

// Whether what grew from `face` reaches a surface triangle other than it, or touches the selection. The triangles so
// reached start no growth of their own.
int accept_growth(tfe_mesh_t& mesh, const Triangle& face, ThinSearch& search, bool& accepted) {
  accepted = false;
  const TetraStore& tetras = mesh.tetras;
  for (const int g : search.grown) {
    for (int j = 0; j < 4; ++j) {
      const Triangle side = inward_face(tetras.vertices[g], j);
      if (match::AnyOrder::same(side, face) || tfe_mesh_tetra_face_id(mesh, g, j) == 0) continue;
      accepted = true;
      TFE_TRY(search.done_faces.insert(side));
    }
    // Tested after all four sides, so that each surface triangle of g is marked done, not just the
    // first. Tetrahedra later in grown are then not examined, and their triangles stay unmarked.
    if (accepted) return kOk;
    for (const int n : tetras.neighbours[g]) {
      if (n != 0 && search.selection.contains(n)) {
        accepted = true;
        return kOk;
      }
    }
  }
  return kOk;
}

}  // namespace

// Squares the projection on the unscaled normal and divides by its squared length, which avoids a
// square root. With a = (0,0,0), b = (2,0,0), c = (0,2,0) and p = (0,0,3), n is (0,0,4), so the
// result is 12 * 12 / 16 = 9. A triangle without area gives 0.
double tfe_point_plane_dist2(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 n = cross(b - a, c - a);
  const double n2 = squared_norm(n);
  return n2 > 0 ? square(dot(p - a, n)) / n2 : 0;
}

// A height is three times the volume over the area of its face, so the largest face gives the
// least. For the corner tetrahedron with three unit edges along the axes, triple_volume is 0.5;
// the three right-angled faces of area 0.5 give 1 and the slanted one of about 0.866 gives about
// 0.577, which is returned.
double tfe_tetra_min_height(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
  const double triple_volume = std::abs(tfe_geom_orient3d(p0, p1, p2, p3)) / 2;
  double least = kInfinity;
  for (const auto& [a, b, c] : {std::array{p0, p1, p2}, {p1, p2, p3}, {p2, p0, p3}, {p0, p1, p3}}) {
    least = std::min(least, triple_volume / tfe_geom_triangle_area(a, b, c));
  }
  return least;
}

// The ball must surround a corner of the face. The second entry is filled only when the first is,
// so a caller need test only the first for 0 to know that the set has no tetrahedron on this face.
std::array<int, 2> tfe_ideal_face_candidates(const tfe_mesh_t& mesh, const tfe_ball_t& ball, const Triangle& face,
                                             const tfe_intset_t& set) {
  const TetraStore& tetras = mesh.tetras;
  int holder = 0;
  for (const int t : ball.tetras) {
    if (std::popcount(positions_of(tetras.vertices[t], face)) == 3 && set.contains(t)) holder = t;
  }
  if (holder == 0) return {0, 0};
  const int across = tetras.neighbours[holder][face_of(mesh, holder, face)];
  return {holder, across != 0 && set.contains(across) ? across : 0};
}

int tfe_ideal_flood_component(tfe_mesh_t& mesh, int seed, tfe_intlist_t& component) {
  TFE_TRY(component.assign(1, seed));
  TFE_TRY(tfe_mesh_flood_fill_tetra(mesh, component));
  // The fill also takes the first tetrahedra of other domains that no triangle separates from it.
  const int domain = mesh.tetras.domain_of(seed);
  const auto end =
      std::remove_if(component.begin(), component.end(), [&](int t) { return mesh.tetras.domain_of(t) != domain; });
  component.truncate(static_cast<int>(end - component.begin()));
  return kOk;
}

int tfe_ideal_probe_face(tfe_mesh_t& mesh, double tolerance, int t, int face, const tfe_intset_t& eligible,
                         tfe_intset_t& found, tfe_intlist_t& crossed) {
  const FaceFrame frame = frame_of(mesh, t, face);
  if (frame.doubled_area < kMinDoubledArea || height_over(mesh, frame) > tolerance) return kOk;
  const auto take_crossed = [&](const RayHit& hit, const tfe_intlist_t& path) {
    // A ray that ends without a hit, or hits a triangle that does not face it squarely enough,
    // proves no thin layer, so nothing on its path is taken.
    if (!hit.found() || hit.cosine > kFacingCosine) return kOk;
    for (const int p : path) {
      if (eligible.contains(p)) TFE_TRY(found.insert(p));
    }
    return kOk;
  };
  return tfe_ideal_shoot_face_rays(mesh, t, face, frame.normal, tolerance, crossed, take_crossed);
}

int tfe_ideal_grow_selection(tfe_mesh_t& mesh, const GrowthVariant& variant, const Triangle& face, ThinSearch& search,
                             bool& accepted) {
  accepted = false;
  if (variant.ignores_cube_corners && touches_cube_corner(mesh, face)) return kOk;
  bool collected = false;
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, search.ball, face[0], collected));
  const tfe_intset_t& component = *search.component;
  const std::array<int, 2> candidates = tfe_ideal_face_candidates(mesh, search.ball, face, component);
  if (candidates[0] == 0) return kOk;

  int bad_normals = 0;
  // Both sides of the triangle are tried, since the component may hold a tetrahedron on each; the
  // second candidate can be 0.
  for (const int c : candidates) {
    if (c == 0 || !is_thin_over(mesh, c, face, search.tolerance)) continue;
    const int k = face_of(mesh, c, face);
    if (tfe_mesh_tetra_face_id(mesh, c, k) == 0) continue;
    const FaceFrame frame = frame_of(mesh, c, k);
    if (frame.doubled_area < kMinDoubledArea) {
      // No ray can start without a normal. The triangle is kept for
      // tfe_ideal_absorb_pinched_tetras, which may still take the tetrahedron on it.
      ++bad_normals;
      if (const int f = tfe_mesh_find_surface_triangle(mesh, face); f != 0) TFE_TRY(search.degenerate.insert(f));
      continue;
    }
    if (height_over(mesh, frame) > search.tolerance) continue;
    const auto grow_along = [&](const RayHit& hit, const tfe_intlist_t& path) {
      if (!hit.found() || hit.cosine > kFacingCosine) return kOk;
      if (variant.ignores_cube_corners &&
          touches_cube_corner(mesh, inward_face(mesh.tetras.vertices[hit.tetra], hit.face))) {
        return kOk;
      }
      if (is_degenerate_hit(mesh, hit)) ++bad_normals;
      if (path.empty()) return kOk;
      TFE_TRY(search.grown.insert(c));
      for (const int p : path) {
        if (component.contains(p)) TFE_TRY(search.grown.insert(p));
      }
      return kOk;
    };
    TFE_TRY(tfe_ideal_shoot_face_rays(mesh, c, k, frame.normal, search.tolerance, search.crossed, grow_along));
  }

  TFE_TRY(accept_growth(mesh, face, search, accepted));
  if (!accepted && bad_normals > 0) {
    tfe_mesh_log(mesh, kVerboseDetails, "%d triangles prevents (because of bad normal)\n", bad_normals);
  }
  return kOk;
}

int tfe_ideal_flood_outside_selection(tfe_mesh_t& mesh, tfe_intlist_t& tetras, const tfe_intset_t& excluded) {
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TetraStore& store = mesh.tetras;
  const std::uint32_t stamp = tfe_mesh_next_tet_stamp(mesh);
  for (const int t : tetras) store.stamp[t] = stamp;
  // The list is both result and queue: it grows while it is walked, so it is indexed and its count
  // read again at each turn.
  for (int i = 0; i < tetras.count(); ++i) {
    const int t = tetras[i];
    for (int j = 0; j < 4; ++j) {
      const int m = store.neighbours[t][j];
      if (m == 0 || store.is_deleted(m) || store.stamp[m] == stamp || excluded.contains(m)) continue;
      if (tfe_mesh_tetra_face_id(mesh, t, j) != 0) continue;
      store.stamp[m] = stamp;
      TFE_TRY(tetras.push(m));
    }
  }
  return kOk;
}

int tfe_ideal_fill_enclosed_pockets(tfe_mesh_t& mesh, ThinSearch& search) {
  const tfe_intset_t& component = *search.component;
  tfe_intset_t& selection = search.selection;
  const TetraStore& tetras = mesh.tetras;
  tfe_intset_t accepted;
  tfe_intset_t visited;
  tfe_intlist_t region;
  for (const int c : component) {
    if (selection.contains(c) || accepted.contains(c) || visited.contains(c)) continue;
    TFE_TRY(region.assign(1, c));
    TFE_TRY(tfe_ideal_flood_outside_selection(mesh, region, selection));
    // Read before the next flood draws a fresh stamp; until then it tells the tetrahedra of this
    // region from all others.
    const std::uint32_t in_region = tetras.stamp[c];
    for (const int t : region) TFE_TRY(visited.insert(t));

    bool thin = true;
    int openings = 0;
    for (const int t : region) {
      if (tfe_tetra_min_height(mesh, t) > kPocketHeightFactor * search.tolerance) {
        thin = false;
        break;
      }
      for (const int n : tetras.neighbours[t]) {
        // The flood stops at surface triangles too, so a neighbour can be outside both region and
        // selection. One such neighbour is enough to keep the region out; a side with no neighbour
        // does not count.
        if (n != 0 && tetras.stamp[n] != in_region && !selection.contains(n)) ++openings;
      }
    }
    if (!thin || openings > 0) continue;
    for (const int t : region) TFE_TRY(accepted.insert(t));
  }
  // Added only after the loop, so that one pocket's acceptance cannot change how the next is
  // flooded or judged.
  for (const int t : accepted) TFE_TRY(selection.insert(t));
  return kOk;
}

int tfe_ideal_absorb_pinched_tetras(tfe_mesh_t& mesh, int domain, ThinSearch& search, bool& changed) {
  changed = false;
  const TetraStore& tetras = mesh.tetras;
  tfe_intset_t& selection = search.selection;
  tfe_intset_t pinched;
  tfe_intset_t absorbed_triangles;
  do {
    pinched.clear();
    absorbed_triangles.clear();
    for (const int f : search.degenerate) {
      int positive = 0;
      int negative = 0;
      TFE_TRY(tfe_mesh_triangle_tetras(mesh, mesh.triangles.vertices[f], true, positive, negative));
      const int t = positive != 0 && tetras.domain_of(positive) == domain ? positive : negative;
      if (t == 0 || tetras.domain_of(t) != domain || selection.contains(t)) continue;

      // A side without a neighbour counts in neither number. With four neighbours, one selected,
      // and a single surface triangle, free is 3 and on_surface is 1, so t is pinched; with none
      // selected, free is 4 and it is not.
      int free = 0;
      int on_surface = 0;
      for (int j = 0; j < 4; ++j) {
        const int n = tetras.neighbours[t][j];
        if (n == 0) continue;
        free += selection.contains(n) ? 0 : 1;
        on_surface += tfe_mesh_tetra_face_id(mesh, t, j) != 0 ? 1 : 0;
      }
      const bool is_pinched = on_surface >= 3 || (on_surface == 2 && free == 2) || (on_surface == 1 && free == 3);
      if (!is_pinched) continue;
      TFE_TRY(pinched.insert(t));
      TFE_TRY(absorbed_triangles.insert(f));
    }
    // Inserted after the round, so that its tests all see the same selection. The additions lower
    // free for their neighbours, which may be pinched in the next round; each further round needs
    // a newly selected tetrahedron, so the loop ends.
    for (const int t : pinched) TFE_TRY(selection.insert(t));
    changed = changed || !pinched.empty();
    for (const int f : absorbed_triangles) search.degenerate.remove(f);
  } while (!pinched.empty());
  return kOk;
}

}  // namespace tfe
