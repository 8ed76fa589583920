/*
 * Builds a tetrahedral mesh from the input and groups its tagged tetrahedra into domains. One job
 * passes through the readers, vertices first, since the edges, triangles and tetrahedra address
 * them by mesh number and measure their sides from the stored positions. The job also remembers
 * which domain was opened for which tag. Once the last element is in, the coordinates are
 * normalised, the sizes imported and the surface flagged, and a domain that covers several
 * separate regions is divided.
 */
#include "pipeline/volume_import.h"

#include "insertion/normalisation.h"
#include "kernel/domains/colouring.h"
#include "kernel/domains/domain_table.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/optional_arrays.h"
#include "pipeline/import_sizes.h"

namespace tfe {
namespace {

struct VolumeImport {
  const InputReader& input;
  tfe_mesh_t& mesh;
  InputMeasures measures{};
  tfe_intmap_t domain_of_tag{};
};

// The slots appended later are used without a check for failure, so the room for them has to be
// made here, from the same counts that the read loops run to.
int reserve_room(tfe_mesh_t& mesh, const InputReader& input) {
  TFE_TRY(tfe_mesh_reserve_vertices(mesh, input.kept_vertices()));
  TFE_TRY(tfe_mesh_reserve_edges(mesh, input.counts().edges));
  TFE_TRY(tfe_mesh_reserve_faces(mesh, input.counts().triangles));
  return tfe_mesh_reserve_tetra(mesh, input.counts().tetrahedra);
}

int read_vertices(VolumeImport& job) {
  tfe_mesh_t& mesh = job.mesh;
  return read_kept_vertices(job.input, job.measures, [&](int index, const InputVertex& vertex) {
    // Starts as a volume vertex; append_surface_entity turns those that an edge or a triangle uses
    // into surface vertices.
    const int v = tfe_mesh_new_vertex(mesh, VertexKind::Volume);
    if (v == 0) return kNoMemory;
    mesh.vertices.point[v] = vertex.position;
    mesh.vertices.set(v, VertexFlag::Input);
    mesh.vertices.set(v, VertexFlag::Required, vertex.required);
    TFE_TRY(tfe_mesh_set_vertex_tag(mesh, v, vertex.tag));
    return tfe_mesh_set_vertex_input_id(mesh, v, index);
  });
}

// A required element makes its corners required too. The flag is only raised here, so a vertex
// that the input marked itself keeps it when an optional element uses it.
template <typename Flag, std::size_t N>
void flag_as_input(VertexStore& vertices, EntityStore<Flag>& store, int id, const InputElement<N>& element) {
  store.set(id, Flag::Input);
  if (!element.required) return;
  store.set(id, Flag::Required);
  for (const int v : element.vertices) vertices.set(v, VertexFlag::Required);
}

// The stores start empty, so an entity's id is its index in the input.
template <typename Store, std::size_t N>
int append_surface_entity(VertexStore& vertices, Store& store, const InputElement<N>& element) {
  const int id = append_slot(store);
  store.vertices[id] = element.vertices;
  for (const int v : element.vertices) vertices.set_kind(v, VertexKind::Surface);
  flag_as_input(vertices, store, id, element);
  TFE_TRY(store.tag.set(id, element.tag));
  return store.input_id.set(id, id);
}

// Sides are measured on the positions as read, so this has to run before the coordinates are
// normalised.
int read_surface(VolumeImport& job) {
  tfe_mesh_t& mesh = job.mesh;
  for (int index = 1; index <= job.input.counts().edges; ++index) {
    InputElement<2> edge;
    TFE_TRY(job.input.read_edge(index, edge));
    TFE_TRY(append_surface_entity(mesh.vertices, mesh.edges, edge));
    job.measures.add_side(mesh.point(edge.vertices[0]), mesh.point(edge.vertices[1]));
  }
  for (int index = 1; index <= job.input.counts().triangles; ++index) {
    InputElement<3> triangle;
    TFE_TRY(job.input.read_triangle(index, triangle));
    TFE_TRY(append_surface_entity(mesh.vertices, mesh.triangles, triangle));
    const auto [a, b, c] = triangle.vertices;
    job.measures.add_sides(mesh.point(a), mesh.point(b), mesh.point(c));
  }
  return kOk;
}

int add_tagged_domain(tfe_mesh_t& mesh, int tag, int& domain) {
  TFE_TRY(tfe_tags_add_domain(mesh, domain));
  Domain& record = (*mesh.domains)[domain];
  record.tag = tag;
  record.in_use = true;
  return kOk;
}

int domain_for_tag(VolumeImport& job, int tag, int& domain) {
  // 0 stands for no domain. Of two tetrahedra tagged 7, the first opens a domain and notes it in
  // the map, and the second finds it there.
  domain = job.domain_of_tag.value_or(tag, 0);
  if (domain != 0) return kOk;
  TFE_TRY(add_tagged_domain(job.mesh, tag, domain));
  return job.domain_of_tag.set(tag, domain);
}

// A tetrahedron without a tag only fills space: it has no domain, and the run may do with it as it likes.
int read_tetrahedra(VolumeImport& job) {
  tfe_mesh_t& mesh = job.mesh;
  // Both must exist before the loop, which writes the flags and adds to the domain table.
  TFE_TRY(tfe_mesh_alloc_tetra_flags(mesh));
  TFE_TRY(tfe_mesh_build_domains(mesh));
  for (int index = 1; index <= job.input.counts().tetrahedra; ++index) {
    InputElement<4> tetrahedron;
    TFE_TRY(job.input.read_tetrahedron(index, tetrahedron));
    const int t = append_slot(mesh.tetras);
    mesh.tetras.vertices[t] = tetrahedron.vertices;
    if (tetrahedron.tag == 0) continue;

    TFE_TRY(domain_for_tag(job, tetrahedron.tag, mesh.tetras.domain[t]));
    flag_as_input(mesh.vertices, mesh.tetras, t, tetrahedron);
    const Tetra& corners = tetrahedron.vertices;
    job.measures.add_sides(mesh.point(corners[0]), mesh.point(corners[1]), mesh.point(corners[2]));
  }
  return kOk;
}

// Over boundary recovery a domain is handed on to one connected region only, so each further region of a tag needs a
// domain of its own to keep that tag.
int give_each_region_a_domain(tfe_mesh_t& mesh) {
  TetraStore& tetras = mesh.tetras;
  // The first region of a domain keeps its number, so the number alone cannot show that a
  // tetrahedron is done. Without this array the next seed in that region would open a needless
  // domain.
  IdArray<bool> settled;
  TFE_TRY(settled.assign(tetras.count, false));
  tfe_intset_t taken;
  tfe_intlist_t region;
  for (const int seed : LiveIds(tetras)) {
    const int shared = tetras.domain[seed];
    if (shared == 0 || settled[seed]) continue;
    int own = shared;
    // If tag 5 has domain 1 in two separate regions, the first region puts 1 into the set and
    // keeps it, and the second gets a new domain that is also tagged 5.
    TFE_TRY(taken.contains(shared) ? add_tagged_domain(mesh, (*mesh.domains)[shared].tag, own) : taken.insert(shared));

    TFE_TRY(region.assign(1, seed));
    TFE_TRY(tfe_mesh_flood_fill_tetra(mesh, region));
    for (const int t : region) {
      // Tetrahedra of another domain that the fill reaches are left alone and stay unsettled, to
      // be seeds in their turn.
      if (tetras.domain[t] != shared) continue;
      tetras.domain[t] = own;
      settled[t] = true;
    }
  }
  return kOk;
}

}  // namespace

int tfe_import_volume(tfe_subdomain_t& subdomain, const InputReader& input) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  VolumeImport job{.input = input, .mesh = mesh};
  TFE_TRY(reserve_room(mesh, input));
  TFE_TRY(read_vertices(job));
  TFE_TRY(read_surface(job));
  TFE_TRY(read_tetrahedra(job));
  subdomain.has_domains = !job.domain_of_tag.empty();
  for (LabelArray* tags : {&mesh.vertices.tag, &mesh.edges.tag, &mesh.triangles.tag}) TFE_TRY(tags->trim());

  const Box box = job.measures.box();
  // All measuring is over by now. The sizes come after the normalisation but still get the box as
  // measured before it.
  TFE_TRY(tfe_box_normalise_coordinates(mesh, box, job.measures.shortest_length()));
  TFE_TRY(tfe_import_sizes_and_weights(subdomain, box));
  TFE_TRY(tfe_mesh_flag_surface_in_volume(mesh));
  return give_each_region_a_domain(mesh);
}

}  // namespace tfe
