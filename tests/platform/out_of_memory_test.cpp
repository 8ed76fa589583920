/*
 * Repeats one broad tour of the library, with the first allocation failing, then the second, and
 * so on, until a run gets through without meeting the failure. Calls remembers whether anything
 * was reported in a run. Each run must report a failure exactly when one was injected, and must
 * return the number of live blocks to where it began.
 */
#include "platform/mesh_data_fixture.h"

namespace tessiva::test {
namespace {

// Each call counts only while all before it have succeeded, and may then fail for lack of memory alone.
class Calls {
 public:
  void operator()(int status) {
    // After the first failure the tour goes on with null or incomplete objects, so later statuses
    // may be of another kind and say nothing about memory.
    if (failed_ || status == TESSIVA_STATUS_OK) return;
    EXPECT_EQ(status, TESSIVA_STATUS_NO_MEMORY);
    failed_ = true;
  }

  template <class Handle>
  Handle* operator()(Handle* handle) {
    // A null handle is how a constructor reports failure. The handle is passed on either way, so
    // calls can be nested.
    failed_ |= handle == nullptr;
    return handle;
  }

  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
};

tessiva_mesh_t* make_curved_mesh(Calls& call, tessiva_context_t* context) {
  const int one = 1, vertices[] = {1, 2, 3, 4}, node = 5;
  tessiva_mesh_t* mesh = call(tessiva_mesh_new_in_memory(context));
  call(tessiva_mesh_set_vertex_count(mesh, 4));
  for (int v : vertices) call(tessiva_mesh_set_vertex_coordinates(mesh, v, kUnitTetrahedron[v - 1].data()));
  call(tessiva_mesh_set_vertex_required_property(mesh, 1, &one));
  // The count grows from 4 to 5 after coordinates and a required mark are stored, so the existing
  // vertex data has to grow as well.
  call(tessiva_mesh_set_vertex_count(mesh, node));
  call(tessiva_mesh_set_vertex_tag(mesh, node, &one));
  for (const ElementKind& kind : {kEdges, kTetrahedra}) {
    call(kind.set_count(mesh, 1));
    // The edge takes only the first two of the four numbers.
    call(kind.set_vertices(mesh, 1, vertices));
  }
  call(kEdges.set_extras(mesh, 1, TESSIVA_EXTRA_EDGE, &node));
  call(tessiva_mesh_set_subdomain_count(mesh, 1));
  return mesh;
}

bool use_everything() {
  Calls call;
  tessiva_context_t* context = call(tessiva_context_new());
  tessiva_mesh_t* mesh = make_curved_mesh(call, context);

  tessiva_tag_system_t* tags = call(tessiva_tag_system_new(0));
  int pair[2] = {};
  for (int tag = 1; tag <= 10; ++tag) {
    call(tessiva_tag_system_add_base_tag(tags, -tag));
    call(tessiva_tag_system_create_base_tag(tags, &pair[0]));
    // The composite overwrites the second entry, so each round combines a new base tag with the
    // composite of the round before.
    call(tessiva_tag_system_get_composite_tag(tags, pair, 2, &pair[1]));
  }
  // The mesh owns the tag system only if this succeeds. Otherwise it still belongs to the caller
  // and would leak without the delete.
  if (tessiva_mesh_set_tag_system(mesh, tags) != TESSIVA_STATUS_OK) tessiva_tag_system_delete(tags);

  tessiva_message_t* message = call(tessiva_message_new(context, 0, "text", "label"));
  call(tessiva_message_set_integer_data(message, pair, 2));
  tessiva_message_delete(message);

  tessiva_mesh_t* surface = nullptr;
  call(tessiva_mesh_new_extract_surface_mesh(context, mesh, &surface));
  // Nothing here keeps the copy or the size map, so both are left for the context to release, also
  // when only the copy could be made.
  call(tessiva_sizemap_new_in_memory(call(tessiva_mesh_new_in_memory_copy(mesh)), TESSIVA_SIZEMAP_ANISO_MESH_VERTEX));

  tessiva_highorder_session_t* session = call(tessiva_highorder_session_new(context));
  call(tessiva_highorder_set_volume_mesh(session, mesh));
  call(tessiva_highorder_set_surface_mesh(session, surface));
  call(tessiva_highorder_compute_mesh(session));
  tessiva_highorder_session_delete(session);

  tessiva_cad_t* cad = call(tessiva_cad_new(context));
  const double point[3] = {};
  for (int id = 1; id <= 20; ++id) {
    tessiva_cad_face_t* face = call(tessiva_cad_face_new(
        cad, id, [](const double*, double*, double*, double*, double*, double*, double*, void*) { return 0; },
        nullptr));
    call(tessiva_cad_edge_new(
        face, id, 0, 1, [](double, double*, double*, double*, void*) { return 0; }, nullptr));
    call(tessiva_cad_point_new(face, id, point));
    call(tessiva_cad_vertex_new(cad, id, point));
    call(tessiva_cad_wire_new(
        cad, id, 0, 1, [](double, double*, double*, double*, void*) { return 0; }, nullptr));
  }

  // Releases what is left, including the meshes and the CAD objects. It has to come after the
  // session is deleted.
  tessiva_context_delete(context);
  return !call.failed();
}

TEST(MeshDataOutOfMemory, EveryFailedAllocationIsReportedAndLeaksNothing) {
  const auto blocks = tfe::test::live_allocations();
  int n = 1;
  for (;; ++n) {
    const tfe::test::FailingAllocation failure(n);
    const bool succeeded = use_everything();
    // Catches both a failure that the library swallowed and an error reported without one.
    ASSERT_EQ(succeeded, !failure.happened()) << n;
    ASSERT_EQ(tfe::test::live_allocations(), blocks) << n;
    if (succeeded) break;
  }
  // Ending at n = 1 would mean that the tour made no allocation the test could see, and the checks
  // above would have proved nothing.
  EXPECT_GT(n, 1) << "the library does not use the test's allocator";
}

}  // namespace
}  // namespace tessiva::test
