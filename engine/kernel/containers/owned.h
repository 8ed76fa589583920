#pragma once

#include <tessiva/allocator.h>

#include <memory>
#include <new>
#include <utility>

namespace tfe {

// Carries the way to destroy an object, so that its owner needs only a declaration of the type.
template <typename T>
struct Deleter {
  void (*destroy)(T*) = nullptr;
  void operator()(T* object) const { destroy(object); }
};

// Sole owner of an object. For a handle of the mesh-data library: Owned<T>(handle, {its_delete_function}).
template <typename T>
using Owned = std::unique_ptr<T, Deleter<T>>;

// Destroys and frees an object that came from make_owned, for one that was released across the C interface.
template <typename T>
void destroy_owned(T* object) {
  if (object == nullptr) return;
  object->~T();
  tessiva_free(object);
}

// Builds an object in memory of the mesh-data allocator. Null when memory runs out.
template <typename T, typename... Args>
Owned<T> make_owned(Args&&... args) {
  void* memory = tessiva_malloc(sizeof(T));
  if (memory == nullptr) return nullptr;
  return Owned<T>(new (memory) T(std::forward<Args>(args)...), {&destroy_owned<T>});
}

}  // namespace tfe
