/*
 * Provides a vector of three doubles with its arithmetic, products, lengths and comparisons, all
 * as free functions on plain values. The compound assignments go through the binary operators, and
 * lengths and distances go through the dot product. Squared forms stand beside the rooted ones, so
 * that comparisons can do without the square root.
 */
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tfe {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// same_bits reads this type as three 64-bit words, so it must stay trivially copyable and hold
// just three doubles; a further data member would stop the bit_cast from compiling.
struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;

  // An index other than 0 or 1 selects z, without a range check.
  constexpr double operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
  constexpr double& operator[](int axis) { return axis == 0 ? x : axis == 1 ? y : z; }
  // Compares as doubles: 0.0 equals -0.0, and a NaN differs even from itself.
  constexpr bool operator==(const Vec3&) const = default;
};

// Equal to the last bit: unlike ==, tells a zero from a negative zero. In one pass without a branch.
template <std::size_t N>
constexpr bool same_bits(const std::array<Vec3, N>& a, const std::array<Vec3, N>& b) {
  using Bits = std::array<std::uint64_t, 3 * N>;
  const auto x = std::bit_cast<Bits>(a);
  const auto y = std::bit_cast<Bits>(b);
  // Collects each bit that differs in any word. For 0.0 against -0.0 the sign bit remains, so the
  // result is false.
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i < x.size(); ++i) differ |= x[i] ^ y[i];
  return differ == 0;
}

constexpr bool same_bits(const Vec3& a, const Vec3& b) {
  return same_bits(std::array<Vec3, 1>{a}, std::array<Vec3, 1>{b});
}

constexpr Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
constexpr Vec3 operator*(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vec3 operator*(double s, const Vec3& a) { return a * s; }
constexpr Vec3 operator/(const Vec3& a, double s) { return {a.x / s, a.y / s, a.z / s}; }
// The sum is complete before it is assigned, so a += a works.
constexpr Vec3& operator+=(Vec3& a, const Vec3& b) { return a = a + b; }
constexpr Vec3& operator-=(Vec3& a, const Vec3& b) { return a = a - b; }
constexpr Vec3& operator*=(Vec3& a, double s) { return a = a * s; }

constexpr double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: x cross y gives z. Swapping the arguments flips the sign.
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr double square(double x) { return x * x; }
// Gives 0 for a negative value, such as rounding can leave where 0 is meant, and also for a NaN.
inline double positive_root(double x) { return x > 0 ? std::sqrt(x) : 0; }
constexpr double squared_norm(const Vec3& a) { return dot(a, a); }
// Needs no guard against negative values, because a sum of squares has none.
inline double norm(const Vec3& a) { return std::sqrt(squared_norm(a)); }
constexpr double squared_distance(const Vec3& a, const Vec3& b) { return squared_norm(b - a); }
inline double distance(const Vec3& a, const Vec3& b) { return norm(b - a); }

constexpr double max_component(const Vec3& a) { return std::max({a.x, a.y, a.z}); }
constexpr Vec3 min_per_axis(const Vec3& a, const Vec3& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
constexpr Vec3 max_per_axis(const Vec3& a, const Vec3& b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}
inline bool is_finite(const Vec3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// For the C interfaces, which take and give three doubles.
constexpr std::array<double, 3> to_array(const Vec3& a) { return {a.x, a.y, a.z}; }
// The pointer must lead to at least three doubles; it is not tested for null.
constexpr Vec3 to_vec3(const double* xyz) { return {xyz[0], xyz[1], xyz[2]}; }

}  // namespace tfe
