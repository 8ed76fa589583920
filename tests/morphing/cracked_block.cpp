/*
 * Builds a cube of lattice tetrahedra with a crack in its middle plane. The triangles of that
 * plane inside the chosen shape form the crack, and edges used by one of them make up its front.
 * Vertices off the front are doubled and the tetrahedra above the plane move to the doubles, which
 * opens two coincident lips. Only then is the mesh made, its faces and front edges tagged, and the
 * morphing specification filled in and linked to it.
 */
#include "morphing/cracked_block.h"

#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <stdexcept>

#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"

namespace tfe::test {
namespace {

// Throws instead of recording a test failure, so a half-built block never reaches a test.
void require(bool success) {
  if (!success) throw std::runtime_error("the cracked block could not be built");
}

// Whether the triangle of the middle plane whose centroid lies at (x, y), in cells, is part of the crack.
bool in_crack(CrackShape shape, double x, double y, int cells) {
  switch (shape) {
    case CrackShape::Straight:
      // Centroids lie at thirds of a cell, so this takes exactly the columns 0 and 1: 1 + 2/3 is
      // below 2 and 2 + 1/3 is not.
      return x < 2;
    case CrackShape::Curved:
      // The front bulges from 2.2 cells at both sides of the block to 3.2 in the middle.
      return x < 2.2 + std::sin(std::numbers::pi * y / cells);
    case CrackShape::Penny:
      // Centred for a block of 6 cells, where the disc stays clear of the outside.
      return std::hypot(x - 3, y - 3) < 1.7;
  }
  return false;
}

using PlaneEdge = std::pair<int, int>;  // the smaller id first

// Ordering the ids gives both triangles at an edge the same key, whichever way round they run.
PlaneEdge plane_edge(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

// The front in order, from an end of an open front or round a closed one.
std::vector<int> chain(const std::set<PlaneEdge>& front) {
  std::map<int, std::vector<int>> next;
  for (const auto& [a, b] : front) {
    next[a].push_back(b);
    next[b].push_back(a);
  }
  // A closed front has no end and keeps the smallest id as its start. The front must hold at least
  // one edge.
  int start = next.begin()->first;
  for (const auto& [v, around] : next) {
    // More than two neighbours would mean that the front branches and has no single order.
    require(around.size() <= 2);
    if (around.size() == 1) {
      start = v;
      break;
    }
  }
  std::vector<int> order{start};
  int previous = 0;
  // One step per edge gives one vertex more than edges, so a closed front ends on its start: edges
  // 1-2, 1-3 and 2-3 give 1, 2, 3, 1. The initial previous of 0 matches no vertex, as ids start at
  // 1.
  for (std::size_t k = 0; k < front.size(); ++k) {
    const std::vector<int>& around = next[order.back()];
    const int step = around[0] != previous ? around[0] : around.at(1);
    previous = order.back();
    order.push_back(step);
  }
  return order;
}

}  // namespace

CrackedBlock make_cracked_block(CrackShape shape, int cells) {
  // Used when no positive number of cells is asked for.
  const int own_cells = shape == CrackShape::Straight ? 4 : 6;
  const Lattice lattice{.cells = cells > 0 ? cells : own_cells, .spacing = kCrackSpacing};
  const int n = lattice.cells;
  const int k = n / 2;
  std::vector<Vec3> points = lattice_points(lattice);
  std::vector<Tetra> tetras = lattice_tetras(lattice);

  // The triangles of the middle plane, as the lattice cuts its cells: round the diagonal from (i, j) to (i+1, j+1).
  std::vector<Triangle> crack;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const auto v = [&](int di, int dj) { return lattice.vertex(i + di, j + dj, k); };
      // The centroid of corners (0, 0), (1, 0), (1, 1) is (2/3, 1/3); the other half of the cell
      // has it mirrored.
      if (in_crack(shape, i + 2.0 / 3, j + 1.0 / 3, n)) crack.push_back({v(0, 0), v(1, 0), v(1, 1)});
      if (in_crack(shape, i + 1.0 / 3, j + 2.0 / 3, n)) crack.push_back({v(0, 0), v(1, 1), v(0, 1)});
    }
  }

  // An edge of one crack triangle is on the front unless it lies on the outside of the block.
  std::map<PlaneEdge, int> uses;
  for (const Triangle& f : crack) {
    for (const Edge& side : sides_of(f)) ++uses[plane_edge(side[0], side[1])];
  }
  const auto outside = [&](int v) {
    const Vec3& p = points[v - 1];
    return p.x == 0 || p.y == 0 || p.x == n * kCrackSpacing || p.y == n * kCrackSpacing;
  };
  std::set<PlaneEdge> front;
  for (const auto& [edge, count] : uses) {
    // Two ends on the outside are not enough: the diagonal from (0, n-1) to (1, n) joins two sides
    // through the inside. Sharing x or y rules it out.
    const bool on_outside = outside(edge.first) && outside(edge.second) &&
                            (points[edge.first - 1].x == points[edge.second - 1].x ||
                             points[edge.first - 1].y == points[edge.second - 1].y);
    if (count == 1 && !on_outside) front.insert(edge);
  }
  std::set<int> front_vertices;
  for (const auto& [a, b] : front) front_vertices.insert({a, b});

  // Every crack triangle keeps a vertex off the front, or the two lips would be one triangle.
  std::map<int, int> twin_of;
  for (const Triangle& f : crack) {
    require(std::ranges::any_of(f, [&](int v) { return !front_vertices.contains(v); }));
    for (const int v : f) {
      // Front vertices stay common to both lips, so the crack closes there. Other vertices are
      // doubled once, however many triangles use them.
      if (front_vertices.contains(v) || twin_of.contains(v)) continue;
      points.push_back(points[v - 1]);
      twin_of[v] = static_cast<int>(points.size());
    }
  }
  // Tetrahedra below the plane keep the original vertices. Those above that touch the crack switch
  // to the twins, which separates the two sides.
  for (Tetra& t : tetras) {
    const bool above = std::ranges::all_of(t, [&](int v) { return points[v - 1].z >= k * kCrackSpacing; });
    if (!above) continue;
    for (int& v : t) {
      if (twin_of.contains(v)) v = twin_of[v];
    }
  }

  CrackedBlock block{.mesh = make_mesh(points, tetras, {.size = kCrackSpacing}),
                     .specification = {},
                     .front = {},
                     .twins = {},
                     .lip_triangles = static_cast<int>(crack.size())};
  tfe_mesh_t& mesh = *block.mesh;
  std::set<int> twins;
  for (const auto& [v, twin] : twin_of) twins.insert(twin);
  for (const int f : LiveIds(mesh.triangles)) {
    const Triangle& corners = mesh.triangles.vertices[f];
    const bool in_plane = std::ranges::all_of(corners, [&](int v) { return mesh.point(v).z == k * kCrackSpacing; });
    // One twin is enough to tell the upper lip, since its other corners may be front vertices
    // shared with the lower one.
    const bool upper = std::ranges::any_of(corners, [&](int v) { return twins.contains(v); });
    require(mesh.triangles.tag.set(f, in_plane ? (upper ? kUpperLipTag : kLowerLipTag) : kOuterTag) == kOk);
  }
  for (const auto& [a, b] : front) {
    // An id of 0 means that the mesh has no such edge.
    const int e = tfe_mesh_find_edge(mesh, {a, b});
    require(e != 0 && mesh.edges.tag.set(e, kFrontTag) == kOk);
    mesh.edges.clear(e, EdgeFlag::Generated);
  }
  require(tfe_mesh_build_vertex_edges(mesh) == kOk && tfe_mesh_build_edge_faces(mesh) == kOk);

  block.front = chain(front);
  block.twins.assign(twins.begin(), twins.end());
  block.specification = make_owned<MorphingSpecification>();
  MorphingSpecification& specification = *block.specification;
  // The mesh holds a plain pointer while the block owns the specification, so the block has to be
  // kept for as long as the mesh is used.
  mesh.params.morphing_specification = &specification;
  require(specification.crack_front_edge_tags.push(kFrontTag) == kOk);
  require(specification.seam_surface1_tags.push(kLowerLipTag) == kOk);
  require(specification.seam_surface2_tags.push(kUpperLipTag) == kOk);
  // Targets are the present positions, so no motion is asked for. A closed front lists its first
  // vertex twice.
  for (const int v : block.front) require(specification.targets.push({v, mesh.point(v)}) == kOk);
  return block;
}

}  // namespace tfe::test
