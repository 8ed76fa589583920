/* A mesh holds vertices, seven kinds of elements and the descriptions of its sub-domains, each numbered from 1.

   Set the count of a kind first, then its entities in any order and as often as needed. What was never written reads
   as 0, and a new count keeps the entities below it. An index outside 1..count or a null pointer is an error. Vertex
   numbers are stored as given: whoever reads a mesh checks them. A required property reads as 0 or 1.

   Extra vertices make an element quadratic. Their type is TESSIVA_EXTRA_NONE, with no ids, or the one of its kind.

   Tags, required properties and extra vertices take memory only from the first non-zero one of their kind, so their
   setters can run out of memory. Several threads may read a mesh that none writes. */
#ifndef TESSIVA_MESH_H
#define TESSIVA_MESH_H

#include <tessiva/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The types of extra vertices. A type modulo 1000 is the number of ids: first the midpoints of the edges, then the
   centres of the quadrangular faces, both in the order given with each kind below, then the centre of a hexahedron. */
enum {
  TESSIVA_EXTRA_NONE = 0,
  TESSIVA_EXTRA_EDGE = 1001,
  TESSIVA_EXTRA_TRIANGLE = 2003,
  TESSIVA_EXTRA_QUADRANGLE = 3005,
  TESSIVA_EXTRA_TETRAHEDRON = 4006,
  TESSIVA_EXTRA_HEXAHEDRON = 5019,
  TESSIVA_EXTRA_PRISM = 6012,
  TESSIVA_EXTRA_PYRAMID = 7009
};

enum { TESSIVA_MAX_EXTRA_VERTICES = 19 };

/* The kind of face that seeds a sub-domain. */
enum { TESSIVA_SEED_NONE = 0, TESSIVA_SEED_TRIANGLE = 2000, TESSIVA_SEED_QUADRANGLE = 3000 };

/* An empty mesh, attached to the context. */
TESSIVA_API tessiva_mesh_t* tessiva_mesh_new_in_memory(tessiva_context_t* context);

/* A full copy, attached to the context of the original if that still exists. */
TESSIVA_API tessiva_mesh_t* tessiva_mesh_new_in_memory_copy(const tessiva_mesh_t* mesh);

/* A new mesh, attached to the context, with the edges, triangles and quadrangles of a mesh under their own numbers,
   its descriptions and its tag system. The vertices in use are renumbered in order. */
TESSIVA_API int tessiva_mesh_new_extract_surface_mesh(tessiva_context_t* context, const tessiva_mesh_t* mesh,
                                                      tessiva_mesh_t** surface);

/* Detaches and frees the mesh. Does nothing for null. */
TESSIVA_API void tessiva_mesh_delete(tessiva_mesh_t* mesh);

/* Vertices: three coordinates each. */
TESSIVA_API int tessiva_mesh_set_vertex_count(tessiva_mesh_t* mesh, int count);
TESSIVA_API int tessiva_mesh_get_vertex_count(const tessiva_mesh_t* mesh, int* count);
TESSIVA_API int tessiva_mesh_set_vertex_coordinates(tessiva_mesh_t* mesh, int index, const double* xyz);
TESSIVA_API int tessiva_mesh_get_vertex_coordinates(const tessiva_mesh_t* mesh, int index, double* xyz);
TESSIVA_API int tessiva_mesh_set_vertex_tag(tessiva_mesh_t* mesh, int index, const int* tag);
TESSIVA_API int tessiva_mesh_get_vertex_tag(const tessiva_mesh_t* mesh, int index, int* tag);
TESSIVA_API int tessiva_mesh_set_vertex_required_property(tessiva_mesh_t* mesh, int index, const int* required);
TESSIVA_API int tessiva_mesh_get_vertex_required_property(const tessiva_mesh_t* mesh, int index, int* required);

/* Edges: 2 vertices. */
TESSIVA_API int tessiva_mesh_set_edge_count(tessiva_mesh_t* mesh, int count);
TESSIVA_API int tessiva_mesh_get_edge_count(const tessiva_mesh_t* mesh, int* count);
TESSIVA_API int tessiva_mesh_set_edge_vertices(tessiva_mesh_t* mesh, int index, const int* vertices);
TESSIVA_API int tessiva_mesh_get_edge_vertices(const tessiva_mesh_t* mesh, int index, int* vertices);
TESSIVA_API int tessiva_mesh_set_edge_tag(tessiva_mesh_t* mesh, int index, const int* tag);
TESSIVA_API int tessiva_mesh_get_edge_tag(const tessiva_mesh_t* mesh, int index, int* tag);
TESSIVA_API int tessiva_mesh_set_edge_required_property(tessiva_mesh_t* mesh, int index, const int* required);
TESSIVA_API int tessiva_mesh_get_edge_required_property(const tessiva_mesh_t* mesh, int index, int* required);
TESSIVA_API int tessiva_mesh_set_edge_extra_vertices(tessiva_mesh_t* mesh, int index, int type, const int* ids);
TESSIVA_API int tessiva_mesh_get_edge_extra_vertices(const tessiva_mesh_t* mesh, int index, int* type, int* ids);

/* Triangles: 3 vertices. Edges 1-2, 2-3, 3-1. */
TESSIVA_API int tessiva_mesh_set_triangle_count(tessiva_mesh_t* mesh, int count);
TESSIVA_API int tessiva_mesh_get_triangle_count(const tessiva_mesh_t* mesh, int* count);
TESSIVA_API int tessiva_mesh_set_triangle_vertices(tessiva_mesh_t* mesh, int index, const int* vertices);
TESSIVA_API int tessiva_mesh_get_triangle_vertices(const tessiva_mesh_t* mesh, int index, int* vertices);
TESSIVA_API int tessiva_mesh_set_triangle_tag(tessiva_mesh_t* mesh, int index, const int* tag);
TESSIVA_API int tessiva_mesh_get_triangle_tag(const tessiva_mesh_t* mesh, int index, int* tag);
TESSIVA_API int tessiva_mesh_set_triangle_required_property(tessiva_mesh_t* mesh, int index, const int* required);
TESSIVA_API int tessiva_mesh_get_triangle_required_property(const tessiva_mesh_t* mesh, int index, int* required);
TESSIVA_API int tessiva_mesh_set_triangle_extra_vertices(tessiva_mesh_t* mesh, int index, int type, const int* ids);
TESSIVA_API int tessiva_mesh_get_triangle_extra_vertices(const tessiva_mesh_t* mesh, int index, int* type, int* ids);

/* Quadrangles: 4 vertices. Edges 1-2, 2-3, 3-4, 4-1. */
TESSIVA_API int tessiva_mesh_set_quadrangle_count(tessiva_mesh_t* mesh, int count);
TESSIVA_API int tessiva_mesh_get_quadrangle_count(const tessiva_mesh_t* mesh, int* count);
TESSIVA_API int tessiva_mesh_set_quadrangle_vertices(tessiva_mesh_t* mesh, int index, const int* vertices);
TESSIVA_API int tessiva_mesh_get_quadrangle_vertices(const tessiva_mesh_t* mesh, int index, int* vertices);
TESSIVA_API int tessiva_mesh_set_quadrangle_tag(tessiva_mesh_t* mesh, int index, const int* tag);
TESSIVA_API int tessiva_mesh_get_quadrangle_tag(const tessiva_mesh_t* mesh, int index, int* tag);
TESSIVA_API int tessiva_mesh_set_quadrangle_required_property(tessiva_mesh_t* mesh, int index, const int* required);
TESSIVA_API int tessiva_mesh_get_quadrangle_required_property(const tessiva_mesh_t* mesh, int index, int* required);
TESSIVA_API int tessiva_mesh_set_quadrangle_extra_vertices(tessiva_mesh_t* mesh, int index, int type, const int* ids);
TESSIVA_API int tessiva_mesh_get_quadrangle_extra_vertices(const tessiva_mesh_t* mesh, int index, int* type, int* ids);

/* Tetrahedra: 4 vertices; 1-2-3 turns counter-clockwise seen from 4. Edges 1-2, 2-3, 3-1, 4-1, 4-2, 4-3. */
TESSIVA_API int tessiva_mesh_set_tetrahedron_count(tessiva_mesh_t* mesh, int count);
TESSIVA_API int tessiva_mesh_get_tetrahedron_count(const tessiva_mesh_t* mesh, int* count);
TESSIVA_API int tessiva_mesh_set_tetrahedron_vertices(tessiva_mesh_t* mesh, int index, const int* vertices);
TESSIVA_API int tessiva_mesh_get_tetrahedron_vertices(const tessiva_mesh_t* mesh, int index, int* vertices);
TESSIVA_API int tessiva_mesh_set_tetrahedron_tag(tessiva_mesh_t* mesh, int index, const int* tag);
TESSIVA_API int tessiva_mesh_get_tetrahedron_tag(const tessiva_mesh_t* mesh, int index, int* tag);
TESSIVA_API int tessiva_mesh_set_tetrahedron_required_property(tessiva_mesh_t* mesh, int index, const int* required);
TESSIVA_API int tessiva_mesh_get_tetrahedron_required_property(const tessiva_mesh_t* mesh, int index, int* required);
TESSIVA_API int tessiva_mesh_set_tetrahedron_extra_vertices(tessiva_mesh_t* mesh, int index, int type, const int* ids);
TESSIVA_API int tessiva_mesh_get_tetrahedron_extra_vertices(const tessiva_mesh_t* mesh, int index, int* type, int* ids);

/* Pyramids: 5 vertices; the base 1-2-3-4 turns counter-clockwise seen from the apex 5.
   Edges 1-2, 2-3, 3-4, 4-1, 1-5, 2-5, 3-5, 4-5. */
TESSIVA_API int tessiva_mesh_set_pyramid_count(tessiva_mesh_t* mesh, int count);
TESSIVA_API int tessiva_mesh_get_pyramid_count(const tessiva_mesh_t* mesh, int* count);
TESSIVA_API int tessiva_mesh_set_pyramid_vertices(tessiva_mesh_t* mesh, int index, const int* vertices);
TESSIVA_API int tessiva_mesh_get_pyramid_vertices(const tessiva_mesh_t* mesh, int index, int* vertices);
TESSIVA_API int tessiva_mesh_set_pyramid_tag(tessiva_mesh_t* mesh, int index, const int* tag);
TESSIVA_API int tessiva_mesh_get_pyramid_tag(const tessiva_mesh_t* mesh, int index, int* tag);
TESSIVA_API int tessiva_mesh_set_pyramid_required_property(tessiva_mesh_t* mesh, int index, const int* required);
TESSIVA_API int tessiva_mesh_get_pyramid_required_property(const tessiva_mesh_t* mesh, int index, int* required);
TESSIVA_API int tessiva_mesh_set_pyramid_extra_vertices(tessiva_mesh_t* mesh, int index, int type, const int* ids);
TESSIVA_API int tessiva_mesh_get_pyramid_extra_vertices(const tessiva_mesh_t* mesh, int index, int* type, int* ids);

/* Prisms: 6 vertices; 1-2-3 turns counter-clockwise seen from 4-5-6.
   Edges 1-2, 2-3, 3-1, 4-6, 6-5, 5-4, 1-4, 2-5, 3-6. Quadrangles 1-4-5-2, 2-5-6-3, 3-6-4-1. */
TESSIVA_API int tessiva_mesh_set_prism_count(tessiva_mesh_t* mesh, int count);
TESSIVA_API int tessiva_mesh_get_prism_count(const tessiva_mesh_t* mesh, int* count);
TESSIVA_API int tessiva_mesh_set_prism_vertices(tessiva_mesh_t* mesh, int index, const int* vertices);
TESSIVA_API int tessiva_mesh_get_prism_vertices(const tessiva_mesh_t* mesh, int index, int* vertices);
TESSIVA_API int tessiva_mesh_set_prism_tag(tessiva_mesh_t* mesh, int index, const int* tag);
TESSIVA_API int tessiva_mesh_get_prism_tag(const tessiva_mesh_t* mesh, int index, int* tag);
TESSIVA_API int tessiva_mesh_set_prism_required_property(tessiva_mesh_t* mesh, int index, const int* required);
TESSIVA_API int tessiva_mesh_get_prism_required_property(const tessiva_mesh_t* mesh, int index, int* required);
TESSIVA_API int tessiva_mesh_set_prism_extra_vertices(tessiva_mesh_t* mesh, int index, int type, const int* ids);
TESSIVA_API int tessiva_mesh_get_prism_extra_vertices(const tessiva_mesh_t* mesh, int index, int* type, int* ids);

/* Hexahedra: 8 vertices; 1-2-3-4 turns counter-clockwise seen from 5-6-7-8.
   Edges 1-2, 2-3, 3-4, 4-1, 8-7, 7-6, 6-5, 5-8, 1-5, 2-6, 3-7, 4-8.
   Quadrangles 1-2-3-4, 2-6-7-3, 3-7-8-4, 1-4-8-5, 5-6-2-1, 6-5-8-7. */
TESSIVA_API int tessiva_mesh_set_hexahedron_count(tessiva_mesh_t* mesh, int count);
TESSIVA_API int tessiva_mesh_get_hexahedron_count(const tessiva_mesh_t* mesh, int* count);
TESSIVA_API int tessiva_mesh_set_hexahedron_vertices(tessiva_mesh_t* mesh, int index, const int* vertices);
TESSIVA_API int tessiva_mesh_get_hexahedron_vertices(const tessiva_mesh_t* mesh, int index, int* vertices);
TESSIVA_API int tessiva_mesh_set_hexahedron_tag(tessiva_mesh_t* mesh, int index, const int* tag);
TESSIVA_API int tessiva_mesh_get_hexahedron_tag(const tessiva_mesh_t* mesh, int index, int* tag);
TESSIVA_API int tessiva_mesh_set_hexahedron_required_property(tessiva_mesh_t* mesh, int index, const int* required);
TESSIVA_API int tessiva_mesh_get_hexahedron_required_property(const tessiva_mesh_t* mesh, int index, int* required);
TESSIVA_API int tessiva_mesh_set_hexahedron_extra_vertices(tessiva_mesh_t* mesh, int index, int type, const int* ids);
TESSIVA_API int tessiva_mesh_get_hexahedron_extra_vertices(const tessiva_mesh_t* mesh, int index, int* type, int* ids);

/* The longest edge over 2 sqrt(6) times the inradius: 1 for a regular tetrahedron, and this cap for a flat one. */
#define TESSIVA_MAX_ASPECT_RATIO 1e30
TESSIVA_API int tessiva_mesh_get_tetrahedron_aspect_ratio(const tessiva_mesh_t* mesh, int index, double* ratio);

/* Sub-domains: each is a tagged region, described by a face on its boundary (a TESSIVA_SEED_ kind and the index of
   the face) and an orientation, +1 when the normal of that face points out of the region and -1 when it points in. */
TESSIVA_API int tessiva_mesh_set_subdomain_count(tessiva_mesh_t* mesh, int count);
TESSIVA_API int tessiva_mesh_get_subdomain_count(const tessiva_mesh_t* mesh, int* count);
TESSIVA_API int tessiva_mesh_set_subdomain_description(tessiva_mesh_t* mesh, int index, int tag, int seed_kind,
                                                       int seed_index, int orientation);
TESSIVA_API int tessiva_mesh_get_subdomain_description(const tessiva_mesh_t* mesh, int index, int* tag, int* seed_kind,
                                                       int* seed_index, int* orientation);

/* The mesh takes the system over and deletes the one it had. Null leaves it without one. */
TESSIVA_API int tessiva_mesh_set_tag_system(tessiva_mesh_t* mesh, tessiva_tag_system_t* system);

/* The system stays the mesh's; null when it has none. */
TESSIVA_API int tessiva_mesh_get_tag_system(const tessiva_mesh_t* mesh, tessiva_tag_system_t** system);

/* As tessiva_tag_system_get_definition. Without a tag system every tag is its own definition. */
TESSIVA_API int tessiva_mesh_get_composite_tag_definition(const tessiva_mesh_t* mesh, int tag, int* count,
                                                          int* base_tags);

#ifdef __cplusplus
}
#endif

#endif
