/* The version of the mesh-data library. */
#ifndef TESSIVA_VERSION_H
#define TESSIVA_VERSION_H

#include <tessiva/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The name and version of the library, as a static text. */
TESSIVA_API const char* tessiva_core_get_version_string(void);

#ifdef __cplusplus
}
#endif

#endif
