/*
 * Decides which functions measure a mesh's elements and combine its metrics. An installer takes
 * one of the constant sets, swaps a single member where needed, and hands it to install, which
 * stores the set in mesh.quality and then rebuilds mesh.metric from mesh.params. The volumes and
 * qualities cached in mesh.tetras are results of the stored set, so storing a different one resets
 * them. The parameters are read during the call and must be in place before an installer runs.
 */
#include "kernel/quality/selection.h"

#include "kernel/constraints/size_specification.h"
#include "kernel/geometry/metric.h"
#include "kernel/quality/hybrid_quality.h"
#include "kernel/quality/tetra_quality.h"

namespace tfe {
namespace {

constexpr QualityFunctions kPlain{.volume = tfe_quality_tetra_volume,
                                  .tetra = tfe_quality_tetra_plain,
                                  .pyramid = tfe_quality_pyramid_plain,
                                  .prism = tfe_quality_prism_plain,
                                  .hexa = tfe_quality_hexa_plain};

constexpr QualityFunctions kAnisotropic{.volume = tfe_quality_tetra_volume,
                                        .tetra = tfe_quality_tetra_aniso,
                                        .pyramid = tfe_quality_pyramid_sized,
                                        .prism = tfe_quality_prism_sized,
                                        .hexa = tfe_quality_hexa_sized};

// Here the tetrahedra are rated by Euclidean shape and dihedral angles, so the vertex metrics do
// not enter their quality as they do in kAnisotropic.
constexpr QualityFunctions kAnisotropicLayers{.volume = tfe_quality_tetra_volume,
                                              .tetra = tfe_quality_tetra_aniso_bl,
                                              .pyramid = tfe_quality_pyramid_bl,
                                              .prism = tfe_quality_prism_bl,
                                              .hexa = tfe_quality_hexa_bl};

constexpr QualityFunctions kUserIsotropic{.volume = tfe_quality_tetra_volume,
                                          .tetra = tfe_quality_tetra_user_iso,
                                          .pyramid = tfe_quality_pyramid_user_iso,
                                          .prism = tfe_quality_prism_user_iso,
                                          .hexa = tfe_quality_hexa_user_iso};

constexpr QualityFunctions kUserAnisotropic{.volume = tfe_quality_tetra_volume,
                                            .tetra = tfe_quality_tetra_user_aniso,
                                            .pyramid = tfe_quality_pyramid_user_aniso,
                                            .prism = tfe_quality_prism_user_aniso,
                                            .hexa = tfe_quality_hexa_user_aniso};

// Pyramids, prisms and hexahedra stay on their plain measures, whatever the tetrahedra are rated
// by.
constexpr QualityFunctions plain_with(QualityFunctions::OfTetra tetra) {
  QualityFunctions functions = kPlain;
  functions.tetra = tetra;
  return functions;
}

// Has to cover every member of QualityFunctions: if one were left out and changed alone, the
// setter would neither store it nor reset the caches.
bool same(const QualityFunctions& a, const QualityFunctions& b) {
  return a.volume == b.volume && a.tetra == b.tetra && a.pyramid == b.pyramid && a.prism == b.prism && a.hexa == b.hexa;
}

MetricFunctions metric_functions(const MeshParameters& params) {
  MetricFunctions functions{.propagate = tfe_metric_grow_sizes, .intersect = tfe_metric_intersect};
  if (params.metric_propagation == MetricPropagation::InAllDirections) {
    functions.propagate = tfe_metric_propagate_all_directions;
  } else if (params.metric_propagation == MetricPropagation::InDirection) {
    functions.propagate = tfe_metric_propagate_in_direction;
  }
  if (params.metric_intersection == MetricIntersection::SimultaneousReduction) {
    functions.intersect = tfe_metric_intersect_simultaneous;
  }
  return functions;
}

void install(tfe_mesh_t& mesh, const QualityFunctions& functions) {
  tfe_mesh_set_quality_functions(mesh, functions);
  // Runs even when the setter returned early, since the metric parameters can change while the
  // measures stay the same.
  mesh.metric = metric_functions(mesh.params);
}

}  // namespace

void tfe_mesh_set_quality_functions(tfe_mesh_t& mesh, const QualityFunctions& functions) {
  // Installing the same set again keeps the caches, so repeating an installer forces no
  // recomputation.
  if (same(mesh.quality, functions)) return;
  mesh.quality = functions;

  TetraStore& tetras = mesh.tetras;
  // Either cache may be absent. The sentinels make the cached readers in tetra_measures.h measure
  // a tetrahedron again when it is next asked for.
  if (tetras.volume.exists()) tetras.volume.fill(tetras.count, kUnsetVolume);
  if (tetras.quality.exists()) tetras.quality.fill(tetras.count, kUnsetQuality);
}

// An emptied set differs from that of any installer, so the next installation resets the caches
// even when it brings back the earlier measures.
void tfe_mesh_clear_quality_functions(tfe_mesh_t& mesh) {
  mesh.quality = {};
  mesh.metric = {};
}

void tfe_mesh_install_quality_plain(tfe_mesh_t& mesh) { install(mesh, kPlain); }

void tfe_mesh_install_quality_plain_generic(tfe_mesh_t& mesh) { install(mesh, plain_with(tfe_quality_tetra_shape)); }

void tfe_mesh_install_quality_insertion(tfe_mesh_t& mesh) {
  QualityFunctions functions = kPlain;
  functions.volume = tfe_quality_tetra_volume_checked;
  install(mesh, functions);
}

void tfe_mesh_install_quality_by_metric(tfe_mesh_t& mesh) {
  install(mesh, mesh.params.is_anisotropic() ? kAnisotropic : plain_with(tfe_quality_tetra_iso_metric));
}

void tfe_mesh_install_quality_default(tfe_mesh_t& mesh) {
  const MeshParameters& params = mesh.params;
  if (params.is_anisotropic()) {
    const bool layered = tfe_size_specification_has_layer_constraints(params.size_specification) ||
                         params.element_generation != ElementGeneration::Regular;
    install(mesh, layered ? kAnisotropicLayers : kAnisotropic);
  } else {
    // A single requested layer is enough to bring in the sized tetrahedron measure; the other
    // elements stay plain either way.
    install(mesh, params.min_number_of_layers > 0 ? plain_with(tfe_quality_tetra_iso_sized) : kPlain);
  }
}

void tfe_mesh_install_quality_user(tfe_mesh_t& mesh) {
  install(mesh, mesh.params.is_anisotropic() ? kUserAnisotropic : kUserIsotropic);
}

bool tfe_mesh_uses_checked_volume(const tfe_mesh_t& mesh) {
  // The flag is tested as well because the checked volume skips its resolution test while the flag
  // is off, and then equals the ordinary volume.
  return mesh.params.enforce_numerical_resolution && mesh.quality.volume == tfe_quality_tetra_volume_checked;
}

}  // namespace tfe
