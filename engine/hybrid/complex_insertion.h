// The insertion of a complex: finding, or making by local changes, the tetrahedra that exactly fill a hybrid element,
// so that each of its triangles is a face of one of them and each quadrangle is covered by two faces along a diagonal,
// and recording them as the complex's tetrahedra.
//
// Each strategy works on the complex loaded by tfe_conform_ws_reset, changes only tetrahedra of the workspace's colour
// (0 for any), and leaves the complex either inserted or without tetrahedra. Callers read the outcome in the complex's
// tetrahedron list. The mesh needs its neighbours, incident tetrahedra, stamps, marks and a complex store; the modified
// sets serve as the entities to keep, and the protected sets must exist.
#pragma once

#include "kernel/mesh/ball.h"
#include "kernel/mesh/complexes.h"
#include "operators/edge_shell.h"
#include "operators/insertion_workspace.h"

namespace tfe {

// The strategies, from the mildest to the most intrusive.
enum class InsertionStrategy {
  Match = 0,    // only look
  Clear = 1,    // remove free vertices near the complex and swap edges around it
  Swap = 2,     // recover its edges by walks and flips, then its faces by edge removal
  Steiner = 3,  // recover its edges and faces with inserted points
  Centre = 4,   // replace its tetrahedra by the star of a new centre
};

// The workspace of every complex insertion. Keep one for many complexes: it allocates only as it grows.
struct tfe_conform_ws_t {
  int complex = 0;
  tfe_intlist_t vertices;  // of the complex
  tfe_intlist_t scratch;
  tfe_intset_t candidates;   // the tetrahedra of the last match, in the order found
  tfe_intset_t found_faces;  // the local faces of the complex that the last match found
  tfe_intlist_t tetras;      // handed to the complex store

  // Edge removal in the sweeps around the complex's vertices.
  double target_factor = 0;
  double skip_quality = 0;
  int colour = 0;

  tfe_intset_t chain;   // the ends and inner points of an edge recovered by points
  tfe_intset_t nearby;  // free vertices near the complex
  tfe_intlist_t path_points;

  tfe_ball_t removal_ball;  // of vertex removal
  tfe_ball_t sweep_ball;    // of edge removal around a vertex, and of the search for free vertices
  tfe_ball_t path_ball;     // of edge recovery by points
  tfe_shell_t removal_shell;
  tfe_shell_t sweep_shell;
  tfe_shell_t path_shell;
  tfe_insert_ws_t insertion;  // of face recovery and of the centre
  tfe_intlist_t forced;
};

// Loads the complex c, and empties what the last one left.
[[nodiscard]] int tfe_conform_ws_reset(const tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int c);

// Finds the tetrahedra that fill the loaded complex, with none of them locked, excluded or in a complex; they are in
// ws.candidates when `found`.
[[nodiscard]] int tfe_conform_match_complex(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, bool& found);

// Runs one strategy on the loaded complex, with the modified sets emptied before and after. `blocking` receives a
// complex that stood in the way of recovering an edge, 0 for none.
[[nodiscard]] int tfe_conform_apply_strategy(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, InsertionStrategy strategy,
                                             int colour, int& blocking);

// The same, for the caller that only wants the complex inserted.
[[nodiscard]] inline int tfe_conform_apply_strategy(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, InsertionStrategy strategy,
                                                    int colour) {
  int blocking = 0;
  return tfe_conform_apply_strategy(mesh, ws, strategy, colour, blocking);
}

inline bool tfe_complex_is_inserted(const tfe_mesh_t& mesh, int c) { return tfe_complex_first_tetra(mesh, c) != 0; }

// A new vertex of this kind at p, with the mean size of the sources, in no tetrahedron yet; 0 when memory runs out.
[[nodiscard]] int tfe_conform_new_vertex(tfe_mesh_t& mesh, VertexKind kind, const Vec3& p,
                                         std::span<const int> size_sources, int& v);

// Takes a vertex that no tetrahedron holds out of the mesh.
void tfe_conform_drop_vertex(tfe_mesh_t& mesh, int v);

}  // namespace tfe
