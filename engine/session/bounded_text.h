#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace tfe {

// A text built from pieces without allocating. What does not fit is cut.
class BoundedText {
 public:
  static constexpr std::size_t kMaxLength = 1023;

  template <typename... Pieces>
  void append(const Pieces&... pieces) {
    (append_piece(pieces), ...);
  }

  void repeat(char c, std::size_t count) {
    count = std::min(count, kMaxLength - length_);
    std::fill_n(characters_.begin() + length_, count, c);
    length_ += count;
  }

  std::string_view view() const { return {characters_.data(), length_}; }
  const char* c_str() const { return characters_.data(); }

 private:
  void append_piece(std::string_view piece) {
    length_ += piece.copy(characters_.data() + length_, kMaxLength - length_);
  }

  void append_piece(int number) {
    std::array<char, sizeof "-2147483648"> digits{};
    const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    append_piece({digits.data(), end});
  }

  std::array<char, kMaxLength + 1> characters_{};
  std::size_t length_ = 0;
};

}  // namespace tfe
