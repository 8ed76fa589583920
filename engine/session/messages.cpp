#include "session/messages.h"

#include <tessiva/message.h>

#include <array>
#include <cmath>
#include <cstdarg>

namespace tfe {
namespace {

constexpr const char* kDebugLogName = "tfedbg.txt";

using TextBuffer = std::array<char, 1001>;

int message_number(const SessionModule& module, int code) {
  const int reduced = code % kMessageCodeRange;
  if (reduced == 0) return 0;
  return reduced > 0 ? reduced + module.code_base : reduced - module.code_base;
}

// A log that cannot be opened is passed over, and the next message tries again.
void write_to_log(DebugLog& log, int code, const char* text) {
  const std::scoped_lock lock(log.mutex);
  if (!log.file) log.file = {std::fopen(kDebugLogName, "w"), {[](std::FILE* file) { std::fclose(file); }}};
  if (!log.file) return;
  std::fprintf(log.file.get(), "tfedbg : %d - %s", code, text);
  std::fflush(log.file.get());
}

[[gnu::format(printf, 3, 0)]] int send_formatted(Session& session, int code, const char* format, std::va_list values) {
  TextBuffer text;
  std::vsnprintf(text.data(), text.size(), format, values);
  return tfe_session_send_message(session, code, text.data());
}

}  // namespace

int tfe_session_send_message(Session& session, int code, const char* text) {
  if (code < 0) ++session.error_count;
  return tfe_session_send_message_data(session, code, {}, {}, text);
}

int tfe_session_send_message_data(Session& session, int code, std::span<const int> integers,
                                  std::span<const double> reals, const char* text) {
  const Owned<tessiva_message_t> message(
      tessiva_message_new(session.context, message_number(session.module, code), text, session.module.label),
      {&tessiva_message_delete});
  if (!message) return kFailure;
  if (!integers.empty()) {
    TFE_TRY(tessiva_message_set_integer_data(message.get(), integers.data(), static_cast<int>(integers.size())));
  }
  if (!reals.empty()) {
    TFE_TRY(tessiva_message_set_real_data(message.get(), reals.data(), static_cast<int>(reals.size())));
  }

  const int status = session.on_message ? session.on_message(message.get()) : kOk;
  if (session.params.debug) write_to_log(session.debug_log, code, text);
  return status;
}

int tfe_session_send_formatted(Session& session, int code, const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  const int status = send_formatted(session, code, format, values);
  va_end(values);
  return status;
}

void tfe_session_log(Session& session, int verbosity, const char* format, ...) {
  if (session.params.verbose < verbosity) return;
  std::va_list values;
  va_start(values, format);
  send_formatted(session, kMessageInformation, format, values);
  va_end(values);
}

void tfe_session_report_progress(Session& session, double percent) {
  const double whole = std::floor(percent);
  if (session.params.verbose < kVerboseProgress || !(whole > session.last_progress)) return;

  TextBuffer text;
  std::snprintf(text.data(), text.size(), "Progress : %.0f.00%%\n", whole);  // a point in every locale
  tfe_session_send_message_data(session, kMessageProgress, {}, {&whole, 1}, text.data());
  session.last_progress = whole;
}

}  // namespace tfe
