// What a session tells its host. Any thread may send: the error counter and the debug log are serialised, the host's
// callback is not. Progress comes from the caller's thread alone.
#pragma once

#include <span>

#include "kernel/mesh/messages.h"
#include "session/session.h"

namespace tfe {

// Codes that the session adds to those of the engine. An error is sent negated.
constexpr int kMessageLayersNeedAnisotropy = 2010;
constexpr int kMessageNoMemory = 3000;
constexpr int kMessageProgress = 9001;

// A code is taken modulo this, keeping its sign, before the module's base is added.
constexpr int kMessageCodeRange = 1'000'000;

// Each sender returns the result of the host's callback, or a failure when the message cannot be made. A negative code
// counts as an error of the session, except when it is sent with data.
int tfe_session_send_message(Session& session, int code, const char* text);
int tfe_session_send_message_data(Session& session, int code, std::span<const int> integers,
                                  std::span<const double> reals, const char* text);

// The text is cut at 1000 characters.
[[gnu::format(printf, 3, 4)]] int tfe_session_send_formatted(Session& session, int code, const char* format, ...);

// Sends information when the session is at least this verbose.
[[gnu::format(printf, 3, 4)]] void tfe_session_log(Session& session, int verbosity, const char* format, ...);

// Sends the whole part of the percentage when it is above the last one sent.
void tfe_session_report_progress(Session& session, double percent);

}  // namespace tfe
