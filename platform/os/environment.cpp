/*
 * Tests only the pointer that getenv returns, not the text.
 */
#include "os/environment.h"

#include <cstdlib>

namespace os {

bool environment_has(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace os
