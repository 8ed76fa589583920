// The values of the mesh-data library and the C interface as the classes speak of them.
#pragma once

#include <tessiva/types.h>
#include <vyr/mesh_interface.h>

#include <optional>

namespace tfe::bindings {

inline long status_of(int status) { return status == TESSIVA_STATUS_OK ? VYR_S_OK : VYR_E_FAIL; }

// The side of the C interface: +1 for the side that the normals point to.
inline std::optional<int> sign_of(VyrMshElement::Orientation side) {
  if (side == VyrMshElement::Positive) return 1;
  if (side == VyrMshElement::Negative) return -1;
  return std::nullopt;
}

}  // namespace tfe::bindings
