// Reads a surface from an OBJ file.
#pragma once

#include <tessiva/mesh.h>

#include <string>

// Fills an empty mesh from the lines "v x y z", "f" with three or four indices, and "g N", which gives the faces that
// follow the tag N (0 for a group whose name is no integer). Other lines are passed over. Throws std::runtime_error,
// naming the file and the line, for what it cannot read.
void read_obj(const std::string& path, tessiva_mesh_t* mesh);
