// The texts of named parameters, the same in every locale.
#pragma once

#include <array>
#include <charconv>
#include <string>

namespace tfe::bindings {

// Enough digits to give the same double back.
inline std::string real_text(double value) {
  constexpr int kSignificantDigits = 17;
  std::array<char, 32> text{};
  const auto end =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, kSignificantDigits).ptr;
  return {text.data(), end};
}

inline std::string integer_text(int value) { return std::to_string(value); }
inline std::string flag_text(bool on) { return on ? "yes" : "no"; }

}  // namespace tfe::bindings
