#include <tessiva_tfe.h>

#include "session/session.h"

using namespace tfe;

namespace {

using IndexList = tfe_intlist_t SubdomainOutput::*;

template <typename T>
int give(T value, T* out) {
  if (out == nullptr) return kFailure;
  *out = value;
  return kOk;
}

bool has_subdomain(const Session* session, int subdomain) {
  return session != nullptr && session->results.subdomains.has_position(subdomain);
}

// Gives what `read` finds in one sub-domain, and a zero when the session has no such sub-domain.
template <typename T, typename Read>
int get_from_subdomain(const Session* session, int subdomain, T* out, Read read) {
  if (session == nullptr || out == nullptr) return kFailure;
  const bool exists = has_subdomain(session, subdomain);
  *out = exists ? read(session->results.subdomains[subdomain]) : T{};
  return exists ? kOk : kFailure;
}

int get_index_count(const Session* session, int subdomain, IndexList list, int* count) {
  return get_from_subdomain(session, subdomain, count, [&](const auto& output) { return (output.*list).count(); });
}

int get_index(const Session* session, int subdomain, IndexList list, int entity, int* index) {
  if (session == nullptr || index == nullptr) return kFailure;
  *index = 0;
  if (!has_subdomain(session, subdomain)) return kFailure;
  const tfe_intlist_t& indices = session->results.subdomains[subdomain].*list;
  return entity >= 1 && entity <= indices.count() ? give(indices[entity - 1], index) : kFailure;
}

int regain(bool known, const void* object) { return known && object != nullptr ? kOk : kFailure; }

}  // namespace

int tessiva_tfe_session_get_mesh(const tessiva_tfe_session_t* session, tessiva_mesh_t** mesh) {
  return session == nullptr ? kFailure : give(session->results.mesh.get(), mesh);
}

int tessiva_tfe_session_get_sizemap(const tessiva_tfe_session_t* session, tessiva_sizemap_t** sizemap) {
  return session == nullptr ? kFailure : give(session->results.sizemap.get(), sizemap);
}

int tessiva_tfe_session_get_distance_to_original_surface_sizemap(const tessiva_tfe_session_t* session,
                                                                 tessiva_sizemap_t** sizemap) {
  return session == nullptr ? kFailure : give(session->results.distance.get(), sizemap);
}

int tessiva_tfe_session_get_distance_to_original_surface_sizemap_abs(const tessiva_tfe_session_t* session,
                                                                     tessiva_sizemap_t** sizemap) {
  return session == nullptr ? kFailure : give(session->results.absolute_distance.get(), sizemap);
}

int tessiva_tfe_session_get_surface_mesh(const tessiva_tfe_session_t* session, tessiva_mesh_t** mesh) {
  if (session == nullptr || mesh == nullptr) return kFailure;
  return tessiva_mesh_new_extract_surface_mesh(session->context, session->results.mesh.get(), mesh);
}

int tessiva_tfe_session_get_subdomain_count(const tessiva_tfe_session_t* session, int* count) {
  return session == nullptr ? kFailure : give(session->results.subdomains.count(), count);
}

int tessiva_tfe_session_get_subdomain_index(const tessiva_tfe_session_t* session, int subdomain, int* index) {
  return get_from_subdomain(session, subdomain, index, [](const auto& output) { return output.index; });
}

int tessiva_tfe_session_get_subdomain_mesh(const tessiva_tfe_session_t* session, int subdomain, tessiva_mesh_t** mesh) {
  return get_from_subdomain(session, subdomain, mesh, [](const auto& output) { return output.mesh.get(); });
}

int tessiva_tfe_session_get_subdomain_sizemap(const tessiva_tfe_session_t* session, int subdomain,
                                              tessiva_sizemap_t** sizemap) {
  return get_from_subdomain(session, subdomain, sizemap, [](const auto& output) { return output.sizemap.get(); });
}

int tessiva_tfe_session_get_subdomain_vertices_global_index_count(const tessiva_tfe_session_t* session, int subdomain,
                                                                  int* count) {
  return get_index_count(session, subdomain, &SubdomainOutput::vertices, count);
}

int tessiva_tfe_session_get_subdomain_vertices_global_index(const tessiva_tfe_session_t* session, int subdomain,
                                                            int vertex, int* index) {
  return get_index(session, subdomain, &SubdomainOutput::vertices, vertex, index);
}

int tessiva_tfe_session_get_subdomain_edges_global_index_count(const tessiva_tfe_session_t* session, int subdomain,
                                                               int* count) {
  return get_index_count(session, subdomain, &SubdomainOutput::edges, count);
}

int tessiva_tfe_session_get_subdomain_edges_global_index(const tessiva_tfe_session_t* session, int subdomain, int edge,
                                                         int* index) {
  return get_index(session, subdomain, &SubdomainOutput::edges, edge, index);
}

int tessiva_tfe_session_get_subdomain_triangles_global_index_count(const tessiva_tfe_session_t* session, int subdomain,
                                                                   int* count) {
  return get_index_count(session, subdomain, &SubdomainOutput::triangles, count);
}

int tessiva_tfe_session_get_subdomain_triangles_global_index(const tessiva_tfe_session_t* session, int subdomain,
                                                             int triangle, int* index) {
  return get_index(session, subdomain, &SubdomainOutput::triangles, triangle, index);
}

int tessiva_tfe_session_get_subdomain_tetrahedra_global_index_count(const tessiva_tfe_session_t* session, int subdomain,
                                                                    int* count) {
  return get_index_count(session, subdomain, &SubdomainOutput::tetrahedra, count);
}

int tessiva_tfe_session_get_subdomain_tetrahedra_global_index(const tessiva_tfe_session_t* session, int subdomain,
                                                              int tetrahedron, int* index) {
  return get_index(session, subdomain, &SubdomainOutput::tetrahedra, tetrahedron, index);
}

int tessiva_tfe_session_get_vertex_global_count(const tessiva_tfe_session_t* session, int* count) {
  return session == nullptr ? kFailure : give(session->results.global_counts.vertices, count);
}

int tessiva_tfe_session_get_edge_global_count(const tessiva_tfe_session_t* session, int* count) {
  return session == nullptr ? kFailure : give(session->results.global_counts.edges, count);
}

int tessiva_tfe_session_get_triangle_global_count(const tessiva_tfe_session_t* session, int* count) {
  return session == nullptr ? kFailure : give(session->results.global_counts.triangles, count);
}

int tessiva_tfe_session_get_tetrahedron_global_count(const tessiva_tfe_session_t* session, int* count) {
  return session == nullptr ? kFailure : give(session->results.global_counts.tetrahedra, count);
}

int tessiva_tfe_session_regain_mesh(tessiva_tfe_session_t* session, tessiva_mesh_t* mesh) {
  return regain(session != nullptr, mesh);
}

int tessiva_tfe_session_regain_sizemap(tessiva_tfe_session_t* session, tessiva_sizemap_t* sizemap) {
  return regain(session != nullptr, sizemap);
}

int tessiva_tfe_session_regain_surface_mesh(tessiva_tfe_session_t* session, tessiva_mesh_t* mesh) {
  return regain(session != nullptr, mesh);
}

int tessiva_tfe_session_regain_subdomain_mesh(tessiva_tfe_session_t* session, int subdomain, tessiva_mesh_t* mesh) {
  return regain(has_subdomain(session, subdomain), mesh);
}

int tessiva_tfe_session_regain_subdomain_sizemap(tessiva_tfe_session_t* session, int subdomain,
                                                 tessiva_sizemap_t* sizemap) {
  return regain(has_subdomain(session, subdomain), sizemap);
}
