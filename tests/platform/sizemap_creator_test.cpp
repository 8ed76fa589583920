/*
 * Builds size maps from a default size and from shapes with sizes of their own, then calls each
 * map's function at chosen points and compares the answers with known values. Constraints go into
 * a creator made for a box, the creator generates the map, and the map hands out a function and
 * the user data to call it with. Bad arguments must be refused and leave no trace in the map
 * generated afterwards.
 */
#include "platform/mesh_data_fixture.h"

namespace tessiva::test {
namespace {

using SizemapCreator = MeshDataTest;

using Xyz = std::array<double, 3>;

// The function comes back under a generic pointer type, so it is cast to the point signature and
// given the map's own user data. This suits isotropic maps only: an anisotropic one writes six
// doubles, which would overrun size. Starting at -1 keeps a callback that writes nothing from
// passing for an answer of 0.
double size_at(const tessiva_sizemap_t* sizemap, const Xyz& point) {
  tessiva_size_function_t function = nullptr;
  void* data = nullptr;
  tessiva_sizemap_get_function(sizemap, &function);
  tessiva_sizemap_get_user_data(sizemap, &data);
  double size = -1;
  EXPECT_EQ(reinterpret_cast<tessiva_size_at_point_cb_t>(function)(point.data(), &size, data), 0);
  return size;
}

// Worked out by hand: the least of 1 and each shape's size plus half the distance to it.
TEST_F(SizemapCreator, TheLeastOfTheDefaultAndTheGradedShapeSizes) {
  const Xyz low{-10, -10, -10}, high{10, 10, 10}, centre{0, 0, 0}, a{5, 0, 0}, b{5, 0, 4};
  tessiva_sizemap_creator_t* creator = tessiva_sizemap_creator_new(context_, 1, low.data(), high.data());
  ASSERT_NE(creator, nullptr);
  ASSERT_EQ(tessiva_sizemap_creator_add_constraint_default(creator, 1), 0);
  // A gradation of 1.5 lets a size grow by 1.5 - 1 = 0.5 per unit of distance.
  ASSERT_EQ(tessiva_sizemap_creator_add_constraint_default_gradation(creator, 1.5), 0);
  ASSERT_EQ(tessiva_sizemap_creator_add_constraint_on_sphere(creator, centre.data(), 1, 0.1), 0);
  ASSERT_EQ(tessiva_sizemap_creator_add_constraint_on_cylinder(creator, a.data(), b.data(), 0.5, 0.2), 0);
  // Corners 0 to 3 go round the face z = -1 through (-9, -1), (-7, -1), (-7, 1) and (-9, 1); 4 to
  // 7 repeat them at z = 1.
  std::array<Xyz, 8> corners{};
  for (int k = 0; k < 8; ++k)
    corners[k] = {k == 1 || k == 2 || k == 5 || k == 6 ? -7.0 : -9.0, k == 2 || k == 3 || k == 6 || k == 7 ? 1.0 : -1.0,
                  k < 4 ? -1.0 : 1.0};
  ASSERT_EQ(tessiva_sizemap_creator_add_constraint_on_hexahedron(
                creator, corners[0].data(), corners[1].data(), corners[2].data(), corners[3].data(), corners[4].data(),
                corners[5].data(), corners[6].data(), corners[7].data(), 0.3),
            0);
  tessiva_sizemap_t* sizemap = tessiva_sizemap_creator_generate_sizemap(creator);

  // Later constraints leave the map as it was.
  ASSERT_EQ(tessiva_sizemap_creator_add_constraint_on_sphere(creator, centre.data(), 1, 0.01), 0);
  // The map is read after its creator is gone, so it must not depend on it. Had the late sphere
  // counted, the first point below would give 0.01.
  tessiva_sizemap_creator_delete(creator);

  EXPECT_EQ(read<int>(tessiva_sizemap_get_type, sizemap), TESSIVA_SIZEMAP_ISO_POINT);
  EXPECT_DOUBLE_EQ(size_at(sizemap, {0.5, 0, 0}), 0.1);   // inside the sphere
  // 0.1 + 0.5 x 0.6 = 0.4, below the default of 1.
  EXPECT_DOUBLE_EQ(size_at(sizemap, {0, 1.6, 0}), 0.4);   // 0.6 from it
  EXPECT_DOUBLE_EQ(size_at(sizemap, {5, 1.5, 2}), 0.7);   // 1 from the side of the cylinder
  EXPECT_DOUBLE_EQ(size_at(sizemap, {5, 0, 5}), 0.7);     // 1 beyond its end
  EXPECT_DOUBLE_EQ(size_at(sizemap, {-8, 0, 0}), 0.3);    // inside the hexahedron
  EXPECT_DOUBLE_EQ(size_at(sizemap, {-8, 0, 1.4}), 0.5);  // 0.4 above it
  EXPECT_DOUBLE_EQ(size_at(sizemap, {0, -9, 9}), 1);      // the default, far from all
  tessiva_sizemap_delete(sizemap);
}

TEST_F(SizemapCreator, AnAnisotropicCreatorGivesTheMetricOfTheSize) {
  const Xyz low{0, 0, 0}, high{1, 1, 1};
  tessiva_sizemap_creator_t* creator = tessiva_sizemap_creator_new(context_, 2, low.data(), high.data());
  ASSERT_EQ(tessiva_sizemap_creator_add_constraint_default(creator, 0.5), 0);
  tessiva_sizemap_t* sizemap = tessiva_sizemap_creator_generate_sizemap(creator);
  EXPECT_EQ(read<int>(tessiva_sizemap_get_type, sizemap), TESSIVA_SIZEMAP_ANISO_POINT);
  tessiva_size_function_t function = nullptr;
  void* data = nullptr;
  tessiva_sizemap_get_function(sizemap, &function);
  tessiva_sizemap_get_user_data(sizemap, &data);
  std::array<double, 6> metric{};
  ASSERT_EQ(reinterpret_cast<tessiva_size_at_point_cb_t>(function)(low.data(), metric.data(), data), 0);
  // A size h gives 1 / h^2 on the diagonal, here 1 / 0.5^2 = 4, and the diagonal of the packed
  // symmetric matrix sits at 0, 2 and 5.
  EXPECT_EQ(metric, (std::array<double, 6>{4, 0, 4, 0, 0, 4}));
  tessiva_sizemap_delete(sizemap);  // the creator goes with the context
}

TEST_F(SizemapCreator, RefusesWhatHasNoMeaning) {
  const Xyz low{0, 0, 0}, high{1, 1, 1}, point{0.5, 0.5, 0.5};
  EXPECT_EQ(tessiva_sizemap_creator_new(context_, 3, low.data(), high.data()), nullptr);
  EXPECT_EQ(tessiva_sizemap_creator_new(context_, 1, high.data(), low.data()), nullptr);
  EXPECT_EQ(tessiva_sizemap_creator_new(nullptr, 1, low.data(), high.data()), nullptr);
  tessiva_sizemap_creator_t* creator = tessiva_sizemap_creator_new(context_, 1, low.data(), high.data());
  EXPECT_NE(tessiva_sizemap_creator_add_constraint_default(creator, 0), 0);
  // Below 1 the slope would be negative, and sizes would shrink away from a shape.
  EXPECT_NE(tessiva_sizemap_creator_add_constraint_default_gradation(creator, 0.9), 0);
  EXPECT_NE(tessiva_sizemap_creator_add_constraint_on_sphere(creator, point.data(), -1, 0.1), 0);
  // Equal end points leave the cylinder without an axis.
  EXPECT_NE(tessiva_sizemap_creator_add_constraint_on_cylinder(creator, point.data(), point.data(), 1, 0.1), 0);

  // Without any constraint the map has no opinion.
  tessiva_sizemap_t* sizemap = tessiva_sizemap_creator_generate_sizemap(creator);
  // The 0 is written by the callback, since size_at starts from -1.
  EXPECT_EQ(size_at(sizemap, point), 0);
  tessiva_sizemap_delete(sizemap);
}

}  // namespace
}  // namespace tessiva::test
