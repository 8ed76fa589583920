// Writes a mesh as a legacy ASCII VTK file.
#pragma once

#include <tessiva/mesh.h>
#include <tessiva/sizemap.h>

#include <string>

// Writes the volume cells, then the faces, with their tags, and the size at each point if the map is isotropic. Numbers
// read back exactly. Throws std::runtime_error, leaving no partial file, when the file cannot be written.
void write_vtk(const std::string& path, const tessiva_mesh_t* mesh, const tessiva_sizemap_t* sizemap);
