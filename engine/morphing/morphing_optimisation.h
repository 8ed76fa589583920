// Optimisation after morphing: the staged surface-volume optimisation over the whole surface once per pass, and, while
// the front is walked, the same restricted to a zone round the vertices that keep failing, or the volume optimiser's
// morphing pass over the tetrahedra of such a zone. Zone radii are factors of the local target size.
#pragma once

#include "kernel/constraints/morphing_specification.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// Optimises the triangles of the specification's list: density (unless `morphing_density_optimisation` is off), then
// slivers and short edges, then quality, with edges down to half the local target size; then compacts triangles,
// edges and vertices. Leaves the mesh without hashes or incidence lists.
[[nodiscard]] int tfe_morph_optimize(tfe_mesh_t& mesh, MorphingSpecification& specification);

// The sliver and quality stages on the surface within r local sizes of the failing vertices. `heavy` first gives the
// corners of that zone the local target size. Vertices with a link entry and quadrangle complexes are protected.
[[nodiscard]] int tfe_morph_surface_optimize_failed(tfe_mesh_t& mesh, MorphingSpecification& specification,
                                                    const tfe_intlist_t& failing, int r, bool heavy);

// The volume optimiser's morphing pass on the kept tetrahedra within r local sizes of the failing vertices.
[[nodiscard]] int tfe_morph_volume_optimize_failed(tfe_mesh_t& mesh, MorphingSpecification& specification,
                                                   const tfe_intlist_t& failing, int r);

// The live triangles reached from the seeds through the edges of vertices within the radius of a seed. Needs the
// vertex-to-edge and edge-to-triangle lists and the triangle and vertex stamps.
[[nodiscard]] int tfe_morph_collect_surface_zone(tfe_mesh_t& mesh, const tfe_intlist_t& seeds, tfe_intlist_t& zone,
                                                 double radius);

// The kept tetrahedra reached from the triangles at the seeds through faces with two corners within the radius of a
// seed. Needs what the tetrahedron searches need.
[[nodiscard]] int tfe_morph_collect_volume_zone(tfe_mesh_t& mesh, const tfe_intlist_t& seeds, tfe_intlist_t& zone,
                                                double radius);

}  // namespace tfe
