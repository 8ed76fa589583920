#include "session/parameter_check.h"

#include <algorithm>

#include "session/messages.h"

namespace tfe {
namespace {

int input_needs_one_subdomain(const Session& session, bool& needs_one) {
  needs_one = false;
  if (session.input_mesh == nullptr) return kOk;

  int quadrangles = 0;
  int tetrahedra = 0;
  TFE_TRY(tessiva_mesh_get_quadrangle_count(session.input_mesh, &quadrangles));
  TFE_TRY(tessiva_mesh_get_tetrahedron_count(session.input_mesh, &tetrahedra));
  needs_one = tetrahedra > 0 || (quadrangles > 0 && !tfe_session_has_layer_constraints(session));
  return kOk;
}

bool features_need_one_subdomain(const SessionParameters& params) {
  // Sub-domains are joined along a surface that is complete, and that none of them has changed.
  const bool may_lack_surface =
      params.resilient_insertion || !params.insert_surface || params.disable_surface_insertion;
  const bool has_symmetry_side = params.create_cfd_box != 0 && params.create_cfd_box_symmetry != BoxSymmetry::None;
  const bool changes_surface = params.idealisation || params.surface_optimisation || has_symmetry_side;
  return may_lack_surface || changes_surface || params.discard_unrelevant_domains || params.keeps_run();
}

void bring_into_range(SessionParameters& params) {
  params.number_of_subdomains = std::max(params.number_of_subdomains, 0);
  if (params.gradation <= 0) params.gradation = kDefaultGradation;
  for (double* value : {&params.min_size.absolute, &params.max_size.absolute, &params.min_number_of_layers}) {
    *value = std::max(*value, 0.0);
  }
  for (double* quality : {&params.worst_acceptable_quality, &params.worst_acceptable_user_quality}) {
    *quality = std::clamp(*quality, 0.0, 1.0);
  }
}

}  // namespace

int tfe_session_check_parameters(Session& session) {
  SessionParameters& params = session.params;

  bool input_needs_one = false;
  TFE_TRY(input_needs_one_subdomain(session, input_needs_one));
  if (input_needs_one || features_need_one_subdomain(params) || tfe_session_has_subdomain_growth(session)) {
    tfe_session_send_message(session, kMessageInformation,
                             "          Forcing the number of parallel subdomains to 1.\n");
    params.number_of_subdomains = 1;
  }
  bring_into_range(params);

  if (tfe_session_has_layer_constraints(session) && !params.is_anisotropic()) {
    tfe_session_send_message(session, -kMessageLayersNeedAnisotropy,
                             "Incoherent use of boundary layers with isotropic metric\n");
    return kFailure;
  }
  return kOk;
}

}  // namespace tfe
