/*
 * Turns the surface triangles and the fans round their vertices into the actions of the boundary
 * layers: prisms, hexahedra, and imprints on surfaces without layers. The two extrusion builders
 * walk the triangles and add one action for each winding, so both sides are covered. The two
 * imprint builders walk the vertex records through for_each_fan_edge and look for ridges where
 * layered and unlayered triangles meet. They share the action list and the maps in bl, and the
 * maps also serve to recognise work already done. A failing step ends the builder with its status.
 */
#include "hybrid/boundary_layers/action_builders.h"

#include "hybrid/boundary_layers/layer_context.h"
#include "hybrid/element_shape.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/surface_complexes.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

// Swapping the last two vertices reverses the winding and so the normal: {4, 7, 9} becomes {4, 9,
// 7}. This is how a triangle names its other side.
Triangle flipped(const Triangle& f) { return {f[0], f[2], f[1]}; }

double height_of(const tfe_mesh_t& mesh, const tfe_bl_t& bl, const Triangle& f) {
  return tfe_bl_triangle_height(mesh, bl.heights, f).height;
}

int tag_of(const tfe_mesh_t& mesh, const Triangle& f) { return mesh.triangles.tag[tfe_mesh_find_face(mesh, f)]; }

// Whether the two triangles of a side at a ridge come closer when moved along their normals on that side than when
// moved the other way: the side lies in the fold, not round it.
bool faces_into_fold(const tfe_mesh_t& mesh, const Triangle& a, const Triangle& b) {
  const double along_side =
      tfe_geom_triangle_pair_offset(tfe_bl_triangle_points(mesh, a), tfe_bl_triangle_points(mesh, b));
  const double against_side =
      tfe_geom_triangle_pair_offset(tfe_bl_triangle_points(mesh, flipped(a)), tfe_bl_triangle_points(mesh, flipped(b)));
  return along_side < against_side;
}

int add_prism(tfe_bl_t& bl, tfe_triplemap_t& map, const Triangle& f, int position) {
  Owned<tfe_bl_action_t> prism = tfe_bl_action_new(ActionKind::Prism);
  if (!prism) return kNoMemory;
  prism->triangle = f;
  TFE_TRY(map.set(f, position));
  return tfe_bl_ctx_add_action(bl, std::move(prism));
}

// One hexahedron stands on two triangles, so it holds a prism for each half and both halves are
// entered in the map under the same position. Positions count from 1 and are taken before the
// append: with 6 actions present, both halves map to 7.
int add_hexa(tfe_bl_t& bl, const Triangle& first, const Triangle& second) {
  Owned<tfe_bl_action_t> hexa = tfe_bl_action_new(ActionKind::Hexa);
  if (!hexa) return kNoMemory;
  const int position = bl.actions.count() + 1;
  for (int i = 0; i < 2; ++i) {
    hexa->sub_actions[i] = tfe_bl_action_new(ActionKind::Prism);
    if (!hexa->sub_actions[i]) return kNoMemory;
    hexa->sub_actions[i]->triangle = i == 0 ? first : second;
    TFE_TRY(bl.hexa_map.set(hexa->sub_actions[i]->triangle, position));
  }
  return tfe_bl_ctx_add_action(bl, std::move(hexa));
}

// Calls visit(record, patch edge) for every star edge of every side that is a closed fan.
template <typename Visit>
int for_each_fan_edge(const tfe_bl_t& bl, Visit visit) {
  tfe_tripleset_t fan;
  for (const Owned<tfe_bl_vtopo_t>& vtopo : bl.topology) {
    for (int patch = 1; patch <= vtopo->patches.count(); ++patch) {
      TFE_TRY(tfe_bl_vertex_triangle_fans(vtopo->patches[patch], vtopo->vertex, fan));
      // A patch that yields no closed fan is passed over. The visitor is called once for each
      // remaining patch and walks the patch edges itself.
      if (fan.empty()) continue;
      TFE_TRY(visit(*vtopo, patch));
    }
  }
  return kOk;
}

}  // namespace

int tfe_bl_actions_extrusion_prism(const tfe_mesh_t& mesh, tfe_bl_t& bl) {
  for (int t = 1; t <= mesh.triangles.count; ++t) {
    if (mesh.triangles.is_deleted(t) || tfe_surface_complex_of_triangle(mesh, t) != 0) continue;
    const Triangle& f = mesh.triangles.vertices[t];
    if (height_of(mesh, bl, f) == 0) continue;
    TFE_TRY(add_prism(bl, bl.prism_map, f, bl.actions.count() + 1));
    // The count is read again after the first append, so the two sides get neighbouring positions:
    // with 4 actions present, f gets 5 and its flipped twin 6.
    TFE_TRY(add_prism(bl, bl.prism_map, flipped(f), bl.actions.count() + 1));
  }
  return kOk;
}

int tfe_bl_actions_extrusion_hexa(const tfe_mesh_t& mesh, tfe_bl_t& bl) {
  for (int t = 1; t <= mesh.triangles.count; ++t) {
    if (mesh.triangles.is_deleted(t)) continue;
    const int s = tfe_surface_complex_of_triangle(mesh, t);
    if (s == 0) continue;
    const std::span<const int> halves = tfe_surface_complex_get_triangles(mesh, s);
    if (halves.size() != 2) continue;
    const Triangle first = mesh.triangles.vertices[halves[0]];
    // The loop meets a complex once from each of its halves. The key is halves[0] whichever half
    // led here, so the second visit finds the entry and adds nothing.
    if (bl.hexa_map.contains(first)) continue;

    // Wound alike, the two halves run their shared edge in opposite directions.
    const std::optional<Triangle> second = tfe_smo_orient_like(first, mesh.triangles.vertices[halves[1]]);
    if (!second) continue;
    TFE_TRY(add_hexa(bl, first, *second));
    // Both halves must be flipped together to keep them wound alike. For halves {1, 2, 3} and {1,
    // 3, 4} the other side is {1, 3, 2} and {1, 4, 3}.
    TFE_TRY(add_hexa(bl, flipped(first), flipped(*second)));
  }
  return kOk;
}

int tfe_bl_actions_imprint_quad(const tfe_mesh_t& mesh, tfe_bl_t& bl) {
  return for_each_fan_edge(bl, [&](const tfe_bl_vtopo_t& vtopo, int patch) {
    for (int j = 1; j <= vtopo.patch_edges[patch].count(); ++j) {
      const PatchEdge at = tfe_bl_topo_fan_info(vtopo, patch, j);
      if (!tfe_bl_edge_is_ridge(mesh, at.first, at.second) || !faces_into_fold(mesh, at.first, at.second)) continue;
      const double first_height = height_of(mesh, bl, at.first);
      const double second_height = height_of(mesh, bl, at.second);
      // Goes on only when exactly one of the two heights is zero. Heights 0 and 0.2 compare true
      // with false and pass; 0 and 0, or 0.2 and 0.3, compare equal and are skipped.
      if ((first_height == 0) == (second_height == 0)) continue;
      const Triangle& layered = first_height == 0 ? at.second : at.first;
      const Triangle& unlayered = first_height == 0 ? at.first : at.second;

      const auto [p, q] = at.edge;
      if (bl.imprint_quad_map.contains({p, q, unlayered[0], unlayered[1], unlayered[2]})) continue;
      const int tag = tag_of(mesh, unlayered);
      if (!tfe_bl_is_unlayered_tag(bl, tag)) continue;

      Owned<tfe_bl_action_t> imprint = tfe_bl_action_new(ActionKind::ImprintQuad);
      if (!imprint) return kNoMemory;
      tfe_mesh_triangle_shared_edges(layered, unlayered, imprint->edge);
      imprint->layered = layered;
      imprint->unlayered = unlayered;
      imprint->tag = tag;
      const auto [a, b] = imprint->edge;
      TFE_TRY(bl.imprint_quad_map.set({a, b, unlayered[0], unlayered[1], unlayered[2]}, bl.actions.count()));
      TFE_TRY(tfe_bl_ctx_add_action(bl, std::move(imprint)));
    }
    return kOk;
  });
}

int tfe_bl_actions_imprint_edge(const tfe_mesh_t& mesh, tfe_bl_t& bl) {
  return for_each_fan_edge(bl, [&](const tfe_bl_vtopo_t& vtopo, int patch) {
    int layer_borders = 0;
    int unlayered_edges = 0;
    Edge ridge{};
    Triangle side{};
    std::array<int, 2> tags{};
    tfe_bl_wire_t* wire = nullptr;
    for (int j = 1; j <= vtopo.patch_edges[patch].count(); ++j) {
      const PatchEdge at = tfe_bl_topo_fan_info(vtopo, patch, j);
      // Skipping ridges that already have an action keeps them out of the counts below, so a patch
      // at the other end of such a ridge finds no unlayered edge there and adds no second action.
      if (!tfe_bl_edge_is_ridge(mesh, at.first, at.second) || !faces_into_fold(mesh, at.first, at.second) ||
          bl.imprint_edge_map.contains(at.edge)) {
        continue;
      }
      const bool first_layered = height_of(mesh, bl, at.first) > 0;
      const bool second_layered = height_of(mesh, bl, at.second) > 0;
      // A ridge between two layered triangles counts in neither total. Fold ridges with the pairs
      // layered/unlayered, unlayered/unlayered and unlayered/layered give two borders and one
      // unlayered edge, which is the pattern accepted below.
      if (first_layered != second_layered) {
        ++layer_borders;
      } else if (!first_layered) {
        ++unlayered_edges;
        // A later unlayered ridge overwrites these values, which does not matter because they are
        // used only when exactly one was counted.
        ridge = at.edge;
        side = at.first;
        tags = {tag_of(mesh, at.first), tag_of(mesh, at.second)};
        wire = tfe_bl_find_edge_wire(bl, at.edge, at.first);
      }
    }
    constexpr int kBordersOfATurn = 2;
    // A patch that does not fit the pattern, or whose ridge has no wire, is not an error: kOk lets
    // the walk go on to the next patch.
    if (layer_borders != kBordersOfATurn || unlayered_edges != 1 || wire == nullptr ||
        !tfe_bl_is_unlayered_tag(bl, tags[0]) || !tfe_bl_is_unlayered_tag(bl, tags[1])) {
      return kOk;
    }
    Owned<tfe_bl_action_t> imprint = tfe_bl_action_new(ActionKind::ImprintEdge);
    if (!imprint) return kNoMemory;
    imprint->wire = wire;
    imprint->vertex = vtopo.vertex;
    imprint->edge = ridge;
    imprint->triangle = side;
    imprint->tags = tags;
    TFE_TRY(tfe_bl_ctx_add_action(bl, std::move(imprint)));
    // The entry follows the append, so the count is already the position of the new action.
    return bl.imprint_edge_map.set(ridge, bl.actions.count());
  });
}

}  // namespace tfe
