// Size maps whose function reads data that the map owns.
#pragma once

#include <tessiva/sizemap.h>

namespace tessiva {

// A map of a point type, which needs no mesh. Deleting the map calls release(data). Null when memory runs out, and
// then the data is the caller's still.
tessiva_sizemap_t* new_owning_sizemap(int type, tessiva_size_function_t function, void* data, void (*release)(void*));

}  // namespace tessiva
