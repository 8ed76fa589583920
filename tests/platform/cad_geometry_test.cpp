// The surfaces and curves of a CAD model: their derivatives against differences of their points.
#include <gtest/gtest.h>
#include <vyr/cad.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace {

// A central difference errs by about the square of the step, 1e-10, plus rounding of about 1e-16 /
// 1e-5 = 1e-11. The tolerance of 1e-6 lies far above both, so a mismatch points to a wrong
// derivative.
constexpr double kStep = 1e-5, kTolerance = 1e-6;
constexpr double kPi = std::numbers::pi;

// The central difference of two values taken one step after and one step before, hence the
// division by 2 * kStep.
template <std::size_t N>
std::array<double, N> difference(const std::array<double, N>& after, const std::array<double, N>& before) {
  std::array<double, N> slope{};
  for (std::size_t k = 0; k < N; ++k) slope[k] = (after[k] - before[k]) / (2 * kStep);
  return slope;
}

// Compares component by component, so that a failure names the derivative and the coordinate.
template <std::size_t N>
void expect_near(const std::array<double, N>& a, const std::array<double, N>& b, const char* what) {
  for (std::size_t k = 0; k < N; ++k) EXPECT_NEAR(a[k], b[k], kTolerance) << what << " " << k;
}

struct SurfaceCase {
  const char* name;
  // A function that makes the surface, since test parameters are copied and a unique_ptr cannot
  // be.
  std::function<std::unique_ptr<VyrSurface>()> make;
};

class SurfaceDerivatives : public testing::TestWithParam<SurfaceCase> {};

TEST_P(SurfaceDerivatives, AgreeWithDifferences) {
  const auto surface = GetParam().make();
  // Evaluates into a fresh local each time and returns it by value, so the five evaluations below
  // do not share results.
  const auto at = [&](double u, double v) {
    VyrSurEvalLocal local;
    surface->Evaluate(VyrSurParam(u, v), local);
    return local;
  };
  // Pairs of both signs and away from zero, where a wrong sign or a missing term could vanish.
  for (const auto& [u, v] : {std::pair{0.3, 0.2}, std::pair{2.0, -0.7}, std::pair{-1.1, 1.2}}) {
    const VyrSurEvalLocal here = at(u, v), du_after = at(u + kStep, v), du_before = at(u - kStep, v),
                          dv_after = at(u, v + kStep), dv_before = at(u, v - kStep);
    expect_near(here.du, difference(du_after.point, du_before.point), "du");
    expect_near(here.dv, difference(dv_after.point, dv_before.point), "dv");
    // Second derivatives are compared with differences of the first ones, not with second
    // differences of points, whose rounding error would grow with 1 / kStep squared. They rest on
    // du and dv, which were checked just above.
    expect_near(here.duu, difference(du_after.du, du_before.du), "duu");
    // The mixed derivative is the change of du along v.
    expect_near(here.duv, difference(dv_after.du, dv_before.du), "duv");
    expect_near(here.dvv, difference(dv_after.dv, dv_before.dv), "dvv");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cad, SurfaceDerivatives,
    testing::Values(
        SurfaceCase{"Plane",
                    [] {
                      // The first direction has length 2 on purpose: a plane need not be given by
                      // unit vectors.
                      return std::make_unique<VyrPlane>(VyrVector3{1, 2, 3}, VyrVector3{0, 2, 0}, VyrVector3{0, 0, -1});
                    }},
        SurfaceCase{"Cylinder",
                    [] {
                      return std::make_unique<VyrCylinder>(VyrVector3{1, 0, 0}, VyrVector3{0, 1, 0},
                                                           VyrVector3{0, 0, 1}, VyrVector3{1, 0, 0}, 2.5);
                    }},
        SurfaceCase{"Sphere",
                    [] {
                      return std::make_unique<VyrSphere>(VyrVector3{0, 1, 0}, 3);
                    }}),
    [](const testing::TestParamInfo<SurfaceCase>& surface) { return std::string(surface.param.name); });

TEST(CadCurves, DerivativesAgreeWithDifferencesAndPointsAreLocated) {
  const VyrLine line({1, 1, 0}, {2, 0, -1});
  // The last argument is the first parameter of the arc, so its single turn runs from pi to 3 pi.
  const VyrArc arc({0, 0, 1}, {0, 1, 0}, {0, 0, 1}, 2, kPi);
  // The casts give the braced list one element type; the two addresses have different types of
  // their own.
  for (const VyrCurve* curve : {static_cast<const VyrCurve*>(&line), static_cast<const VyrCurve*>(&arc)}) {
    const auto at = [&](double t) {
      VyrCrvEvalLocal local;
      curve->Evaluate(VyrCrvParam(t), local);
      return local;
    };
    // All three lie inside the arc's turn. The last, about 9.22, is beyond 2 pi, so Locate has to
    // shift the angle it finds into the range that starts at pi.
    for (const double t : {kPi + 0.1, kPi + 3.0, 3 * kPi - 0.2}) {
      const VyrCrvEvalLocal here = at(t), after = at(t + kStep), before = at(t - kStep);
      expect_near(here.d1, difference(after.point, before.point), "d1");
      expect_near(here.d2, difference(after.d1, before.d1), "d2");
      EXPECT_NEAR(curve->Locate(here.point).GetParam(), t, 1e-12);
    }
    // A basic curve is its own reference, and checking it against itself gives 0.
    EXPECT_EQ(curve->GetReferenceCurve(), curve);
    EXPECT_EQ(curve->CheckAgainst(*curve), 0);
  }
  // Curves of different kinds do not match, which is reported as -1.
  EXPECT_EQ(line.CheckAgainst(arc), -1);
  // The first point of an arc is found at its first parameter, not a turn later.
  VyrCrvEvalLocal start;
  arc.Evaluate(VyrCrvParam(kPi), start);
  // Rounding can put the angle of this point a hair below pi; shifting it blindly would then give
  // 3 pi.
  EXPECT_NEAR(arc.Locate(start.point).GetParam(), kPi, 1e-12);
}

TEST(CadCurves, PCurveDerivativesAgreeWithDifferences) {
  const VyrPCurveLine line({0.5, 0}, {0, 2});
  const VyrPCurveCircle circle({0.5, 0.5}, 0.25, -1, kPi / 2);
  for (const VyrPCurve* pcurve : {static_cast<const VyrPCurve*>(&line), static_cast<const VyrPCurve*>(&circle)}) {
    const auto at = [&](double t) {
      VyrPCrvEvalLocal local;
      pcurve->Evaluate(VyrCrvParam(t), local);
      return local;
    };
    // The same scheme as for the curves in space, in the two coordinates of the parameter plane.
    const VyrPCrvEvalLocal here = at(0.7), after = at(0.7 + kStep), before = at(0.7 - kStep);
    expect_near(here.d1, difference(after.uv, before.uv), "d1");
    expect_near(here.d2, difference(after.d1, before.d1), "d2");
  }
}

TEST(CadPoints, AreToldApartByClassName) {
  const VyrPlane plane({0, 0, 1}, {1, 0, 0}, {0, 1, 0});
  const VyrPointOnSurface on_plane(plane, VyrSurParam(2, 3));
  // The macro point is given the address of on_plane, which is declared first and so outlives it.
  const VyrMacroPoint macro({&on_plane});
  EXPECT_TRUE(macro.IsAKindOf(VyrMacroPoint::ClassName()));
  // Holding a point on a surface does not make the macro point one itself; the class name tells
  // the holder from what it holds.
  EXPECT_FALSE(macro.IsAKindOf(VyrPointOnSurface::ClassName()));
  EXPECT_TRUE(macro.GetPoint(1)->IsAKindOf(VyrPointOnSurface::ClassName()));
  // Points count from one, and an index past the last gives null.
  EXPECT_EQ(macro.GetPoint(2), nullptr);
  // The origin (0, 0, 1) plus 2 along x and 3 along y gives (2, 3, 1), taken over from the point
  // it holds.
  EXPECT_EQ(macro.GetCoordinates(), (VyrVector3{2, 3, 1}));
}

}  // namespace
