/*
 * Checks what a context owns and for how long. Objects are attached to it with a destroy function,
 * meshes attach themselves, and deleting the context destroys what is still attached. Tests that
 * delete the context themselves set context_ to null in the same expression, so no pointer to it
 * is left in the fixture.
 */
#include <string>
#include <thread>
#include <utility>

#include "platform/mesh_data_fixture.h"

namespace tessiva::test {
namespace {

using Context = MeshDataTest;

TEST_F(Context, AlwaysHasAMessageCallback) {
  tessiva_message_cb_t callback = nullptr;
  void* data = nullptr;
  // The second pass follows a reset to null, after which a non-null callback must be in place
  // again.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(tessiva_context_get_message_callback(context_, &callback, &data), 0);
    ASSERT_NE(callback, nullptr);
    ASSERT_EQ(tessiva_context_set_message_callback(context_, nullptr, nullptr), 0);
  }
  EXPECT_EQ(read(tessiva_context_get_banner, context_), 1);
}

TEST_F(Context, DestroysWhatIsStillAttachedOnceAndOldestFirst) {
  struct Owner {
    char name;
    std::string* log;
    tessiva_mesh_t* mesh = nullptr;
  };
  const auto destroy = [](void* object) {
    const Owner& owner = *static_cast<Owner*>(object);
    *owner.log += owner.name;
    tessiva_mesh_delete(owner.mesh);
  };
  std::string log;
  Owner a{'a', &log}, b{'b', &log}, c{'c', &log}, d{'d', &log};
  // Attaching a again neither adds a second entry nor moves the first: the final log has a once,
  // ahead of d.
  for (Owner* owner : {&a, &b, &c, &d, &a}) ASSERT_EQ(tessiva_context_attach_object(context_, owner, destroy), 0);
  // This mesh is attached after a, so a's destroy function deletes it while the context is being
  // torn down, and the context must not delete it again.
  a.mesh = mesh_of(kUnitTetrahedron);
  tessiva_mesh_delete(mesh_of(kUnitTetrahedron));
  EXPECT_EQ(tessiva_context_detach_object(context_, &b), 0);
  // Detaching something that is no longer attached also succeeds.
  EXPECT_EQ(tessiva_context_detach_object(context_, &b), 0);
  // Drops c from the context without calling its destroy function, as the empty log shows.
  EXPECT_EQ(tessiva_context_delete_attached_object(context_, &c), 0);
  EXPECT_EQ(log, "");

  tessiva_context_delete(std::exchange(context_, nullptr));
  EXPECT_EQ(log, "ad");
}

TEST_F(Context, DetachedObjectsOutliveIt) {
  tessiva_mesh_t* mesh = mesh_of(kUnitTetrahedron);
  tessiva_context_detach_object(context_, mesh);
  tessiva_context_delete(std::exchange(context_, nullptr));

  tessiva_mesh_t* copy = tessiva_mesh_new_in_memory_copy(mesh);
  tessiva_mesh_delete(mesh);
  // Vertices count from one and the array from zero. The copy still works after its source and the
  // context are gone.
  EXPECT_EQ(position(copy, 4), kUnitTetrahedron[3]);
  tessiva_mesh_delete(copy);
}

TEST_F(Context, ThreadsShareIt) {
  const auto work = [&] {
    for (int i = 0; i < 500; ++i) {
      tessiva_mesh_t* mesh = tessiva_mesh_new_in_memory(context_);
      tessiva_message_delete(tessiva_message_new(context_, 0, "text", "label"));
      // Half of the meshes stay attached, so the threads leave 3 * 250 = 750 for the context to
      // destroy.
      if (i % 2 == 0) tessiva_mesh_delete(mesh);
    }
  };
  // The threads join in their destructors at the end of the test body, before the fixture takes
  // the context down.
  const std::jthread first(work), second(work), third(work);
}

}  // namespace
}  // namespace tessiva::test
