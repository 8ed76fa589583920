/* The surface mesher: meshes the faces of a CAD description into one watertight triangle mesh.

   Each CAD edge is sampled once, by the geometric approximation angle, the chordal error and the sizes (the finer of
   its own and those of the faces that it bounds, but its own min size when it has one), and its points are shared by
   those faces. Each face is triangulated in its (u, v) plane, held to its loops, and refined until its triangles,
   measured in 3D, have the wanted size and shape: every point of a triangle within the chordal error of its surface,
   and every triangle of a quality (its area over that of the equilateral triangle of the same longest edge and
   perimeter) of 0.3 or more. Where the sizes leave a face no way to meet that, warning 1001 says how many of its
   triangles miss it, and the result is TESSIVA_SKINLOOM_MESH_MADE_WITH_WARNINGS. The output mesh carries the CAD
   tags: triangles the tag of their face, edges the tag of their CAD edge, the vertices at CAD vertices the vertex id.
   On a face of orientation 1 the normal of every triangle follows du x dv.

   A face may close on itself. An edge that the face meets on both sides (TESSIVA_CAD_EDGE_BOTH_SIDES) and that runs
   along one end of a parameter range over which the surface meets itself is a seam: the face is meshed up to it from
   both ends of the range, and it is meshed once. An edge whose image is a single point, at the pole of a sphere say,
   stands for that point: it bounds the face in (u, v) and gives no mesh edge. CAD points of a face are vertices of
   the mesh with their tags; one that lies on an edge of the face is a vertex of that edge for every face along it.

   Sizes come from three size maps, all optional: TESSIVA_SIZEMAP_CAD_FACE and TESSIVA_SIZEMAP_CAD_EDGE answer per face
   and per edge, TESSIVA_SIZEMAP_ISO_POINT gives a size at a point. A 0 in an answer or a parameter means unset. */
#ifndef TESSIVA_SKINLOOM_H
#define TESSIVA_SKINLOOM_H

#include <tessiva/cad.h>
#include <tessiva/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tessiva_skinloom_session_t_ tessiva_skinloom_session_t;

/* Results of tessiva_skinloom_compute_mesh. */
enum {
  TESSIVA_SKINLOOM_MESH_MADE = 0,
  TESSIVA_SKINLOOM_MESH_MADE_WITH_WARNINGS = 1, /* some triangles miss the wanted shape; each was reported */
  TESSIVA_SKINLOOM_FAILED = -1,
  TESSIVA_SKINLOOM_INTERRUPTED = -2,
  TESSIVA_SKINLOOM_OUT_OF_MEMORY = -5
};

/* A session on a context, which its messages go through unless a callback is set. Null for a null context or when
   memory runs out. */
TESSIVA_API tessiva_skinloom_session_t* tessiva_skinloom_session_new(tessiva_context_t* context);
/* Frees the session and every mesh that it made. Does nothing for null. */
TESSIVA_API void tessiva_skinloom_session_delete(tessiva_skinloom_session_t* session);

/* Setters return 0, or non-zero for a null session, a null function, a size map of another type, an unknown parameter
   or a value that the parameter does not take. The session keeps the CAD description and size maps as pointers: they
   must live until the last compute. */
TESSIVA_API int tessiva_skinloom_set_message_callback(tessiva_skinloom_session_t* session,
                                                      tessiva_message_cb_t callback, void* data);
TESSIVA_API int tessiva_skinloom_set_interrupt_callback(tessiva_skinloom_session_t* session,
                                                        tessiva_interrupt_cb_t callback, void* data);
TESSIVA_API int tessiva_skinloom_set_cad(tessiva_skinloom_session_t* session, const tessiva_cad_t* cad);
TESSIVA_API int tessiva_skinloom_set_sizemap(tessiva_skinloom_session_t* session, const tessiva_sizemap_t* sizemap);
/* Parameters, as text: "min_size", "max_size" and "gradation" take a real (0 = unset); "verbose" an integer;
   "discard_input_topology", "process_3d_topology", "correct_surface_intersections" and
   "force_bad_surface_element_removal" "yes" or "no"; "tags" "respect"; "geometric_size_mode" and "physical_size_mode"
   "local" or "global"; "bad_surface_element_aspect_ratio" a real of at least 1. Only the sizes and the gradation
   shape the mesh; the others are checked and kept, and the mesher meshes the description's topology and tags as they
   are, with every size applied where it is asked for. */
TESSIVA_API int tessiva_skinloom_set_param(tessiva_skinloom_session_t* session, const char* name, const char* value);

/* Meshes the CAD description; one of the results above. What makes it fail is told in a message of negative number,
   what it meshed with warnings in messages of positive number. */
TESSIVA_API int tessiva_skinloom_compute_mesh(tessiva_skinloom_session_t* session);
/* The mesh of the last successful compute. It belongs to the session and stays valid until the session is deleted,
   even after later computes. Non-zero for a null argument or before a mesh was made. */
TESSIVA_API int tessiva_skinloom_get_mesh(tessiva_skinloom_session_t* session, tessiva_mesh_t** mesh);

#ifdef __cplusplus
}
#endif

#endif
