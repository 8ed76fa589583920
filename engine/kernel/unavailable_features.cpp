/*
 * Stands in for features that cannot run, so that callers get a message and a failure code and not
 * a silent success. Every entry but the polyhedral one refuses whatever the mesh holds; that one
 * first looks for an implicit domain and succeeds when there is none.
 */
#include "kernel/unavailable_features.h"

#include <algorithm>

#include "kernel/domains/domain_table.h"
#include "kernel/domains/tags.h"
#include "kernel/mesh/messages.h"

namespace tfe {
namespace {

constexpr const char* kBox = "the box around the model";
constexpr const char* kMorphing = "morphing";
constexpr const char* kViews = "mesh-interface views";

int refuse(const tfe_mesh_t& mesh, const char* feature) {
  tfe_mesh_send_formatted(mesh, -kMessageError, "Feature not available : %s\n", feature);
  return kFailure;
}

// When the feature is not needed, no message is sent and the caller can go on.
int refuse_if(bool needed, const tfe_mesh_t& mesh, const char* feature) { return needed ? refuse(mesh, feature) : kOk; }

bool has_implicit_domain(const tfe_mesh_t& mesh) {
  // A mesh without a domain table counts as having no domains. Domain numbers start at 1, so the
  // loop includes the count itself.
  const int count = mesh.domains ? mesh.domains->count() : 0;
  for (int domain = 1; domain <= count; ++domain) {
    if (tfe_tags_any_implicit(mesh, domain)) return true;
  }
  return false;
}

}  // namespace

int tfe_box_insert_on_symmetry_plane(tfe_mesh_t& mesh) { return refuse(mesh, "the box on a symmetry plane"); }

int tfe_morph_apply(tfe_mesh_t& mesh) { return refuse(mesh, kMorphing); }

int tfe_morph_map_output_vertex_ids(tfe_mesh_t& mesh, const LabelArray&) { return refuse(mesh, kMorphing); }

int tfe_morph_set_linear_vertex_count(tfe_mesh_t& mesh, int) { return refuse(mesh, kMorphing); }

// The view is left as the caller had it, here and in the other view entries, so it means nothing
// after the failure.
int tfe_adapter_new_all(tfe_mesh_t& mesh, VyrIMshMesh*&) { return refuse(mesh, kViews); }

int tfe_adapter_new_domain_constraint(tfe_mesh_t& mesh, int, VyrIMshMesh*&) { return refuse(mesh, kViews); }

int tfe_adapter_new_edge(tfe_mesh_t& mesh, int, VyrIMshMesh*&) { return refuse(mesh, kViews); }

int tfe_adapter_new_face(tfe_mesh_t& mesh, int, VyrIMshMesh*&) { return refuse(mesh, kViews); }

int tfe_adapter_new_vertex(tfe_mesh_t& mesh, int, VyrIMshMesh*&) { return refuse(mesh, kViews); }

int tfe_polybody_build_for_domains(tfe_mesh_t& mesh, void*, VyrPolyBody*& body) {
  // Cleared before the check, so the caller gets a null body on success and on refusal alike.
  body = nullptr;
  return refuse_if(has_implicit_domain(mesh), mesh, "polyhedral bodies");
}

}  // namespace tfe
