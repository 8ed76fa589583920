// Owns an object of the host's platform that is given back with Release() rather than deleted: a service of a mesh,
// or a reference-counted polyhedral object.
#pragma once

#include <memory>

namespace tfe::test {

template <typename T>
struct Releases {
  void operator()(T* object) const { object->Release(); }
};

template <typename T>
using Released = std::unique_ptr<T, Releases<T>>;

}  // namespace tfe::test
