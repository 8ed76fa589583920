/*
 * Answers version queries from the one constant tfe::kVersion, so the strings and the numbers
 * share a source and no session is needed.
 */
#include "session/version.h"

#include <tessiva_tfe.h>

const char* tessiva_tfe_get_version_string() { return tfe::kVersion.short_text; }
const char* tessiva_tfe_get_version_ident_string() { return tfe::kVersion.ident; }
int tessiva_tfe_get_version_major() { return tfe::kVersion.major; }
int tessiva_tfe_get_version_minor() { return tfe::kVersion.minor; }
int tessiva_tfe_get_version_patch() { return tfe::kVersion.patch; }

int KESTRAVO_ZPA2_INTERNAL_VyrMshTFE() { return 1; }
