/*
 * Checks through the C interface how integer tags and sets of tags map to each other. The fixture
 * gives each test its own system_ and deletes it afterwards. Tests build composite tags with
 * composite() and compare them within one system, across two systems, and after a clone is handed
 * to a mesh.
 */
#include "platform/mesh_data_fixture.h"

namespace tessiva::test {
namespace {

class TagSystem : public MeshDataTest {
 protected:
  ~TagSystem() override { tessiva_tag_system_delete(system_); }

  static int composite(tessiva_tag_system_t* system, const Ids& tags) {
    return read(tessiva_tag_system_get_composite_tag, system, tags.data(), static_cast<int>(tags.size()));
  }

  tessiva_tag_system_t* system_ = tessiva_tag_system_new(2);
};

TEST_F(TagSystem, NewBaseTagsAvoidThoseInUse) {
  for (int tag : {0, 1, 3, 3, -2}) ASSERT_EQ(tessiva_tag_system_add_base_tag(system_, tag), 0);
  composite(system_, {4, 1});
  // Tags 1, 3 and 4 are taken, 4 merely by its use in a composite, so 2 and then 5 are free; -2
  // does not block 2.
  EXPECT_EQ(read(tessiva_tag_system_create_base_tag, system_), 2);
  EXPECT_EQ(read(tessiva_tag_system_create_base_tag, system_), 5);
}

TEST_F(TagSystem, ACompositeTagDependsOnlyOnTheSetOfBaseTags) {
  const int pair = composite(system_, {5, 7});
  const int triple = composite(system_, {pair, -9});
  EXPECT_NE(pair, triple);
  // Zeros and repeats drop out, so {7, 0, 5, 7} is again {5, 7}.
  EXPECT_EQ(composite(system_, {7, 0, 5, 7}), pair);
  EXPECT_EQ(composite(system_, {pair, 5}), pair);
  EXPECT_EQ(composite(system_, {composite(system_, {-9, 7}), 5}), triple);
  EXPECT_EQ(composite(system_, {5, 5}), 5);
  EXPECT_EQ(composite(system_, {}), 0);

  tessiva_tag_system_t* other = tessiva_tag_system_new(0);
  EXPECT_EQ(composite(other, {7, 5, -9}), triple);
  // With the value of pair taken as a base tag, {5, 7} must get another tag and keep it.
  ASSERT_EQ(tessiva_tag_system_add_base_tag(other, pair), 0);
  const int displaced = composite(other, {5, 7});
  EXPECT_NE(displaced, pair);
  EXPECT_EQ(composite(other, {5, 7}), displaced);
  tessiva_tag_system_delete(other);
}

TEST_F(TagSystem, AMeshResolvesTagsThroughItsClone) {
  Ids pairs;
  for (int tag = 1; tag <= 3000; ++tag) pairs.push_back(composite(system_, {tag + 1, tag}));
  const int chain = composite(system_, {pairs[0], pairs[2]});

  tessiva_mesh_t* mesh = mesh_of({});
  const auto definition = [&](int tag) {
    Ids tags(read(tessiva_tag_system_get_buffer_size, system_) / sizeof(int));
    int count = 0;
    EXPECT_EQ(tessiva_mesh_get_composite_tag_definition(mesh, tag, &count, tags.data()), 0);
    tags.resize(count);
    return tags;
  };
  EXPECT_EQ(definition(chain), Ids{chain});

  ASSERT_EQ(tessiva_mesh_set_tag_system(mesh, tessiva_tag_system_new(0)), 0);
  ASSERT_EQ(tessiva_mesh_set_tag_system(mesh, tessiva_tag_system_clone(system_)), 0);
  for (int tag = 1; tag <= 3000; ++tag) ASSERT_EQ(definition(pairs[tag - 1]), (Ids{tag, tag + 1}));
  // pairs[0] stands for {1, 2} and pairs[2] for {3, 4}; the definition lists base tags, not the
  // nested pairs.
  EXPECT_EQ(definition(chain), (Ids{1, 2, 3, 4}));
  EXPECT_EQ(definition(3), Ids{3});
  EXPECT_EQ(definition(-3), Ids{-3});
}

}  // namespace
}  // namespace tessiva::test
