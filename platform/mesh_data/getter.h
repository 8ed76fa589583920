// The shape of the library's plain getters.
#pragma once

#include <tessiva/types.h>

#include <functional>

namespace tessiva {

// Stores read(*object) in *out, unless either pointer is null. `read` is a member or a function.
template <class Object, class Read, class T>
int get(const Object* object, Read read, T* out) {
  if (object == nullptr || out == nullptr) return TESSIVA_STATUS_ERROR;
  *out = std::invoke(read, *object);
  return TESSIVA_STATUS_OK;
}

}  // namespace tessiva
