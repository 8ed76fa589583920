#include "kernel/search/insertion_site.h"

#include "kernel/geometry/proximity.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/stamps.h"
#include "kernel/search/point_location.h"
#include "kernel/search/tetra_gathering.h"

namespace tfe {
namespace {

constexpr int kVerboseHeights = 110;
constexpr int kVerboseCoincidences = 130;

constexpr double kResolutionMargin = 1.001;
constexpr double kBeyondPlane = -1e-14;

// What the search knows of a tetrahedron, as an offset from its first stamp. A tetrahedron only ever rises.
enum class State : std::uint32_t { Queued, Rejected, Touched, Holding, Count };

// Where the point lies from a face of a tetrahedron.
enum class Side { OnFace, Inner, Beyond, Undecided };

// How the examination of a tetrahedron ended.
enum class Outcome { GoOn, DeadEnd, Found };

struct Search {
  tfe_mesh_t& mesh;
  const Vec3 point;
  tfe_intlist_t& pending;
  tfe_intlist_t& touched;
  const double squared_tolerance = square(kResolutionMargin * mesh.params.scaled_resolution);
  const std::uint32_t first_stamp = tfe_mesh_reserve_stamps(mesh.tetras, static_cast<std::uint32_t>(State::Count));

  std::uint32_t stamp_of(State state) const { return first_stamp + static_cast<std::uint32_t>(state); }
  bool has_reached(int t, State state) const { return mesh.tetras.stamp[t] >= stamp_of(state); }
  bool is_new(int t) const { return t != 0 && !has_reached(t, State::Queued); }

  int queue_if_new(int t) const {
    if (!is_new(t)) return kOk;
    mesh.tetras.stamp[t] = stamp_of(State::Queued);
    return pending.push(t);
  }

  // Leaves a tetrahedron of the result as it is.
  int settle(int t, State state) const {
    if (has_reached(t, State::Touched)) return kOk;
    mesh.tetras.stamp[t] = stamp_of(state);
    return state == State::Rejected ? kOk : touched.push(t);
  }
};

// The first of the nearest, when it is within the tolerance.
int nearest_within(const std::array<double, 3>& squared_distances, double squared_tolerance) {
  const auto* nearest = std::min_element(squared_distances.begin(), squared_distances.end());
  return *nearest <= squared_tolerance ? static_cast<int>(nearest - squared_distances.begin()) : kNoPosition;
}

// Queues what lies opposite these vertices from the tetrahedra just gathered around them.
int queue_surroundings(const Search& search, int first_gathered, std::span<const int> vertices) {
  const TetraStore& tetras = search.mesh.tetras;
  for (int i = first_gathered; i < search.touched.count(); ++i) {
    const int t = search.touched[i];
    for (const int v : vertices) {
      const int corner = position_of(tetras.vertices[t], v);
      if (corner != kNoPosition) TFE_TRY(search.queue_if_new(tetras.neighbours[t][corner]));
    }
  }
  return kOk;
}

// When the point meets a corner or a side of this face of t, takes all the tetrahedra around that.
int gather_coincidence(const Search& search, int t, const Triangle& face, bool& met) {
  tfe_mesh_t& mesh = search.mesh;
  const Vec3& p = search.point;
  const Vec3& a = mesh.point(face[0]);
  const Vec3& b = mesh.point(face[1]);
  const Vec3& c = mesh.point(face[2]);
  const int first_gathered = search.touched.count();
  met = true;

  const int corner = nearest_within({squared_distance(p, a), squared_distance(p, b), squared_distance(p, c)},
                                    search.squared_tolerance);
  if (corner != kNoPosition) {
    const int v = face[corner];
    tfe_mesh_log(mesh, kVerboseCoincidences, "FIND : vertex %d\n", v);
    TFE_TRY(tfe_locate_gather_vertex_tetras(mesh, v, t, search.stamp_of(State::Touched), search.touched));
    return queue_surroundings(search, first_gathered, std::array{v});
  }

  const int side = nearest_within({tfe_geom_point_segment_distance(p, a, b), tfe_geom_point_segment_distance(p, b, c),
                                   tfe_geom_point_segment_distance(p, c, a)},
                                  search.squared_tolerance);
  if (side != kNoPosition) {
    const Edge edge = sides_of(face)[side];
    tfe_mesh_log(mesh, kVerboseCoincidences, "FIND : edge %d - %d\n", edge[0], edge[1]);
    TFE_TRY(tfe_locate_gather_edge_tetras(mesh, edge, t, search.stamp_of(State::Touched), search.touched));
    return queue_surroundings(search, first_gathered, edge);
  }

  met = false;
  return kOk;
}

// `face` is wound so that its normal points at the vertex `opposite`.
Side side_of_face(const Search& search, const Triangle& face, int opposite) {
  const tfe_mesh_t& mesh = search.mesh;
  const Vec3& a = mesh.point(face[0]);
  const Vec3& b = mesh.point(face[1]);
  const Vec3& c = mesh.point(face[2]);

  Vec3 foot;
  const bool over_face = tfe_geom_project_point_on_triangle(search.point, a, b, c, nullptr, &foot);
  if (over_face && squared_distance(foot, search.point) <= search.squared_tolerance) return Side::OnFace;

  const Vec3 normal = tfe_geom_triangle_normal(a, b, c);
  const double height = dot(search.point - a, normal);
  if (height <= kBeyondPlane) return Side::Beyond;
  if (over_face) return Side::Inner;

  if (mesh.params.verbose >= kVerboseHeights) tfe_mesh_log(mesh, kVerboseHeights, "Value of do = %.15f\n", height);
  return square(dot(a - mesh.point(opposite), normal)) >= square(height) ? Side::Inner : Side::Undecided;
}

int examine(const Search& search, int t, Outcome& outcome) {
  const Tetra tetra = search.mesh.tetras.vertices[t];
  outcome = Outcome::GoOn;
  int inner_faces = 0;

  for (int i = 0; i < 4; ++i) {
    const Triangle face = inward_face(tetra, i);
    bool met = false;
    TFE_TRY(gather_coincidence(search, t, face, met));
    if (met) break;

    const Side side = side_of_face(search, face, tetra[i]);
    const int neighbour = search.mesh.tetras.neighbours[t][i];
    if (side == Side::Inner) {
      ++inner_faces;
    } else if (side == Side::OnFace) {
      TFE_TRY(search.settle(t, State::Touched));
      TFE_TRY(search.queue_if_new(neighbour));
    } else if (side == Side::Beyond) {
      if (!search.is_new(neighbour)) outcome = Outcome::DeadEnd;
      TFE_TRY(search.queue_if_new(neighbour));
      break;
    }
  }

  if (inner_faces == 4) outcome = Outcome::Found;
  return search.settle(t, inner_faces == 4 ? State::Holding : State::Rejected);
}

// A search that has found nothing and has nowhere to go tries any way out of t.
int step_aside(const Search& search, int t) {
  if (!search.pending.empty() || !search.touched.empty()) return kOk;
  for (const int neighbour : search.mesh.tetras.neighbours[t]) {
    if (search.is_new(neighbour)) return search.queue_if_new(neighbour);
  }
  return kOk;
}

InsertionSite site_found(const Search& search) {
  if (search.touched.empty()) return InsertionSite::NotFound;
  if (search.touched.count() == 1 && search.has_reached(search.touched[0], State::Holding))
    return InsertionSite::Inside;
  return search.pending.empty() ? InsertionSite::Touching : InsertionSite::Unfinished;
}

}  // namespace

int tfe_locate_for_insertion(tfe_mesh_t& mesh, const Vec3& point, int start, tfe_intlist_t& pending,
                             tfe_intlist_t& touched, InsertionSite& site) {
  site = InsertionSite::NotFound;
  touched.clear();
  TFE_TRY(tfe_locate_point(mesh, point, start, false, pending));
  const int first = pending.empty() ? live_start(mesh, start) : pending.pop();
  if (first == 0) return kFailure;

  // The search takes its stamps only now, so that they are above the one that the walk left on its path.
  const Search search{mesh, point, pending, touched};
  TFE_TRY(search.queue_if_new(first));
  while (!pending.empty()) {
    const int t = pending.pop();
    Outcome outcome = Outcome::DeadEnd;
    if (!search.has_reached(t, State::Rejected)) TFE_TRY(examine(search, t, outcome));
    if (outcome == Outcome::Found) break;
    if (outcome == Outcome::DeadEnd) TFE_TRY(step_aside(search, t));
  }
  site = site_found(search);
  return kOk;
}

}  // namespace tfe
