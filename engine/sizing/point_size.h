// The size wanted at a point that is not yet a vertex, and its storage on a vertex.
#pragma once

#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

// In an isotropic mesh nothing reads or writes `metric`, so those who keep many sizes need only keep the other fields.
struct tfe_point_size_t {
  double size = 0;         // isotropic meshes
  bool from_host = false;  // the host's size function had an opinion at the point
  tfe_metric_t metric{};   // anisotropic meshes
  double spacing = 0;      // while thin sizes recover, that to which they grow back; 0 when not known
};

// As a slope: take the gradation and the size bounds of the domain that holds the point.
constexpr double kSlopeOfDomain = kInfinity;

// The most vertices that a query may name besides those of the tetrahedron around its point.
constexpr std::size_t kMaxExtraSources = 4;

// The size at p: the host's, or that which the vertices of the tetrahedron around p and the `extra` ones allow under
// the slope. The search for that tetrahedron starts at `hint` (0: anywhere), which receives it. Needs neighbours and
// tetrahedron stamps, and in an anisotropic mesh the metric objects and functions. Fails only when the host does.
[[nodiscard]] int tfe_size_at_point(tfe_mesh_t& mesh, const Vec3& p, tfe_point_size_t& out, std::span<const int> extra,
                                    int& hint, double slope = kSlopeOfDomain);

// The record's one value or six. They lie in the record.
std::span<const double> tfe_size_metric_to_values(const tfe_mesh_t& mesh, tfe_point_size_t& record);

// Gives the vertex the record's size or metric, and flags it when the host had an opinion.
void tfe_size_set_vertex_metric(tfe_mesh_t& mesh, int v, tfe_point_size_t& record);

// Gives the vertex of an anisotropic mesh a metric, and leaves its flags alone.
void tfe_vertex_set_metric_alt(tfe_mesh_t& mesh, int v, tfe_metric_t& metric);

// Carries a metric along a vector of the given length by the mesh's rule of propagation, when it has one.
inline void tfe_size_propagate_metric(const tfe_mesh_t& mesh, tfe_metric_t& metric, const Vec3& vector, double length,
                                      double slope, tfe_metric_t& out) {
  if (mesh.metric.propagate != nullptr) mesh.metric.propagate(metric, vector, length, slope, out);
}

}  // namespace tfe
