/*
 * Turns the linear result mesh of a session into a quadratic one with the library's high-order
 * converter, and builds a size map of the matching type for it. The converter is configured from
 * the session's parameters, run, and asked for its mesh, which the session adopts. The linear mesh
 * and its size map stay in the session until both replacements are complete, because the
 * conversion and the copying of sizes still read them.
 */
#include "parallel/high_order.h"

#include <tessiva/high_order.h>

#include <charconv>

#include "kernel/mesh/messages.h"
#include "pipeline/export.h"

namespace tfe {
namespace {

constexpr int kThresholdDigits = 6;

// Writes the number the same way in every locale.
template <typename... NumberAndFormat>
int set_number(tessiva_highorder_session_t* converter, const char* name, NumberAndFormat... number) {
  constexpr int kLongestNumber = 70;
  // The array is zeroed and one byte longer than the range given to to_chars, which writes no
  // terminator, so the text ends in a null.
  std::array<char, kLongestNumber + 1> text{};
  std::to_chars(text.data(), text.data() + kLongestNumber, number...);
  return tessiva_highorder_set_param(converter, name, text.data());
}

int configure(const Session& session, tessiva_highorder_session_t* converter) {
  const SessionParameters& params = session.params;
  TFE_TRY(tessiva_highorder_set_message_callback(converter, session.on_message.function, session.on_message.data));
  TFE_TRY(set_number(converter, "max_number_of_threads", params.max_number_of_threads));
  TFE_TRY(tessiva_highorder_set_param(converter, "curve_propagation_mode", "1"));
  if (params.morph) TFE_TRY(tessiva_highorder_set_param(converter, "curve", "0"));
  // Scientific format with six digits after the point: a threshold of 0.01 is passed as
  // "1.000000e-02".
  TFE_TRY(set_number(converter, "jacobian_threshold", params.jacobian_threshold, std::chars_format::scientific,
                     kThresholdDigits));
  TFE_TRY(tessiva_highorder_set_param(converter, "use_MODQUAD_jacobian", params.use_modquad_jacobian ? "yes" : "no"));
  if (params.verbose >= kVerboseDetails) TFE_TRY(tessiva_highorder_set_param(converter, "verbose", "1"));

  TFE_TRY(tessiva_highorder_set_volume_mesh(converter, session.results.mesh.get()));

  // A morphed mesh has left the input surface.
  return params.morph ? kOk : tessiva_highorder_set_surface_mesh(converter, session.input_mesh);
}

int convert(const Session& session, Owned<tessiva_mesh_t>& quadratic) {
  const Owned<tessiva_highorder_session_t> converter(tessiva_highorder_session_new(session.context),
                                                     {&tessiva_highorder_session_delete});
  if (!converter) return kNoMemory;
  TFE_TRY(configure(session, converter.get()));
  TFE_TRY(tessiva_highorder_compute_mesh(converter.get()));

  tessiva_mesh_t* mesh = nullptr;
  TFE_TRY(tessiva_highorder_get_mesh(converter.get(), &mesh));
  quadratic = tfe_session_adopt(session, mesh);
  return kOk;
}

int copy_linear_sizes(const Session& session, tessiva_sizemap_t* target) {
  const bool anisotropic = session.params.is_anisotropic();
  const auto get =
      anisotropic ? tessiva_sizemap_aniso_mesh_vertex_get_metric : tessiva_sizemap_iso_mesh_vertex_get_size;
  const auto set =
      anisotropic ? tessiva_sizemap_aniso_mesh_vertex_set_metric : tessiva_sizemap_iso_mesh_vertex_set_size;

  int count = 0;
  TFE_TRY(tessiva_mesh_get_vertex_count(session.results.mesh.get(), &count));
  // Copies by equal index, which relies on the linear vertices keeping their numbers 1 to count in
  // the quadratic mesh. Entries above count belong to the added vertices and are not written here.
  for (int v = 1; v <= count; ++v) {
    Tensor values{};
    TFE_TRY(get(session.results.sizemap.get(), v, values.data()));
    TFE_TRY(set(target, v, values.data()));
  }
  return kOk;
}

}  // namespace

int tfe_parallel_high_order(Session& session) {
  if (!session.high_order_requested) return kOk;
  if (!session.results.mesh) return kFailure;

  Owned<tessiva_mesh_t> quadratic;
  TFE_TRY(convert(session, quadratic));
  Owned<tessiva_sizemap_t> sizes = tfe_session_adopt(
      session, tessiva_sizemap_new_in_memory(quadratic.get(), tfe_output_sizemap_type(session.params)));
  if (!sizes) return kNoMemory;
  TFE_TRY(copy_linear_sizes(session, sizes.get()));

  // Nothing after this point can fail, so mesh and size map change together. The size map was
  // created on the quadratic mesh, and the move passes on ownership of that mesh without changing
  // its address.
  session.results.mesh = std::move(quadratic);
  session.results.sizemap = std::move(sizes);
  return kOk;
}

}  // namespace tfe
