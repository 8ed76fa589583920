// The walk round a vertex that a collapse or a move is about to change: which of its surface edges are feature edges,
// which triangles will change and how good they are now. Private to this folder.
#pragma once

#include "surface_optimisation/surface_operations.h"

namespace tfe {

struct FeatureWalk {
  tfe_intset_t& triangles;      // every surface triangle at the vertex, once
  tfe_intset_t& feature_edges;  // the edges along which the vertex may only slide
  tfe_intset_t* complexes;      // the surface complexes of those triangles, when the caller deletes them

  bool all_flat = true;  // no two triangles at the vertex meet at more than the maximal dihedral angle
  double old_worst = kInfinity;
  Vec3 centroid_sum;  // of the triangles
};

// Walks the edges at v. False when a triangle or an edge there is protected by the options, which the status word
// then reports as a constraint.
[[nodiscard]] int tfe_smo_walk_vertex_edges(tfe_mesh_t& mesh, const tfe_smo_t& smo, int v, FeatureWalk& walk,
                                            bool& admitted);

// A vertex may lie on one line of feature edges, and then only slide along it.
enum class FeatureLine { Free, Slide, Refused, TooSharp };

// Judges the feature edges that the walk found at v; for a slide, `ends` gets the far ends of the two edges.
FeatureLine tfe_smo_feature_line(const tfe_mesh_t& mesh, const tfe_smo_t& smo, int v, const FeatureWalk& walk,
                                 std::array<int, 2>& ends, std::array<int, 2>& edges);

// The mark of the surface element of triangle f, which the middle stamp must match.
int smo_surface_mark(const tfe_mesh_t& mesh, int f);

// A triangle that no operator may change: a required one, or one that repeats a vertex, which encloses nothing, lies on
// no tetrahedron and has no third vertex to split or collapse towards. The operators work round it.
inline bool smo_is_fixed_triangle(const tfe_mesh_t& mesh, int f) {
  return mesh.triangles.is_required(f) || repeats_a_vertex(mesh.triangles.vertices[f]);
}

// Whether a triangle that an operator would touch carries the tag of the filter, when one is set.
inline bool smo_passes_tag_filter(const tfe_mesh_t& mesh, const tfe_smo_t& smo, int f) {
  const int tag = smo.opts.tag_filter[1];
  return tag == 0 || mesh.triangles.tag[f] == tag;
}

// Whether the middle stamp, when set, is the mark of triangle f.
inline bool smo_has_stamp(const tfe_mesh_t& mesh, const tfe_smo_t& smo, int f) {
  const int stamp = smo.opts.stamps[1];
  return stamp == 0 || smo_surface_mark(mesh, f) == stamp;
}

// The quality of a triangle as an operator weighs it: that of its surface complex when it has one.
double smo_surface_quality(const tfe_mesh_t& mesh, int f);

}  // namespace tfe
