// Between the meshes of the mesh interface and those of the mesh-data library.
#pragma once

#include <tessiva/tessiva.h>
#include <vyr/mesh_interface.h>

#include <tessiva_tfe/core_mesher.h>

class VYR_TFE_API VyrMshTFELegacyServices {
 public:
  // A view of the mesh, which reads it when asked and copies nothing, so the mesh must outlive it. The caller deletes
  // the view; null for a null mesh.
  //
  // Elements are numbered in one sequence over the kinds in this order: edges, triangles, quadrangles, tetrahedra,
  // pyramids, prisms, hexahedra. An element with extra vertices has the quadratic type. Each sub-domain description
  // is a domain whose one element is its seed face, with no vertices; Positive is the side that the description's
  // sign +1 names.
  VyrIMshMesh* ConvertLegacyMesh(tessiva_mesh_t* mesh);

  // A copy of the host's mesh in a new mesh on a new context, both for the caller to delete, also after a failure.
  // Vertices are numbered 1, 2 ... in the order of the host's walk and elements within their kind likewise; empty
  // items are skipped. A domain is described by the first triangle or quadrangle of its elements.
  long ConvertMeshToLegacyMesh(VyrIMshMesh* mesh, tessiva_context_t*& context, tessiva_mesh_t*& out);
};
