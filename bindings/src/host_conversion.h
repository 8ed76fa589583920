// The copy of a host mesh into a mesh-data mesh.
#pragma once

#include <tessiva/tessiva.h>
#include <vyr/mesh_interface.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tfe::bindings {

// Between the host's vertex indices and the ids of the copy.
struct VertexNumbering {
  std::unordered_map<std::uint32_t, int> id_of_host;
  std::vector<std::uint32_t> host_of_id;  // entry id - 1
};

// As VyrMshTFELegacyServices::ConvertMeshToLegacyMesh, also giving the numbering of the vertices.
long convert_host_mesh(const VyrIMshMesh& mesh, tessiva_context_t*& context, tessiva_mesh_t*& out,
                       VertexNumbering& numbering);

}  // namespace tfe::bindings
