// The shell of an edge: the ring of tetrahedra around it. Every operator on an edge starts from one.
#pragma once

#include <optional>

#include "kernel/mesh/mesh.h"
#include "operators/polygon_triangulations.h"
#include "operators/shell_options.h"
#include "operators/tetra_region.h"

namespace tfe {

// What an edge removal knows of one triangle (ri, rj, rk) of the ring, and of the two tetrahedra that it would carry:
// (rk, rj, ri, a) and (ri, rj, rk, b). The members are only valid as far as the triangle's Rating says.
struct RingTriangle {
  enum class Rating : std::uint8_t { None, Volumes, Qualities, Dropped };

  std::array<double, 2> volumes;
  std::array<double, 2> qualities;
  int overconstrained;
  int surface_score;
};

// One of the two surface triangles (a, b, r) on an edge that is being swapped.
struct SwappedTriangle {
  int position = 0;  // of r in the ring
  int triangle = 0;
  bool runs_from_a_to_b = false;
  TetraRegion region;  // of the ring tetrahedron that follows it
};

// A caller keeps one workspace for many edges; once its lists have grown, no operator allocates for it.
struct tfe_shell_t {
  // Set by the caller.
  int a = 0;
  int b = 0;
  int start_tetra = 0;  // a hint: unless it holds the edge, one is searched; then the first of the ring
  int colour = 0;       // when not 0, every ring tetrahedron must carry it; new tetrahedra get it
  int max_tetra = 0;    // when not 0, no ring tetrahedron may have a higher id
  int tetra_mark = 0;   // when not 0, the second mark of new tetrahedra
  int face_mark = 0;    // when not 0, the mark of new surface triangles
  int edge_mark = 0;    // when not 0, the mark of their edges
  bool open_allowed = false;
  bool collect_rejected = false;

  // Set by a build. Tetrahedron i is (a, b, ring[i], ring_after(i)); an open ring has one vertex more than tetrahedra.
  tfe_intlist_t tetras;  // after a removal, the tetrahedra that replaced them
  tfe_intlist_t ring;
  bool open = false;
  bool complete = false;  // the operators accept it; they clear this when they change the ring

  // Set by a split.
  tfe_intlist_t new_tetras;  // for each ring tetrahedron, its half at a and its half at b
  tfe_intlist_t rejected;    // with collect_rejected, the ring tetrahedron that could not be split

  // Set by the choice of a triangulation.
  Triangulation choice;        // empty for none
  bool choice_repeats = true;  // the same shell and options would give it again
  std::optional<std::array<SwappedTriangle, 2>> surface_swap;
  std::array<RingTriangle::Rating, kMaxRingTriangles> ratings;
  std::array<RingTriangle, kMaxRingTriangles> ring_triangles;
  tfe_intlist_t ball_tetras;
  tfe_pairset_t near_edges;
  tfe_tripleset_t near_faces;

  // Leaves the per-triangle tables uninitialised: a choice clears what it needs.
  tfe_shell_t() {}

  void set_edge(int first, int second, int tetra = 0) {
    a = first;
    b = second;
    start_tetra = tetra;
  }

  int ring_after(int i) const { return ring[i + 1 < ring.count() ? i + 1 : 0]; }

  // Forgets the edge and every setting but open_allowed, and keeps the storage.
  void reset() {
    a = b = start_tetra = colour = max_tetra = tetra_mark = face_mark = edge_mark = 0;
    collect_rejected = open = complete = false;
    tetras.clear();
    ring.clear();
    new_tetras.clear();
    rejected.clear();
    choice = {};
    choice_repeats = true;
    surface_swap.reset();
  }
};

// Collects the ring of the edge (shell.a, shell.b). `built` is false when the edge is not in the mesh, when the colour
// or the id limit stops the walk, or when it meets the boundary without open_allowed. An open ring that is built is
// only `complete` around a free surface edge with exactly two triangles, in volume connectivity.
[[nodiscard]] int tfe_shell_build(tfe_mesh_t& mesh, tfe_shell_t& shell, bool& built);

// The same for the edge (a, b), from a tetrahedron that holds it or from 0.
[[nodiscard]] inline int tfe_shell_build(tfe_mesh_t& mesh, tfe_shell_t& shell, int a, int b, int start_tetra,
                                         bool& built) {
  shell.set_edge(a, b, start_tetra);
  return tfe_shell_build(mesh, shell, built);
}

}  // namespace tfe
