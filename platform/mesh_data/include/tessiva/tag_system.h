/* A tag system knows the base tags in use and names sets of them by composite tags, so that an entity merged from
   several can stand for all their tags. Tag 0 means "no tag". One thread at a time may use a system. */
#ifndef TESSIVA_TAG_SYSTEM_H
#define TESSIVA_TAG_SYSTEM_H

#include <tessiva/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The capacity is only a hint: a system grows as needed. */
TESSIVA_API tessiva_tag_system_t* tessiva_tag_system_new(int capacity);
TESSIVA_API tessiva_tag_system_t* tessiva_tag_system_clone(const tessiva_tag_system_t* system);
TESSIVA_API void tessiva_tag_system_delete(tessiva_tag_system_t* system);

/* Reserves a tag, so that it is never given out as a new one. Takes constant time; 0 and known tags change nothing. */
TESSIVA_API int tessiva_tag_system_add_base_tag(tessiva_tag_system_t* system, int tag);

/* Makes a base tag: the smallest positive number that is not in use. */
TESSIVA_API int tessiva_tag_system_create_base_tag(tessiva_tag_system_t* system, int* tag);

/* The tag that stands for all the base tags of the given tags, which may be composite themselves. Order, repeats and
   zeros do not matter. No base tag gives 0, and a single one gives itself.

   Composite tags are at least 2^30, clear of the small numbers that tags usually are, and are derived from the set: two
   systems give a set the same tag unless one of them already uses that number. */
TESSIVA_API int tessiva_tag_system_get_composite_tag(tessiva_tag_system_t* system, const int* tags, int count,
                                                     int* composite);

/* The size in bytes of a buffer that holds any definition of this system. */
TESSIVA_API int tessiva_tag_system_get_buffer_size(const tessiva_tag_system_t* system, int* bytes);

/* The base tags of a tag, in increasing order. A tag that is not composite is its own definition. */
TESSIVA_API int tessiva_tag_system_get_definition(const tessiva_tag_system_t* system, int tag, int* count,
                                                  int* base_tags);

#ifdef __cplusplus
}
#endif

#endif
