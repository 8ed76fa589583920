// Where the host wants a crack front to move, and what one morphing pass leaves for the next.
#pragma once

#include <optional>

#include "kernel/containers/tuple_map.h"
#include "kernel/geometry/vec3.h"

namespace tfe {

struct MorphingTarget {
  int vertex = 0;
  Vec3 position;  // in input units
};

}  // namespace tfe

struct tessiva_tfe_morphing_specification_t_ {
  static constexpr double kUnset = -1.0;

  tfe::List<tfe::MorphingTarget> targets;    // may name a vertex more than once
  tfe::tfe_intlist_t crack_front_edge_tags;  // no list of tags holds one twice
  tfe::tfe_intlist_t seam_surface1_tags;
  tfe::tfe_intlist_t seam_surface2_tags;
  double normalised_local_size = 0.667;  // the size at the front, over the mean length of its edges
  int local_size_layers = 5;
  int size_transition_layers = 7;

  // Written by the morphing passes.
  int pass_count = 0;
  bool linear_targets = true;  // until a target names no vertex of the first-order mesh
  int linear_vertex_count = -1;
  double seam_opening_gap = kUnset;
  double local_size = kUnset;
  double global_size = kUnset;
  tfe::tfe_intlist_t triangles_to_optimise;
  std::optional<tfe::tfe_intmap_t> output_vertex_map;  // output vertex to engine vertex

  bool has_crack_front_tags() const { return !crack_front_edge_tags.empty(); }
  bool has_seam_surface_tags() const { return !seam_surface1_tags.empty() && !seam_surface2_tags.empty(); }
};

namespace tfe {

using MorphingSpecification = tessiva_tfe_morphing_specification_t_;

// Adds a tag to one of the three lists, unless it is there.
[[nodiscard]] inline int tfe_morphing_specification_add_tag(tfe_intlist_t& tags, int tag) {
  return tags.contains(tag) ? kOk : tags.push(tag);
}

}  // namespace tfe
