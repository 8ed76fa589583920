// Actions: the elements that the boundary layers try to grow in every layer. A prism over one side of a triangle, a
// hexahedron over one side of a quadrangle of two triangles, or an imprint where a layer meets a surface that carries
// none: an edge drawn on it from one vertex, or a quadrangle drawn on it from one edge.
//
// An action reads its points from the vertex extrusions in its slots, and each extrusion lists the actions that use
// it; the actions round an action are those listed by the extrusions of its slots, itself included.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "hybrid/boundary_layers/surface_topology.h"
#include "hybrid/boundary_layers/wires.h"

namespace tfe {

enum class ActionKind : std::uint8_t { Prism = 1, Hexa = 2, ImprintEdge = 3, ImprintQuad = 4 };

enum class ActionFlag : std::uint8_t {
  Protected = 1,  // the three tetrahedra of a prism are located
  Extracted = 2,  // in this layer
  Stopped = 4,    // for good
  SubAction = 8,  // a prism of a hexahedral action
  Retired = 16,   // stopped in an earlier layer: it takes no part in this one, not even to withdraw its neighbours
};

// The corners at which a check last rated an action, and the shape it found there.
struct ActionRating {
  std::array<Vec3, 8> corners{};  // a prism's bottom and top triangles, or a hexahedron's bottom and top quadrangles
  double quality = 0;
  bool valid = false;
};

struct tfe_bl_action_t {
  ActionKind kind = ActionKind::Prism;
  std::uint8_t flags = 0;
  int element = 0;                    // the complex or surface complex that this layer extracted; 0 for none
  std::array<tfe_bl_ve_t*, 4> ves{};  // slots: a prism's three corners, a hexahedron's four, an imprint's one or two

  // A prism: its base, wound towards the side extruded, and where the extrusions of its corners cross the tetrahedra.
  // An imprint_edge: a triangle at its ridge, wound towards the side whose extrusion it draws.
  Triangle triangle{};
  std::array<int, 3> tets{};  // located in this layer, 0 for none
  int face = 0;               // of the last located tetrahedron, opposite the bottom of its extrusion; 1..4, 0 for none
  int previous_tet = 0;       // the last located one of the previous layer
  int previous_face = 0;

  // A hexahedron: a prism over each of the quadrangle's triangles.
  std::array<Owned<tfe_bl_action_t>, 2> sub_actions;

  // An imprint_edge: the extrusion of `vertex` drawn along the ridge `edge` of `wire` between two unlayered triangles.
  // An imprint_quad: the extrusion of `edge` drawn on `unlayered`, which meets `layered` there.
  tfe_bl_wire_t* wire = nullptr;
  int vertex = 0;
  Edge edge{};
  std::array<int, 2> tags{};  // of the two unlayered triangles of an imprint_edge
  Triangle layered{};
  Triangle unlayered{};
  int tag = 0;  // of the unlayered triangle of an imprint_quad

  // What a prism or hexahedron came to: how many layers it kept, and what stopped it.
  int layers = 0;
  LayerStop stop = LayerStop::None;

  // Read again by the checks round its neighbours while its corners stay where they were.
  ActionRating rating;

  bool has(ActionFlag flag) const { return (flags & static_cast<std::uint8_t>(flag)) != 0; }
  void set(ActionFlag flag) { flags |= static_cast<std::uint8_t>(flag); }
  void clear(ActionFlag flag) { flags &= static_cast<std::uint8_t>(~static_cast<std::uint8_t>(flag)); }
  // Stops it for good; the first reason given is the one kept.
  void stop_for(LayerStop reason) {
    set(ActionFlag::Stopped);
    if (stop == LayerStop::None) stop = reason;
  }

  int slot_count() const {
    constexpr std::array<int, 5> kSlots{0, 3, 4, 1, 2};
    return kSlots[static_cast<int>(kind)];
  }
  std::span<tfe_bl_ve_t* const> slots() const { return {ves.data(), static_cast<std::size_t>(slot_count())}; }
};

// A new action of that kind, with nothing bound. Null when memory runs out.
Owned<tfe_bl_action_t> tfe_bl_action_new(ActionKind kind);

// Takes the action over, at position bl.actions.count() from 1.
[[nodiscard]] int tfe_bl_ctx_add_action(tfe_bl_t& bl, Owned<tfe_bl_action_t> action);

// An extrusion is usable when it starts at its vertex or at a point that is in the mesh.
bool tfe_bl_ve_is_usable(const tfe_mesh_t& mesh, const tfe_bl_ve_t* ve);

// Whether the prism's three extrusions are usable and start at three different points.
bool tfe_bl_action_distinct_bottoms(const tfe_mesh_t& mesh, const tfe_bl_action_t& prism);

// Whether the action can be grown in this layer: a prism or both prisms of a hexahedron with distinct bottoms, an
// imprint with usable extrusions.
bool tfe_bl_action_is_valid(const tfe_mesh_t& mesh, const tfe_bl_action_t& action);

// Whether every extrusion of the action (of both prisms of a hexahedron) has its point in, or some has stopped.
bool tfe_bl_action_is_done(const tfe_bl_action_t& action);
bool tfe_bl_action_is_stopped(const tfe_bl_action_t& action);

// The corners of the prism that a prism action would make now. Not computed when an extrusion has no height or no
// position, and then the arrays are filled only up to it.
struct PrismPoints {
  std::array<Vec3, 3> bottom;
  std::array<Vec3, 3> top;
  std::array<Vec3, 3> base;  // the surface vertices
  bool mandatory = false;
  bool computed = false;
};
[[nodiscard]] int tfe_bl_action_points(const tfe_mesh_t& mesh, const tfe_bl_action_t& prism, PrismPoints& points);

struct ActionQuality {
  double quality = 0;
  bool mandatory = false;
  bool computed = false;  // never for an imprint, nor while an extrusion has no height
};

// The shape of the prism or hexahedron that the action would make now, by its corner angles and planarity.
[[nodiscard]] int tfe_bl_action_quality(const tfe_mesh_t& mesh, const tfe_bl_action_t& action, ActionQuality& out);
[[nodiscard]] int tfe_bl_action_quality_hexa(const tfe_mesh_t& mesh, const tfe_bl_action_t& hexa, ActionQuality& out);

// The worst quality among the valid actions round the action that are neither stopped nor part of a hexahedron.
struct WorstAround {
  double worst = 0;
  bool computed = false;
};
// Whether the extrusions stand as the actions will keep them, or as a repair only tries them. A check of standing
// extrusions keeps each rating in its action, for the checks of the neighbours; a trial reads those ratings but keeps
// none, so that it does not push out the standing ones. Either way an action whose corners moved is rated afresh.
enum class Directions : std::uint8_t { Standing, Tried };
struct AroundCheck {
  const tfe_bl_ve_t* without = nullptr;  // leaves out the actions that use this extrusion
  Directions directions = Directions::Standing;
  // Ends the check as soon as the worst is at or below this: the worst found so far then stands for the minimum.
  std::optional<double> stop_at;
};
[[nodiscard]] int tfe_bl_action_check(const tfe_mesh_t& mesh, const tfe_bl_action_t& action, WorstAround& out,
                                      const AroundCheck& check = {});

// The extrusions of an action (of both prisms of a hexahedron) not yet counted in this pass, by status and by flag.
// Marks them counted.
struct ExtrusionCounts {
  int inserted = 0;
  int uninserted = 0;
  int rejected = 0;
  int unused = 0;
  int warning = 0;
  int important = 0;
  int mandatory = 0;
};
void tfe_bl_action_count(const tfe_bl_action_t& hexa, ExtrusionCounts& counts);

// Starts a new layer: the location of a prism is carried over when its last tetrahedron still exists with this
// colour, the flags of this layer go, and an action stopped so far is retired.
void tfe_bl_action_reset(const tfe_mesh_t& mesh, tfe_bl_action_t& action, int colour);

// Binds a prism to the extrusions of its corners on its side, and lists it with each of them.
[[nodiscard]] int tfe_bl_selecter_collect(const tfe_bl_t& bl, tfe_bl_action_t& prism);

// The tetrahedron of colour k that holds the bottom of the extrusion and that it leaves through, for a prism action;
// 0 for none.
[[nodiscard]] int tfe_bl_ve_find_tet(tfe_mesh_t& mesh, const tfe_bl_action_t& prism, const tfe_bl_ve_t* ve, int colour,
                                     int& tet);

// Records that tetrahedron when it also holds the extrusion's top, and paints it with the new colour.
[[nodiscard]] int tfe_bl_ve_locate(tfe_mesh_t& mesh, tfe_bl_action_t& prism, const tfe_bl_ve_t* ve, int colour,
                                   int new_colour);

// The same for the two prisms of a hexahedral action, stepping over the tetrahedron that separates their previous
// locations when neither is found.
[[nodiscard]] int tfe_bl_action_find_tets(tfe_mesh_t& mesh, std::array<Owned<tfe_bl_action_t>, 2>& prisms,
                                          const tfe_bl_ve_t* ve, std::array<int, 2>& tets, int colour,
                                          int previous_colour);

}  // namespace tfe
