// Where a C++ exception would cross into a host or into the C interface, it becomes a status.
#pragma once

#include <tessiva/types.h>
#include <vyr/mesh_interface.h>

#include <new>

// Returns a status word that is not VYR_S_OK.
#define VYR_TRY(expression)                                             \
  do {                                                                  \
    if (const long vyr_status = (expression); vyr_status != VYR_S_OK) { \
      return vyr_status;                                                \
    }                                                                   \
  } while (false)

namespace tfe::bindings {

// For the operations of the classes.
template <class Body>
long guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return VYR_E_OUTOFMEMORY;
  } catch (...) {
    return VYR_E_FAIL;
  }
}

// For an operation without a result, which can only give up.
template <class Body>
void guarded_silently(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// For the callbacks that the C interface calls, on whatever thread.
template <class Body>
int guarded_callback(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return TESSIVA_STATUS_NO_MEMORY;
  } catch (...) {
    return TESSIVA_STATUS_ERROR;
  }
}

}  // namespace tfe::bindings
