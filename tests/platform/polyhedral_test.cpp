/*
 * Builds a body out of cells that have no geometry of their own and lays them on a triangle mesh,
 * then reads their points and curves back through the mesh. One long test follows the order the
 * data needs: make the mesh, make the cells, attach them to a face, query them, and finally close
 * a volume. Objects from New are held by owning handles, while the cells stay plain pointers
 * obtained from their body.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vyr/polyhedral.h>

#include <memory>
#include <set>

#include "support/released.h"

namespace {

// Owns a reference and releases it at the end of the scope. Cells from the Make functions are not
// wrapped.
template <typename T>
using Held = tfe::test::Released<T>;

// Two triangles (1, 2, 3) and (1, 3, 4) of a unit square, with the diagonal 1-3 along a polyline through a midpoint 5.
Held<VyrPolyMeshImpl> square() {
  Held<VyrPolyMeshImpl> mesh(VyrPolyMeshImpl::New(1, 1, 0));
  int index = 0;
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}, {0.5, 0.5}}) {
    EXPECT_EQ(mesh->AddVertex(x, y, 0, index), VYR_POLY_S_OK);
  }
  EXPECT_EQ(mesh->AddTriangle(1, 2, 3, index), VYR_POLY_S_OK);
  EXPECT_EQ(mesh->AddTriangle(1, 3, 4, index), VYR_POLY_S_OK);
  // The mesh has five vertices, so a triangle that names vertex 9 is refused and the two before it
  // remain.
  EXPECT_EQ(mesh->AddTriangle(1, 2, 9, index), VYR_POLY_E_FAIL);
  return mesh;
}

TEST(Polyhedral, CellsTakeTheirGeometryFromWhereTheyAreLaid) {
  const Held<VyrPolyMeshImpl> mesh = square();
  ASSERT_EQ(VyrPolyMeshNormalComputer::ComputeVertexNormals(*mesh), VYR_POLY_S_OK);
  double normal[3];
  ASSERT_EQ(mesh->GetVertexNormal(1, normal), VYR_POLY_S_OK);
  // Both triangles run counterclockwise in the plane z = 0, so the normal at their shared corner
  // points along +z.
  EXPECT_THAT(normal, testing::ElementsAre(0, 0, 1));

  const Held<VyrPolyBody> body(VyrPolyBody::NewNative(true));
  VyrPolyFace* face = body->MakeFace(mesh.get());
  VyrPolyVertex* start = body->MakeVertex();
  VyrPolyVertex* end = body->MakeVertex();
  VyrPolyVertex* corner = body->MakeVertex();
  VyrPolyEdge* diagonal = body->MakeEdge(start, end);
  ASSERT_TRUE(face && start && end && corner && diagonal);
  // The tags must differ across face, vertices and edge alike, not just within one type of cell.
  const std::set tags{face->GetCellTag(), start->GetCellTag(), end->GetCellTag(), corner->GetCellTag(),
                      diagonal->GetCellTag()};
  EXPECT_EQ(tags.size(), 5U);

  double point[3];
  // Cells that are not yet attached to a face have neither point nor curve.
  EXPECT_FALSE(Poly::GetPoint(start, point));
  EXPECT_EQ(Poly::GetCurve(diagonal), nullptr);

  const Held<VyrPolySurfaceVertexLine> line(VyrPolySurfaceVertexLine::New(mesh.get(), 0, 0));
  // The order gives the polyline its direction: mesh vertex 1 goes to the edge's start, 3 to its
  // end, and 5 lies between.
  for (const int v : {1, 5, 3}) ASSERT_EQ(line->AppendVertex(v), VYR_POLY_S_OK);
  ASSERT_EQ(body->FaceAddEdge(face, diagonal, line.get(), true), VYR_POLY_S_OK);
  const Held<VyrPolySurfaceVertex> at(VyrPolySurfaceVertex::New(mesh.get(), 4));
  ASSERT_EQ(body->FaceAddVertex(face, corner, at.get()), VYR_POLY_S_OK);

  // The end vertex was never placed by itself; it got its position, that of mesh vertex 3, when
  // the edge was added.
  ASSERT_TRUE(Poly::GetPoint(end, point));
  EXPECT_THAT(point, testing::ElementsAre(1, 1, 0));
  const Held<VyrPolyPolyline> curve(Poly::GetCurve(diagonal));
  ASSERT_NE(curve, nullptr);
  // Points of the curve count from 1, so the last index is also their number and point 2 is the
  // middle one.
  ASSERT_EQ(curve->GetLastIndex(), 3);
  ASSERT_EQ(curve->GetPoint(2, point), VYR_POLY_S_OK);
  EXPECT_THAT(point, testing::ElementsAre(0.5, 0.5, 0));

  // The layer answers the reverse question: which cell lies on a given mesh vertex. Vertex 2
  // carries none. Vertex 5 is inside the diagonal and gets index 2, its place along the line,
  // whereas vertices that carry a vertex cell get 0.
  const Held<VyrPolySurfaceVertexCellLayer> layer(VyrPolySurfaceVertexCellLayer::New(face, nullptr, nullptr));
  const struct {
    int surface_vertex;
    const VyrPolyCell* cell;
    int index;
  } places[] = {{1, start, 0}, {2, nullptr, 0}, {3, end, 0}, {4, corner, 0}, {5, diagonal, 2}};
  for (const auto& place : places) {
    const VyrPolyCell* cell = nullptr;
    // Starts at -1 so that an expected 0 must really have been written.
    int index = -1;
    ASSERT_EQ(layer->GetCell(place.surface_vertex, cell, index), VYR_POLY_S_OK);
    EXPECT_EQ(cell, place.cell) << place.surface_vertex;
    EXPECT_EQ(index, place.index) << place.surface_vertex;
  }

  // A body has no volume yet: a sheet. Cells of another body are refused.
  Poly::SetSolidType(*body);
  EXPECT_EQ(body->GetSolidType(), Poly::SolidType::Sheet);
  const Held<VyrPolyBody> other(VyrPolyBody::NewNative(true));
  EXPECT_EQ(other->MakeEdge(start, end), nullptr);
  VyrPolyVolume* volume = other->MakeVolume();
  EXPECT_EQ(other->VolumeAddFace(volume, face, 1, Poly::OrbitQualifier::Outer), VYR_POLY_E_FAIL);
  // The same face is accepted by a volume of its own body, which shows that the refusal above came
  // from the body and not from the face.
  ASSERT_EQ(body->VolumeAddFace(body->MakeVolume(), face, 1, Poly::OrbitQualifier::Outer), VYR_POLY_S_OK);
  Poly::SetSolidType(*body);
  // The type is set again after the volume has received its face, and the sheet has become a
  // solid.
  EXPECT_EQ(body->GetSolidType(), Poly::SolidType::Solid);
}

}  // namespace
