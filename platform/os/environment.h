// The environment of the process.
#pragma once

namespace os {

// Whether the variable is set, to any value, the empty one included.
bool environment_has(const char* name);

}  // namespace os
