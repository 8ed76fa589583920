/* A size map gives the wanted element size, or a metric, in the units of the mesh. It either wraps a function of the
   host or holds a value for each vertex. No size map refers to its mesh or CAD description, which it may outlive. */
#ifndef TESSIVA_SIZEMAP_H
#define TESSIVA_SIZEMAP_H

#include <tessiva/cad.h>
#include <tessiva/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The type of a size map fixes the signature of its function. A metric is the six terms m11 m12 m22 m13 m23 m33. */
enum {
  TESSIVA_SIZEMAP_ISO_MESH_VERTEX = 4,   /* tessiva_size_at_vertex_cb_t, one size */
  TESSIVA_SIZEMAP_CAD_FACE = 5,          /* tessiva_size_at_cad_entity_cb_t, for a face of a CAD description */
  TESSIVA_SIZEMAP_CAD_EDGE = 6,          /* tessiva_size_at_cad_entity_cb_t, for an edge of a CAD description */
  TESSIVA_SIZEMAP_ISO_POINT = 7,         /* tessiva_size_at_point_cb_t, one size */
  TESSIVA_SIZEMAP_ANISO_MESH_VERTEX = 8, /* tessiva_size_at_vertex_cb_t, a metric */
  TESSIVA_SIZEMAP_ANISO_POINT = 9        /* tessiva_size_at_point_cb_t, a metric */
};

/* A size function of any type. Cast to this to store one, and back to its own type to call it. */
typedef void (*tessiva_size_function_t)(void);

/* The surface sizing of the CAD face or edge with an id: the geometric approximation angle in degrees, the chordal
   error and the least and greatest sizes, 0 meaning "no opinion" for each. Returns 0, or non-zero for an unknown id. */
typedef int (*tessiva_size_at_cad_entity_cb_t)(int id, double* angle, double* chordal_error, double* min_size,
                                               double* max_size, void* data);

/* Wraps a function and its data. The caller deletes the map. Null for a null mesh or function, or a type other than
   the vertex and point types. */
TESSIVA_API tessiva_sizemap_t* tessiva_sizemap_new(const tessiva_mesh_t* mesh, int type,
                                                   tessiva_size_function_t function, void* data);

/* The same on a CAD description, for the types TESSIVA_SIZEMAP_CAD_FACE and TESSIVA_SIZEMAP_CAD_EDGE. */
TESSIVA_API tessiva_sizemap_t* tessiva_sizemap_new_on_cad(const tessiva_cad_t* cad, int type,
                                                          tessiva_size_function_t function, void* data);

/* A map of one of the two vertex types, with zeros for as many vertices as the mesh has now. It is attached to the
   context of the mesh, if that still exists. Its function and user data read the stored values. */
TESSIVA_API tessiva_sizemap_t* tessiva_sizemap_new_in_memory(const tessiva_mesh_t* mesh, int type);

/* Detaches and frees the map. Does nothing for null. */
TESSIVA_API void tessiva_sizemap_delete(tessiva_sizemap_t* sizemap);

TESSIVA_API int tessiva_sizemap_get_type(const tessiva_sizemap_t* sizemap, int* type);
TESSIVA_API int tessiva_sizemap_get_function(const tessiva_sizemap_t* sizemap, tessiva_size_function_t* function);
TESSIVA_API int tessiva_sizemap_get_user_data(const tessiva_sizemap_t* sizemap, void** data);

/* The value at a vertex, counted from 1, of an in-memory map of the matching type. */
TESSIVA_API int tessiva_sizemap_iso_mesh_vertex_set_size(tessiva_sizemap_t* sizemap, int vertex, const double* size);
TESSIVA_API int tessiva_sizemap_iso_mesh_vertex_get_size(const tessiva_sizemap_t* sizemap, int vertex, double* size);
TESSIVA_API int tessiva_sizemap_aniso_mesh_vertex_set_metric(tessiva_sizemap_t* sizemap, int vertex,
                                                             const double* metric);
TESSIVA_API int tessiva_sizemap_aniso_mesh_vertex_get_metric(const tessiva_sizemap_t* sizemap, int vertex,
                                                             double* metric);

#ifdef __cplusplus
}

/* C++ callers make both kinds of map with one name. */
inline tessiva_sizemap_t* tessiva_sizemap_new(const tessiva_cad_t* cad, int type, tessiva_size_function_t function,
                                              void* data) {
  return tessiva_sizemap_new_on_cad(cad, type, function, data);
}
#endif

#endif
