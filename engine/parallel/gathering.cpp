#include "parallel/gathering.h"

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/elements.h"
#include "kernel/mesh/entity_slots.h"

namespace tfe {
namespace {

// The global numbers of one kind of entity. It must be told of every input id in use before it numbers any.
class KindNumbering {
 public:
  // With `shared`, entities that have the same input id get the same number; without, the first keeps it and the
  // others, pieces of a split entity, get new numbers.
  [[nodiscard]] int expect_inputs(int count, bool shared) {
    missing_ = count;
    shared_ = shared;
    TFE_TRY(claimed_.assign(count, false));
    return survives_.assign(count, false);
  }

  void note(int input_id) {
    if (survives_.covers(input_id) && !std::exchange(survives_[input_id], true)) --missing_;
  }

  [[nodiscard]] int number(int input_id, int& global_id) {
    const bool is_shared = shared_ && input_id >= 1;
    const bool keeps_input_id =
        missing_ == 0 && survives_.covers(input_id) && (shared_ || !std::exchange(claimed_[input_id], true));
    global_id = keeps_input_id ? input_id : 0;
    if (global_id == 0 && is_shared) global_id = renumbered_.value_or(input_id, 0);
    if (global_id != 0) return kOk;
    global_id = next();
    return is_shared ? renumbered_.set(input_id, global_id) : kOk;
  }

  int next() {
    ++added_;
    return count();
  }

  int count() const { return (missing_ == 0 ? survives_.capacity() : 0) + added_; }

 private:
  IdArray<bool> survives_;
  IdArray<bool> claimed_;
  int missing_ = 0;
  int added_ = 0;
  bool shared_ = false;
  tfe_intmap_t renumbered_;
};

struct Gathering {
  std::array<KindNumbering, kElementKindCount> kinds;

  KindNumbering& of(ElementKind kind) { return kinds[static_cast<int>(kind)]; }
};

void note_input_ids(const tfe_mesh_t& mesh, Gathering& gathering) {
  for (const int v : LiveIds(mesh.vertices)) gathering.of(ElementKind::Vertex).note(mesh.vertices.input_id[v]);
  for (const int e : LiveIds(mesh.edges)) gathering.of(ElementKind::Edge).note(mesh.edges.input_id[e]);
  for (const int f : LiveIds(mesh.triangles)) {
    if (!tfe_mesh_leads_face(mesh, f)) continue;
    gathering.of(tfe_mesh_surface_element_kind(mesh, f)).note(mesh.triangles.input_id[f]);
  }
}

template <typename Store>
int number_each(Store& store, KindNumbering& numbering) {
  TFE_TRY(store.input_id.resize(store.count));
  for (const int id : LiveIds(store)) {
    int number = 0;
    TFE_TRY(numbering.number(store.input_id[id], number));
    TFE_TRY(store.input_id.set(id, number));
  }
  return kOk;
}

// A run that adapts or gives a polyhedral body later keeps its exterior tetrahedra, which are no part of the result.
bool holds_exterior_for_later(const tfe_mesh_t& mesh) { return mesh.params.adaptation || mesh.params.extract_polybody; }

// Every vertex but those that only the kept exterior holds, such as the corners of the start cube. Input vertices stay.
int number_vertices(tfe_mesh_t& mesh, KindNumbering& numbering) {
  VertexStore& vertices = mesh.vertices;
  if (!holds_exterior_for_later(mesh)) return number_each(vertices, numbering);

  IdArray<bool> in_result;
  TFE_TRY(in_result.assign(vertices.count, false));
  for (const int t : LiveIds(mesh.tetras)) {
    if (mesh.tetras.is_excluded(t)) continue;
    for (const int v : mesh.tetras.vertices[t]) in_result[v] = true;
  }
  TFE_TRY(vertices.input_id.resize(vertices.count));
  for (const int v : LiveIds(vertices)) {
    if (!in_result[v] && vertices.input_id[v] == 0) continue;
    int number = 0;
    TFE_TRY(numbering.number(vertices.input_id[v], number));
    TFE_TRY(vertices.input_id.set(v, number));
  }
  return kOk;
}

int number_faces(tfe_mesh_t& mesh, Gathering& gathering) {
  TFE_TRY(mesh.triangles.input_id.resize(mesh.triangles.count));
  for (const int f : LiveIds(mesh.triangles)) {
    if (!tfe_mesh_leads_face(mesh, f)) continue;
    int number = 0;
    TFE_TRY(gathering.of(tfe_mesh_surface_element_kind(mesh, f)).number(mesh.triangles.input_id[f], number));
    TFE_TRY(tfe_mesh_set_surface_element_global_id(mesh, f, number));
  }
  return kOk;
}

int number_volume_elements(tfe_mesh_t& mesh, Gathering& gathering) {
  TetraStore& tetras = mesh.tetras;
  const bool leaves_exterior_out = holds_exterior_for_later(mesh);
  tetras.input_id.release();
  TFE_TRY(tetras.input_id.resize(tetras.count));
  for (const int t : LiveIds(tetras)) {
    if ((leaves_exterior_out && tetras.is_excluded(t)) || !tfe_mesh_leads_element(mesh, t)) continue;
    TFE_TRY(tfe_mesh_set_element_global_id(mesh, t, gathering.of(tfe_mesh_element_kind(mesh, t)).next()));
  }
  return kOk;
}

}  // namespace

int tfe_parallel_gather(Session& session, Leaves leaves) {
  Gathering gathering;
  for (int kind = 0; kind < static_cast<int>(ElementKind::Tetrahedron); ++kind) {
    // In a lone leaf, edges and faces with one input id are the pieces of one that was split.
    const bool shared = leaves.size() > 1 || kind == static_cast<int>(ElementKind::Vertex);
    TFE_TRY(gathering.kinds[kind].expect_inputs(leaves.front()->ids.input[kind].last, shared));
  }
  for (const Owned<tfe_subdomain_t>& leaf : leaves) note_input_ids(*leaf->mesh, gathering);

  for (const Owned<tfe_subdomain_t>& leaf : leaves) {
    tfe_mesh_t& mesh = *leaf->mesh;
    TFE_TRY(number_vertices(mesh, gathering.of(ElementKind::Vertex)));
    TFE_TRY(number_each(mesh.edges, gathering.of(ElementKind::Edge)));
    TFE_TRY(number_faces(mesh, gathering));
    TFE_TRY(number_volume_elements(mesh, gathering));
  }

  for (const Owned<tfe_subdomain_t>& leaf : leaves) {
    for (int kind = 0; kind < kElementKindCount; ++kind) leaf->ids.input[kind] = {1, gathering.kinds[kind].count()};
  }
  session.results.global_counts = {.vertices = gathering.of(ElementKind::Vertex).count(),
                                   .edges = gathering.of(ElementKind::Edge).count(),
                                   .triangles = gathering.of(ElementKind::Triangle).count(),
                                   .tetrahedra = gathering.of(ElementKind::Tetrahedron).count()};
  return kOk;
}

}  // namespace tfe
