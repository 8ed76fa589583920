// What the phases of one search for a cavity share. Private to the cavity_*.cpp files: callers use vertex_insertion.h.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/quality/tetra_measures.h"
#include "operators/insertion_workspace.h"
#include "operators/operation_options.h"

namespace tfe {

// What the search knows of a tetrahedron, kept in its stamp. From Fixed on, it is in the cavity. A fixed tetrahedron
// is a seed or a forced one, and can never be taken out.
enum class CavityRole : std::uint32_t {
  Rejected,  // by the Delaunay growth; the repair may still add it
  TakenOut,
  Fixed,
  Grown,
  FixedVisited,  // by the pass or the walk under way
  GrownVisited,
};

constexpr std::uint32_t kCavityRoleCount = 6;

// What keeps a tetrahedron out of the cavity, in the order in which it is tested.
enum class CavityObstacle { None, Colour, Excluded, Locked, Domain, Complex, ProtectedFace, ProtectedEdge };

struct CavitySearch {
  tfe_mesh_t& mesh;
  tfe_insert_ws_t& ws;
  const tfe_op_opts_t& opts;
  std::span<const int> forced;
  Vec3 point;
  double min_volume;  // of a new tetrahedron
  bool restar;        // the vertex is in the mesh already

  std::uint32_t first_stamp = 0;
  bool excluded = false;  // these two are those of the first seed
  int domain = 0;
  bool out_of_budget = false;  // max_cavity ended the growth
  int removed = 0;             // tetrahedra that the repair took out
  bool refused = false;

  // Ends the search. A refusal is no error, so a phase can return this.
  int refuse(CavityStatus status = CavityStatus::None) {
    ws.status = status;
    refused = true;
    return kOk;
  }

  std::uint32_t stamp_of(CavityRole role) const { return first_stamp + static_cast<std::uint32_t>(role); }
  bool is(int t, CavityRole role) const { return mesh.tetras.stamp[t] == stamp_of(role); }
  void make(int t, CavityRole role) { mesh.tetras.stamp[t] = stamp_of(role); }

  // When t has the role `from` or the one after it, gives it `to` or the one after that. Tells whether it did.
  bool shift_role(int t, CavityRole from, CavityRole to) {
    std::uint32_t& stamp = mesh.tetras.stamp[t];
    const bool applies = stamp - stamp_of(from) < 2;
    stamp += static_cast<std::uint32_t>(applies) * (stamp_of(to) - stamp_of(from));
    return applies;
  }

  // t may be 0, for the outside.
  bool in_cavity(int t) const { return t != 0 && mesh.tetras.stamp[t] >= stamp_of(CavityRole::Fixed); }
  bool on_boundary(int v) const { return mesh.vertices.stamp[v] == ws.vertex_stamp; }

  [[nodiscard]] int add(int t, CavityRole role) {
    make(t, role);
    return ws.tets.push(t);
  }

  Tetra star_tetra(const Triangle& face) const { return {ws.vertex, face[0], face[1], face[2]}; }

  // Of the tetrahedron that the vertex would make with this face of t.
  double volume_over(int t, int face) const {
    return tfe_mesh_volume(mesh, star_tetra(outward_face(mesh.tetras.vertices[t], face)));
  }

  bool has_colour(int t) const { return ws.colour == 0 || mesh.tetras.mark.value_or(t, 0) == ws.colour; }

  CavityObstacle obstacle_to(int t) const {
    const TetraStore& tetras = mesh.tetras;
    if (!has_colour(t)) return CavityObstacle::Colour;
    if (tetras.is_excluded(t) != excluded) return CavityObstacle::Excluded;
    if (tetras.is_required(t)) return CavityObstacle::Locked;
    if (tetras.domain_of(t) != domain) return CavityObstacle::Domain;
    if (tfe_complex_of_tetra(mesh, t) != 0) return CavityObstacle::Complex;
    if (!keeps_faces(t)) return CavityObstacle::ProtectedFace;
    if (!keeps_edges(t)) return CavityObstacle::ProtectedEdge;
    return CavityObstacle::None;
  }
  bool admits(int t) const { return obstacle_to(t) == CavityObstacle::None; }

  // Whether t can join the cavity without a protected face, or edge, falling inside it.
  bool keeps_faces(int t) const;
  bool keeps_edges(int t) const;

  // Whether all the other tetrahedra around this edge of t are in the cavity.
  bool surrounds_edge(int t, int edge) const;
};

// The phases, in their order. Each returns a status and may refuse.
[[nodiscard]] int seed_cavity(CavitySearch& search);
[[nodiscard]] int grow_cavity(CavitySearch& search);
[[nodiscard]] int repair_cavity(CavitySearch& search);  // also lists the boundary faces and stamps their vertices

}  // namespace tfe
