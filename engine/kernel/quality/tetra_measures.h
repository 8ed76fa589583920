// The volume and quality of a tetrahedron by the installed measures. Volumes are six-fold, in the mesh's frame.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Of four vertices, which need not be a tetrahedron of the mesh.
inline double tfe_mesh_volume(const tfe_mesh_t& mesh, const Tetra& tetra) { return mesh.quality.volume(mesh, tetra); }

inline double tfe_mesh_quality(const tfe_mesh_t& mesh, const Tetra& tetra, double volume) {
  return mesh.quality.tetra(mesh, tetra, volume);
}

// The volume of tetrahedron t, through the cache when there is one.
inline double tfe_quality_tet_shape_cached(tfe_mesh_t& mesh, int t) {
  double volume = mesh.tetras.volume.value_or(t, kUnsetVolume);
  if (volume == kUnsetVolume) {
    volume = tfe_mesh_volume(mesh, mesh.tetras.vertices[t]);
    mesh.tetras.volume.set_if_exists(t, volume);
  }
  return volume;
}

// The quality of tetrahedron t of known volume, through the cache when there is one.
inline double tfe_tet_quality_cached(tfe_mesh_t& mesh, int t, double volume) {
  double quality = mesh.tetras.quality.value_or(t, kUnsetQuality);
  if (quality == kUnsetQuality) {
    quality = tfe_mesh_quality(mesh, mesh.tetras.vertices[t], volume);
    mesh.tetras.quality.set_if_exists(t, quality);
  }
  return quality;
}

// The quality of tetrahedron t, through the caches when there are some.
inline double tfe_quality_tet_cached(tfe_mesh_t& mesh, int t) {
  const double quality = mesh.tetras.quality.value_or(t, kUnsetQuality);
  return quality != kUnsetQuality ? quality : tfe_tet_quality_cached(mesh, t, tfe_quality_tet_shape_cached(mesh, t));
}

}  // namespace tfe
