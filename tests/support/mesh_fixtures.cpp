/*
 * Builds engine meshes from plain lists of points and tetrahedra, and generates such lists for a
 * cube. make_mesh adds the vertices, then the tetrahedra that name them, lets make_ready derive
 * the links, and only then adds the boundary, which is read off those links. Each step that
 * reports a failure goes through require or require_ok, so a fixture throws instead of coming back
 * half built.
 */
#include "support/mesh_fixtures.h"

#include <tessiva/context.h>
#include <tessiva/message.h>

#include <random>
#include <stdexcept>

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/quality/selection.h"

namespace tfe::test {
namespace {

void require(bool success) {
  if (!success) throw std::runtime_error("a test mesh could not be built");
}

void require_ok(int status) { require(status == kOk); }

// Runs as the context's callback, with the vector of the owning TestMesh as its data.
int keep_message(tessiva_message_t* message, void* messages) {
  static_cast<std::vector<HostMessage>*>(messages)->push_back(copy_of(message));
  return kOk;
}

// Needs the neighbours that make_ready builds: a neighbour of 0 marks an outer face, and each such
// face becomes a triangle.
void add_boundary(tfe_mesh_t& mesh) {
  constexpr int kBoundaryTag = 1;
  for (const int t : LiveIds(mesh.tetras)) {
    for (int face = 0; face < 4; ++face) {
      if (mesh.tetras.neighbours[t][face] != 0) continue;
      add_triangle(mesh, outward_face(mesh.tetras.vertices[t], face), kBoundaryTag);
    }
  }
  require_ok(tfe_mesh_ensure_volume_connectivity(mesh));
}

}  // namespace

std::vector<Vec3> lattice_points(const Lattice& lattice) {
  // Scaled by hand, since the standard distributions differ between libraries.
  std::mt19937 random(lattice.seed);
  // Maps the generator's range 0..max linearly to -jitter..+jitter.
  const auto shift = [&] { return lattice.jitter * (2.0 * random() / std::mt19937::max() - 1); };

  const int n = lattice.cells;
  std::vector<Vec3> points;
  for (int k = 0; k <= n; ++k) {
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) {
        Vec3 point{1.0 * i, 1.0 * j, 1.0 * k};
        // Points on the cube's surface stay put, so its volume is exact whatever the jitter. With
        // one cell there is no inner point. The braces fix the order of the three draws as x, y,
        // z.
        if (std::min({i, j, k}) > 0 && std::max({i, j, k}) < n) point += Vec3{shift(), shift(), shift()};
        // i runs fastest, then j, then k, which is the numbering that Lattice::vertex relies on.
        points.push_back(lattice.spacing * point);
      }
    }
  }
  return points;
}

std::vector<Tetra> lattice_tetras(const Lattice& lattice) {
  // The corners of a cell, as bits for x, y and z, that go round its diagonal from corner 0 to corner 7.
  constexpr std::array<int, 6> kRing{1, 3, 2, 6, 4, 5};

  std::vector<Tetra> tetras;
  for (int k = 0; k < lattice.cells; ++k) {
    for (int j = 0; j < lattice.cells; ++j) {
      for (int i = 0; i < lattice.cells; ++i) {
        // For example, bits 6 give the corner (i, j + 1, k + 1).
        const auto corner = [&](int bits) { return lattice.vertex(i + bits % 2, j + bits / 2 % 2, k + bits / 4); };
        for (int r = 0; r < 6; ++r) {
          // Neighbours on the ring differ in one bit, so each pair is an edge of the cell. r = 0
          // gives corners 0, 1, 3, 7, and r = 5 wraps round to 0, 5, 1, 7.
          tetras.push_back({corner(0), corner(kRing[r]), corner(kRing[(r + 1) % 6]), corner(7)});
        }
      }
    }
  }
  return tetras;
}

// The messages sit behind a pointer so that the address given to the callback survives a move of
// the TestMesh. Members are destroyed in reverse order: the mesh, then its context, then the
// messages that the callback writes to.
TestMesh::TestMesh(MetricKind metric)
    : messages_(std::make_unique<std::vector<HostMessage>>()),
      context_(tessiva_context_new(), {&tessiva_context_delete}) {
  require(context_ != nullptr);
  require_ok(tessiva_context_set_message_callback(context_.get(), keep_message, messages_.get()));
  mesh_ = tfe_mesh_create(*context_);
  require(mesh_ != nullptr);
  mesh_->params.verbose = 0;
  mesh_->params.metric = metric;
}

bool TestMesh::said(std::string_view fragment) const {
  return std::ranges::any_of(*messages_,
                             [&](const HostMessage& m) { return m.text.find(fragment) != std::string::npos; });
}

int add_vertex(tfe_mesh_t& mesh, const Vec3& point, VertexKind kind, double size) {
  const Vec3 position = point;  // it may lie in the array that is about to grow
  const int v = tfe_mesh_new_vertex(mesh, kind);
  require(v != 0);
  mesh.vertices.point[v] = position;
  mesh.vertices.scalar_size[v] = size;
  if (mesh.params.is_anisotropic()) {
    // The metric holds the inverse square of the size on its diagonal: size 2 gives 0.25. Size 0
    // gives a zero tensor instead of a division by zero.
    const double term = size > 0 ? 1 / square(size) : 0;
    tfe_mesh_set_vertex_size(mesh, v, Tensor{term, 0, term, 0, 0, term});
  } else {
    mesh.vertices.size[v] = size;
  }
  return v;
}

int add_edge(tfe_mesh_t& mesh, const Edge& ends, int tag) {
  int e = 0;
  require_ok(tfe_mesh_add_edge(mesh, ends, e));
  require_ok(tfe_mesh_set_edge_tag(mesh, e, tag));
  return e;
}

int add_triangle(tfe_mesh_t& mesh, const Triangle& corners, int tag) {
  for (const int v : corners) mesh.vertices.set_kind(v, VertexKind::Surface);
  int f = 0;
  require_ok(tfe_mesh_add_face(mesh, corners, f));
  require_ok(tfe_mesh_set_triangle_tag(mesh, f, tag));
  return f;
}

int add_tetra(tfe_mesh_t& mesh, const Tetra& corners) {
  const Tetra ids = corners;  // they may lie in the array that is about to grow
  const int t = tfe_mesh_append_tet(mesh);
  require(t != 0);
  mesh.tetras.vertices[t] = ids;
  return t;
}

void make_ready(tfe_mesh_t& mesh) {
  // Old links go first, so that the steps below derive them from the present tetrahedra.
  mesh.tetras.neighbours.release();
  mesh.vertices.tetra.release();
  for (const auto prepare : {tfe_mesh_alloc_tetra_flags, tfe_mesh_alloc_tetra_neighbours, tfe_mesh_build_vertex_tetra,
                             tfe_mesh_alloc_vertex_stamp, tfe_mesh_alloc_tetra_stamp, tfe_mesh_alloc_tetra_volume_cache,
                             tfe_mesh_alloc_tetra_quality_cache, tfe_mesh_alloc_vertex_metric_objects}) {
    require_ok(prepare(mesh));
  }
  tfe_mesh_install_quality_plain(mesh);
}

TestMesh make_mesh(const std::vector<Vec3>& points, const std::vector<Tetra>& tetras, const MeshOptions& options) {
  TestMesh mesh(options.metric);
  for (const Vec3& point : points) add_vertex(*mesh, point, VertexKind::Volume, options.size);
  for (const Tetra& tetra : tetras) add_tetra(*mesh, tetra);
  make_ready(*mesh);
  if (options.boundary) add_boundary(*mesh);
  return mesh;
}

TestMesh make_lattice(const Lattice& lattice) {
  return make_mesh(lattice_points(lattice), lattice_tetras(lattice),
                   {.boundary = lattice.boundary, .size = lattice.spacing, .metric = lattice.metric});
}

}  // namespace tfe::test
