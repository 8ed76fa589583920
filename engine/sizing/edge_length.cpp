#include "sizing/edge_length.h"

#include "kernel/geometry/metric.h"
#include "sizing/size_bounds.h"

namespace tfe {
namespace {

// Below this level a piece of the segment is always split.
constexpr int kFirstAcceptingLevel = 4;

// Bounds the recursion whatever metric_subsegment_level says: halving no longer changes a double.
constexpr int kDeepestLevel = 64;

// Where the host is asked when it has no opinion at the midpoint, as the share of the piece that lies beyond the point.
constexpr std::array<double, 4> tfe_subsegment_resample_fractions{0.25, 0.75, 0.125, 0.875};

// A piece is worth resampling when it is this many times the length at which splitting stops.
constexpr double kResampleFactor = 3;

// At the first accepting levels, a piece above these tolerances belongs to a segment too long for precision to matter.
using tfe_subsegment_tolerances = std::array<double, 3>;

struct IsotropicField {
  using Size = double;

  // Lengths are compared by their squares.
  static constexpr tfe_subsegment_tolerances kTolerances{0.0351, 0.008789, 0.0021972};
  static double comparable(double length) { return square(length); }

  static double length(const Vec3& p1, double h1, const Vec3& p2, double h2) {
    return distance(p1, p2) * (1 / h1 + 1 / h2) / 2;
  }

  static int sample(const tfe_mesh_t& mesh, const Vec3& p, double& size, bool& found) {
    TFE_TRY(tfe_size_ask_host(mesh, p, size));
    found = size > 0;
    if (found) size = tfe_size_global_bounds(mesh).clamp(size, /*apply_upper=*/true);
    return kOk;
  }
};

struct AnisotropicField {
  using Size = Tensor;

  static constexpr tfe_subsegment_tolerances kTolerances{0.1875, 0.09375, 0.046875};
  static double comparable(double length) { return length; }

  static double length(const Vec3& p1, const Tensor& m1, const Vec3& p2, const Tensor& m2) {
    return std::sqrt(tfe_metric_mean_length2(p1, p2, m1, m2));
  }

  static int sample(const tfe_mesh_t& mesh, const Vec3& p, Tensor& size, bool& found) {
    tfe_metric_t metric;
    TFE_TRY(tfe_size_ask_host(mesh, p, metric));
    found = !tfe_metric_is_empty(metric);
    if (!found) return kOk;
    tfe_metric_clamp(mesh, metric, mesh.params.min_size, mesh.params.max_size, /*apply_upper=*/true);
    size = tfe_metric_get_tensor(metric);
    return kOk;
  }
};

// Sums the length of a segment over pieces, which it splits at the points where it asks the host.
template <typename Field>
class Integration {
 public:
  struct End {
    Vec3 point;
    typename Field::Size size;
  };

  explicit Integration(const tfe_mesh_t& mesh)
      : mesh_(mesh),
        last_level_(std::min(mesh.params.metric_subsegment_level, kDeepestLevel)),
        short_piece_(Field::comparable(mesh.params.metric_subsegment_length)) {}

  int measure(const End& a, const End& b, double& length) {
    TFE_TRY(add(a, b, 0));
    length = sum_;
    return kOk;
  }

 private:
  int add(const End& a, const End& b, int level) {
    const double length = Field::length(a.point, a.size, b.point, b.size);
    const double measure = Field::comparable(length);
    End middle{};
    bool found = false;
    if (!is_accepted(measure, level)) {
      const bool resample = level < kFirstAcceptingLevel || measure > Field::comparable(kResampleFactor) * short_piece_;
      TFE_TRY(sample_between(a.point, b.point, resample, middle, found));
    }
    if (!found) {
      sum_ += length;
      return kOk;
    }
    TFE_TRY(add(a, middle, level + 1));
    return add(middle, b, level + 1);
  }

  bool is_accepted(double measure, int level) const {
    if (level > last_level_) return true;
    if (level < kFirstAcceptingLevel) return false;
    const auto row = static_cast<std::size_t>(level - kFirstAcceptingLevel);
    return (row < Field::kTolerances.size() && measure > Field::kTolerances[row]) || measure < short_piece_;
  }

  int sample_between(const Vec3& p1, const Vec3& p2, bool resample, End& sample, bool& found) const {
    sample.point = (p1 + p2) / 2;
    TFE_TRY(Field::sample(mesh_, sample.point, sample.size, found));
    for (const double fraction : tfe_subsegment_resample_fractions) {
      if (found || !resample) break;
      sample.point = p1 + (p2 - p1) * (1 - fraction);
      TFE_TRY(Field::sample(mesh_, sample.point, sample.size, found));
    }
    return kOk;
  }

  const tfe_mesh_t& mesh_;
  const int last_level_;
  const double short_piece_;
  double sum_ = 0;
};

}  // namespace

int tfe_size_edge_length_adaptive(const tfe_mesh_t& mesh, const Vec3& p1, std::span<const double> s1, const Vec3& p2,
                                  std::span<const double> s2, double& length) {
  if (mesh.params.is_anisotropic()) {
    return Integration<AnisotropicField>(mesh).measure({p1, to_tensor(s1)}, {p2, to_tensor(s2)}, length);
  }
  if (s1[0] > 0 && s2[0] > 0) return Integration<IsotropicField>(mesh).measure({p1, s1[0]}, {p2, s2[0]}, length);
  length = 0;
  return kOk;
}

}  // namespace tfe
