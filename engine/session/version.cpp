/*
 * Defines the program's one version record, with every text joined from literals at compile time,
 * so nothing is formatted at run time.
 */
#include "session/version.h"

#ifndef TFE_BUILD_PLATFORM
#define TFE_BUILD_PLATFORM "an unnamed platform"
#endif

// The numbers in kVersion are written out separately and must change along with this text.
#define TFE_VERSION "2024 1.0.0"
#define TFE_RELEASE TFE_VERSION " (November, 2023)"
#define TFE_BUILD_DATE __DATE__ " " __TIME__

namespace tfe {

const Version kVersion{
    .major = 2024,
    .minor = 1,
    .patch = 0,
    .short_text = "TFE " TFE_VERSION,
    .banner_text = "Tessiva " TFE_RELEASE,
    .build_date = TFE_BUILD_DATE,
    .build_platform = TFE_BUILD_PLATFORM,
    // clang-format off
    .ident = "$Ident: TFE: " TFE_RELEASE " volume mesh generator $\n"
             "$Ident: TFE: fills tagged boundary surfaces with tetrahedra $\n"
             "$Ident: TFE: Compiled " TFE_BUILD_DATE " on " TFE_BUILD_PLATFORM " $",
    // clang-format on
};

}  // namespace tfe
