/*
 * Copies the finished leaves into one new output mesh with its size maps and moves the result into
 * the session once the last write has succeeded. Control takes one of two routes: a single morphed
 * leaf gets fresh numbers, while other leaves are written one after another at the numbers in
 * their input_id arrays. Both routes create the output first, since writing dereferences its
 * handles. Number 0 means that an entity is left out, and the set of described tags carries over
 * from leaf to leaf.
 */
#include "parallel/output_assembly.h"

#include <tessiva/tag_system.h>

#include "kernel/mesh/elements.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "morphing/morphing_pass.h"
#include "pipeline/element_writer.h"
#include "pipeline/export.h"

namespace tfe {
namespace {

// Size of the corner buffer in write_element, which skips an element with more corners.
constexpr int kMaxCorners = 8;

// The number that each entity of a mesh has in the output; 0 leaves it out.
struct OutputNumbers {
  // The arrays are held by reference and have to outlive the write that uses them.
  const LabelArray& vertices;
  const LabelArray& edges;
  const LabelArray& triangles;
  const LabelArray& tetras;
};

// Call create once, then write for each mesh, then hand_over. The session's results stay untouched
// until hand_over, so returning early on an error leaves them as they were.
class Assembly {
 public:
  Assembly(Session& session, const InputPoints& input_points) : session_(session), input_points_(input_points) {}

  [[nodiscard]] int create(const IdRanges& numbers, const tfe_mesh_t& first_mesh);
  [[nodiscard]] int write(const tfe_mesh_t& mesh, const OutputNumbers& numbers);
  void hand_over();

 private:
  int new_sizemap(int type, Owned<tessiva_sizemap_t>& sizemap) const;
  int write_vertices(const tfe_mesh_t& mesh, const LabelArray& numbers);
  int write_element(ElementKind kind, int number, std::span<const int> vertices, const LabelArray& vertex_numbers,
                    int tag, bool required);
  int write_surface(const tfe_mesh_t& mesh, const OutputNumbers& numbers);
  int write_volume(const tfe_mesh_t& mesh, const OutputNumbers& numbers);
  int write_descriptions(const tfe_mesh_t& mesh, const LabelArray& face_numbers);
  int write_tag_definitions(const tfe_mesh_t& mesh);

  Session& session_;
  const InputPoints& input_points_;
  Owned<tessiva_mesh_t> output_;
  Owned<tessiva_sizemap_t> sizes_;
  // Both distance maps stay null when the first mesh lacks the matching field, and write_distance
  // then skips them for later leaves too.
  Owned<tessiva_sizemap_t> distances_;
  Owned<tessiva_sizemap_t> absolute_distances_;
  // Kept across calls of write, so a tag described by one leaf is not described again by the next.
  // Its count is also the number of descriptions so far.
  tfe_intset_t described_tags_;
};

// The size maps are made on output_, so the mesh has to exist before them. The first mesh alone
// decides which maps there are and of what type.
int Assembly::create(const IdRanges& numbers, const tfe_mesh_t& first_mesh) {
  output_ = tfe_session_adopt(session_, tessiva_mesh_new_in_memory(session_.context));
  if (!output_) return kNoMemory;
  for (int kind = 0; kind < kElementKindCount; ++kind) {
    // Numbers start at 1, so the last one of a kind serves as its count: a range that ends at 250
    // sets a count of 250.
    const int count = numbers.input[kind].last;
    if (count > 0) TFE_TRY(tfe_output_set_count(*output_, static_cast<ElementKind>(kind), count));
  }

  const VertexStore& vertices = first_mesh.vertices;
  if (vertices.surface_distance.exists()) TFE_TRY(new_sizemap(TESSIVA_SIZEMAP_ISO_MESH_VERTEX, absolute_distances_));
  if (vertices.signed_surface_distance.exists()) TFE_TRY(new_sizemap(TESSIVA_SIZEMAP_ISO_MESH_VERTEX, distances_));
  return new_sizemap(tfe_output_sizemap_type(first_mesh.params), sizes_);
}

int Assembly::write(const tfe_mesh_t& mesh, const OutputNumbers& numbers) {
  TFE_TRY(write_vertices(mesh, numbers.vertices));
  TFE_TRY(write_surface(mesh, numbers));
  TFE_TRY(write_volume(mesh, numbers));
  TFE_TRY(write_descriptions(mesh, numbers.triangles));
  return write_tag_definitions(mesh);
}

void Assembly::hand_over() {
  // Distance maps that were not created are moved as well, so the whole set in the results comes
  // from one assembly.
  SessionResults& results = session_.results;
  results.mesh = std::move(output_);
  results.sizemap = std::move(sizes_);
  results.distance = std::move(distances_);
  results.absolute_distance = std::move(absolute_distances_);
}

int Assembly::new_sizemap(int type, Owned<tessiva_sizemap_t>& sizemap) const {
  sizemap = tfe_session_adopt(session_, tessiva_sizemap_new_in_memory(output_.get(), type));
  return sizemap ? kOk : kNoMemory;
}

int write_distance(const Owned<tessiva_sizemap_t>& sizemap, int number, const IdArray<double>& distances, int v) {
  // The map depends on the first mesh and the array on the current one, so either can be missing
  // without the other.
  if (!sizemap || !distances.exists()) return kOk;
  return tessiva_sizemap_iso_mesh_vertex_set_size(sizemap.get(), number, &distances[v]);
}

int Assembly::write_vertices(const tfe_mesh_t& mesh, const LabelArray& numbers) {
  const VertexStore& vertices = mesh.vertices;
  for (const int v : LiveIds(vertices)) {
    const int number = numbers[v];
    if (number == 0) continue;
    // If two leaves hold a vertex with the same number, both write to that number, the later leaf
    // last.
    TFE_TRY(tfe_output_write_vertex(*output_, number, input_points_.position(mesh, v, number), vertices.tag[v],
                                    vertices.is_required(v)));
    TFE_TRY(tfe_output_write_size(mesh, v, *sizes_, number));
    TFE_TRY(write_distance(absolute_distances_, number, vertices.surface_distance, v));
    TFE_TRY(write_distance(distances_, number, vertices.signed_surface_distance, v));
  }
  return kOk;
}

int Assembly::write_element(ElementKind kind, int number, std::span<const int> vertices,
                            const LabelArray& vertex_numbers, int tag, bool required) {
  // A skipped element counts as success, so the callers can pass the number 0 without testing it.
  if (number == 0 || vertices.size() > kMaxCorners) return kOk;
  std::array<int, kMaxCorners> corners{};
  // Turns mesh ids into output numbers: corners 5, 9, 7 become 2, 4, 3 if those are their numbers.
  // A corner without a number would go out as 0, so whoever numbers the elements must number their
  // corners too.
  std::ranges::transform(vertices, corners.begin(), [&](int v) { return vertex_numbers[v]; });
  return tfe_output_write_element(*output_, kind, number, std::span(corners).first(vertices.size()), tag, required);
}

int Assembly::write_surface(const tfe_mesh_t& mesh, const OutputNumbers& numbers) {
  for (const int e : LiveIds(mesh.edges)) {
    TFE_TRY(write_element(ElementKind::Edge, numbers.edges[e], mesh.edges.vertices[e], numbers.vertices,
                          mesh.edges.tag[e], mesh.edges.is_required(e)));
  }
  for (const int f : LiveIds(mesh.triangles)) {
    // A surface element made of several triangles is written once, with the number and tag of its
    // leading triangle.
    if (!tfe_mesh_leads_face(mesh, f)) continue;
    TFE_TRY(write_element(tfe_mesh_surface_element_kind(mesh, f), numbers.triangles[f],
                          tfe_mesh_surface_element_vertices(mesh, f), numbers.vertices, mesh.triangles.tag[f],
                          mesh.triangles.is_required(f)));
  }
  return kOk;
}

int Assembly::write_volume(const tfe_mesh_t& mesh, const OutputNumbers& numbers) {
  for (const int t : LiveIds(mesh.tetras)) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, t));
    // As with faces, only the leading tetrahedron writes the element, so a hybrid element does not
    // appear once per tetrahedron.
    if (!tfe_mesh_leads_element(mesh, t)) continue;
    TFE_TRY(write_element(tfe_mesh_element_kind(mesh, t), numbers.tetras[t], tfe_mesh_element_vertices(mesh, t),
                          numbers.vertices, tfe_mesh_tetra_domain_tag(mesh, t), mesh.tetras.is_required(t)));
  }
  return kOk;
}

// The first description of each tag that lies on a triangle.
int Assembly::write_descriptions(const tfe_mesh_t& mesh, const LabelArray& face_numbers) {
  // Indices go on where the previous leaf stopped. If earlier leaves described tags 3 and 8 and
  // this one brings 8 and 5, written is 2, the count becomes 3 and tag 5 gets index 3. The new
  // records are collected first because the count is set before any of them is written.
  const int written = described_tags_.count();
  List<const SubdomainDescription*> new_records;
  for (const SubdomainDescription& record : mesh.descriptions.records) {
    if (record.triangle == 0 || described_tags_.contains(record.tag)) continue;
    TFE_TRY(described_tags_.append(record.tag));
    TFE_TRY(new_records.push(&record));
  }

  TFE_TRY(tessiva_mesh_set_subdomain_count(output_.get(), described_tags_.count()));
  int index = written;
  for (const SubdomainDescription* record : new_records) {
    TFE_TRY(tfe_output_write_description(mesh, *record, face_numbers[record->triangle], *output_, ++index));
  }
  return kOk;
}

// Systems name a set of tags alike, so defining a composite tag again in another one gives the same tag.
int copy_composite_tags(const tfe_mesh_t& mesh, tessiva_tag_system_t& target) {
  int bytes = 0;
  TFE_TRY(tessiva_tag_system_get_buffer_size(mesh.tag_system.get(), &bytes));
  tfe_intlist_t base_tags;
  // The size comes in bytes, and the list is counted in ints: 12 bytes make room for 3 tags where
  // an int has 4. Room for fewer than two tags means that no composite can be defined, so there is
  // nothing to copy.
  TFE_TRY(base_tags.resize(bytes / static_cast<int>(sizeof(int))));
  if (base_tags.count() < 2) return kOk;

  for (const LabelArray* tags : {&mesh.vertices.tag, &mesh.edges.tag, &mesh.triangles.tag}) {
    // Runs over the whole length of the array rather than the live ids, so slots of deleted
    // entities are looked up too.
    for (int id = 1; id <= tags->length(); ++id) {
      int tag = (*tags)[id];
      int count = 0;
      TFE_TRY(tessiva_tag_system_get_definition(mesh.tag_system.get(), tag, &count, base_tags.begin()));
      // The call is made for its effect on the target; the tag it returns lands in a local copy
      // and is dropped.
      if (count > 1) TFE_TRY(tessiva_tag_system_get_composite_tag(&target, base_tags.begin(), count, &tag));
    }
  }
  return kOk;
}

int Assembly::write_tag_definitions(const tfe_mesh_t& mesh) {
  if (!mesh.tag_system) return kOk;
  tessiva_tag_system_t* system = nullptr;
  TFE_TRY(tessiva_mesh_get_tag_system(output_.get(), &system));
  // The output already has a system from an earlier leaf, so this leaf's composites are merged
  // into it. The first leaf that has a system takes the path below and gives a clone of it.
  if (system != nullptr) return copy_composite_tags(mesh, *system);

  system = tessiva_tag_system_clone(mesh.tag_system.get());
  return system == nullptr ? kNoMemory : tessiva_mesh_set_tag_system(output_.get(), system);
}

// Owns the arrays that OutputNumbers refers to during the write, along with the ranges from which
// create takes its counts.
struct MorphedNumbers {
  LabelArray vertices;
  LabelArray edges;
  LabelArray triangles;
  LabelArray tetras;
  IdRanges ranges;
};

// Numbers the accepted ids from 1 without gaps, in the order of the store. With live ids 2, 5 and
// 9 and 5 rejected, 2 gets 1, 9 gets 2 and the range ends as {1, 2}. If nothing is kept it stays
// {1, 0}, which is empty.
template <typename Store, typename IsKept>
int number_kept(const Store& store, IsKept is_kept, LabelArray& numbers, IdRange& range) {
  range = {1, 0};
  for (const int id : LiveIds(store)) {
    if (is_kept(id)) TFE_TRY(numbers.set(id, ++range.last));
  }
  return kOk;
}

int number_morphed_mesh(const tfe_mesh_t& mesh, MorphedNumbers& numbers) {
  // A tetrahedron that leads a pyramid, prism or hexahedron has another element kind, so hybrid
  // elements drop out here.
  const auto is_plain_tetra = [&](int t) {
    return !mesh.tetras.is_excluded(t) && tfe_mesh_leads_element(mesh, t) &&
           tfe_mesh_element_kind(mesh, t) == ElementKind::Tetrahedron;
  };
  TFE_TRY(number_kept(mesh.tetras, is_plain_tetra, numbers.tetras, numbers.ranges.of(ElementKind::Tetrahedron)));

  // Tetrahedra are numbered first because they decide which vertices are used, and edges and
  // triangles are then kept only on used vertices. Otherwise an element could refer to a vertex
  // that has no number.
  IdArray<bool> in_use;
  TFE_TRY(in_use.assign(mesh.vertices.count, false));
  for (const int t : LiveIds(mesh.tetras)) {
    if (numbers.tetras[t] == 0) continue;
    for (const int v : mesh.tetras.vertices[t]) in_use[v] = true;
  }

  const auto is_used = [&](int v) { return in_use[v]; };
  const auto is_tagged_edge = [&](int e) {
    return mesh.edges.tag[e] != 0 && std::ranges::all_of(mesh.edges.vertices[e], is_used);
  };
  const auto is_tagged_triangle = [&](int f) {
    return mesh.triangles.tag[f] != 0 && std::ranges::all_of(mesh.triangles.vertices[f], is_used) &&
           tfe_mesh_leads_face(mesh, f) && tfe_mesh_surface_element_kind(mesh, f) == ElementKind::Triangle;
  };
  TFE_TRY(number_kept(mesh.vertices, is_used, numbers.vertices, numbers.ranges.of(ElementKind::Vertex)));
  TFE_TRY(number_kept(mesh.edges, is_tagged_edge, numbers.edges, numbers.ranges.of(ElementKind::Edge)));
  return number_kept(mesh.triangles, is_tagged_triangle, numbers.triangles, numbers.ranges.of(ElementKind::Triangle));
}

// The next pass gets its targets by output number, so the morphing learns those.
int assemble_morphed(Assembly& assembly, tfe_mesh_t& mesh) {
  MorphedNumbers numbers;
  TFE_TRY(number_morphed_mesh(mesh, numbers));
  TFE_TRY(assembly.create(numbers.ranges, mesh));
  TFE_TRY(assembly.write(mesh, {numbers.vertices, numbers.edges, numbers.triangles, numbers.tetras}));
  // Follows the write, so the mesh learns the numbers only once the output holds them.
  TFE_TRY(tfe_morph_map_output_vertex_ids(mesh, numbers.vertices));
  return tfe_morph_set_linear_vertex_count(mesh, numbers.ranges.of(ElementKind::Vertex).last);
}

int assemble_gathered(Assembly& assembly, Leaves leaves, AfterWriting after) {
  // Reads the first leaf before the loop, which may delete it in its first round.
  TFE_TRY(assembly.create(leaves.front()->ids, *leaves.front()->mesh));
  for (Owned<tfe_subdomain_t>& leaf : leaves) {
    const tfe_mesh_t& mesh = *leaf->mesh;
    TFE_TRY(assembly.write(
        mesh, {mesh.vertices.input_id, mesh.edges.input_id, mesh.triangles.input_id, mesh.tetras.input_id}));
    // The slot is null from here on and `mesh` dangles, so nothing may use this leaf later.
    if (after == AfterWriting::DeleteLeaves) leaf.reset();
  }
  return kOk;
}

}  // namespace

int tfe_parallel_assemble_output(Session& session, Leaves leaves, const InputPoints& input_points, AfterWriting after) {
  Assembly assembly(session, input_points);
  tfe_mesh_t& first_mesh = *leaves.front()->mesh;
  // Needs at least one leaf. Several leaves take the gathered route even when morphing is on, and
  // the morphed route does not use `after`: its leaf stays.
  const bool is_morphed = leaves.size() == 1 && first_mesh.params.morph;
  TFE_TRY(is_morphed ? assemble_morphed(assembly, first_mesh) : assemble_gathered(assembly, leaves, after));
  assembly.hand_over();
  return kOk;
}

}  // namespace tfe
