/*
 * Creates and destroys sessions, takes over and releases the results of their runs, and fills the
 * parameters of an engine mesh. A session is attached to its context, which destroys it if the
 * context goes first; tfe_session_delete undoes that link before it destroys the session itself. A
 * release deletes a result unless the host has fed it back as input, in which case it moves to
 * session.reused.
 */
#include "session/session.h"

#include <tessiva/context.h>

#include <cmath>

#include "os/clock.h"
#include "session/banner.h"
#include "session/messages.h"
#include "session/system_description.h"

namespace tfe {
namespace {

// Runs when the context is deleted with the session still attached. This path sends no end banner.
void destroy_with_context(void* session) { destroy_owned(static_cast<Session*>(session)); }

int read_context(Session& session) {
  const tessiva_context_t* context = session.context;
  TFE_TRY(tessiva_context_get_interrupt_callback(context, &session.on_interrupt.function, &session.on_interrupt.data));
  TFE_TRY(tessiva_context_get_message_callback(context, &session.on_message.function, &session.on_message.data));
  return tessiva_context_get_banner(context, &session.banner_flag);
}

void send_start_banner(Session& session) {
  if (session.banner_flag < 1) return;
  // The temporary description lives until the end of this statement, so its view is valid while
  // the text is built.
  const BoundedText text =
      tfe_banner_start_text(tfe_banner_info(session.module.label), os::local_time(), tfe_sysinfo_description().view());
  tfe_session_send_message(session, kMessageInformation, text.c_str());
}

void send_end_banner(Session& session) {
  if (session.banner_flag < 1) return;
  const BoundedText text = tfe_banner_end_text(tfe_banner_info(session.module.label));
  tfe_session_send_message(session, kMessageInformation, text.c_str());
}

// Empties the slot of a result, and deletes the result unless the host has made it an input.
void release(Session& session, Owned<tessiva_mesh_t>& mesh) {
  // input_mesh is only borrowed and would dangle if this mesh were deleted. The move also deletes
  // any mesh kept there before.
  if (mesh && mesh.get() == session.input_mesh) session.reused.input_mesh = std::move(mesh);
  mesh.reset();
}

// A size map that came back as input is known by its values: the host's callback holds the same
// data pointer as the map.
void release(Session& session, Owned<tessiva_sizemap_t>& sizemap) {
  void* values = nullptr;
  if (sizemap && tessiva_sizemap_get_user_data(sizemap.get(), &values) == kOk) {
    if (values == session.size_functions.size_at_vertex.data) {
      session.reused.sizes = std::move(sizemap);
    } else if (values == session.size_functions.metric_at_vertex.data) {
      session.reused.metrics = std::move(sizemap);
    }
  }
  sizemap.reset();
}

}  // namespace

Session* tfe_session_create(tessiva_context_t& context, const SessionModule& module) {
  Owned<Session> session = make_owned<Session>();
  if (!session) return nullptr;
  session->context = &context;
  session->module = module;
  if (read_context(*session) != kOk) return nullptr;
  // Up to here, and if this fails, an early return destroys the session through its owner.
  if (tessiva_context_attach_object(&context, session.get(), &destroy_with_context) != kOk) return nullptr;

  send_start_banner(*session);
  // The context is now responsible for the session, so the local owner must let go.
  return session.release();
}

void tfe_session_delete(Session& session) {
  // Without this the context would later destroy the session a second time. The banner needs the
  // session's callback, so it goes out before destroy_owned.
  tessiva_context_delete_attached_object(session.context, &session);
  send_end_banner(session);
  destroy_owned(&session);
}

Owned<tessiva_mesh_t> tfe_session_adopt(const Session& session, tessiva_mesh_t* mesh) {
  // The context must let go first, or both it and the returned owner would delete the mesh.
  if (mesh != nullptr) tessiva_context_detach_object(session.context, mesh);
  return {mesh, {&tessiva_mesh_delete}};
}

Owned<tessiva_sizemap_t> tfe_session_adopt(const Session& session, tessiva_sizemap_t* sizemap) {
  if (sizemap != nullptr) tessiva_context_detach_object(session.context, sizemap);
  return {sizemap, {&tessiva_sizemap_delete}};
}

void tfe_session_release_merged_output(Session& session) {
  release(session, session.results.mesh);
  release(session, session.results.sizemap);
  release(session, session.results.distance);
  release(session, session.results.absolute_distance);
}

void tfe_session_release_run(Session& session) {
  // Goes first, because the kept run borrows from what is released below.
  session.kept_run.reset();
  tfe_session_release_merged_output(session);
  for (SubdomainOutput& output : session.results.subdomains) {
    release(session, output.mesh);
    release(session, output.sizemap);
  }
  // Also clears the global counts and index lists. Reused objects have been moved out by now.
  session.results = {};
}

Callback<tessiva_size_at_point_cb_t> tfe_session_point_size_function(const Session& session,
                                                                     const MeshParameters& params) {
  const SizeFunctions& functions = session.size_functions;
  return params.is_anisotropic() ? functions.metric_at_point : functions.size_at_point;
}

int tfe_session_copy_parameters(const Session& session, MeshParameters& params) {
  // Copies the shared base alone. The adjustments below change the mesh's copy and leave the
  // session as the host set it.
  static_cast<SharedParameters&>(params) = session.params;
  if (!params.resilient_insertion) params.resilient = {};
  if (!params.optimisation) params.optimisation_level = OptimisationLevel::None;
  // A gradation of 1.05 gives about 0.0488.
  params.log_gradation = std::log(params.gradation);
  params.scaled_resolution = params.numerical_resolution;
  params.generate_volume_vertices = true;

  // Comes after the copy, because params decides between metric and size.
  params.size_function = tfe_session_point_size_function(session, params);
  params.tetra_quality = session.tetra_quality;
  params.size_specification = session.size_specification;
  params.domain_specification = session.domain_specification;
  params.morphing_specification = session.morphing_specification.get();
  params.input_wrapped_surface = session.input_wrapped_surface;
  // This list is not in the shared base, and its copy can fail, hence the status.
  return params.given_cfd_box.assign(session.params.given_cfd_box);
}

}  // namespace tfe
