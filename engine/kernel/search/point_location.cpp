#include "kernel/search/point_location.h"

#include "kernel/mesh/messages.h"
#include "kernel/mesh/stamps.h"

namespace tfe {
namespace {

constexpr double kRelativeTolerance = 1e-14;
constexpr double kClearlyInside = 1e-5;   // a sub-volume from which the point is off that face
constexpr double kNearlyInside = -1e-11;  // one that the robust search is content with

// One search for a point. It ends because it never enters a tetrahedron twice.
struct Walk {
  tfe_mesh_t& mesh;
  const Vec3 point;
  const std::uint32_t stamp = tfe_mesh_next_tet_stamp(mesh);

  bool can_enter(int t) const { return t != 0 && mesh.tetras.stamp[t] != stamp; }

  // The first neighbour not yet entered from this face on, 0 when there is none.
  int fresh_neighbour(int t, int first_face) const {
    for (int face = first_face; face < 4; ++face) {
      const int neighbour = mesh.tetras.neighbours[t][face];
      if (can_enter(neighbour)) return neighbour;
    }
    return 0;
  }

  // Enters t, and tells the first face that the point lies beyond by more than the tolerance; 4 when there is none.
  // Most steps of a walk end before the last sub-volume is needed.
  template <typename Tolerance>
  int enter(int t, Tolerance tolerance_of) const {
    mesh.tetras.prefetch_neighbours(t);
    mesh.tetras.stamp[t] = stamp;
    const Tetra& tetra = mesh.tetras.vertices[t];
    const Vec3& a = mesh.point(tetra[0]);
    const Vec3& b = mesh.point(tetra[1]);
    const Vec3& c = mesh.point(tetra[2]);
    const Vec3& d = mesh.point(tetra[3]);
    const double limit = -tolerance_of(a, b, c, d);
    if (tfe_geom_orient3d(point, b, c, d) < limit) return 0;
    if (tfe_geom_orient3d(a, point, c, d) < limit) return 1;
    if (tfe_geom_orient3d(a, b, point, d) < limit) return 2;
    if (tfe_geom_orient3d(a, b, c, point) < limit) return 3;
    return 4;
  }

  struct End {
    int tetra;
    bool beyond_a_face;
  };

  // Goes on from t for as long as a face leads on.
  template <typename Tolerance>
  End follow(int t, Tolerance tolerance_of) const {
    while (true) {
      const int face = enter(t, tolerance_of);
      const int next = fresh_neighbour(t, face);
      if (next == 0) return {t, face < 4};
      t = next;
    }
  }
};

constexpr auto kToleranceByVolume = [](const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  return kRelativeTolerance * tfe_geom_orient3d(a, b, c, d);
};

constexpr auto kToleranceByExtent = [](const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  const Vec3 low = min_per_axis(min_per_axis(a, b), min_per_axis(c, d));
  const Vec3 high = max_per_axis(max_per_axis(a, b), max_per_axis(c, d));
  const double side = max_component(high - low);
  return std::max(kClearlyInside, kRelativeTolerance * (side * side * side));
};

// The tetrahedra that a robust search has still to try.
struct Candidates {
  const Walk& walk;
  tfe_intlist_t& stack;
  int unscanned = walk.mesh.tetras.count;

  int pop() const {
    while (!stack.empty()) {
      if (const int t = stack.pop(); walk.can_enter(t)) return t;
    }
    return 0;
  }

  int restart() {
    while (unscanned > 0 && (walk.mesh.tetras.is_deleted(unscanned) || !walk.can_enter(unscanned))) --unscanned;
    return unscanned;
  }
};

// Finds the tetrahedron whose smallest sub-volume is the largest, among those around the point when one of them holds
// it and else among all.
int find_best_tetra(const Walk& walk, int start, tfe_intlist_t& stack, int& best) {
  const TetraStore& tetras = walk.mesh.tetras;
  Candidates candidates{walk, stack};
  double best_volume = -kInfinity;

  for (int next = start; next != 0;) {
    const auto [t, beyond_a_face] = walk.follow(next, kToleranceByExtent);
    next = beyond_a_face ? walk.fresh_neighbour(t, 0) : 0;
    if (next != 0) continue;

    const std::array<double, 4> volumes = sub_volumes(walk.mesh, tetras.vertices[t], walk.point);
    const double smallest = std::ranges::min(volumes);
    if (smallest > best_volume) {
      best = t;
      best_volume = smallest;
    }
    if (smallest >= kClearlyInside) break;

    for (int face = 0; face < 4; ++face) {
      const int neighbour = tetras.neighbours[t][face];
      if (volumes[face] <= kClearlyInside && walk.can_enter(neighbour)) TFE_TRY(stack.push(neighbour));
    }
    next = candidates.pop();
    if (next == 0 && best_volume < kNearlyInside) next = candidates.restart();
  }
  return kOk;
}

int report_bogus_data(const tfe_mesh_t& mesh) {
  tfe_mesh_log(mesh, kVerboseAlways, "Internal error : Input mesh probably contains bogus data\n");
  tfe_mesh_send_message(mesh, -kMessageError, "");
  return kFailure;
}

}  // namespace

int tfe_locate_walk(tfe_mesh_t& mesh, const Vec3& point, int start) {
  const int first = live_start(mesh, start);
  return first == 0 ? 0 : Walk{mesh, point}.follow(first, kToleranceByVolume).tetra;
}

int tfe_locate_point(tfe_mesh_t& mesh, const Vec3& point, int start, bool robust, tfe_intlist_t& found) {
  if (!mesh.tetras.stamp.exists()) return kFailure;
  found.clear();
  const Walk walk{mesh, point};
  const int first = live_start(mesh, start);

  if (!robust) {
    // No comparison finds a point that is not a number beyond a face.
    if (first == 0 || !is_finite(point)) return kOk;
    const auto [t, beyond_a_face] = walk.follow(first, kToleranceByExtent);
    return beyond_a_face ? kOk : found.push(t);
  }

  int best = 0;
  const int status = find_best_tetra(walk, first, found, best);
  found.clear();
  TFE_TRY(status);
  return best == 0 ? report_bogus_data(mesh) : found.push(best);
}

}  // namespace tfe
