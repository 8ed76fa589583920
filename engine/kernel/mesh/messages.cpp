/*
 * Turns a code and a text into a library message, hands it to the mesh's message callback and
 * deletes it when the callback has returned. Plain, formatted and logged texts all end in the
 * plain sender; the sender with numbers uses another label and attaches two arrays first. Polling
 * goes the other way: it asks the host and turns the answer into a status.
 */
#include "kernel/mesh/messages.h"

#include <tessiva/message.h>

#include <cstdarg>
#include <cstdio>

namespace tfe {
namespace {

constexpr const char* kTextLabel = "TFE";
constexpr const char* kDataLabel = "vq";
constexpr std::size_t kMaxTextBytes = 16384;

Owned<tessiva_message_t> new_message(const tfe_mesh_t& mesh, int code, const char* text, const char* label) {
  return {tessiva_message_new(mesh.context, code, text, label), {&tessiva_message_delete}};
}

[[gnu::format(printf, 3, 0)]] int format_and_send(const tfe_mesh_t& mesh, int code, const char* format,
                                                  std::va_list arguments) {
  std::array<char, kMaxTextBytes> text;
  // A text beyond the buffer is cut to 16383 bytes and a closing zero, and is still sent. A
  // negative result, which means a formatting error, is what gives kFailure.
  if (std::vsnprintf(text.data(), text.size(), format, arguments) < 0) return kFailure;
  return tfe_mesh_send_message(mesh, code, text.data());
}

}  // namespace

int tfe_mesh_send_message(const tfe_mesh_t& mesh, int code, const char* text) {
  const Owned<tessiva_message_t> message = new_message(mesh, code, text, kTextLabel);
  return message ? mesh.on_message(message.get()) : kFailure;
}

int tfe_mesh_send_message_data(const tfe_mesh_t& mesh, int code, std::span<const int> integers,
                               std::span<const double> reals, const char* text) {
  const Owned<tessiva_message_t> message = new_message(mesh, code, text, kDataLabel);
  if (!message) return kFailure;
  TFE_TRY(tessiva_message_set_integer_data(message.get(), integers.data(), static_cast<int>(integers.size())));
  TFE_TRY(tessiva_message_set_real_data(message.get(), reals.data(), static_cast<int>(reals.size())));
  return mesh.on_message(message.get());
}

int tfe_mesh_send_formatted(const tfe_mesh_t& mesh, int code, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int status = format_and_send(mesh, code, format, arguments);
  va_end(arguments);
  return status;
}

void tfe_mesh_log(const tfe_mesh_t& mesh, int verbosity, const char* format, ...) {
  // The test comes before any formatting, so a text that is not wanted costs one comparison. With
  // `verbose` at 5, a text of level 5 is sent and one of level 7 is dropped.
  if (mesh.params.verbose < verbosity) return;
  std::va_list arguments;
  va_start(arguments, format);
  format_and_send(mesh, kMessageInformation, format, arguments);
  va_end(arguments);
}

int tfe_mesh_poll_interrupt(const tfe_mesh_t& mesh) {
  int stop = 0;
  // The flag counts when the callback itself returns kOk; a missing or failing callback reads as
  // no wish to stop.
  const bool answered = mesh.on_interrupt && mesh.on_interrupt(&stop) == kOk;
  return answered && stop != 0 ? kInterrupted : kOk;
}

}  // namespace tfe
