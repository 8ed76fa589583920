/*
 * Holds a numbered message with two texts and two lists of numbers, all copied from the caller.
 * The texts are fixed when the message is made, while the lists can be set later and as often as
 * wanted. Shared templates do the work for both lists and are told by a pointer to member which
 * one is meant.
 */
#include <tessiva/message.h>

#include <cstring>

#include "allocation.h"
#include "getter.h"

struct tessiva_message_t_ {
  int number = 0;
  // Both texts are stored with their closing zero, so their data can be handed out as C strings.
  tessiva::Array<char> description;
  tessiva::Array<char> label;
  tessiva::Array<int> integers;
  tessiva::Array<double> reals;
};

namespace tessiva {
namespace {

// Picks a list of a message by its member, so that one function can serve integers and reals.
template <class T>
using List = Array<T> tessiva_message_t::*;

// Null is stored as an empty text, so a reader gets a valid string either way. "ab" takes three
// characters.
bool copy_text(const char* text, Array<char>& copy) {
  if (text == nullptr) text = "";
  return copy.assign({text, std::strlen(text) + 1});
}

// Gives a pointer into the message, not a copy, so it must not be used once the message is
// deleted.
int get_text(const tessiva_message_t* message, List<char> text, const char** out) {
  return get(
      message, [text](const tessiva_message_t& m) { return (m.*text).data(); }, out);
}

// Replaces the whole list. Null values are fine with a count of 0, which empties it.
template <class T>
int set_list(tessiva_message_t* message, List<T> list, const T* values, int count) {
  if (message == nullptr || count < 0 || (values == nullptr && count > 0)) return TESSIVA_STATUS_ERROR;
  return allocation_status((message->*list).assign({values, static_cast<std::size_t>(count)}));
}

template <class T>
int get_count(const tessiva_message_t* message, List<T> list, int* count) {
  return get(
      message, [list](const tessiva_message_t& m) { return static_cast<int>((m.*list).size()); }, count);
}

// Copies the entries from first to last, both counted from 1 and included: 2 to 4 gives three
// values. A last one below the first is an empty range, so asking for 1 to the count also works on
// an empty list.
template <class T>
int get_range(const tessiva_message_t* message, List<T> list, int first, int last, T* values) {
  if (message == nullptr) return TESSIVA_STATUS_ERROR;
  const Array<T>& entries = message->*list;
  // The first test also keeps first - 1 from overflowing in the second.
  if (first < 1 || last < first - 1 || last > static_cast<int>(entries.size())) return TESSIVA_STATUS_ERROR;
  // Comes before the test of the buffer, which may be null when there is nothing to copy.
  if (last < first) return TESSIVA_STATUS_OK;
  if (values == nullptr) return TESSIVA_STATUS_ERROR;
  std::copy(entries.begin() + (first - 1), entries.begin() + last, values);
  return TESSIVA_STATUS_OK;
}

}  // namespace
}  // namespace tessiva

using namespace tessiva;

tessiva_message_t* tessiva_message_new(tessiva_context_t* context, int number, const char* description,
                                       const char* label) {
  // The context must be given, but the message is not attached to it: the caller has to delete the
  // message.
  if (context == nullptr) return nullptr;
  auto message = create<tessiva_message_t>();
  if (!message || !copy_text(description, message->description) || !copy_text(label, message->label)) return nullptr;
  message->number = number;
  return message.release();
}

void tessiva_message_delete(tessiva_message_t* message) { destroy(message); }

int tessiva_message_set_integer_data(tessiva_message_t* message, const int* values, int count) {
  return set_list(message, &tessiva_message_t::integers, values, count);
}

int tessiva_message_set_real_data(tessiva_message_t* message, const double* values, int count) {
  return set_list(message, &tessiva_message_t::reals, values, count);
}

int tessiva_message_get_number(const tessiva_message_t* message, int* number) {
  return get(message, &tessiva_message_t::number, number);
}

int tessiva_message_get_description(const tessiva_message_t* message, const char** description) {
  return get_text(message, &tessiva_message_t::description, description);
}

int tessiva_message_get_label(const tessiva_message_t* message, const char** label) {
  return get_text(message, &tessiva_message_t::label, label);
}

int tessiva_message_get_integer_data_count(const tessiva_message_t* message, int* count) {
  return get_count(message, &tessiva_message_t::integers, count);
}

int tessiva_message_get_real_data_count(const tessiva_message_t* message, int* count) {
  return get_count(message, &tessiva_message_t::reals, count);
}

// The buffer needs room for last - first + 1 numbers; the count function gives the largest last
// one allowed.
int tessiva_message_get_integer_data(const tessiva_message_t* message, int first, int last, int* values) {
  return get_range(message, &tessiva_message_t::integers, first, last, values);
}

int tessiva_message_get_real_data(const tessiva_message_t* message, int first, int last, double* values) {
  return get_range(message, &tessiva_message_t::reals, first, last, values);
}
