// A message as a host's callback receives it, copied out so that it outlives the call.
#pragma once

#include <tessiva/message.h>

#include <string>
#include <vector>

namespace tfe::test {

struct HostMessage {
  int number = 0;
  std::string text;
  std::string label;
  std::vector<int> integers;
  std::vector<double> reals;
};

// The number, the texts and the data of the message.
inline HostMessage copy_of(const tessiva_message_t* message) {
  const auto text_of = [](const char* text) { return text == nullptr ? std::string() : std::string(text); };
  HostMessage copy;
  const char* text = nullptr;
  int count = 0;
  tessiva_message_get_number(message, &copy.number);
  tessiva_message_get_description(message, &text);
  copy.text = text_of(text);
  text = nullptr;
  tessiva_message_get_label(message, &text);
  copy.label = text_of(text);
  tessiva_message_get_integer_data_count(message, &count);
  copy.integers.resize(count);
  tessiva_message_get_integer_data(message, 1, count, copy.integers.data());
  count = 0;
  tessiva_message_get_real_data_count(message, &count);
  copy.reals.resize(count);
  tessiva_message_get_real_data(message, 1, count, copy.reals.data());
  return copy;
}

}  // namespace tfe::test
