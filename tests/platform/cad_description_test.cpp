/*
 * Builds CAD descriptions through the C interface and reads them back as records. Faces, vertices
 * and wires are made on a description, edges and points on a face; reading goes by position from
 * one, whereas making goes by id. The geometry functions are stubs that stand in for stored
 * pointers, and a description hangs on its context unless it is deleted first.
 */
#include "platform/mesh_data_fixture.h"

namespace tessiva::test {
namespace {

using CadDescription = MeshDataTest;

// Ignores the derivative outputs, and accepts a null xyz as a caller may want other outputs alone.
int flat_surface(const double* uv, double* xyz, double*, double*, double*, double*, double*, void*) {
  if (xyz != nullptr) *xyz = uv[0];
  return 0;
}
// Yields 0 either way; the comma expression fills the first coordinate before returning.
int flat_pcurve(double t, double* uv, double*, double*, void*) { return uv == nullptr ? 0 : (uv[0] = t, 0); }
int flat_curve(double t, double* xyz, double*, double*, void*) { return xyz == nullptr ? 0 : (xyz[0] = t, 0); }
// Its parameters are those for an edge, which differ from other kinds of size function, so it is
// cast before use.
int no_size(int, double*, double*, double*, double*, void*) { return 0; }

TEST_F(CadDescription, KeepsItsRecordsInTheOrderMade) {
  tessiva_cad_t* cad = tessiva_cad_new(context_);
  ASSERT_NE(cad, nullptr);
  int data = 0;
  tessiva_cad_face_t* face = tessiva_cad_face_new(cad, 3, flat_surface, &data);
  ASSERT_NE(face, nullptr);
  // The two parameter ranges differ, so that swapping u and v would be noticed when the record is
  // read.
  const double u[] = {0, 1}, v[] = {-1, 2}, xyz[] = {1, 2, 3}, uv[] = {0.5, 0.25};
  EXPECT_EQ(tessiva_cad_face_set_tag(face, 3), 0);
  EXPECT_EQ(tessiva_cad_face_set_orientation(face, 1), 0);
  EXPECT_EQ(tessiva_cad_face_set_surface_parametric_range(face, u, v), 0);
  tessiva_cad_edge_t* edge = tessiva_cad_edge_new(face, 4, 0.5, 1.5, flat_pcurve, &data);
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(tessiva_cad_edge_set_orientation(edge, -1), 0);
  EXPECT_EQ(tessiva_cad_edge_set_property(edge, TESSIVA_CAD_EDGE_BOTH_SIDES), 0);
  // Neither vertex 5 nor 6 exists yet, and 6 is not made at all: the extremities are kept as plain
  // numbers and not looked up.
  EXPECT_EQ(tessiva_cad_edge_set_extremities(edge, 5, 6), 0);
  ASSERT_NE(tessiva_cad_vertex_new(cad, 5, xyz), nullptr);
  ASSERT_NE(tessiva_cad_point_new(face, 7, uv), nullptr);
  tessiva_cad_wire_t* wire = tessiva_cad_wire_new(cad, 8, 0, 2, flat_curve, nullptr);
  ASSERT_NE(wire, nullptr);
  EXPECT_EQ(tessiva_cad_wire_set_extremities_tag(wire, 5, 6), 0);

  // Position 1 finds the face whose id is 3; ids play no part in reading.
  const auto face_record = read<tessiva_cad_face_record_t>(tessiva_cad_get_face, cad, 1);
  EXPECT_EQ(face_record.id, 3);
  EXPECT_EQ(face_record.tag, 3);
  EXPECT_EQ(face_record.orientation, 1);
  EXPECT_EQ(face_record.v_range[0], -1);
  // The user pointer comes back as the same address.
  EXPECT_EQ(face_record.data, &data);
  EXPECT_EQ(read(tessiva_cad_get_face_edge_count, cad, 1), 1);
  const auto edge_record = read<tessiva_cad_edge_record_t>(tessiva_cad_get_face_edge, cad, 1, 1);
  EXPECT_EQ(edge_record.t1, 1.5);
  EXPECT_EQ(edge_record.orientation, -1);
  // TESSIVA_CAD_EDGE_BOTH_SIDES reads back as 1.
  EXPECT_EQ(edge_record.property, 1);
  EXPECT_EQ(edge_record.extremities[1], 6);
  EXPECT_EQ(read<tessiva_cad_vertex_record_t>(tessiva_cad_get_vertex, cad, 1).xyz[2], 3);
  EXPECT_EQ(read<tessiva_cad_point_record_t>(tessiva_cad_get_face_point, cad, 1, 1).uv[1], 0.25);
  EXPECT_EQ(read<tessiva_cad_wire_record_t>(tessiva_cad_get_wire, cad, 1).extremity_tags[1], 6);

  tessiva_cad_face_record_t unread{};
  // Past the end: there is one face. Below, edge 0 is refused because positions begin at 1.
  EXPECT_NE(tessiva_cad_get_face(cad, 2, &unread), 0);
  EXPECT_NE(tessiva_cad_get_face_edge(cad, 1, 0, nullptr), 0);
  tessiva_cad_delete(cad);
}

TEST_F(CadDescription, RefusesWhatItCannotHold) {
  tessiva_cad_t* cad = tessiva_cad_new(context_);
  tessiva_cad_face_t* face = tessiva_cad_face_new(cad, 1, flat_surface, nullptr);
  ASSERT_NE(face, nullptr);
  // The first range runs from 1 down to 0 and is to be refused for its order alone; the second is
  // valid.
  const double xyz[] = {0, 0, 0}, low_above_high[] = {1, 0}, range[] = {0, 1};
  // Ids taken among faces, among the edges of one face, among vertices; ids below 1; null functions.
  EXPECT_EQ(tessiva_cad_face_new(cad, 1, flat_surface, nullptr), nullptr);
  // Ids start at 1, so 0 is refused even though no face has it.
  EXPECT_EQ(tessiva_cad_face_new(cad, 0, flat_surface, nullptr), nullptr);
  EXPECT_EQ(tessiva_cad_face_new(cad, 2, nullptr, nullptr), nullptr);
  // Edge ids are unique within their face, so the first edge with id 2 is taken and the second is
  // refused.
  ASSERT_NE(tessiva_cad_edge_new(face, 2, 0, 1, flat_pcurve, nullptr), nullptr);
  EXPECT_EQ(tessiva_cad_edge_new(face, 2, 0, 1, flat_pcurve, nullptr), nullptr);
  ASSERT_NE(tessiva_cad_vertex_new(cad, 3, xyz), nullptr);
  EXPECT_EQ(tessiva_cad_vertex_new(cad, 3, xyz), nullptr);
  EXPECT_EQ(tessiva_cad_new(nullptr), nullptr);

  // A face refuses orientation -1, although an edge accepts it.
  EXPECT_NE(tessiva_cad_face_set_orientation(face, -1), 0);
  EXPECT_NE(tessiva_cad_face_set_surface_parametric_range(face, low_above_high, range), 0);
  EXPECT_NE(tessiva_cad_edge_set_orientation(nullptr, 1), 0);
  // Deleting the context frees the description with it.
}

TEST_F(CadDescription, SizeMapsOfFacesAndEdgesAreMadeOnADescription) {
  tessiva_cad_t* cad = tessiva_cad_new(context_);
  // One common pointer type carries size functions of different signatures. The language requires
  // a cast back to the real type before a call; here the function is stored and not called.
  const auto function = reinterpret_cast<tessiva_size_function_t>(no_size);
  int data = 0;
  for (const int type : {TESSIVA_SIZEMAP_CAD_FACE, TESSIVA_SIZEMAP_CAD_EDGE}) {
    tessiva_sizemap_t* sizemap = tessiva_sizemap_new(cad, type, function, &data);
    // A size map on a description must report the type and user pointer it was made with, for
    // faces as for edges.
    ASSERT_NE(sizemap, nullptr);
    EXPECT_EQ(read(tessiva_sizemap_get_type, sizemap), type);
    EXPECT_EQ(read<void*>(tessiva_sizemap_get_user_data, sizemap), &data);
    tessiva_sizemap_delete(sizemap);
  }
  // A type meant for mesh vertices has no meaning on a CAD description and gives null.
  EXPECT_EQ(tessiva_sizemap_new(cad, TESSIVA_SIZEMAP_ISO_MESH_VERTEX, function, nullptr), nullptr);
  // A bare nullptr would not say whether the description form or the mesh form is meant, so the
  // cast selects the form under test.
  EXPECT_EQ(
      tessiva_sizemap_new(static_cast<const tessiva_cad_t*>(nullptr), TESSIVA_SIZEMAP_CAD_FACE, function, nullptr),
      nullptr);
  // The mesh form keeps to the mesh types.
  tessiva_mesh_t* mesh = mesh_of(kUnitTetrahedron);
  // Refused although the mesh is valid, because the type belongs to descriptions.
  EXPECT_EQ(tessiva_sizemap_new(mesh, TESSIVA_SIZEMAP_CAD_FACE, function, nullptr), nullptr);
  tessiva_cad_delete(cad);
}

}  // namespace
}  // namespace tessiva::test
