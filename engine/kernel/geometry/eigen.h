// Eigenvalues and eigenvectors of symmetric 3 x 3 tensors.
#pragma once

#include <array>

#include "kernel/geometry/metric_record.h"

namespace tfe {

constexpr std::array<Vec3, 3> kUnitAxes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Each value with its unit vector.
struct EigenSystem {
  std::array<double, 3> values{};
  std::array<Vec3, 3> vectors = kUnitAxes;
};

// What was found of a cubic's roots.
enum class CubicRoots { Failed = 0, Distinct = 1, Double = 2, Triple = 3 };

// The decomposition by decreasing value. A tensor that cannot be resolved gives values of 1 along the unit axes.
EigenSystem tfe_metric_eigen_sorted(const Tensor& tensor);

// The better of the two methods below, unsorted. False, with nothing written, when both fail.
bool tfe_metric_eigen(const Tensor& tensor, EigenSystem& out);

// The closed form, unsorted. A diagonal tensor counts as Distinct; a failure leaves the diagonal and the unit axes.
CubicRoots tfe_metric_eigen_analytic(const Tensor& m, EigenSystem& out);

// The same for a matrix given by its rows.
CubicRoots tfe_geom_eigen3_closed_form(const std::array<Vec3, 3>& rows, EigenSystem& out);

// Subspace iteration, which gives the absolute values. Fails on a singular tensor.
bool tfe_metric_eigen_alt(const Tensor& tensor, EigenSystem& out);

// The real roots of x^3 + c[2] x^2 + c[1] x + c[0], for coefficients of order 1. A double root comes first, twice.
CubicRoots tfe_metric_cubic_roots(const std::array<double, 3>& c, std::array<double, 3>& roots);

// Gram-Schmidt in place. False when the vectors are too nearly dependent; they may then have been changed.
bool tfe_metric_orthonormalise(std::array<Vec3, 3>& vectors);

}  // namespace tfe
