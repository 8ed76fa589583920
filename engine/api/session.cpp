#include "session/session.h"

#include <tessiva_tfe.h>

#include "parallel/driver.h"

using namespace tfe;

namespace {

template <typename Function>
int take_size_function(const tessiva_sizemap_t& sizemap, Callback<Function>& callback) {
  tessiva_size_function_t function = nullptr;
  void* data = nullptr;
  TFE_TRY(tessiva_sizemap_get_function(&sizemap, &function));
  TFE_TRY(tessiva_sizemap_get_user_data(&sizemap, &data));
  callback = {reinterpret_cast<Function>(function), data};
  return kOk;
}

}  // namespace

tessiva_tfe_session_t* tessiva_tfe_session_new(tessiva_context_t* context) {
  return context == nullptr ? nullptr : tfe_session_create(*context, kTfeModule);
}

tessiva_tfe_session_t* tessiva_duoflow_session_new(tessiva_context_t* context) {
  return context == nullptr ? nullptr : tfe_session_create(*context, kDuoflowModule);
}

void tessiva_tfe_session_delete(tessiva_tfe_session_t* session) {
  if (session != nullptr) tfe_session_delete(*session);
}

int tessiva_tfe_session_set_input_mesh(tessiva_tfe_session_t* session, tessiva_mesh_t* mesh) {
  if (session == nullptr || mesh == nullptr) return kFailure;
  session->input_mesh = mesh;
  return kOk;
}

int tessiva_tfe_session_set_input_wrapped_surface_mesh(tessiva_tfe_session_t* session, tessiva_mesh_t* mesh) {
  if (session == nullptr || mesh == nullptr) return kFailure;
  session->input_wrapped_surface = mesh;
  return kOk;
}

int tessiva_tfe_session_set_param(tessiva_tfe_session_t* session, const char* name, const char* value) {
  if (session == nullptr || name == nullptr || value == nullptr) return kFailure;
  return tfe_parameters_set(session->params, name, value);
}

int tessiva_tfe_session_set_sizemap(tessiva_tfe_session_t* session, const tessiva_sizemap_t* sizemap) {
  if (session == nullptr) return kFailure;
  SizeFunctions& functions = session->size_functions;
  if (sizemap == nullptr) {
    functions = {};
    return kOk;
  }

  int type = 0;
  TFE_TRY(tessiva_sizemap_get_type(sizemap, &type));
  switch (type) {
    case TESSIVA_SIZEMAP_ISO_MESH_VERTEX:
      return take_size_function(*sizemap, functions.size_at_vertex);
    case TESSIVA_SIZEMAP_ANISO_MESH_VERTEX:
      return take_size_function(*sizemap, functions.metric_at_vertex);
    case TESSIVA_SIZEMAP_ISO_POINT:
      return take_size_function(*sizemap, functions.size_at_point);
    case TESSIVA_SIZEMAP_ANISO_POINT:
      return take_size_function(*sizemap, functions.metric_at_point);
    default:
      return kFailure;
  }
}

int tessiva_tfe_session_set_size_specification(tessiva_tfe_session_t* session,
                                               const tessiva_tfe_size_specification_t* specification) {
  if (session == nullptr) return kFailure;
  session->size_specification = specification;
  return kOk;
}

int tessiva_tfe_session_set_domain_specification(tessiva_tfe_session_t* session,
                                                 const tessiva_tfe_domain_specification_t* specification) {
  if (session == nullptr) return kFailure;
  session->domain_specification = specification;
  return kOk;
}

int tessiva_tfe_session_set_morphing_specification(tessiva_tfe_session_t* session,
                                                   tessiva_tfe_morphing_specification_t* specification) {
  if (session == nullptr) return kFailure;
  session->params.morph = true;
  if (specification == session->morphing_specification.get()) return kOk;

  // A kept mesh borrows the specification that is about to be deleted.
  if (session->kept_run) tfe_parallel_kept_mesh(*session->kept_run).params.morphing_specification = specification;
  session->morphing_specification = {specification, {&destroy_owned<MorphingSpecification>}};
  return kOk;
}

int tessiva_tfe_session_set_message_callback(tessiva_tfe_session_t* session, tessiva_message_cb_t callback,
                                             void* data) {
  if (session == nullptr) return kFailure;
  if (callback == nullptr) TFE_TRY(tessiva_context_get_message_callback(session->context, &callback, &data));
  session->on_message = {callback, data};
  return kOk;
}

int tessiva_tfe_session_set_interrupt_callback(tessiva_tfe_session_t* session, tessiva_interrupt_cb_t callback,
                                               void* data) {
  if (session == nullptr) return kFailure;
  if (callback == nullptr) TFE_TRY(tessiva_context_get_interrupt_callback(session->context, &callback, &data));
  session->on_interrupt = {callback, data};
  return kOk;
}

int tessiva_tfe_session_set_tetrahedron_quality_callback(tessiva_tfe_session_t* session,
                                                         tessiva_tfe_tetrahedron_quality_cb_t callback, void* data) {
  if (session == nullptr) return kFailure;
  session->tetra_quality = {callback, data};
  return kOk;
}
