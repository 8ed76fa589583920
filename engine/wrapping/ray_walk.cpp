#include "wrapping/ray_walk.h"

#include "kernel/geometry/proximity.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/tetra_links.h"

namespace tfe {
namespace {

// The end of the ray may lie on a face: such a face still counts as one to leave through.
constexpr double kBeyondFace = 1e-8;

struct Ray {
  Vec3 origin;
  Vec3 target;
};

// Of the faces that the end of the ray lies beyond, the one that the ray crosses most squarely: the least of the three
// volumes that the ray forms with the face's sides is the largest there. Ties keep the lower face.
int exit_face(const tfe_mesh_t& mesh, int t, int entry, std::uint32_t stamp, const Ray& ray) {
  const TetraStore& tetras = mesh.tetras;
  const Tetra& corners = tetras.vertices[t];
  const Vec3 along = ray.target - ray.origin;
  int best = kNoPosition;
  double best_margin = -kInfinity;
  int candidates = 0;
  for (int face = 0; face < 4; ++face) {
    if (face == entry) continue;
    const int next = tetras.neighbours[t][face];
    if (next != 0 && tetras.stamp[next] == stamp) continue;
    const Triangle f = inward_face(corners, face);
    if (!(tfe_geom_orient3d(mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]), ray.target) < kBeyondFace)) continue;
    ++candidates;
    const Vec3 a = mesh.point(f[0]) - ray.origin;
    const Vec3 b = mesh.point(f[1]) - ray.origin;
    const Vec3 c = mesh.point(f[2]) - ray.origin;
    const double margin = std::min({dot(along, cross(a, b)), dot(along, cross(b, c)), dot(along, cross(c, a))});
    if (candidates == 1 || margin > best_margin) {
      best = face;
      best_margin = margin;
    }
  }
  return best;
}

void record_hit(const tfe_mesh_t& mesh, int t, int face, int triangle, const Ray& ray, const Vec3& direction,
                RayHit& hit) {
  const Triangle f = inward_face(mesh.tetras.vertices[t], face);
  hit.tetra = t;
  hit.face = face;
  hit.triangle = triangle;
  tfe_geom_point_triangle_distance(ray.origin, mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]), &hit.point);
  Vec3 normal;
  tfe_geom_triangle_normal(mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]), normal);
  hit.cosine = dot(normal, direction);
}

}  // namespace

int tfe_walk_ray(tfe_mesh_t& mesh, int start, int start_face, const Vec3& origin, const Vec3& direction,
                 double distance, const RayWalkOptions& options, RayHit& hit, tfe_intlist_t* crossed) {
  hit = {};
  if (crossed != nullptr) crossed->clear();
  if (start == 0) return kOk;
  TetraStore& tetras = mesh.tetras;
  if (!tetras.neighbours.exists() || !tetras.stamp.exists()) return kFailure;

  const Ray ray{origin, origin + distance * direction};
  const std::uint32_t stamp = tfe_mesh_next_tet_stamp(mesh);
  if (const int behind = tetras.neighbours[start][start_face]; behind != 0) tetras.stamp[behind] = stamp;

  int t = start;
  int entry = start_face;
  for (int step = 0; step < kRayWalkMaxSteps; ++step) {
    tetras.stamp[t] = stamp;
    if (crossed != nullptr) TFE_TRY(crossed->push(t));

    const int face = exit_face(mesh, t, entry, stamp, ray);
    if (face == kNoPosition) return kOk;  // the ray ends in t

    const int triangle = tfe_mesh_tetra_face_id(mesh, t, face);
    if (triangle != 0 && (options.passes == nullptr || !options.passes(mesh, triangle))) {
      record_hit(mesh, t, face, triangle, ray, direction, hit);
      return kOk;
    }

    const int next = tetras.neighbours[t][face];
    if (next == 0) return kOk;
    entry = position_of(tetras.neighbours[next], t);
    if (entry == kNoPosition) entry = 3;
    t = next;
  }
  return kOk;
}

}  // namespace tfe
