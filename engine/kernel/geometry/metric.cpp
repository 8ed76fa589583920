/*
 * Combines metrics, and derives from one metric the sizes it allows some distance away. A metric
 * is held as a tensor, as three directions with sizes, or as both, with flags that tell which form
 * is current. Most operations decompose their input, work on the sizes along its axes and store
 * the result through tfe_metric_set_axes, which sorts them. The simultaneous intersection works on
 * tensors instead.
 */
#include "kernel/geometry/metric.h"

#include <algorithm>
#include <utility>

namespace tfe {
namespace {

void resize_axes(const tfe_metric_t& source, std::array<double, 3> sizes, tfe_metric_t& out) {
  // Shrinking can take a size below zero, and it is then held at 0.
  for (double& size : sizes) size = size > 0 ? size : 0;
  out = source;
  tfe_metric_set_axes(out, source.directions, sizes);
}

// The tensor in the basis of these vectors: term (i, j) is u_i M u_j.
Tensor in_basis(const Tensor& m, const std::array<Vec3, 3>& u) {
  const auto term = [&](int i, int j) { return dot(u[i], tensor_times(m, u[j])); };
  return {term(0, 0), term(0, 1), term(1, 1), term(0, 2), term(1, 2), term(2, 2)};
}

}  // namespace

// The arrays are taken by value because callers pass the directions of the metric being written,
// and the sort reorders them.
void tfe_metric_set_axes(tfe_metric_t& m, std::array<Vec3, 3> directions, std::array<double, 3> sizes) {
  // Three swaps of neighbours sort three sizes: {3, 2, 1} becomes {2, 3, 1}, {2, 1, 3}, then {1,
  // 2, 3}. Each direction moves with its size.
  for (const int k : {0, 1, 0}) {
    if (sizes[k + 1] < sizes[k]) {
      std::swap(sizes[k], sizes[k + 1]);
      std::swap(directions[k], directions[k + 1]);
    }
  }
  m.directions = directions;
  m.sizes = sizes;
  m.has_axes = true;
  // A tensor computed from the former axes no longer holds.
  m.has_tensor = false;
}

void tfe_metric_decompose(tfe_metric_t& m) {
  if (m.has_axes) return;
  const EigenSystem system = tfe_metric_eigen_sorted(m.tensor);
  m.directions = system.vectors;
  // The values come in decreasing order, so the sizes come out increasing, as tfe_metric_set_axes
  // leaves them. A value of 4 gives a size of 0.5.
  for (int k = 0; k < 3; ++k) m.sizes[k] = inverse_or_unbounded(positive_root(system.values[k]));
  m.has_axes = true;
}

bool tfe_metric_is_finer(tfe_metric_t& a, const tfe_metric_t& b) {
  tfe_metric_decompose(a);
  for (int k = 0; k < 3; ++k) {
    if (square(a.sizes[k]) > tfe_metric_squared_size_along(b, a.directions[k])) return false;
  }
  return true;
}

void tfe_metric_intersect(tfe_metric_t& a, tfe_metric_t& b, tfe_metric_t& out) {
  tfe_metric_decompose(a);
  tfe_metric_decompose(b);

  // The result keeps the axes of b, so the order of the arguments matters. With sizes {1, 2, 4} in
  // b and a size of 2 all round in a, it gets {1, 2, 2}.
  std::array<double, 3> sizes = b.sizes;
  bool changed = false;
  for (int k = 0; k < 3; ++k) {
    const double bound = tfe_metric_squared_size_along(a, b.directions[k]);
    if (square(sizes[k]) > bound) {
      sizes[k] = positive_root(bound);
      changed = true;
    }
  }

  out = b;
  if (changed) tfe_metric_set_axes(out, b.directions, sizes);
}

// In a basis that is orthonormal for the sum of the two metrics, both are diagonal along the same axes and their shares
// of each axis add up to 1; the intersection takes the larger share. Reducing by the sum, not by one of the two, keeps
// the problem well scaled even where one metric is unbounded.
void tfe_metric_intersect_simultaneous(tfe_metric_t& a, tfe_metric_t& b, tfe_metric_t& out) {
  // Both tensors must be obtained before the loop, which reads the tensor fields directly.
  Tensor sum = tfe_metric_get_tensor(b);
  Tensor excess = tfe_metric_get_tensor(a);
  for (std::size_t i = 0; i < sum.size(); ++i) {
    sum[i] += a.tensor[i];
    excess[i] -= b.tensor[i];
  }

  const EigenSystem of_sum = tfe_metric_eigen_sorted(sum);
  std::array<Vec3, 3> basis;
  std::array<Vec3, 3> dual_basis;
  for (int k = 0; k < 3; ++k) {
    const double root = positive_root(of_sum.values[k]);
    // Where the sum is zero neither metric limits the size. The division is skipped there, and the
    // zero dual vector adds nothing to the result.
    if (root > 0) basis[k] = of_sum.vectors[k] / root;
    dual_basis[k] = of_sum.vectors[k] * root;
  }

  // The share of a less that of b lies in [-1, 1]. The shift makes it a positive tensor, as the solver wants.
  constexpr double kShift = 2;
  Tensor reduced = in_basis(excess, basis);
  for (const int diagonal : {0, 2, 5}) reduced[diagonal] += kShift;
  const EigenSystem lead = tfe_metric_eigen_sorted(reduced);

  // The values are sorted, so a largest one of at most 2 means that the share of a exceeds that of
  // b along no axis.
  const bool b_is_finer = lead.values[0] <= kShift;
  const bool a_is_finer = lead.values[2] >= kShift;
  if (b_is_finer || a_is_finer) {
    out = b_is_finer ? b : a;
    return;
  }

  std::array<Vec3, 3> axes;
  std::array<double, 3> shares{};
  for (int k = 0; k < 3; ++k) {
    const Vec3& v = lead.vectors[k];
    axes[k] = v.x * dual_basis[0] + v.y * dual_basis[1] + v.z * dual_basis[2];
    // Shares that add up to 1 and differ by d have (1 + |d|) / 2 as the larger. A value of 2.5
    // gives d = 0.5 and a share of 0.75. The cap stops rounding from pushing a share above 1.
    shares[k] = (1 + std::min(1.0, std::abs(lead.values[k] - kShift))) / 2;
  }
  tfe_metric_set_tensor(out, tensor_from_weights(axes, shares));
}

void tfe_metric_propagate_all_directions(tfe_metric_t& source, const Vec3& /*edge*/, double distance, double factor,
                                         tfe_metric_t& out) {
  tfe_metric_decompose(source);
  std::array<double, 3> sizes = source.sizes;
  for (double& size : sizes) size += distance * factor;
  resize_axes(source, sizes, out);
}

void tfe_metric_propagate_in_direction(tfe_metric_t& source, const Vec3& edge, double /*distance*/, double factor,
                                       tfe_metric_t& out) {
  tfe_metric_decompose(source);
  std::array<double, 3> sizes = source.sizes;
  // An axis grows by the edge's extent along it, whichever way the axis points: an edge (3, 0, 4)
  // with factor 0.5 adds 1.5, 0 and 2 along the unit axes.
  for (int k = 0; k < 3; ++k) sizes[k] += std::abs(dot(source.directions[k], edge)) * factor;
  resize_axes(source, sizes, out);
}

void tfe_metric_grow_sizes(tfe_metric_t& source, const Vec3& edge, double distance, double factor, tfe_metric_t& out) {
  const double growth = distance * factor;
  if (growth <= 0) {
    tfe_metric_propagate_all_directions(source, edge, distance, factor, out);
    return;
  }
  // Only the smallest size grows, and the others are raised to it where they fall short. Sizes {1,
  // 2, 10} with a growth of 2 become {3, 3, 10}.
  const double smallest = tfe_metric_min_size(source) + growth;
  resize_axes(source, {smallest, std::max(source.sizes[1], smallest), std::max(source.sizes[2], smallest)}, out);
}

std::array<double, 3> tfe_metric_sizes_along(const tfe_metric_t& m, const std::array<Vec3, 3>& directions) {
  return {tfe_metric_size_along(m, directions[0]), tfe_metric_size_along(m, directions[1]),
          tfe_metric_size_along(m, directions[2])};
}

void tfe_metric_recover_thin_sizes(tfe_metric_t& source, double distance, double factor, double spacing,
                                   tfe_metric_t& out) {
  if (!tfe_metric_recovers_thin_sizes(distance, factor, spacing)) return;
  // The source is measured along the axes of out, so these must exist first.
  tfe_metric_decompose(out);
  tfe_metric_recover_thin_sizes_along(tfe_metric_sizes_along(source, out.directions), distance, factor, spacing, out);
}

void tfe_metric_recover_thin_sizes_along(const std::array<double, 3>& own, double distance, double factor,
                                         double spacing, tfe_metric_t& out) {
  constexpr double kThinShare = 1 - 1e-6;  // of the spacing: below, a size is thin
  std::array<double, 3> sizes = out.sizes;
  bool changed = false;
  for (int k = 0; k < 3; ++k) {
    if (own[k] >= kThinShare * spacing) continue;
    // The size moves by the whole distance, not by distance x factor, and stays between 0 and the
    // spacing. With spacing 1, distance 0.5 and a positive factor, 0.2 becomes 0.7, which replaces
    // a size of 0.3 in out but not one of 0.9.
    const double recovered = factor > 0 ? std::min(own[k] + distance, spacing) : std::max(own[k] - distance, 0.0);
    if (factor > 0 ? recovered > sizes[k] : recovered < sizes[k]) {
      sizes[k] = recovered;
      changed = true;
    }
  }
  if (changed) tfe_metric_set_axes(out, out.directions, sizes);
}

}  // namespace tfe
