/*
 * Turns a linear volume mesh into a quadratic one, on request curved to a surface mesh, through a
 * session that holds the settings and the inputs. The host sets the volume mesh, computes, and
 * then takes the result. Computing checks the vertex references, converts a copy and keeps it in
 * the session until it is fetched. Problems with the input and the optional summary go to the
 * message callback.
 */
#include <tessiva/context.h>
#include <tessiva/high_order.h>
#include <tessiva/message.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "../mesh_record.h"
#include "conversion.h"

// The context and both input meshes are borrowed: they must stay alive for as long as the session
// uses them. Only the result is owned.
struct tessiva_highorder_session_t_ {
  tessiva_context_t* context = nullptr;
  tessiva_message_cb_t message_callback = nullptr;
  void* message_data = nullptr;

  int curve = 1;
  int verbose = 0;
  // The least allowed ratio of the curved to the straight Jacobian. At 1e-6 an element may shrink
  // locally to a millionth of its straight volume before its nodes are moved back.
  double jacobian_threshold = 1e-6;

  const tessiva_mesh_t* volume = nullptr;
  const tessiva_mesh_t* surface = nullptr;
  tessiva::Owned<tessiva_mesh_t> result;  // attached to the context
};

namespace tessiva {
namespace {

constexpr const char* kLabel = "High order";
constexpr int kInformation = 0;
constexpr int kError = -1;

void send(const tessiva_highorder_session_t& session, int number, const char* text) {
  if (session.message_callback == nullptr) return;
  tessiva_message_t* message = tessiva_message_new(session.context, number, text, kLabel);
  if (message == nullptr) return;
  session.message_callback(message, session.message_data);
  // The message lives only for the duration of the callback, which must not keep the pointer.
  tessiva_message_delete(message);
}

void send_summary(const tessiva_highorder_session_t& session, const ConversionFigures& figures) {
  // The fixed text takes 58 characters and each count at most 11, so with the terminator 92 of the
  // 128 are needed.
  std::array<char, 128> text;
  std::snprintf(text.data(), text.size(), "High-order nodes : %d added, %d curved, %d of them straightened\n",
                figures.added, figures.curved, figures.straightened);
  send(session, kInformation, text.data());
}

// The whole text must be a finite number, written as in the C locale.
template <class T>
bool parse(std::string_view text, T& value) {
  // Parsing into a local leaves the setting unchanged on failure. For an int, "2.5" stops at the
  // point and is refused; for a double, "inf" parses but fails the finite test.
  T parsed{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, parsed);
  if (error != std::errc{} || stop != end || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

bool set_parameter(tessiva_highorder_session_t& session, std::string_view name, std::string_view value) {
  int unused = 0;
  if (name == "curve") return parse(value, session.curve);
  if (name == "jacobian_threshold") return parse(value, session.jacobian_threshold);
  if (name == "verbose") return parse(value, session.verbose);
  // These values are checked and then dropped, as is the yes or no below. An unknown name gives
  // false.
  if (name == "max_number_of_threads" || name == "curve_propagation_mode") return parse(value, unused);
  return name == "use_MODQUAD_jacobian" && (value == "yes" || value == "no");
}

bool has_valid_references(const tessiva_mesh_t& mesh) {
  return std::ranges::all_of(kElementKinds, [&](Kind kind) { return mesh.has_valid_references(kind); });
}

}  // namespace
}  // namespace tessiva

using namespace tessiva;

tessiva_highorder_session_t* tessiva_highorder_session_new(tessiva_context_t* context) {
  if (context == nullptr) return nullptr;
  auto session = create<tessiva_highorder_session_t>();
  if (!session) return nullptr;
  session->context = context;
  // This is a copy, so a callback set on the context later does not reach this session.
  tessiva_context_get_message_callback(context, &session->message_callback, &session->message_data);
  return session.release();
}

void tessiva_highorder_session_delete(tessiva_highorder_session_t* session) { destroy(session); }

int tessiva_highorder_set_message_callback(tessiva_highorder_session_t* session, tessiva_message_cb_t callback,
                                           void* data) {
  if (session == nullptr) return TESSIVA_STATUS_ERROR;
  session->message_callback = callback;
  session->message_data = data;
  return TESSIVA_STATUS_OK;
}

int tessiva_highorder_set_param(tessiva_highorder_session_t* session, const char* name, const char* value) {
  if (session == nullptr || name == nullptr || value == nullptr) return TESSIVA_STATUS_ERROR;
  return set_parameter(*session, name, value) ? TESSIVA_STATUS_OK : TESSIVA_STATUS_ERROR;
}

int tessiva_highorder_set_volume_mesh(tessiva_highorder_session_t* session, const tessiva_mesh_t* mesh) {
  if (session == nullptr || mesh == nullptr) return TESSIVA_STATUS_ERROR;
  session->volume = mesh;
  return TESSIVA_STATUS_OK;
}

// Null is refused, so a surface can be replaced but not removed; setting "curve" to 0 makes the
// computation ignore it.
int tessiva_highorder_set_surface_mesh(tessiva_highorder_session_t* session, const tessiva_mesh_t* mesh) {
  if (session == nullptr || mesh == nullptr) return TESSIVA_STATUS_ERROR;
  session->surface = mesh;
  return TESSIVA_STATUS_OK;
}

int tessiva_highorder_compute_mesh(tessiva_highorder_session_t* session) {
  if (session == nullptr || session->volume == nullptr) return TESSIVA_STATUS_ERROR;
  // Dropping the old result first means that after a failed run there is no stale mesh to fetch.
  session->result.reset();
  const tessiva_mesh_t* surface = session->curve != 0 ? session->surface : nullptr;
  // The conversion indexes vertices by these references without checking them, so this has to come
  // first. A surface that is not used is not checked.
  if (!has_valid_references(*session->volume) || (surface != nullptr && !has_valid_references(*surface))) {
    send(*session, kError, "High-order conversion: an element names a vertex that does not exist\n");
    return TESSIVA_STATUS_ERROR;
  }

  // The conversion works in place and can stop halfway. On a copy, the host's mesh stays as it
  // was, and a half-converted one is destroyed on return.
  auto mesh = copy_mesh(*session->context, *session->volume);
  ConversionFigures figures;
  // Running out of vertex numbers is reported with this status too.
  if (!mesh || !make_quadratic(*mesh, surface, session->jacobian_threshold, figures)) return TESSIVA_STATUS_NO_MEMORY;
  session->result = std::move(mesh);
  if (session->verbose >= 1) send_summary(*session, figures);
  return TESSIVA_STATUS_OK;
}

// Ownership passes to the caller, so a second call fails until the mesh is computed again.
int tessiva_highorder_get_mesh(tessiva_highorder_session_t* session, tessiva_mesh_t** mesh) {
  if (session == nullptr || mesh == nullptr || !session->result) return TESSIVA_STATUS_ERROR;
  *mesh = session->result.release();
  return TESSIVA_STATUS_OK;
}
