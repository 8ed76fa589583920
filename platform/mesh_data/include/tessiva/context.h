/* A context holds the callbacks of a host and owns the objects attached to it. Objects may be attached and detached
   from several threads at once; callbacks and the banner flag are set before the context is shared. */
#ifndef TESSIVA_CONTEXT_H
#define TESSIVA_CONTEXT_H

#include <tessiva/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*tessiva_destroy_cb_t)(void* object);

/* A context with banners on, a message callback that discards its messages and no interrupt callback. */
TESSIVA_API tessiva_context_t* tessiva_context_new(void);

/* Destroys the attached objects, oldest first, then the context. Each is detached before it is destroyed, so a destroy
   function may delete other attached objects. Does nothing for null. */
TESSIVA_API void tessiva_context_delete(tessiva_context_t* context);

/* A null callback restores the default, so the getter never gives null. */
TESSIVA_API int tessiva_context_set_message_callback(tessiva_context_t* context, tessiva_message_cb_t callback,
                                                     void* data);
TESSIVA_API int tessiva_context_get_message_callback(const tessiva_context_t* context, tessiva_message_cb_t* callback,
                                                     void** data);

/* The interrupt callback may be null. */
TESSIVA_API int tessiva_context_set_interrupt_callback(tessiva_context_t* context, tessiva_interrupt_cb_t callback,
                                                       void* data);
TESSIVA_API int tessiva_context_get_interrupt_callback(const tessiva_context_t* context,
                                                       tessiva_interrupt_cb_t* callback, void** data);

/* Sessions send a start and an end banner when the flag is at least 1. */
TESSIVA_API int tessiva_context_set_banner(tessiva_context_t* context, int flag);
TESSIVA_API int tessiva_context_get_banner(const tessiva_context_t* context, int* flag);

/* From now on, deleting the context calls destroy(object). Can run out of memory, leaving the object unattached. */
TESSIVA_API int tessiva_context_attach_object(tessiva_context_t* context, void* object, tessiva_destroy_cb_t destroy);

/* Both make the context forget the object, and neither destroys it: the first is for an object that lives on, the
   second for one that is being deleted. An object that is not attached is no error. */
TESSIVA_API int tessiva_context_detach_object(tessiva_context_t* context, void* object);
TESSIVA_API int tessiva_context_delete_attached_object(tessiva_context_t* context, void* object);

#ifdef __cplusplus
}
#endif

#endif
