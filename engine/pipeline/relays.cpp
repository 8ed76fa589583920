/*
 * Passes on what a sub-domain's mesh reports, and lets the mesh ask whether to stop. A message is
 * sorted by its number: information travels as text alone, anything else with its integers and
 * reals, and a known boundary failure gets its text from a table. Nothing is kept between calls.
 * When a message cannot be relayed, a fixed text goes out in its place and the failure is returned
 * to the mesh.
 */
#include "pipeline/relays.h"

#include <tessiva/message.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "pipeline/subdomain.h"
#include "session/bounded_text.h"
#include "session/messages.h"

namespace tfe {
namespace {

constexpr int kMaxDataCount = 111;
constexpr std::size_t kMaxTextBytes = 1111;

// Each placeholder stands for the next integer of the message, which is a vertex id.
constexpr std::string_view kPlaceholder = "{}";

struct ReadableFailure {
  int code;
  std::string_view text;
};

// The placeholders are filled by position, so each text must name its vertices in the order in
// which the message carries them.
constexpr ReadableFailure kReadableFailures[] = {
    {kMessageVerticesTooClose, "Two required vertices are too close : {} and {}\n"},
    {kMessageEdgesIntersect, "Surface edges ({}, {}) and ({}, {}) are intersecting\n"},
    {kMessageEdgeIntersectsTriangle, "Surface edge ({}, {}) and triangle ({}, {}, {}) are intersecting\n"},
    {kMessageNotConformal, "Cannot build a conformal mesh\n"},
    {kMessageMissingVertex, "Cannot insert required vertex ({})\n"},
    {kMessageMissingTriangle, "Cannot insert required triangle ({}, {}, {})\n"},
    {kMessageMissingEdge, "Cannot insert required edge ({}, {})\n"},
    {kMessageSurfaceIncomplete, "Cannot insert required entities\n"},
};

const ReadableFailure* readable_failure(int number) {
  // The remainder keeps the sign of the number, so the sign is dropped after it; a negative number
  // thus finds the same entry as its positive twin.
  const int code = std::abs(number % kMessageCodeRange);
  for (const ReadableFailure& failure : kReadableFailures) {
    if (failure.code == code) return &failure;
  }
  return nullptr;
}

// Turns the ids that the text names into input ids, in place. One that the message lacks reads 0.
BoundedText fill_in_input_ids(const tfe_mesh_t& mesh, std::string_view pattern, std::span<int> ids) {
  // For "({}, {})" and ids 4 and 9, whose input ids are 40 and 90, the text becomes "(40, 90)" and
  // the ids become 40 and 90.
  BoundedText text;
  for (std::size_t i = 0;; ++i) {
    const std::size_t at = pattern.find(kPlaceholder);
    // When no placeholder is left, `at` is npos and this appends the whole rest of the pattern.
    text.append(pattern.substr(0, at));
    if (at == std::string_view::npos) return text;
    pattern.remove_prefix(at + kPlaceholder.size());

    // Overwritten so that the integers sent along agree with the text. Those beyond the last
    // placeholder stay as they are.
    if (i < ids.size()) ids[i] = mesh.vertices.input_id[ids[i]];
    text.append(i < ids.size() ? ids[i] : 0);
  }
}

int relay_information(const tfe_subdomain_t& subdomain, const char* description) {
  Session& session = subdomain.session;
  if (session.params.verbose < kVerboseProgress) {
    return tfe_session_send_message(session, kMessageInformation, description);
  }
  const PartRange& parts = subdomain.mesh->parts;
  std::array<char, kMaxTextBytes> text;
  // A description too long for the buffer is cut, and the text still ends in a null.
  std::snprintf(text.data(), text.size(), "sd %d-%d : %s", parts.first, parts.last, description);
  return tfe_session_send_message(session, kMessageInformation, text.data());
}

int relay_with_data(const tfe_subdomain_t& subdomain, const tessiva_message_t* message, int number,
                    const char* description) {
  int integer_count = 0;
  int real_count = 0;
  TFE_TRY(tessiva_message_get_integer_data_count(message, &integer_count));
  TFE_TRY(tessiva_message_get_real_data_count(message, &real_count));
  // Has to come before the values are read, because the arrays below have fixed room: 111 values
  // fit, 112 make the relay fail.
  if (integer_count > kMaxDataCount || real_count > kMaxDataCount) return kFailure;

  std::array<int, kMaxDataCount> integer_room{};
  std::array<double, kMaxDataCount> real_room{};
  TFE_TRY(tessiva_message_get_integer_data(message, 1, integer_count, integer_room.data()));
  TFE_TRY(tessiva_message_get_real_data(message, 1, real_count, real_room.data()));
  const std::span<int> integers = std::span(integer_room).first(integer_count);
  const std::span<const double> reals = std::span(real_room).first(real_count);

  const ReadableFailure* failure = readable_failure(number);
  // Without an entry in the table nothing is known about what the integers mean, so they go on
  // untranslated with the mesh's own description.
  if (failure == nullptr) return tfe_session_send_message_data(subdomain.session, number, integers, reals, description);
  const BoundedText text = fill_in_input_ids(*subdomain.mesh, failure->text, integers);
  return tfe_session_send_message_data(subdomain.session, number, integers, reals, text.c_str());
}

int relay(const tfe_subdomain_t& subdomain, const tessiva_message_t* message, int& number) {
  const char* description = nullptr;
  TFE_TRY(tessiva_message_get_number(message, &number));
  TFE_TRY(tessiva_message_get_description(message, &description));
  return number == kMessageInformation ? relay_information(subdomain, description)
                                       : relay_with_data(subdomain, message, number, description);
}

}  // namespace

int tfe_subdomain_message_relay(tessiva_message_t* message, void* subdomain) {
  const tfe_subdomain_t& sender = *static_cast<const tfe_subdomain_t*>(subdomain);
  // The number under which the fallback text is sent if the message's own number cannot be read.
  int number = kMessageInformation;
  const int status = relay(sender, message, number);
  // The result of this send is ignored, so the mesh gets the status of the first failure.
  if (status != kOk) tfe_session_send_message(sender.session, number, "cannot_format_message_properly\n");
  return status;
}

int tfe_subdomain_interrupt_relay(int* stop, void* subdomain) {
  const auto& poll = static_cast<const tfe_subdomain_t*>(subdomain)->on_interrupt;
  return poll ? poll(stop) : kOk;
}

}  // namespace tfe
