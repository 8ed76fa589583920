/*
 * Declares the constant version record, which pairs bare numbers with ready-made texts.
 */
#pragma once

namespace tfe {

struct Version {
  int major;
  int minor;
  int patch;
  const char* short_text;
  const char* banner_text;
  const char* build_date;
  const char* build_platform;
  const char* ident;
};

extern const Version kVersion;

}  // namespace tfe
