// Holding and walking the services of a host mesh.
#pragma once

#include <vyr/mesh_interface.h>

#include <memory>
#include <optional>

namespace tfe::bindings {

struct Releaser {
  void operator()(VyrMshBase* service) const {
    if (service != nullptr) service->Release();
  }
};

// A service given back when it goes.
template <class Service>
using Held = std::unique_ptr<Service, Releaser>;

// Calls visit(item) for each item from begin to end, until it answers true. Whether it did.
template <class T, class Visit>
bool visit_until(const VyrMshService<T>& service, Visit visit) {
  VyrMshIterator it, end;
  service.Begin(it);
  service.End(end);
  for (; it != end; service.Advance(it)) {
    T item;
    service.Item(it, item);
    if (visit(item)) return true;
  }
  return false;
}

// Calls visit(item) for each item, stopping at the first status that is not VYR_S_OK, which it returns.
template <class T, class Visit>
long walk(const VyrMshService<T>& service, Visit visit) {
  long status = VYR_S_OK;
  visit_until(service, [&](const T& item) { return (status = visit(item)) != VYR_S_OK; });
  return status;
}

// The first item for which wanted(item) holds.
template <class T, class Wanted>
std::optional<T> find_first(const VyrMshService<T>& service, Wanted wanted) {
  std::optional<T> found;
  visit_until(service, [&](const T& item) {
    if (wanted(item)) found = item;
    return found.has_value();
  });
  return found;
}

}  // namespace tfe::bindings
