#include "kernel/constraints/morphing_specification.h"

#include <tessiva_tfe.h>

#include "session/session.h"

using namespace tfe;

namespace {

constexpr double kMinNormalisedSize = 1e-6;

int add_tag(MorphingSpecification* specification, tfe_intlist_t MorphingSpecification::*tags, int tag) {
  return specification == nullptr ? kFailure : tfe_morphing_specification_add_tag(specification->*tags, tag);
}

}  // namespace

tessiva_tfe_morphing_specification_t* tessiva_tfe_morphing_specification_new(tessiva_context_t* context) {
  return context == nullptr ? nullptr : make_owned<MorphingSpecification>().release();
}

void tessiva_tfe_morphing_specification_delete(tessiva_tfe_morphing_specification_t* specification) {
  destroy_owned(specification);
}

void tessiva_tfe_morphing_specification_reset(tessiva_tfe_morphing_specification_t* specification) {
  if (specification == nullptr) return;
  specification->targets.clear();
  specification->triangles_to_optimise.clear();
}

int tessiva_tfe_morphing_specification_set_target_coordinates_for_vertex(
    tessiva_tfe_morphing_specification_t* specification, int vertex, const double* xyz) {
  if (specification == nullptr || xyz == nullptr) return kFailure;
  return specification->targets.push({vertex, to_vec3(xyz)});
}

int tessiva_tfe_morphing_specification_add_crack_front_edges_tag(tessiva_tfe_morphing_specification_t* specification,
                                                                 int tag) {
  return add_tag(specification, &MorphingSpecification::crack_front_edge_tags, tag);
}

int tessiva_tfe_morphing_specification_add_seam_surf1_tag(tessiva_tfe_morphing_specification_t* specification,
                                                          int tag) {
  return add_tag(specification, &MorphingSpecification::seam_surface1_tags, tag);
}

int tessiva_tfe_morphing_specification_add_seam_surf2_tag(tessiva_tfe_morphing_specification_t* specification,
                                                          int tag) {
  return add_tag(specification, &MorphingSpecification::seam_surface2_tags, tag);
}

int tessiva_tfe_morphing_specification_has_crack_front_edges_tags(
    const tessiva_tfe_morphing_specification_t* specification) {
  return specification == nullptr ? kFailure : static_cast<int>(specification->has_crack_front_tags());
}

int tessiva_tfe_morphing_specification_has_seam_surf_tags(const tessiva_tfe_morphing_specification_t* specification) {
  return specification == nullptr ? kFailure : static_cast<int>(specification->has_seam_surface_tags());
}

int tessiva_tfe_morphing_specification_set_normalize_local_size(tessiva_tfe_morphing_specification_t* specification,
                                                                double size) {
  if (specification == nullptr || !std::isfinite(size) || size < kMinNormalisedSize) return kFailure;
  specification->normalised_local_size = size;
  return kOk;
}

int tessiva_tfe_morphing_specification_set_num_layers_local_size(tessiva_tfe_morphing_specification_t* specification,
                                                                 int layers) {
  if (specification == nullptr || layers < 0) return kFailure;
  specification->local_size_layers = layers;
  return kOk;
}

int tessiva_tfe_morphing_specification_set_num_layers_size_transition(
    tessiva_tfe_morphing_specification_t* specification, int layers) {
  if (specification == nullptr || layers < 0) return kFailure;
  specification->size_transition_layers = layers;
  return kOk;
}

int tessiva_tfe_morphing_spec_set_normalize_local_size_from_tfes(const tessiva_tfe_session_t* session,
                                                                 tessiva_tfe_morphing_specification_t* specification) {
  if (session == nullptr) return kFailure;
  return tessiva_tfe_morphing_specification_set_normalize_local_size(specification,
                                                                     session->params.seam_crack_normalized_density);
}

int tessiva_tfe_morphing_spec_set_num_layers_local_size_from_tfes(const tessiva_tfe_session_t* session,
                                                                  tessiva_tfe_morphing_specification_t* specification) {
  if (session == nullptr) return kFailure;
  return tessiva_tfe_morphing_specification_set_num_layers_local_size(specification,
                                                                      session->params.seam_crack_num_local_layers);
}

int tessiva_tfe_morphing_spec_set_num_layers_size_transition_from_tfes(
    const tessiva_tfe_session_t* session, tessiva_tfe_morphing_specification_t* specification) {
  if (session == nullptr) return kFailure;
  return tessiva_tfe_morphing_specification_set_num_layers_size_transition(
      specification, session->params.seam_crack_num_transition_layers);
}
