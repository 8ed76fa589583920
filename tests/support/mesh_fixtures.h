// Small meshes built in code. A fixture that cannot be built throws.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/mesh/mesh.h"
#include "support/host_message.h"

namespace tfe::test {

// An engine mesh with a context of its own, which keeps the messages that the mesh sends. It starts empty, at
// verbosity 0. Use as: TestMesh owner = make_lattice({.cells = 3}); tfe_mesh_t& mesh = *owner;
class TestMesh {
 public:
  explicit TestMesh(MetricKind metric = MetricKind::Isotropic);

  tfe_mesh_t& operator*() const { return *mesh_; }
  tfe_mesh_t* operator->() const { return mesh_.get(); }

  std::vector<HostMessage>& messages() const { return *messages_; }

  // Whether the text of some message holds this fragment.
  bool said(std::string_view fragment) const;

 private:
  std::unique_ptr<std::vector<HostMessage>> messages_;
  Owned<tessiva_context_t> context_;
  Owned<tfe_mesh_t> mesh_;
};

struct MeshOptions {
  // With a boundary, every outer face is a triangle of tag 1 whose normal leaves the mesh, its corners are surface
  // vertices and the mesh is in volume connectivity. Without, there are only volume vertices and tetrahedra.
  bool boundary = true;
  double size = 1;  // of every vertex, and its scalar size
  MetricKind metric = MetricKind::Isotropic;
};

// Point i becomes vertex i + 1. The tetrahedra are taken as they are, and the mesh is made ready as by make_ready.
TestMesh make_mesh(const std::vector<Vec3>& points, const std::vector<Tetra>& tetras, const MeshOptions& options = {});

// A cube from the origin, of cells^3 cells that are each cut into six tetrahedra round their diagonal.
struct Lattice {
  int cells = 2;
  double spacing = 1000;  // also the size of every vertex; the engine's absolute tolerances suit large coordinates
  double jitter = 0;      // inner vertices move by up to this share of the spacing on each axis; keep it below 0.2
  unsigned seed = 1;
  bool boundary = true;
  MetricKind metric = MetricKind::Isotropic;

  // The id of the vertex at these indices, each in 0..cells.
  int vertex(int i, int j, int k) const { return 1 + i + (cells + 1) * (j + (cells + 1) * k); }
};

TestMesh make_lattice(const Lattice& lattice = {});

// The points and tetrahedra of a lattice, for a fixture that changes them before it builds the mesh.
std::vector<Vec3> lattice_points(const Lattice& lattice);
std::vector<Tetra> lattice_tetras(const Lattice& lattice);

// Each appends one entity and returns its id. A tetrahedron gets no neighbours.
int add_vertex(tfe_mesh_t& mesh, const Vec3& point, VertexKind kind = VertexKind::Volume, double size = 1);
int add_edge(tfe_mesh_t& mesh, const Edge& ends, int tag = 0);
int add_triangle(tfe_mesh_t& mesh, const Triangle& corners, int tag = 0);  // also makes its corners surface vertices
int add_tetra(tfe_mesh_t& mesh, const Tetra& corners);

// Gives the mesh what the operators expect: tetrahedron flags, fresh neighbours and incident tetrahedra, vertex and
// tetrahedron stamps, empty volume and quality caches, metric objects and the plain quality functions.
void make_ready(tfe_mesh_t& mesh);

}  // namespace tfe::test
