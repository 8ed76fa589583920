/*
 * Decides which side of a cut plane each tetrahedron goes to, and which vertices and tetrahedra
 * lie near the resulting interface. Tetrahedra are assigned by centroid, a vertex collects the
 * sides of its tetrahedra, and those with both sides start the levels that spread outwards layer
 * by layer. Hybrid elements and surface polygons are aligned afterwards, on sides that are already
 * assigned. Plane tests use input coordinates, whereas mesh points are in the mesh's frame and are
 * converted first.
 */
#include "parallel/sides.h"

#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/search/voxel_grid.h"
#include "session/messages.h"

namespace tfe {
namespace {

// Gives the next level to the unmarked vertices of each tetrahedron whose levels `spreads` accepts.
template <typename Spreads>
void add_layer(const tfe_mesh_t& mesh, int level, InterfaceLevels& levels, Spreads spreads) {
  // Level 0 means unmarked, and a vertex keeps the first level it gets. Levels are stored in a
  // byte, so level + 1 must not exceed 255.
  for (const int t : LiveIds(mesh.tetras)) {
    const Tetra& v = mesh.tetras.vertices[t];
    if (!spreads(Tetra{levels[v[0]], levels[v[1]], levels[v[2]], levels[v[3]]})) continue;
    for (const int corner : v) {
      if (levels[corner] == 0) levels[corner] = static_cast<std::uint8_t>(level + 1);
    }
  }
}

// The point is in the mesh's frame.
bool may_be_inside(const tfe_mesh_t& mesh, const Vec3& point) {
  // The box is tested in the mesh's frame, the voxel grid in input coordinates. Without a grid the
  // box alone decides.
  return mesh.input_box.contains(point) &&
         !(mesh.voxel_grid && tfe_voxgrid_is_exterior(*mesh.voxel_grid, mesh.frame.to_input(point)));
}

bool meets_plane_inside(const tfe_mesh_t& mesh, const tfe_cut_plane_t& plane, const Edge& edge) {
  constexpr double kClearance = 0.001;
  const Vec3& p = mesh.point(edge[0]);
  const Vec3& q = mesh.point(edge[1]);
  const double from = plane.signed_distance(mesh.frame.to_input(p));
  const double to = plane.signed_distance(mesh.frame.to_input(q));
  // Drops edges that stay clear of the plane on one side.
  if ((from > kClearance && to >= kClearance) || (from <= -kClearance && to <= -kClearance)) return false;
  // Finds the crossing by linear interpolation: distances 3 and -1 give 3 / 4, three quarters of
  // the way from p to q. Equal distances would divide by zero, so p itself is tested.
  return may_be_inside(mesh, p - (from == to ? 0 : from / (from - to)) * (p - q));
}

bool lies_in_model(const tfe_mesh_t& mesh, const tfe_cut_plane_t& plane, const Tetra& tetra) {
  // The voxel grid takes the upper faces of its box for outside, and whole sides of a model may lie there.
  const auto is_inner = [&](int v) {
    return mesh.vertices.is_surface(v) ||
           (mesh.vertices.kind(v) > VertexKind::OuterArmor && may_be_inside(mesh, mesh.point(v)));
  };
  // Three inner corners make up a whole face, which is enough. With fewer, an edge must meet the
  // plane at a point that may be inside.
  if (std::count_if(tetra.begin(), tetra.end(), is_inner) >= 3) return true;
  for (int edge = 0; edge < 6; ++edge) {
    if (meets_plane_inside(mesh, plane, tetra_edge(tetra, edge))) return true;
  }
  return false;
}

// Calls visit(tetrahedron, side of the surface complex) for each face that belongs to a surface complex.
template <typename Visit>
void for_each_polygon_face(tfe_mesh_t& mesh, Sides& sides, Visit visit) {
  // The visitor gets a reference to the polygon's side, so it can either set it or read it. A
  // polygon is visited once for every tetrahedron face on it.
  for (const int t : LiveIds(mesh.tetras)) {
    for (int face = 0; face < 4; ++face) {
      const int f = tfe_mesh_tetra_face_id(mesh, t, face);
      const int s = f == 0 ? 0 : tfe_surface_complex_of_triangle(mesh, f);
      if (s != 0) visit(t, sides.of_surface_complex[s]);
    }
  }
}

}  // namespace

int tfe_tsplit_assign_sides(const tfe_subdomain_t& subdomain, const tfe_cut_plane_t& plane, Sides& sides) {
  const tfe_mesh_t& mesh = *subdomain.mesh;
  TFE_TRY(sides.of_tetra.assign(mesh.tetras.count, kNoSide));
  tfe_session_log(subdomain.session, kVerboseDetails, "TS splitting \n");
  int first = 0;
  int second = 0;
  for (const int t : LiveIds(mesh.tetras)) {
    Vec3 centroid;
    for (const int v : mesh.tetras.vertices[t]) centroid += mesh.frame.to_input(mesh.point(v)) / 4;
    // Depends on the centroid only, so a tetrahedron that straddles the plane still gets a single
    // side.
    sides.of_tetra[t] = plane.side_of(centroid);
    ++(sides.of_tetra[t] == kFirstSide ? first : second);
  }
  tfe_session_log(subdomain.session, kVerboseDetails, "split %d : tet count : %d -> %d / %d \n", mesh.parts.first,
                  mesh.tetras.count, first, second);
  return kOk;
}

int tfe_tsplit_vertex_sides(const tfe_mesh_t& mesh, const Sides& sides, IdArray<Side>& of_vertex) {
  TFE_TRY(of_vertex.assign(mesh.vertices.count, kNoSide));
  for (const int t : LiveIds(mesh.tetras)) {
    // Sides combine as bits, so a vertex between both groups ends up with kBothSides. One that no
    // live tetrahedron uses keeps kNoSide.
    for (const int v : mesh.tetras.vertices[t]) of_vertex[v] |= sides.of_tetra[t];
  }
  return kOk;
}

int tfe_tsplit_mark_interface_vertices(const tfe_mesh_t& mesh, const Sides& sides, int layers, InterfaceLevels& levels,
                                       int& interface_vertices) {
  IdArray<Side> of_vertex;
  TFE_TRY(tfe_tsplit_vertex_sides(mesh, sides, of_vertex));
  TFE_TRY(levels.assign(mesh.vertices.count, 0));
  for (int v = 1; v <= mesh.vertices.count; ++v) levels[v] = of_vertex[v] == kBothSides ? kOnInterface : 0;
  // Counted before the layers spread, so the vertices they add are not included.
  interface_vertices = count_selected(levels);
  for (int level = 1; level <= layers; ++level) {
    // The first round looks for level 1, which kOnInterface therefore has to equal.
    add_layer(mesh, level, levels, [level](const Tetra& around) { return holds(around, level); });
  }
  return kOk;
}

int tfe_tsplit_mark_layers(const tfe_subdomain_t& subdomain, const tfe_cut_plane_t& plane, int layers,
                           tfe_intlist_t& tetras) {
  const tfe_mesh_t& mesh = *subdomain.mesh;
  if (mesh.tetras.count == 0) return kOk;
  Sides sides;
  InterfaceLevels levels;
  int interface_vertices = 0;
  TFE_TRY(tfe_tsplit_assign_sides(subdomain, plane, sides));
  // Asks for no layers, because the loop below spreads them by a stricter rule.
  TFE_TRY(tfe_tsplit_mark_interface_vertices(mesh, sides, 0, levels, interface_vertices));
  for (int level = 1; level <= layers; ++level) {
    // A corner marked earlier in the same round raises the maximum and makes its tetrahedron wait:
    // levels {1, 2, 0, 0} are passed over at level 1, and at level 2 the two zeros become 3.
    add_layer(mesh, level, levels,
              [level](const Tetra& around) { return *std::max_element(around.begin(), around.end()) == level; });
  }
  for (const int t : LiveIds(mesh.tetras)) {
    const Tetra& tetra = mesh.tetras.vertices[t];
    const bool is_near = std::all_of(tetra.begin(), tetra.end(), [&](int v) { return levels[v] != 0; });
    // Appends to the list, so what the caller already put there stays.
    if (is_near && lies_in_model(mesh, plane, tetra)) TFE_TRY(tetras.push(t));
  }
  return kOk;
}

int tfe_tsplit_align_hybrid_sides(tfe_mesh_t& mesh, Sides& sides) {
  const auto move_complex = [&](int c, Side side) {
    for (const int t : tfe_complex_tetras(mesh, c)) sides.of_tetra[t] = side;
  };
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    const int first = tfe_complex_is_deleted(mesh, c) ? 0 : tfe_complex_first_tetra(mesh, c);
    // A hybrid element follows its first tetrahedron as a whole, so the cut cannot run through it.
    if (first != 0) move_complex(c, sides.of_tetra[first]);
  }

  TFE_TRY(sides.of_surface_complex.assign(tfe_surface_complex_count(mesh), kNoSide));
  if (tfe_surface_complex_count(mesh) == 0) return kOk;
  // The tetrahedron visited last decides the polygon's side. This needs the elements to be whole
  // already, and the passes below then bring the neighbours of the polygon to that side.
  for_each_polygon_face(mesh, sides, [&](int t, Side& polygon) { polygon = sides.of_tetra[t]; });
  for_each_polygon_face(mesh, sides, [&](int t, Side polygon) {
    if (const int c = tfe_complex_of_tetra(mesh, t); c != 0) move_complex(c, polygon);
  });
  for_each_polygon_face(mesh, sides, [&](int t, Side polygon) {
    // Tetrahedra of hybrid elements are left to the pass above, since moving one alone would split
    // its element.
    if (tfe_complex_of_tetra(mesh, t) == 0) sides.of_tetra[t] = polygon;
  });
  return kOk;
}

}  // namespace tfe
