// Volumes and tags of a mesh, read through the mesh-data interface.
#pragma once

#include <tessiva/mesh.h>

#include <set>

// The volume of the box that holds the vertices; 0 for a mesh without vertices.
double bounding_box_volume(const tessiva_mesh_t* mesh);

// The sum of the volumes of the tetrahedra.
double tetrahedra_volume(const tessiva_mesh_t* mesh);

// The volume that the triangles and quadrangles enclose: positive when their normals point out of it.
double enclosed_volume(const tessiva_mesh_t* surface);

// The tags that the triangles and quadrangles carry.
std::set<int> face_tags(const tessiva_mesh_t* surface);
