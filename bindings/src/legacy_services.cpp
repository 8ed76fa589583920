/*
 * Copies a host mesh into a newly created mesh-data mesh and, in the other direction, wraps a
 * mesh-data mesh as a host mesh object. The copy handles vertices, element counts, elements and
 * domains in that order, sharing one Conversion. The order matters: the vertex pass fills the
 * numbering in which the elements look up their vertices, and the element pass fills the map of
 * faces from which the domains take their seeds.
 */
#include <tessiva_tfe/legacy_services.h>

#include <array>
#include <utility>

#include "element_kinds.h"
#include "host_conversion.h"
#include "interface_values.h"
#include "services.h"
#include "status_guard.h"
#include "wrapped_mesh.h"

namespace tfe::bindings {
namespace {

// An element of the copy: its kind and its number within the kind.
struct ElementPlace {
  KindPosition kind;
  int number;
};

struct Conversion {
  const VyrIMshMesh& host;
  tessiva_mesh_t& out;
  VertexNumbering& numbering;
  std::array<int, kKindCount> counts{};
  std::unordered_map<std::uint32_t, ElementPlace> faces;  // triangles and quadrangles, by host index
};

// Empty vertices are left out and the count is set to the number that remain, so the vertices are
// gathered before the first one is written.
long copy_vertices(Conversion& c, const VyrMshVertexService& vertices) {
  std::vector<VyrMshVertex> kept;
  kept.reserve(vertices.Count());
  VYR_TRY(walk(vertices, [&](const VyrMshVertex& vertex) {
    if (!vertex.IsEmpty()) kept.push_back(vertex);
    return VYR_S_OK;
  }));

  VYR_TRY(status_of(tessiva_mesh_set_vertex_count(&c.out, static_cast<int>(kept.size()))));
  c.numbering.id_of_host.reserve(kept.size());
  c.numbering.host_of_id.reserve(kept.size());
  int id = 0;
  for (const VyrMshVertex& vertex : kept) {
    const int tag = vertex.GetTag().GetValue();
    // Ids start at 1 and follow the order of the walk without gaps: kept host indices 4, 9 and 12
    // become 1, 2 and 3, and host_of_id[1] is 9.
    ++id;
    VYR_TRY(status_of(tessiva_mesh_set_vertex_coordinates(&c.out, id, vertex.GetCoordinates())));
    VYR_TRY(status_of(tessiva_mesh_set_vertex_tag(&c.out, id, &tag)));
    c.numbering.id_of_host.emplace(vertex.GetIndex().GetValue(), id);
    c.numbering.host_of_id.push_back(vertex.GetIndex().GetValue());
  }
  return VYR_S_OK;
}

// Empty elements are gaps in the host's numbering; any other type that no kind has is an error.
long count_elements(Conversion& c, const VyrMshElementService& elements) {
  VYR_TRY(walk(elements, [&](const VyrMshElement& element) {
    if (element.IsEmpty()) return VYR_S_OK;
    const auto kind = kind_of(element.GetType());
    // copy_elements dereferences the same lookup untested, so an unknown type has to be stopped
    // here.
    if (!kind) return VYR_E_FAIL;
    ++c.counts[*kind];
    return VYR_S_OK;
  }));
  for (int k = 0; k < kKindCount; ++k) VYR_TRY(status_of(kElementKinds[k].set_count(&c.out, c.counts[k])));
  return VYR_S_OK;
}

long copy_elements(Conversion& c, const VyrMshElementService& elements) {
  std::array<int, kKindCount> numbers{};
  return walk(elements, [&](const VyrMshElement& element) {
    if (element.IsEmpty()) return VYR_S_OK;
    const KindPosition k = *kind_of(element.GetType());
    const ElementKind& kind = kElementKinds[k];
    std::array<int, VyrMshElement::kMaxVertices> ids{};
    int used = 0;
    for (const VyrMshVertexIndex& vertex : element) {
      const auto id = c.numbering.id_of_host.find(vertex.GetValue());
      // An element that uses a vertex left out as empty, or one that the host did not list, makes
      // the copy fail.
      if (id == c.numbering.id_of_host.end()) return VYR_E_FAIL;
      ids[used++] = id->second;
    }
    const int number = ++numbers[k];
    const int tag = element.GetTag().GetValue();
    VYR_TRY(status_of(kind.set_vertices(&c.out, number, ids.data())));
    VYR_TRY(status_of(kind.set_tag(&c.out, number, &tag)));
    if (is_quadratic(element.GetType())) {
      // The ids hold the corners first and then the extra vertices. For a quadratic triangle with
      // six ids, the corners are at positions 0 to 2 and the pointer passed here starts at
      // position 3.
      VYR_TRY(status_of(kind.set_extra(&c.out, number, kind.extra_type, ids.data() + kind.corners)));
    }
    if (k == kTriangles || k == kQuadrangles) c.faces.emplace(element.GetIndex().GetValue(), ElementPlace{k, number});
    return VYR_S_OK;
  });
}

// The seed of a domain is the first of its elements that is a face of the copy.
long copy_domains(Conversion& c, const VyrMshDomainService& domains) {
  std::vector<VyrMshDomain> kept;
  VYR_TRY(walk(domains, [&](const VyrMshDomain& domain) {
    if (!domain.IsEmpty()) kept.push_back(domain);
    return VYR_S_OK;
  }));
  VYR_TRY(status_of(tessiva_mesh_set_subdomain_count(&c.out, static_cast<int>(kept.size()))));

  int index = 0;
  for (const VyrMshDomain& domain : kept) {
    // Counted up before the skips, so a domain without a seed keeps its number: if the second of
    // three has none, the third is still described as 3.
    ++index;
    if (domain.GetElements() == nullptr) continue;
    const auto seed = find_first(*domain.GetElements(), [&](const VyrMshElement& element) {
      return c.faces.contains(element.GetIndex().GetValue());
    });
    if (!seed) continue;
    const ElementPlace& place = c.faces.at(seed->GetIndex().GetValue());
    const int seed_kind = place.kind == kTriangles ? TESSIVA_SEED_TRIANGLE : TESSIVA_SEED_QUADRANGLE;
    const int sign = seed->GetOrientation() == VyrMshElement::Positive ? 1 : -1;
    VYR_TRY(status_of(tessiva_mesh_set_subdomain_description(&c.out, index, domain.GetTag().GetValue(), seed_kind,
                                                             place.number, sign)));
  }
  return VYR_S_OK;
}

}  // namespace

long convert_host_mesh(const VyrIMshMesh& mesh, tessiva_context_t*& context, tessiva_mesh_t*& out,
                       VertexNumbering& numbering) {
  const Held<VyrMshVertexService> vertices(mesh.Vertices());
  const Held<VyrMshElementService> elements(mesh.Elements());
  const Held<VyrMshDomainService> domains(mesh.Domains());
  if (!vertices || !elements) return VYR_E_OUTOFMEMORY;

  // The caller's context and mesh pointers are overwritten, not released, so they must not hold
  // objects it still owns. If a later step fails they stay set, and the caller has to release
  // them, as Import does.
  context = tessiva_context_new();
  if (context == nullptr) return VYR_E_OUTOFMEMORY;
  out = tessiva_mesh_new_in_memory(context);
  if (out == nullptr) return VYR_E_OUTOFMEMORY;

  Conversion c{.host = mesh, .out = *out, .numbering = numbering};
  VYR_TRY(copy_vertices(c, *vertices));
  VYR_TRY(count_elements(c, *elements));
  VYR_TRY(copy_elements(c, *elements));
  // A host without a domain service can still be copied, whereas missing vertices or elements were
  // refused above.
  if (domains) VYR_TRY(copy_domains(c, *domains));
  return VYR_S_OK;
}

}  // namespace tfe::bindings

// Null stands both for a null argument and for an exception while the wrapper was being built.
VyrIMshMesh* VyrMshTFELegacyServices::ConvertLegacyMesh(tessiva_mesh_t* mesh) {
  if (mesh == nullptr) return nullptr;
  try {
    return new tfe::bindings::TfeWrappedMesh(*mesh);
  } catch (...) {
    return nullptr;
  }
}

long VyrMshTFELegacyServices::ConvertMeshToLegacyMesh(VyrIMshMesh* mesh, tessiva_context_t*& context,
                                                      tessiva_mesh_t*& out) {
  if (mesh == nullptr) return VYR_E_FAIL;
  return tfe::bindings::guarded([&] {
    tfe::bindings::VertexNumbering numbering;
    return tfe::bindings::convert_host_mesh(*mesh, context, out, numbering);
  });
}
