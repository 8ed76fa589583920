// The texts with which a session introduces itself and takes its leave.
#pragma once

#include <ctime>
#include <optional>
#include <string_view>

#include "session/bounded_text.h"

namespace tfe {

// An empty text is left out of the banners.
struct tfe_banner_info_t {
  std::string_view label;
  std::string_view version;
  std::string_view notice;
  std::string_view build_date;
  std::string_view build_platform;
  std::string_view module;  // the mesh-data library in use
};

// The banners of a session with this label.
tfe_banner_info_t tfe_banner_info(std::string_view label);

BoundedText tfe_banner_start_text(const tfe_banner_info_t& info, const std::optional<std::tm>& now,
                                  std::string_view system);
BoundedText tfe_banner_end_text(const tfe_banner_info_t& info);

}  // namespace tfe
