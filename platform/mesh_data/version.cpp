/*
 * Returns a string literal, which callers must not free or modify.
 */
#include <tessiva/version.h>

const char* tessiva_core_get_version_string() { return "Tessiva mesh-data library 1.0.0"; }
