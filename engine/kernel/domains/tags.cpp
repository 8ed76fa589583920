/*
 * Registers the tags in use on a mesh as base tags of its tag system, then draws new and composite
 * tags from that system. Merges use it to leave one tag on the surviving entity, and the
 * constraint pass uses it to tag domains before it writes them on triangle sides. The system must
 * be built first: without it the constraint pass and a merge of two different non-zero tags return
 * kFailure. Throughout, a tag of 0 stands for no tag.
 */
#include "kernel/domains/tags.h"

#include <tessiva/tag_system.h>

#include "kernel/constraints/domain_specification.h"
#include "kernel/domains/domain_table.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"

namespace tfe {
namespace {

constexpr int kSpareTags = 64;  // a hint: the system grows by itself
constexpr int kVerboseTagMerges = kVerboseTrace + 1;

// The numeric value is logged as the entity's dimension, so the order 0, 1, 2 matters.
enum class Dimension { Vertex, Edge, Triangle };

// For a triangle tag, the domain on each side.
using SidesByTag = TupleMap<tfe_intset_t, std::array<int, 2>>;

template <typename Store, typename Wanted>
int add_base_tags(tessiva_tag_system_t& system, const Store& store, Wanted wanted) {
  // Ids start at 1. The tag array may be shorter than the store, and ids past its end are not
  // read.
  for (int id = 1; id <= std::min(store.count, store.tag.length()); ++id) {
    if (wanted(id)) TFE_TRY(tessiva_tag_system_add_base_tag(&system, store.tag[id]));
  }
  return kOk;
}

int name_sides(const DomainConstraint& constraint, int domain, SidesByTag& sides) {
  for (const OrientedTag& face : constraint.faces) {
    int entry = 0;
    TFE_TRY(sides.insert(face.tag, entry));
    // With tag 7 facing forwards in domain 2 and backwards in domain 3, the entry for 7 becomes
    // {2, 3}.
    sides.value(entry)[face.orientation > 0 ? 0 : 1] = domain;
  }
  return kOk;
}

int merge_tag(tfe_mesh_t& mesh, Dimension dimension, LabelArray& tags, int target, int incoming) {
  const int own = tags[target];
  // These cases never reach the tag system, so they succeed on a mesh that has none.
  if (incoming == 0 || incoming == own) return kOk;
  int merged = incoming;
  if (own != 0) {
    // A failure here leaves the target's tag as it was.
    TFE_TRY(tfe_tags_composite_of_pair(mesh, own, incoming, merged));
    tfe_mesh_log(mesh, kVerboseTagMerges, " Tag representing merge of 2 entities of dimension %d : %d %d -> %d \n",
                 static_cast<int>(dimension), own, incoming, merged);
  }
  return tags.set(target, merged);
}

int merge_collapsed_tag(tfe_mesh_t& mesh, int v, int incoming) {
  // With propagation off, the collapse succeeds and the vertex keeps its tag.
  if (!mesh.params.resilient.propagate_tag_on_entity_collapse) return kOk;
  return merge_tag(mesh, Dimension::Vertex, mesh.vertices.tag, v, incoming);
}

}  // namespace

int tfe_tags_build_tag_system(tfe_mesh_t& mesh) {
  if (mesh.tag_system) return kOk;
  const int domains = tfe_tags_domain_count(mesh);
  Owned<tessiva_tag_system_t> system(tessiva_tag_system_new(domains + kSpareTags), {tessiva_tag_system_delete});
  if (!system) return kNoMemory;

  const auto all = [](int) { return true; };
  TFE_TRY(add_base_tags(*system, mesh.vertices, all));
  TFE_TRY(add_base_tags(*system, mesh.edges, [&](int e) { return !mesh.edges.has(e, EdgeFlag::Generated); }));
  TFE_TRY(add_base_tags(*system, mesh.triangles, all));
  for (int domain = 1; domain <= domains; ++domain) {
    TFE_TRY(tessiva_tag_system_add_base_tag(system.get(), (*mesh.domains)[domain].tag));
  }
  TFE_TRY(tessiva_tag_system_add_base_tag(system.get(), mesh.params.wrap.gap_filling_tag));
  // The mesh receives the system only once it is filled. After a failure above it still has none,
  // and the next call starts afresh.
  mesh.tag_system = std::move(system);
  return kOk;
}

int tfe_tags_new_base_tag(tfe_mesh_t& mesh, int& tag) {
  if (!mesh.tag_system) return kFailure;
  return tessiva_tag_system_create_base_tag(mesh.tag_system.get(), &tag) == kOk ? kOk : kNoMemory;
}

int tfe_tags_composite_of_pair(tfe_mesh_t& mesh, int first, int second, int& tag) {
  if (!mesh.tag_system) return kFailure;
  const std::array pair{first, second};
  return tessiva_tag_system_get_composite_tag(mesh.tag_system.get(), pair.data(), std::ssize(pair), &tag);
}

int tfe_mesh_create_constraint_tags(tfe_mesh_t& mesh) {
  TriangleStore& triangles = mesh.triangles;
  if (!triangles.side_domains.exists() || !mesh.tag_system) return kFailure;

  SidesByTag sides;
  for (int domain = 1; domain <= tfe_tags_domain_count(mesh); ++domain) {
    Domain& record = (*mesh.domains)[domain];
    const DomainConstraint* constraint =
        tfe_domain_specification_constraint(mesh.params.domain_specification, record.constraint);
    if (constraint == nullptr) continue;
    // A domain that already has a tag keeps it, so a repeated call draws no second one.
    if (record.tag == 0) TFE_TRY(tfe_tags_new_base_tag(mesh, record.tag));
    TFE_TRY(name_sides(*constraint, domain, sides));
  }
  if (sides.empty()) return kOk;

  for (const int f : LiveIds(triangles)) {
    // A triangle whose tag no constraint names gets {0, 0} here, and the test below then leaves
    // its side domains alone.
    const std::array<int, 2> named = sides.value_or(triangles.tag[f], {});
    for (int side = 0; side < 2; ++side) {
      if (named[side] != 0) triangles.side_domains[f][side] = named[side];
    }
  }
  return kOk;
}

int tfe_mesh_merge_vertex_tags(tfe_mesh_t& mesh, int target, int other) {
  return merge_tag(mesh, Dimension::Vertex, mesh.vertices.tag, target, mesh.vertices.tag[other]);
}

int tfe_mesh_merge_edge_pair_tags(tfe_mesh_t& mesh, int target, int other) {
  return merge_tag(mesh, Dimension::Edge, mesh.edges.tag, target, mesh.edges.tag[other]);
}

int tfe_mesh_merge_face_tags(tfe_mesh_t& mesh, int target, int other) {
  return merge_tag(mesh, Dimension::Triangle, mesh.triangles.tag, target, mesh.triangles.tag[other]);
}

int tfe_mesh_merge_edge_tag_into_vertex(tfe_mesh_t& mesh, int v, int e) {
  return merge_collapsed_tag(mesh, v, mesh.edges.tag[e]);
}

int tfe_mesh_merge_face_tag_into_vertex(tfe_mesh_t& mesh, int v, int f) {
  return merge_collapsed_tag(mesh, v, mesh.triangles.tag[f]);
}

}  // namespace tfe
