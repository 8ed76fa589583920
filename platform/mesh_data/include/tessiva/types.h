/* Handles, statuses and callback types shared by the headers of the mesh-data library. */
#ifndef TESSIVA_TYPES_H
#define TESSIVA_TYPES_H

#define TESSIVA_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Unless it returns a handle or says otherwise, a function returns one of these. */
enum {
  TESSIVA_STATUS_OK = 0,
  TESSIVA_STATUS_ERROR = -1, /* a null handle, an index out of range, or any other failure */
  TESSIVA_STATUS_NO_MEMORY = -5,
  TESSIVA_STATUS_INTERRUPTED = -200
};

typedef struct tessiva_context_t_ tessiva_context_t;
typedef struct tessiva_message_t_ tessiva_message_t;
typedef struct tessiva_mesh_t_ tessiva_mesh_t;
typedef struct tessiva_sizemap_t_ tessiva_sizemap_t;
typedef struct tessiva_tag_system_t_ tessiva_tag_system_t;

/* Receives a message, which lives until the callback returns. */
typedef int (*tessiva_message_cb_t)(tessiva_message_t* message, void* data);

/* Asks for a stop by setting *stop to a non-zero value and returning 0. */
typedef int (*tessiva_interrupt_cb_t)(int* stop, void* data);

/* Size functions write one size, or the six metric terms m11 m12 m22 m13 m23 m33, in input units and return 0.
   A size of 0 or a null metric means "no opinion". */
typedef int (*tessiva_size_at_vertex_cb_t)(int vertex, double* size, void* data);
typedef int (*tessiva_size_at_point_cb_t)(const double* point, double* size, void* data);

#ifdef __cplusplus
}
#endif

#endif
