#include "session/banner.h"

#include <tessiva/version.h>

#include <cstdio>

#include "session/version.h"

namespace tfe {
namespace {

constexpr std::size_t kEndBannerWidth = 84;
constexpr std::string_view kTitleSeparator = " -- ";

// Spelt out here because strftime would follow the host's locale.
constexpr std::array kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kFirstYear = 1900;

BoundedText label_with_notice(const tfe_banner_info_t& info) {
  BoundedText text;
  text.append(info.label);
  if (!info.notice.empty()) text.append(" (", info.notice, ")");
  return text;
}

void append_framed_title(BoundedText& text, const tfe_banner_info_t& info) {
  const std::size_t width = info.label.size() + kTitleSeparator.size() + info.version.size();
  text.append("\n    ");
  text.repeat('=', width);
  text.append("\n    ", info.label, kTitleSeparator, info.version, "\n    ");
  text.repeat('=', width);
  text.append("\n\n");
}

void append_date_of_run(BoundedText& text, const std::optional<std::tm>& now) {
  std::array<char, 48> date{};
  std::array<char, 48> time{};
  if (now) {
    std::snprintf(date.data(), date.size(), "%.2d-%s-%.4d", now->tm_mday, kMonths[now->tm_mon],
                  kFirstYear + now->tm_year);
    std::snprintf(time.data(), time.size(), "%.2d:%.2d:%.2d", now->tm_hour, now->tm_min, now->tm_sec);
  }
  text.append("           date of run: ", date.data(), " AT ", time.data(), "\n");
}

template <typename... Pieces>
void append_centred(BoundedText& text, const Pieces&... pieces) {
  BoundedText line;
  line.append(pieces...);
  const std::size_t length = line.view().size();
  if (length < kEndBannerWidth) text.repeat(' ', (kEndBannerWidth - length) / 2);
  text.append(line.view(), "\n");
}

void append_rule(BoundedText& text) {
  text.repeat('=', kEndBannerWidth);
  text.append("\n");
}

}  // namespace

tfe_banner_info_t tfe_banner_info(std::string_view label) {
  return {.label = label,
          .version = kVersion.banner_text,
          .build_date = kVersion.build_date,
          .build_platform = kVersion.build_platform,
          .module = tessiva_core_get_version_string()};
}

BoundedText tfe_banner_start_text(const tfe_banner_info_t& info, const std::optional<std::tm>& now,
                                  std::string_view system) {
  BoundedText text;
  append_framed_title(text, info);
  if (!info.label.empty()) text.append("\n        Running ", label_with_notice(info).view(), "\n");
  append_date_of_run(text, now);
  text.append("           running on : ", system, "\n");
  if (!info.module.empty()) text.append("           using modules: \n                ", info.module, "\n");
  text.append("\n");
  return text;
}

BoundedText tfe_banner_end_text(const tfe_banner_info_t& info) {
  BoundedText text;
  text.append("\n");
  append_rule(text);
  append_centred(text, info.label, kTitleSeparator, info.version);
  append_centred(text, "END OF SESSION - ", label_with_notice(info).view());
  append_centred(text, "compiled ", info.build_date, " on ", info.build_platform);
  append_rule(text);
  return text;
}

}  // namespace tfe
