/* A CAD description: the faces, edges, vertices, points and wires of a model, which a surface mesher reads.

   Each object has an id and a tag, both set by its maker; the tag is what the surface mesh carries. A face is a region
   of a parametric surface, evaluated by a function of the host, and bounded by the CAD edges made on it: curves in its
   (u, v) plane, evaluated by functions of the host too. An edge shared by two faces is made once on each, with the same
   id, the same parameter range and the same extremities. A vertex is a point of the model at the ends of edges and
   wires. A point is an isolated vertex inside a face, and a wire a free curve of the model.

   Signs. A face of orientation 1 is meshed with triangles whose normals follow du x dv. An edge of orientation +1 runs,
   as its parameter grows, with the face on its left in the (u, v) plane; -1 the other way. Property 1 marks an edge
   whose side cannot be told from the face (the face meets it on both sides).

   Every object belongs to the description and lives until tessiva_cad_delete. The description is attached to its
   context. Ids count from 1. */
#ifndef TESSIVA_CAD_H
#define TESSIVA_CAD_H

#include <tessiva/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tessiva_cad_t_ tessiva_cad_t;
typedef struct tessiva_cad_face_t_ tessiva_cad_face_t;
typedef struct tessiva_cad_edge_t_ tessiva_cad_edge_t;
typedef struct tessiva_cad_vertex_t_ tessiva_cad_vertex_t;
typedef struct tessiva_cad_point_t_ tessiva_cad_point_t;
typedef struct tessiva_cad_wire_t_ tessiva_cad_wire_t;

/* Evaluation functions. Each writes the wanted outputs, a null output being one that is not wanted, and returns 0; a
   non-zero status means the point cannot be evaluated. */
/* The point of a surface at (u, v), its two first and three second derivatives. */
typedef int (*tessiva_cad_surface_cb_t)(const double* uv, double* xyz, double* du, double* dv, double* duu, double* duv,
                                        double* dvv, void* data);
/* The (u, v) of an edge at its parameter t, and the first and second derivatives in t. */
typedef int (*tessiva_cad_pcurve_cb_t)(double t, double* uv, double* duv, double* d2uv, void* data);
/* The point of a curve at t, and its first and second derivatives. */
typedef int (*tessiva_cad_curve_cb_t)(double t, double* xyz, double* d1, double* d2, void* data);

enum { TESSIVA_CAD_EDGE_BOTH_SIDES = 1 }; /* the edge property */

/* The records as a reader sees them. Unset tags, orientations and extremities are 0. */
typedef struct {
  int id, tag, orientation;
  double u_range[2], v_range[2];
  tessiva_cad_surface_cb_t function;
  void* data;
} tessiva_cad_face_record_t;

typedef struct {
  int id, tag, orientation, property;
  double t0, t1;
  int extremities[2]; /* vertex ids of the ends at t0 and t1 */
  tessiva_cad_pcurve_cb_t function;
  void* data;
} tessiva_cad_edge_record_t;

typedef struct {
  int id;
  double xyz[3];
} tessiva_cad_vertex_record_t;

typedef struct {
  int id, tag;
  double uv[2];
} tessiva_cad_point_record_t;

typedef struct {
  int id, tag;
  double t0, t1;
  int extremities[2], extremity_tags[2];
  tessiva_cad_curve_cb_t function;
  void* data;
} tessiva_cad_wire_record_t;

/* An empty description; null for a null context or when memory runs out. */
TESSIVA_API tessiva_cad_t* tessiva_cad_new(tessiva_context_t* context);
/* Detaches and frees the description and all its objects. Does nothing for null. */
TESSIVA_API void tessiva_cad_delete(tessiva_cad_t* cad);

/* Each maker returns null for a null owner or function, an id below 1, an id already taken among the faces, vertices
   or wires of the description (or the edges and points of the face), or when memory runs out. */
TESSIVA_API tessiva_cad_face_t* tessiva_cad_face_new(tessiva_cad_t* cad, int id, tessiva_cad_surface_cb_t function,
                                                     void* data);
TESSIVA_API tessiva_cad_edge_t* tessiva_cad_edge_new(tessiva_cad_face_t* face, int id, double t0, double t1,
                                                     tessiva_cad_pcurve_cb_t function, void* data);
TESSIVA_API tessiva_cad_vertex_t* tessiva_cad_vertex_new(tessiva_cad_t* cad, int id, const double* xyz);
TESSIVA_API tessiva_cad_point_t* tessiva_cad_point_new(tessiva_cad_face_t* face, int id, const double* uv);
TESSIVA_API tessiva_cad_wire_t* tessiva_cad_wire_new(tessiva_cad_t* cad, int id, double t0, double t1,
                                                     tessiva_cad_curve_cb_t function, void* data);

/* Setters fail for a null object, an orientation other than the ones above, a range whose low end is above its high
   end, or an unknown property. */
TESSIVA_API int tessiva_cad_face_set_tag(tessiva_cad_face_t* face, int tag);
TESSIVA_API int tessiva_cad_face_set_orientation(tessiva_cad_face_t* face, int orientation); /* 1 */
TESSIVA_API int tessiva_cad_face_set_surface_parametric_range(tessiva_cad_face_t* face, const double* u_range,
                                                              const double* v_range);
TESSIVA_API int tessiva_cad_edge_set_tag(tessiva_cad_edge_t* edge, int tag);
TESSIVA_API int tessiva_cad_edge_set_orientation(tessiva_cad_edge_t* edge, int orientation); /* +1 or -1 */
TESSIVA_API int tessiva_cad_edge_set_property(tessiva_cad_edge_t* edge, int property);
TESSIVA_API int tessiva_cad_edge_set_extremities(tessiva_cad_edge_t* edge, int first, int last);
TESSIVA_API int tessiva_cad_point_set_tag(tessiva_cad_point_t* point, int tag);
TESSIVA_API int tessiva_cad_wire_set_tag(tessiva_cad_wire_t* wire, int tag);
TESSIVA_API int tessiva_cad_wire_set_extremities(tessiva_cad_wire_t* wire, int first, int last);
TESSIVA_API int tessiva_cad_wire_set_extremities_tag(tessiva_cad_wire_t* wire, int first, int last);

/* Reading, in the order of making; positions count from 1. */
TESSIVA_API int tessiva_cad_get_face_count(const tessiva_cad_t* cad, int* count);
TESSIVA_API int tessiva_cad_get_vertex_count(const tessiva_cad_t* cad, int* count);
TESSIVA_API int tessiva_cad_get_wire_count(const tessiva_cad_t* cad, int* count);
TESSIVA_API int tessiva_cad_get_face(const tessiva_cad_t* cad, int position, tessiva_cad_face_record_t* record);
TESSIVA_API int tessiva_cad_get_vertex(const tessiva_cad_t* cad, int position, tessiva_cad_vertex_record_t* record);
TESSIVA_API int tessiva_cad_get_wire(const tessiva_cad_t* cad, int position, tessiva_cad_wire_record_t* record);
/* The edges and points of the face at a position of the description. */
TESSIVA_API int tessiva_cad_get_face_edge_count(const tessiva_cad_t* cad, int face, int* count);
TESSIVA_API int tessiva_cad_get_face_point_count(const tessiva_cad_t* cad, int face, int* count);
TESSIVA_API int tessiva_cad_get_face_edge(const tessiva_cad_t* cad, int face, int position,
                                          tessiva_cad_edge_record_t* record);
TESSIVA_API int tessiva_cad_get_face_point(const tessiva_cad_t* cad, int face, int position,
                                           tessiva_cad_point_record_t* record);

#ifdef __cplusplus
}
#endif

#endif
