/*
 * Copies an engine mesh into a new host mesh and a size map on its vertices. The counts of each
 * kind are set first, then the entities are written under running numbers that follow the order of
 * the live ids, so passes that walk the same store agree on the numbers. The face pass also
 * records the number of each leading triangle, from which the sub-domain descriptions later name
 * their seed faces. A failing status ends the export at once, and the caller's two handles are
 * assigned only after the last step that can fail.
 */
#include "pipeline/export.h"

#include <tessiva/context.h>

#include "kernel/mesh/elements.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/vertex_size_access.h"
#include "pipeline/element_writer.h"

namespace tfe {
namespace {

// Numbers the entities of each kind from 1.
class Numbering {
 public:
  int next(ElementKind kind) { return ++last_[static_cast<int>(kind)]; }
  int count(ElementKind kind) const { return last_[static_cast<int>(kind)]; }

 private:
  std::array<int, kElementKindCount> last_{};
};

// Counts with the same tests, `tfe_mesh_leads_face` and `tfe_mesh_leads_element`, as `write_faces`
// and `write_volume_elements`. They must stay alike, or the numbers written there would no longer
// match the counts set here.
int set_counts(const tfe_mesh_t& mesh, tessiva_mesh_t& output) {
  Numbering numbering;
  for (const int f : LiveIds(mesh.triangles)) {
    if (tfe_mesh_leads_face(mesh, f)) numbering.next(tfe_mesh_surface_element_kind(mesh, f));
  }
  for (const int t : LiveIds(mesh.tetras)) {
    if (tfe_mesh_leads_element(mesh, t)) numbering.next(tfe_mesh_element_kind(mesh, t));
  }
  // A kind that has no entity is not announced to the host mesh at all. Vertices and edges are not
  // counted above and get their totals from the stores below.
  for (int code = static_cast<int>(ElementKind::Triangle); code < kElementKindCount; ++code) {
    const auto kind = static_cast<ElementKind>(code);
    if (numbering.count(kind) > 0) TFE_TRY(tfe_output_set_count(output, kind, numbering.count(kind)));
  }
  // Deleted slots are still part of `count`: 10 slots of which 3 are deleted give 7.
  TFE_TRY(tfe_output_set_count(output, ElementKind::Vertex, mesh.vertices.count - mesh.vertices.deleted));
  return tfe_output_set_count(output, ElementKind::Edge, mesh.edges.count - mesh.edges.deleted);
}

int write_vertices_and_edges(const tfe_mesh_t& mesh, tessiva_mesh_t& output) {
  Numbering numbering;
  for (const int v : LiveIds(mesh.vertices)) {
    TFE_TRY(tfe_output_write_vertex(output, numbering.next(ElementKind::Vertex), mesh.frame.to_input(mesh.point(v)),
                                    mesh.vertices.tag[v], mesh.vertices.is_required(v)));
  }
  // The corners are passed as engine ids, while the vertices above went out under running numbers.
  // The two agree only when no vertex slot is deleted: without vertex 2, vertex 3 would be written
  // as number 2 while its edges still named 3.
  for (const int e : LiveIds(mesh.edges)) {
    TFE_TRY(tfe_output_write_element(output, ElementKind::Edge, numbering.next(ElementKind::Edge),
                                     mesh.edges.vertices[e], mesh.edges.tag[e], mesh.edges.is_required(e)));
  }
  return kOk;
}

// Also tells the number, among the faces of its kind, of each triangle that leads a face.
int write_faces(const tfe_mesh_t& mesh, tessiva_mesh_t& output, IdArray<int>& numbers) {
  // A triangle that does not lead a face keeps the 0.
  TFE_TRY(numbers.assign(mesh.triangles.count, 0));
  Numbering numbering;
  for (const int f : LiveIds(mesh.triangles)) {
    if (!tfe_mesh_leads_face(mesh, f)) continue;
    const ElementKind kind = tfe_mesh_surface_element_kind(mesh, f);
    // Each kind has its own sequence. If triangles 2 and 3 are one quadrangle led by 2, and 1 and
    // 4 stand alone, the numbers of 1 to 4 are 1, 1, 0 and 2.
    numbers[f] = numbering.next(kind);
    TFE_TRY(tfe_output_write_element(output, kind, numbers[f], tfe_mesh_surface_element_vertices(mesh, f),
                                     mesh.triangles.tag[f], mesh.triangles.is_required(f)));
  }
  return kOk;
}

// A volume element takes its required flag from its leading tetrahedron alone.
int write_volume_elements(const tfe_mesh_t& mesh, tessiva_mesh_t& output) {
  Numbering numbering;
  for (const int t : LiveIds(mesh.tetras)) {
    if (!tfe_mesh_leads_element(mesh, t)) continue;
    const ElementKind kind = tfe_mesh_element_kind(mesh, t);
    TFE_TRY(tfe_output_write_element(output, kind, numbering.next(kind), tfe_mesh_element_vertices(mesh, t),
                                     tfe_mesh_tetra_domain_tag(mesh, t), mesh.tetras.is_required(t)));
  }
  return kOk;
}

// Gives no seed for an id outside the triangles, such as the 0 of a record without a face, and for
// a face that is neither a triangle nor a quadrangle.
int seed_kind(const tfe_mesh_t& mesh, int f) {
  if (f < 1 || f > mesh.triangles.count) return TESSIVA_SEED_NONE;
  const ElementKind kind = tfe_mesh_surface_element_kind(mesh, f);
  if (kind == ElementKind::Triangle) return TESSIVA_SEED_TRIANGLE;
  return kind == ElementKind::Quadrangle ? TESSIVA_SEED_QUADRANGLE : TESSIVA_SEED_NONE;
}

int write_descriptions(const tfe_mesh_t& mesh, tessiva_mesh_t& output, const IdArray<int>& face_numbers) {
  TFE_TRY(tessiva_mesh_set_subdomain_count(&output, mesh.descriptions.records.count()));
  int index = 0;
  for (const SubdomainDescription& record : mesh.descriptions.records) {
    const int f = record.triangle;
    // The record may name a triangle that does not lead its face, so the number is looked up at
    // the first one.
    const int face = face_numbers.covers(f) ? face_numbers[tfe_mesh_surface_element_first(mesh, f)] : 0;
    TFE_TRY(tfe_output_write_description(mesh, record, face, output, ++index));
  }
  return kOk;
}

// Walks the vertices as `write_vertices_and_edges` does, so that size n belongs to output vertex
// n.
int write_sizes(const tfe_mesh_t& mesh, tessiva_sizemap_t& sizemap) {
  int number = 0;
  for (const int v : LiveIds(mesh.vertices)) TFE_TRY(tfe_output_write_size(mesh, v, sizemap, ++number));
  return kOk;
}

}  // namespace

int tfe_output_write_size(const tfe_mesh_t& mesh, int v, tessiva_sizemap_t& sizemap, int index) {
  Tensor values{};
  // One buffer serves both cases: the isotropic setter takes a single size from its start, the
  // anisotropic one a whole metric.
  tfe_mesh_vertex_size_scaled(mesh, v, values);
  return mesh.params.is_anisotropic() ? tessiva_sizemap_aniso_mesh_vertex_set_metric(&sizemap, index, values.data())
                                      : tessiva_sizemap_iso_mesh_vertex_set_size(&sizemap, index, values.data());
}

// The key of a description has its normal pointing into the region, while the host's +1 means that it points out.
int tfe_output_write_description(const tfe_mesh_t& mesh, const SubdomainDescription& record, int face,
                                 tessiva_mesh_t& output, int index) {
  const int kind = seed_kind(mesh, record.triangle);
  if (kind == TESSIVA_SEED_NONE) return tessiva_mesh_set_subdomain_description(&output, index, record.tag, kind, 0, 0);
  // An orientation of 0 goes out as 1, like a negative one.
  return tessiva_mesh_set_subdomain_description(&output, index, record.tag, kind, face,
                                                record.orientation > 0 ? -1 : 1);
}

int tfe_output_export_mesh(const tfe_mesh_t& mesh, tessiva_context_t& context, Owned<tessiva_mesh_t>& output,
                           Owned<tessiva_sizemap_t>& sizemap) {
  Owned<tessiva_mesh_t> new_mesh(tessiva_mesh_new_in_memory(&context), {&tessiva_mesh_delete});
  if (!new_mesh) return kNoMemory;
  IdArray<int> face_numbers;
  TFE_TRY(set_counts(mesh, *new_mesh));
  TFE_TRY(write_vertices_and_edges(mesh, *new_mesh));
  // Must come before the descriptions, which read `face_numbers`.
  TFE_TRY(write_faces(mesh, *new_mesh, face_numbers));
  TFE_TRY(write_volume_elements(mesh, *new_mesh));
  TFE_TRY(write_descriptions(mesh, *new_mesh, face_numbers));

  const int type = tfe_output_sizemap_type(mesh.params);
  Owned<tessiva_sizemap_t> new_sizemap(tessiva_sizemap_new_in_memory(new_mesh.get(), type), {&tessiva_sizemap_delete});
  if (!new_sizemap) return kNoMemory;
  TFE_TRY(write_sizes(mesh, *new_sizemap));

  // Both objects are detached while the local owners still hold them, so a failure here deletes
  // them and leaves `output` and `sizemap` as they were.
  TFE_TRY(tessiva_context_detach_object(&context, new_mesh.get()));
  TFE_TRY(tessiva_context_detach_object(&context, new_sizemap.get()));
  output = std::move(new_mesh);
  sizemap = std::move(new_sizemap);
  return kOk;
}

}  // namespace tfe
