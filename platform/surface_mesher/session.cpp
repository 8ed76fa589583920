/*
 * Keeps the state of a meshing session behind a C interface and runs the mesher on it. The setters
 * store a description, size maps, callbacks and parameters given as text; a run hands them to
 * mesh_description and keeps the resulting mesh for the host to fetch. A description must be set
 * before a run, while size maps and parameters may stay at their defaults. Setters and the getter
 * return 0 on success and 1 on refusal, whereas a run returns a TESSIVA_SKINLOOM result.
 */
#include <tessiva/context.h>
#include <tessiva/mesh.h>
#include <tessiva/message.h>
#include <tessiva/sizemap.h>
#include <tessiva/skinloom.h>

#include <charconv>
#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "mesher.h"

// The session owns its meshes and nothing else: context, description, size maps and callback data
// are borrowed pointers, which must stay valid for as long as a run may use them.
struct tessiva_skinloom_session_t_ {
  tessiva_context_t* context = nullptr;
  // While null, the context's callback is looked up at each message; the interrupt callback works
  // the same way.
  tessiva_message_cb_t message = nullptr;
  void* message_data = nullptr;
  tessiva_interrupt_cb_t interrupt = nullptr;
  void* interrupt_data = nullptr;
  const tessiva_cad_t* cad = nullptr;
  tessiva::skinloom::SizeMaps maps;
  tessiva::skinloom::Parameters parameters;
  // Every mesh made, the last one current: a host may still read an earlier one while a new run goes on.
  std::vector<tessiva_mesh_t*> meshes;
};

namespace {

using tessiva::skinloom::Parameters;

// A real written in the C locale's form, whatever the locale of the host.
bool read_real(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole text must be consumed, so "1.5mm" is refused because parsing stops at the "m".
  // from_chars also accepts "inf" and "nan", which the last test turns away.
  return error == std::errc{} && stop == end && std::isfinite(value);
}

// Matches exactly, so "Yes" is refused, and a refused text leaves the value as it was.
bool read_yes_no(std::string_view text, bool& value) {
  if (text != "yes" && text != "no") return false;
  value = text == "yes";
  return true;
}

bool read_size_mode(std::string_view text, tessiva::skinloom::SizeMode& mode) {
  if (text != "local" && text != "global") return false;
  mode = text == "local" ? tessiva::skinloom::SizeMode::kLocal : tessiva::skinloom::SizeMode::kGlobal;
  return true;
}

// Returns 0 once the value is accepted and 1 for an unknown name or a bad value; a refusal leaves
// the earlier setting in force.
int set_parameter(Parameters& parameters, std::string_view name, std::string_view value) {
  double real = 0.0;
  if (name == "min_size" || name == "max_size" || name == "gradation") {
    // Zero passes, which lets a host put a size or the gradation back to unset.
    if (!read_real(value, real) || real < 0.0) return 1;
    (name == "min_size" ? parameters.min_size : name == "max_size" ? parameters.max_size : parameters.gradation) = real;
    return 0;
  }
  if (name == "bad_surface_element_aspect_ratio") {
    if (!read_real(value, real) || real < 1.0) return 1;
    parameters.bad_element_aspect_ratio = real;
    return 0;
  }
  if (name == "verbose") {
    int level = 0;
    const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), level);
    // "2.5" is refused because parsing stops at the point, "-1" by the sign test, and a number too
    // large for an int by the error code.
    if (error != std::errc{} || stop != value.data() + value.size() || level < 0) return 1;
    parameters.verbose = level;
    return 0;
  }
  if (name == "discard_input_topology") return read_yes_no(value, parameters.discard_input_topology) ? 0 : 1;
  if (name == "process_3d_topology") return read_yes_no(value, parameters.process_3d_topology) ? 0 : 1;
  if (name == "correct_surface_intersections")
    return read_yes_no(value, parameters.correct_surface_intersections) ? 0 : 1;
  if (name == "force_bad_surface_element_removal")
    return read_yes_no(value, parameters.force_bad_element_removal) ? 0 : 1;
  // Nothing is stored: the one accepted value names what meshing does anyway.
  if (name == "tags") return value == "respect" ? 0 : 1;
  if (name == "geometric_size_mode") return read_size_mode(value, parameters.geometric_size_mode) ? 0 : 1;
  if (name == "physical_size_mode") return read_size_mode(value, parameters.physical_size_mode) ? 0 : 1;
  return 1;
}

void send_message(tessiva_skinloom_session_t& session, int number, const std::string& text) {
  tessiva_message_cb_t callback = session.message;
  void* data = session.message_data;
  // The context supplies callback and data together, so a callback is not paired with another's
  // data. Without a callback in either place the message is dropped.
  if (callback == nullptr && tessiva_context_get_message_callback(session.context, &callback, &data) != 0) return;
  if (callback == nullptr) return;
  tessiva_message_t* message = tessiva_message_new(session.context, number, text.c_str(), "skinloom");
  if (message == nullptr) return;
  callback(message, data);
  // The message is released as soon as the callback returns, so a callback must copy what it wants
  // to keep.
  tessiva_message_delete(message);
}

bool interrupted(tessiva_skinloom_session_t& session) {
  tessiva_interrupt_cb_t callback = session.interrupt;
  void* data = session.interrupt_data;
  if (callback == nullptr && tessiva_context_get_interrupt_callback(session.context, &callback, &data) != 0)
    return false;
  int stop = 0;
  // A stop needs both a return of 0 and a nonzero flag: a callback that returns 1 with the flag
  // set, or 0 without touching it, lets the run go on.
  return callback != nullptr && callback(&stop, data) == 0 && stop != 0;
}

}  // namespace

tessiva_skinloom_session_t* tessiva_skinloom_session_new(tessiva_context_t* context) {
  if (context == nullptr) return nullptr;
  auto* session = new (std::nothrow) tessiva_skinloom_session_t;
  if (session != nullptr) session->context = context;
  return session;
}

// Meshes handed out earlier are deleted too, so the host must be done with them first.
void tessiva_skinloom_session_delete(tessiva_skinloom_session_t* session) {
  if (session == nullptr) return;
  for (tessiva_mesh_t* mesh : session->meshes) tessiva_mesh_delete(mesh);
  delete session;
}

int tessiva_skinloom_set_message_callback(tessiva_skinloom_session_t* session, tessiva_message_cb_t callback,
                                          void* data) {
  // A null callback is refused, so one that is set can be replaced but not removed.
  if (session == nullptr || callback == nullptr) return 1;
  session->message = callback;
  session->message_data = data;
  return 0;
}

int tessiva_skinloom_set_interrupt_callback(tessiva_skinloom_session_t* session, tessiva_interrupt_cb_t callback,
                                            void* data) {
  if (session == nullptr || callback == nullptr) return 1;
  session->interrupt = callback;
  session->interrupt_data = data;
  return 0;
}

int tessiva_skinloom_set_cad(tessiva_skinloom_session_t* session, const tessiva_cad_t* cad) {
  if (session == nullptr || cad == nullptr) return 1;
  session->cad = cad;
  return 0;
}

int tessiva_skinloom_set_sizemap(tessiva_skinloom_session_t* session, const tessiva_sizemap_t* sizemap) {
  int type = 0;
  // The null tests come first, as the type is read through the sizemap. Each of the three kinds
  // has one slot, and a later map of the same kind replaces the earlier.
  if (session == nullptr || sizemap == nullptr || tessiva_sizemap_get_type(sizemap, &type) != 0) return 1;
  switch (type) {
    case TESSIVA_SIZEMAP_CAD_FACE:
      session->maps.face = sizemap;
      return 0;
    case TESSIVA_SIZEMAP_CAD_EDGE:
      session->maps.edge = sizemap;
      return 0;
    case TESSIVA_SIZEMAP_ISO_POINT:
      session->maps.point = sizemap;
      return 0;
    default:
      return 1;
  }
}

int tessiva_skinloom_set_param(tessiva_skinloom_session_t* session, const char* name, const char* value) {
  if (session == nullptr || name == nullptr || value == nullptr) return 1;
  return set_parameter(session->parameters, name, value);
}

int tessiva_skinloom_compute_mesh(tessiva_skinloom_session_t* session) {
  if (session == nullptr || session->cad == nullptr) return TESSIVA_SKINLOOM_FAILED;
  try {
    // Room is made before the mesh exists, so that the push_back after a successful run cannot
    // throw and leak it.
    session->meshes.reserve(session->meshes.size() + 1);
  } catch (const std::bad_alloc&) {
    return TESSIVA_SKINLOOM_OUT_OF_MEMORY;
  }
  tessiva_mesh_t* mesh = tessiva_mesh_new_in_memory(session->context);
  if (mesh == nullptr) return TESSIVA_SKINLOOM_OUT_OF_MEMORY;
  tessiva::skinloom::Reporter reporter;
  reporter.message = [session](int number, const std::string& text) { send_message(*session, number, text); };
  reporter.interrupted = [session] { return interrupted(*session); };
  const int result =
      tessiva::skinloom::mesh_description(*session->cad, session->maps, session->parameters, reporter, *mesh);
  // Only these two results keep the mesh. After any other, the mesh is deleted and the one from
  // the last successful run stays current.
  if (result != TESSIVA_SKINLOOM_MESH_MADE && result != TESSIVA_SKINLOOM_MESH_MADE_WITH_WARNINGS) {
    tessiva_mesh_delete(mesh);
    return result;
  }
  session->meshes.push_back(mesh);
  return result;
}

// The session keeps ownership of the mesh it hands out. Before the first successful run the call
// returns 1 and leaves the output untouched.
int tessiva_skinloom_get_mesh(tessiva_skinloom_session_t* session, tessiva_mesh_t** mesh) {
  if (session == nullptr || mesh == nullptr || session->meshes.empty()) return 1;
  *mesh = session->meshes.back();
  return 0;
}
