#include "sizing/size_smoothing.h"

#include <optional>
#include <span>

#include "kernel/mesh/ball.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "sizing/domain_sizes.h"
#include "sizing/size_sources.h"

namespace tfe {
namespace {

constexpr int kMaxIterations = 211;

// The status of a vertex. Higher values name the iteration in which it is due.
constexpr std::uint8_t kIgnored = 0;
constexpr std::uint8_t kDormant = 1;  // counts as a neighbour, and wakes when a neighbour changes
constexpr std::uint8_t kFirstStamp = 2;
static_assert(kFirstStamp + kMaxIterations <= UINT8_MAX);

// The last iteration with a strict tolerance, by the share of input volume vertices.
struct ScheduleRow {
  double ratio_above;
  int last_strict_iteration;
};
constexpr std::array<ScheduleRow, 4> tfe_smoothing_schedule{{{0.9, 2}, {0.7, 3}, {0.5, 7}, {0.3, 11}}};
constexpr int kLongestStrictPhase = 21;

// By how much a slope may exceed that of the gradation.
struct ToleranceRow {
  int before_iteration;
  double tolerance;
};
constexpr std::array<ToleranceRow, 3> kStrictTolerances{{{3, 0.07}, {12, 0.05}, {kLongestStrictPhase + 1, 0.02}}};
constexpr double kLooseTolerance = 0.1;

// The search for a slope that the neighbours can agree on moves from the gradation's towards the steepest one found.
constexpr int kSlopeTrials = 13;
constexpr double kSlopeStep = 0.7;
constexpr double kSlopeMargin = 0.0001;

int last_strict_iteration(double input_ratio) {
  for (const ScheduleRow& row : tfe_smoothing_schedule) {
    if (input_ratio > row.ratio_above) return row.last_strict_iteration;
  }
  return kLongestStrictPhase;
}

double strict_tolerance(int iteration) {
  return std::ranges::find_if(kStrictTolerances,
                              [=](const ToleranceRow& row) { return iteration < row.before_iteration; })
      ->tolerance;
}

// The link of a vertex: the first tetrahedron of its ball, and the vertices of the ball that are not ignored, in the
// order of the ball.
struct Link {
  int first_tetra = 0;
  std::span<const int> vertices;
};

// The links of the vertices, each taken from the ball the first time it is asked for. Smoothing changes sizes and
// nothing else, so a ball would come out the same at every iteration and is collected once.
class Links {
 public:
  [[nodiscard]] int prepare(int vertex_count) { return entries_.assign(vertex_count, Entry{}); }

  // Leaves `link` empty when v's ball cannot be collected. The link holds until the next call.
  [[nodiscard]] int of(tfe_mesh_t& mesh, tfe_ball_t& ball, const IdArray<std::uint8_t>& status, int v,
                       std::optional<Link>& link) {
    if (entries_[v].state == State::Unknown) TFE_TRY(collect(mesh, ball, status, v));
    const Entry& entry = entries_[v];
    link.reset();
    if (entry.state == State::Known) {
      link = Link{entry.first_tetra, std::span<const int>(vertices_).subspan(entry.start, entry.count)};
    }
    return kOk;
  }

 private:
  enum class State : std::uint8_t { Unknown, Known, Uncollectable };

  struct Entry {
    State state = State::Unknown;
    int first_tetra = 0;
    int start = 0;  // in vertices_
    int count = 0;
  };

  [[nodiscard]] int collect(tfe_mesh_t& mesh, tfe_ball_t& ball, const IdArray<std::uint8_t>& status, int v) {
    ball.reset();
    ball.centre = v;
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball(mesh, ball, collected));
    Entry& entry = entries_[v];
    if (!collected) {
      entry.state = State::Uncollectable;
      return kOk;
    }
    TFE_TRY(vertices_.reserve_more(ball.vertices.count()));
    entry = {.state = State::Known, .first_tetra = ball.tetras[0], .start = vertices_.count()};
    for (const int w : ball.vertices) {
      if (status[w] != kIgnored) vertices_.push_reserved(w);
    }
    entry.count = vertices_.count() - entry.start;
    return kOk;
  }

  IdArray<Entry> entries_;
  List<int> vertices_;
};

struct Smoothing {
  tfe_mesh_t& mesh;
  IdArray<std::uint8_t> status{};
  tfe_ball_t ball{.state = BALL_OPEN_ALLOWED};
  Links links{};
  List<SizeSource> neighbours{};
};

struct Iteration {
  std::uint8_t stamp;
  double tolerance;
  double largest_excess = 0;  // of a slope next to a given size
  int tried = 0;
  int processed = 0;
  int modified = 0;
};

struct Slopes {
  double steepest_squared = 0;
  bool beside_given_size = false;
};

int prepare(Smoothing& smoothing) {
  tfe_mesh_t& mesh = smoothing.mesh;
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  TFE_TRY(smoothing.status.assign(mesh.vertices.count, kIgnored));
  TFE_TRY(smoothing.links.prepare(mesh.vertices.count));

  for (const int t : LiveIds(mesh.tetras)) {
    if (mesh.tetras.has(t, TetraFlag::Input)) continue;
    for (const int v : mesh.tetras.vertices[t]) smoothing.status[v] = kFirstStamp;
  }
  for (const int v : LiveIds(mesh.vertices)) {
    if (smoothing.status[v] == kFirstStamp || tfe_vertex_is_unsizable(mesh, v)) continue;
    smoothing.status[v] = mesh.vertices.has(v, VertexFlag::Input) ? kDormant : kFirstStamp;
  }
  return kOk;
}

bool may_change(const tfe_mesh_t& mesh, int v) {
  const VertexStore& vertices = mesh.vertices;
  if (vertices.is_surface(v) && !mesh.params.surface.density) return false;
  if (vertices.has(v, VertexFlag::GivenSize) && mesh.params.gradation_mode == GradationMode::WithoutSize) return false;
  return vertices.tetra[v] != 0;
}

// Lists the neighbours of v that count.
int measure_slopes(Smoothing& smoothing, int v, const Link& link, Slopes& slopes) {
  const tfe_mesh_t& mesh = smoothing.mesh;
  const VertexStore& vertices = mesh.vertices;
  smoothing.neighbours.clear();
  for (const int w : link.vertices) {
    const double squared = squared_distance(mesh.point(v), mesh.point(w));
    if (squared > 0) {
      slopes.steepest_squared =
          std::max(slopes.steepest_squared, square(vertices.size[w] - vertices.size[v]) / squared);
    }
    slopes.beside_given_size = slopes.beside_given_size || vertices.has(w, VertexFlag::GivenSize);
    TFE_TRY(smoothing.neighbours.push({.size = vertices.size[w], .distance = std::sqrt(squared)}));
  }
  return kOk;
}

// The sizes that suit all the neighbours under the gentlest slope tried; there may be none.
SizeRange search_size(std::span<const SizeSource> neighbours, double slope, double steepest) {
  const double limit = steepest - kSlopeMargin;
  for (int trial = 1;; ++trial) {
    const SizeRange range = size_range(neighbours, slope);
    slope += kSlopeStep * (limit - slope);
    if (trial == kSlopeTrials || !(range.largest < range.smallest && slope < limit)) return range;
  }
}

void change_size(Smoothing& smoothing, Iteration& iteration, int v, const Link& link, double size) {
  const auto next = static_cast<std::uint8_t>(iteration.stamp + 1);
  VertexStore& vertices = smoothing.mesh.vertices;
  vertices.size[v] = size;
  // A vertex whose place the output gives back exactly stays an input vertex: a new size does not move it.
  if (!vertices.is_surface(v) && !vertices.is_required(v)) vertices.clear(v, VertexFlag::Input);
  smoothing.status[v] = next;
  for (const int w : link.vertices) smoothing.status[w] = next;
  ++iteration.modified;
}

int smooth_vertex(Smoothing& smoothing, Iteration& iteration, int v) {
  tfe_mesh_t& mesh = smoothing.mesh;
  ++iteration.tried;
  std::optional<Link> link;
  TFE_TRY(smoothing.links.of(mesh, smoothing.ball, smoothing.status, v, link));
  if (!link) return kOk;

  const double slope = tfe_size_bounds_in(mesh, link->first_tetra).slope;
  Slopes slopes;
  TFE_TRY(measure_slopes(smoothing, v, *link, slopes));
  if (square(slope + iteration.tolerance) > slopes.steepest_squared) return kOk;

  ++iteration.processed;
  const double steepest = std::sqrt(slopes.steepest_squared);
  if (slopes.beside_given_size) iteration.largest_excess = std::max(iteration.largest_excess, steepest - slope);
  const SizeRange range = search_size(smoothing.neighbours, slope, steepest);
  if (range.smallest <= range.largest && (slopes.beside_given_size || range.largest <= mesh.vertices.size[v])) {
    change_size(smoothing, iteration, v, *link, range.largest);
  }
  return kOk;
}

int run_iteration(Smoothing& smoothing, Iteration& iteration) {
  const tfe_mesh_t& mesh = smoothing.mesh;
  for (int v = 1; v <= mesh.vertices.count; ++v) {
    if (smoothing.status[v] < iteration.stamp || !may_change(mesh, v)) continue;
    TFE_TRY(smooth_vertex(smoothing, iteration, v));
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, iteration.tried));
  }
  return kOk;
}

}  // namespace

int tfe_size_smooth_gradation(tfe_mesh_t& mesh, double input_ratio) {
  if (mesh.params.gradation <= 0 && tfe_domsize_count(mesh) == 0) return kOk;
  Smoothing smoothing{mesh};
  TFE_TRY(prepare(smoothing));
  tfe_mesh_log(mesh, kVerboseStages, "Smoothing sizes on %d vertices\n", mesh.vertices.count);

  const int last_strict = last_strict_iteration(input_ratio);
  int done = 0;
  int modified = 0;
  for (bool again = true; again;) {
    Iteration iteration{.stamp = static_cast<std::uint8_t>(kFirstStamp + done),
                        .tolerance = done <= last_strict ? strict_tolerance(done) : kLooseTolerance};
    TFE_TRY(run_iteration(smoothing, iteration));
    tfe_mesh_log(mesh, kVerboseIterations, "    Modified %d / %d / %d sizes at iteration %d\n", iteration.modified,
                 iteration.processed, iteration.tried, done);
    ++done;
    modified += iteration.modified;
    again = iteration.modified > 0 && done < kMaxIterations &&
            (done <= last_strict || iteration.largest_excess > kLooseTolerance);
  }
  tfe_mesh_log(mesh, kVerboseStages, "    Modified %d sizes in %d iterations\n", modified, done);
  return kOk;
}

}  // namespace tfe
