// One sub-domain of a run: an engine mesh with a context of its own, and the part of the boundary that is still to be
// inserted into it. One thread works on it at a time.
#pragma once

#include "kernel/mesh/element_kind.h"
#include "kernel/mesh/mesh.h"
#include "pipeline/pending_entities.h"
#include "session/session.h"

namespace tfe {

// Both ends are included; {0, 0} holds no id.
struct IdRange {
  int first = 0;
  int last = 0;

  bool empty() const { return first < 1 || last < first; }
  bool contains(int id) const { return id >= 1 && id >= first && id <= last; }
};

// The ids by which the sub-domains of a run know the entities that they share.
struct IdRanges {
  std::array<IdRange, kElementKindCount> input{};  // of the input mesh; after the gathering, of the global numbering
  IdRange descriptions;                            // of the input's sub-domain seeds
  IdRange fresh_vertices;                          // those that this sub-domain may still give to interface vertices

  IdRange& of(ElementKind kind) { return input[static_cast<int>(kind)]; }
  const IdRange& of(ElementKind kind) const { return input[static_cast<int>(kind)]; }
};

// The counts of the mesh when the pending references were last aimed. Ids above them name pending records.
struct RecordedCounts {
  int vertices = 0;
  int edges = 0;
  int triangles = 0;
};

// Its mesh holds its address, so it never moves.
struct tfe_subdomain_t {
  explicit tfe_subdomain_t(Session& owner) : session(owner) {}
  tfe_subdomain_t(const tfe_subdomain_t&) = delete;
  tfe_subdomain_t& operator=(const tfe_subdomain_t&) = delete;

  Session& session;
  Owned<tessiva_context_t> context;
  Owned<tfe_mesh_t> mesh;                         // never null; after the context, so that it dies first
  Callback<tessiva_interrupt_cb_t> on_interrupt;  // where the polls of the mesh go

  PendingEntities pending;
  RecordedCounts recorded;
  IdRanges ids;
  bool has_domains = false;  // the input has tagged tetrahedra

  bool is_pending(int reference) const { return reference > recorded.vertices; }
  int point_number(int reference) const { return reference - recorded.vertices; }
  const PendingPoint& pending_point(int reference) const { return pending.points[point_number(reference)]; }
};

// An empty sub-domain whose mesh has the session's parameters and speaks to the host through it. The part range is left
// to the caller. Null when memory runs out.
Owned<tfe_subdomain_t> tfe_subdomain_new(Session& session);

// Gives a new child what the import derived for its parent: the frame and its boxes, the bounds on sizes and lengths,
// the resolution and the id ranges.
void tfe_subdomain_copy_params(const tfe_subdomain_t& parent, tfe_subdomain_t& child);

// A null function ends the polling.
inline void tfe_subdomain_set_interrupt(tfe_subdomain_t& subdomain, tessiva_interrupt_cb_t function, void* data) {
  subdomain.on_interrupt = {function, data};
}

// Moves the pending references past the vertices that the mesh has gained or lost, and records its present counts.
void tfe_subdomain_shift_boundary_ids(tfe_subdomain_t& subdomain);

// Gives back the spare room of the pending lists, when it can.
void tfe_subdomain_trim_input(tfe_subdomain_t& subdomain);

// Free the work arrays of the mesh, without and with its caches.
void tfe_subdomain_free_scratch(tfe_subdomain_t& subdomain);
void tfe_subdomain_free_caches(tfe_subdomain_t& subdomain);

// Moves the arrays of the mesh into blocks that the calling thread allocates. Every task of the thread pool starts so.
void tfe_subdomain_relocate_arrays(tfe_subdomain_t& subdomain);

// Shrinks the arrays of the mesh to their counts, when it can.
void tfe_subdomain_shrink_mesh(tfe_subdomain_t& subdomain);

// The boundary as one whole, whether an entity is in the mesh or pending. Coordinates are in input units.
inline int tfe_subdomain_vertex_count(const tfe_subdomain_t& s) {
  return s.recorded.vertices + s.pending.points.count();
}
inline int tfe_subdomain_edge_count(const tfe_subdomain_t& s) { return s.recorded.edges + s.pending.edges.count(); }
inline int tfe_subdomain_triangle_count(const tfe_subdomain_t& s) {
  return s.recorded.triangles + s.pending.triangles.count();
}

inline Vec3 tfe_subdomain_vertex_coords(const tfe_subdomain_t& s, int reference) {
  return s.is_pending(reference) ? s.pending_point(reference).position
                                 : s.mesh->frame.to_input(s.mesh->point(reference));
}

inline int tfe_subdomain_vertex_input_id(const tfe_subdomain_t& s, int reference) {
  return s.is_pending(reference) ? s.pending_point(reference).input_id : s.mesh->vertices.input_id[reference];
}

inline Edge tfe_subdomain_edge_vertices(const tfe_subdomain_t& s, int e) {
  return e > s.recorded.edges ? s.pending.edges[e - s.recorded.edges].vertices : s.mesh->edges.vertices[e];
}

inline Triangle tfe_subdomain_triangle_vertices(const tfe_subdomain_t& s, int f) {
  return f > s.recorded.triangles ? s.pending.triangles[f - s.recorded.triangles].vertices
                                  : s.mesh->triangles.vertices[f];
}

}  // namespace tfe
