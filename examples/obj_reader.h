// Reads a surface from an OBJ file.
#pragma once

#include <tessiva/mesh.h>

#include <string>
#include <vector>

struct NamedGroup {
  int tag;
  std::string name;
};

// Fills an empty mesh from the lines "v x y z", "f" with three or four indices, and "g", which gives the faces that
// follow a tag: N for "g N", 0 for "g" alone. Groups with a name take, in order of appearance, the smallest positive
// tags that no numbered group of the file has; they are returned with their tags. Other lines are passed over. Throws
// std::runtime_error, naming the file and the line, for what it cannot read.
std::vector<NamedGroup> read_obj(const std::string& path, tessiva_mesh_t* mesh);
