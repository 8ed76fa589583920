/* The allocator behind every object of the mesh-data library and of the mesher. */
#ifndef TESSIVA_ALLOCATOR_H
#define TESSIVA_ALLOCATOR_H

#include <stddef.h>
#include <tessiva/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* As their namesakes in the C library, and thread-safe. A size of 0 still gives a block: null always means that
   memory ran out. */
TESSIVA_API void* tessiva_malloc(size_t size);
TESSIVA_API void* tessiva_calloc(size_t count, size_t size);
TESSIVA_API void* tessiva_realloc(void* block, size_t size);
TESSIVA_API void tessiva_free(void* block);

#ifdef __cplusplus
}
#endif

#endif
