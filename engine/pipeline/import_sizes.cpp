/*
 * Brings the session's lengths into the mesh and has its points sized. Relative lengths are first
 * resolved against the box diagonal, in input units, and the results are then scaled into the
 * frame as bounds and wrap lengths. The weights follow, through the isotropic or the anisotropic
 * routines, and tetrahedra with a corner of given size finally lose their input flag.
 */
#include "pipeline/import_sizes.h"

#include "kernel/mesh/entity_slots.h"
#include "pipeline/surface_weights.h"

namespace tfe {
namespace {

// Sizes stay just inside the bounds on edge lengths.
constexpr double kSizePerMaxLength = 0.99;
constexpr double kSizePerMinLength = 1.01;

// What is written here stays in the session, for its later computes too.
void make_lengths_absolute(SessionParameters& params, double diagonal) {
  // A relative length overrides an absolute one: 0.01 with a diagonal of 200 gives 2. The relative
  // value is kept, so a later call with another diagonal works it out afresh.
  for (SizeParameter* length : {&params.min_size, &params.max_size, &params.min_edge_length, &params.max_edge_length,
                                &params.min_surface_edge_length, &params.max_surface_edge_length}) {
    if (length->relative > 0) length->absolute = length->relative * diagonal;
  }
  // Without a maximum size the diagonal serves as one, so `max_size` is not left at 0.
  if (params.max_size.absolute <= 0) params.max_size.absolute = diagonal;
}

// 0 for a length that is not set.
double in_frame(const tfe_mesh_t& mesh, double length) { return length > 0 ? length * mesh.frame.scale : 0; }

void set_bounds(tfe_mesh_t& mesh, const SessionParameters& given) {
  const auto bound = [&](const SizeParameter& parameter) {
    const double length = in_frame(mesh, parameter.absolute);
    return LengthBound{.length = length, .squared = square(length)};
  };
  MeshParameters& params = mesh.params;
  params.min_edge_length = bound(given.min_edge_length);
  params.max_edge_length = bound(given.max_edge_length);
  params.min_surface_edge_length = bound(given.min_surface_edge_length);
  params.max_surface_edge_length = bound(given.max_surface_edge_length);

  // The stricter limit wins: a shortest edge of 2 raises a minimum size of 1 to 2.02. An unset
  // edge length is 0 and changes nothing.
  params.min_size =
      std::max(in_frame(mesh, given.min_size.absolute), kSizePerMinLength * params.min_edge_length.length);
  params.max_size = in_frame(mesh, given.max_size.absolute);
  // The test is needed because an unset bound is 0 and would pull the maximum size down to 0. A
  // longest edge of 10 caps it at 9.9.
  if (params.max_edge_length.length > 0) {
    params.max_size = std::min(params.max_size, kSizePerMaxLength * params.max_edge_length.length);
  }
}

void set_wrap_sizes(tfe_mesh_t& mesh, const WrapOptions& given) {
  for (double WrapOptions::*size :
       {&WrapOptions::voxel_size, &WrapOptions::hole_size, &WrapOptions::penetration_depth,
        &WrapOptions::minimum_penetration_depth, &WrapOptions::gap_size, &WrapOptions::internal_gap_size}) {
    mesh.params.wrap.*size = in_frame(mesh, given.*size);
  }
}

// An input tetrahedron at which the host asks for a size of its own is free to be remeshed.
void release_resized_tetrahedra(tfe_mesh_t& mesh) {
  const auto has_given_size = [&](int v) { return mesh.vertices.has(v, VertexFlag::GivenSize); };
  for (const int t : LiveIds(mesh.tetras)) {
    // One such corner is enough.
    if (std::ranges::any_of(mesh.tetras.vertices[t], has_given_size)) mesh.tetras.clear(t, TetraFlag::Input);
  }
}

}  // namespace

int tfe_import_sizes_and_weights(tfe_subdomain_t& subdomain, const Box& box) {
  SessionParameters& given = subdomain.session.params;
  tfe_mesh_t& mesh = *subdomain.mesh;
  make_lengths_absolute(given, positive_root(squared_norm(box.extent())));
  set_bounds(mesh, given);
  set_wrap_sizes(mesh, given.wrap);

  if (mesh.params.is_anisotropic()) {
    TFE_TRY(tfe_import_remaining_weights_aniso(subdomain));
    TFE_TRY(tfe_import_surface_weights_aniso(subdomain));
  } else {
    TFE_TRY(tfe_import_remaining_weights_iso(subdomain));
    TFE_TRY(tfe_import_surface_weights_iso(subdomain));
  }
  release_resized_tetrahedra(mesh);
  return kOk;
}

}  // namespace tfe
