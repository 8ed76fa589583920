// Where a segment between two vertices meets an edge or a face of the mesh, within a distance in the mesh's frame. The
// point is found by bisection, so that it lies on the segment however flat the angle is.
#pragma once

#include <optional>

#include "kernel/mesh/mesh.h"

namespace tfe {

// With one vertex in common, they meet at the segment's other end when that lies on the edge.
std::optional<Vec3> tfe_recover_edge_meets_edge(const tfe_mesh_t& mesh, const Edge& segment, const Edge& edge,
                                                double tolerance);

// One-sided: the segment must start on the side that the face's normal points to. With one vertex in common, they meet
// there unless the other end lies clearly on that side.
std::optional<Vec3> tfe_recover_edge_meets_face(const tfe_mesh_t& mesh, const Edge& segment, const Triangle& face,
                                                double tolerance);

}  // namespace tfe
