// Moving the crack front of a sealed seam to its targets, in increments of about one front edge, with the thin layer of
// vertices that follows it. Every change goes through the surface operations, so each accepted step leaves a valid
// mesh; a vertex that cannot reach its goal is reported and left where it got to.
//
// The targets are those of the specification, in the host's units; a target's vertex id is an engine id. A vertex that
// a collapse renumbers hands its new id to its target.
#pragma once

#include "kernel/constraints/morphing_specification.h"
#include "morphing/cover.h"
#include "morphing/front_records.h"
#include "morphing/seam_crack.h"
#include "surface_optimisation/surface_operations.h"

namespace tfe {

// The number of increments of the walk, floor(largest distance / average front length) + 1, over the targets at or
// below the vertex bound; kFailure for a front without length, a target that is not finite, or more increments than
// can be held.
[[nodiscard]] int tfe_morph_increment_count(const tfe_mesh_t& mesh, const MorphingSpecification& specification,
                                            double average_front_length, int vertex_bound, int& count);

// Walks every target at or below the vertex bound (the vertex count before the covering layer) to its target, in
// floor(largest distance / average front length) + 1 increments. `used_fallback` tells whether some increment had to
// rebuild the covering layer or optimise around failing vertices. The result is the status of the last increment run,
// or the refusal of the increment count.
[[nodiscard]] int tfe_morph_incremental(tfe_mesh_t& mesh, tfe_smo_t& smo, tfe_cover_t& cover, tfe_seam_crack_t& seam,
                                        MorphingSpecification& specification, double min_front_length,
                                        double average_front_length, int vertex_bound, bool& used_fallback);

// Splits, behind every front vertex, the edge of the first seam side that leaves it most across the front, and records
// each layer vertex with the points of both vertices. The front is the seam's chain: n edges and n + 1 vertices, a
// closed front repeating its first. A vertex without a layer edge or target gives kFailure, and the others still get
// theirs.
[[nodiscard]] int tfe_morph_create_thin_layer(tfe_mesh_t& mesh, tfe_smo_t& smo,
                                              const MorphingSpecification& specification,
                                              const tfe_intlist_t& front_edges, const tfe_intlist_t& front_vertices,
                                              List<MorphLayerRecord>& records);

// Swaps away the edges that still join a front vertex with a layer to a vertex older than the layer (id at or below
// `vertex_count`) across a seam side. kFailure when a seam tag list is empty, or the status of a failing swap.
[[nodiscard]] int tfe_morph_fix_layer(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphingSpecification& specification,
                                      const tfe_intlist_t& front_edges, const tfe_intlist_t& front_vertices,
                                      int vertex_count, List<MorphLayerRecord>& records);

// Moves the layer vertices onto the points that their crack vertices had when the layer was made. The last non-zero
// status of the moves.
[[nodiscard]] int tfe_morph_to_previous_locations(tfe_mesh_t& mesh, tfe_smo_t& smo, List<MorphLayerRecord>& records);

}  // namespace tfe
