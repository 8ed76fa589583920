/* A high-order session turns a linear mesh into a quadratic one. Vertices keep their numbers and are followed by one
   shared node for each edge, quadrangular face and hexahedron, at the mean of its corners. Where the surface mesh has
   an extra vertex between corners at the same positions, the node takes its place. Nodes are then moved back towards
   their means wherever an element would be too distorted. Tags, descriptions and the tag system are kept. */
#ifndef TESSIVA_HIGH_ORDER_H
#define TESSIVA_HIGH_ORDER_H

#include <tessiva/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tessiva_highorder_session_t_ tessiva_highorder_session_t;

/* The session takes the message callback of the context. It is not attached, and must not outlive the context. */
TESSIVA_API tessiva_highorder_session_t* tessiva_highorder_session_new(tessiva_context_t* context);
TESSIVA_API void tessiva_highorder_session_delete(tessiva_highorder_session_t* session);

/* A null callback silences the session. */
TESSIVA_API int tessiva_highorder_set_message_callback(tessiva_highorder_session_t* session,
                                                       tessiva_message_cb_t callback, void* data);

/* An unknown name or an unreadable value is an error. Defaults are in brackets.
     curve                   integer [1]    0 leaves every node at its mean
     jacobian_threshold      real [1e-6]    the least Jacobian of a curved element, relative to the straight one
     verbose                 integer [0]    from 1, sends a summary
     max_number_of_threads   integer        these three are checked and have no effect: the conversion runs on the
     curve_propagation_mode  integer        calling thread, curves the boundary only, and has one measure of the
     use_MODQUAD_jacobian    "yes" or "no"  Jacobian */
TESSIVA_API int tessiva_highorder_set_param(tessiva_highorder_session_t* session, const char* name, const char* value);

/* Both meshes are borrowed until the compute returns. The surface mesh is optional. */
TESSIVA_API int tessiva_highorder_set_volume_mesh(tessiva_highorder_session_t* session, const tessiva_mesh_t* mesh);
TESSIVA_API int tessiva_highorder_set_surface_mesh(tessiva_highorder_session_t* session, const tessiva_mesh_t* mesh);

TESSIVA_API int tessiva_highorder_compute_mesh(tessiva_highorder_session_t* session);

/* Hands the result of the last compute to the caller, once. The mesh is attached to the context. */
TESSIVA_API int tessiva_highorder_get_mesh(tessiva_highorder_session_t* session, tessiva_mesh_t** mesh);

#ifdef __cplusplus
}
#endif

#endif
