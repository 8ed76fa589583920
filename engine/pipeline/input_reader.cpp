/*
 * Reads the host's mesh through its getters and turns host vertex indices into numbers among the
 * kept vertices. `open` must run first: it reads the counts that every range check relies on,
 * marks the extra vertices of all element kinds, and only then numbers the rest. The element
 * readers share one template, driven by a table of getters for each kind, which checks each corner
 * before it is renumbered. Host getters' failures are passed on as they are, while bad indices are
 * reported with the host's own numbers.
 */
#include "pipeline/input_reader.h"

#include <cstdint>
#include <limits>

#include "session/messages.h"

namespace tfe {
namespace {

// The type of an element's extra vertices, modulo this, is their number.
constexpr int kExtraTypeBase = 1000;

// Leaves room among the ids for the start mesh.
constexpr std::int64_t kMaxEntities = std::numeric_limits<int>::max() / 2;

}  // namespace

// What `read_element` and `drop_extra_vertices` need to know of a kind, so that each is written
// once for all of them.
struct InputReader::Kind {
  using Getter = int (*)(const tessiva_mesh_t* mesh, int index, int* values);

  const char* name;
  // A pointer to a member, applied as `counts_.*count`: the shared constant tables thus work with
  // the counts of whichever reader uses them.
  int InputCounts::*count;
  Getter vertices;
  Getter tag;
  Getter required;
  int (*extra_vertices)(const tessiva_mesh_t* mesh, int index, int* type, int* ids);
};

const InputReader::Kind InputReader::kEdges{.name = "edge",
                                            .count = &InputCounts::edges,
                                            .vertices = tessiva_mesh_get_edge_vertices,
                                            .tag = tessiva_mesh_get_edge_tag,
                                            .required = tessiva_mesh_get_edge_required_property,
                                            .extra_vertices = tessiva_mesh_get_edge_extra_vertices};

const InputReader::Kind InputReader::kTriangles{.name = "triangle",
                                                .count = &InputCounts::triangles,
                                                .vertices = tessiva_mesh_get_triangle_vertices,
                                                .tag = tessiva_mesh_get_triangle_tag,
                                                .required = tessiva_mesh_get_triangle_required_property,
                                                .extra_vertices = tessiva_mesh_get_triangle_extra_vertices};

const InputReader::Kind InputReader::kQuadrangles{.name = "quadrangle",
                                                  .count = &InputCounts::quadrangles,
                                                  .vertices = tessiva_mesh_get_quadrangle_vertices,
                                                  .tag = tessiva_mesh_get_quadrangle_tag,
                                                  .required = tessiva_mesh_get_quadrangle_required_property,
                                                  .extra_vertices = tessiva_mesh_get_quadrangle_extra_vertices};

const InputReader::Kind InputReader::kTetrahedra{.name = "tetrahedron",
                                                 .count = &InputCounts::tetrahedra,
                                                 .vertices = tessiva_mesh_get_tetrahedron_vertices,
                                                 .tag = tessiva_mesh_get_tetrahedron_tag,
                                                 .required = tessiva_mesh_get_tetrahedron_required_property,
                                                 .extra_vertices = tessiva_mesh_get_tetrahedron_extra_vertices};

int InputReader::read_counts() {
  struct Count {
    const char* name;
    int (*get)(const tessiva_mesh_t* mesh, int* count);
    int* value;
  };
  const Count counts[] = {{"vertex", tessiva_mesh_get_vertex_count, &counts_.vertices},
                          {"edge", tessiva_mesh_get_edge_count, &counts_.edges},
                          {"triangle", tessiva_mesh_get_triangle_count, &counts_.triangles},
                          {"quadrangle", tessiva_mesh_get_quadrangle_count, &counts_.quadrangles},
                          {"tetrahedron", tessiva_mesh_get_tetrahedron_count, &counts_.tetrahedra},
                          {"sub-domain", tessiva_mesh_get_subdomain_count, &counts_.descriptions}};
  for (const Count& count : counts) {
    TFE_TRY(count.get(input_, count.value));
    // Later loops and array sizes take the counts as they are, so a negative one stops the reading
    // here.
    if (*count.value >= 0) continue;
    tfe_session_send_formatted(session_, -kMessageError, "Input %s count is negative : %d\n", count.name, *count.value);
    return kFailure;
  }
  // Summed in 64 bits, as twice the quadrangles may not fit an int: 1.5 billion of them make 3
  // billion halves. Passing this limit also means that `all_triangles` can add up in plain ints.
  const std::int64_t triangles = counts_.triangles + 2 * std::int64_t{counts_.quadrangles};
  return counts_.vertices > kMaxEntities || triangles > kMaxEntities ? kNoMemory : kOk;
}

// Host indices start at 1, so 0 is refused here too. A caller for which 0 means "none" must test
// for it first.
int InputReader::check_index(const Kind& kind, int element, int vertex) const {
  if (vertex >= 1 && vertex <= counts_.vertices) return kOk;
  tfe_session_send_formatted(session_, -kMessageError, "Input %s %d uses vertex %d, which is not in 1..%d\n", kind.name,
                             element, vertex, counts_.vertices);
  return kFailure;
}

// Only marks: afterwards `numbers_` holds 0 for an extra vertex and 1 for any other. The final
// numbers need the marks of all kinds, so they are given in `open`.
int InputReader::drop_extra_vertices(const Kind& kind) {
  std::array<int, TESSIVA_MAX_EXTRA_VERTICES> ids{};
  for (int element = 1; element <= counts_.*kind.count; ++element) {
    int type = TESSIVA_EXTRA_NONE;
    TFE_TRY(kind.extra_vertices(input_, element, &type, ids.data()));
    for (int i = 0; i < type % kExtraTypeBase; ++i) {
      // A 0 is a place without an extra vertex, which `check_index` would report as an error.
      if (ids[i] == 0) continue;
      TFE_TRY(check_index(kind, element, ids[i]));
      // The array is made at the first extra vertex. Without one it stays absent,
      // `has_extra_vertices` is false, and `number_of` gives each index back unchanged.
      if (!numbers_.exists()) TFE_TRY(numbers_.assign(counts_.vertices, 1));
      numbers_[ids[i]] = 0;
    }
  }
  return kOk;
}

int InputReader::open() {
  TFE_TRY(read_counts());
  for (const Kind* kind : {&kEdges, &kTriangles, &kQuadrangles, &kTetrahedra}) TFE_TRY(drop_extra_vertices(*kind));

  kept_vertices_ = has_extra_vertices() ? 0 : counts_.vertices;
  // Turns the marks into numbers in place. With vertices 2 and 4 of five being extra, 1 0 1 0 1
  // becomes 1 0 2 0 3, and three are kept.
  for (int index = 1; index <= numbers_.capacity(); ++index) {
    if (numbers_[index] != 0) numbers_[index] = ++kept_vertices_;
  }
  return kOk;
}

// Takes the host's index, not a kept number. Coordinates that are not finite pass through here;
// `read_kept_vertices` has them checked by `InputMeasures`.
int InputReader::read_vertex(int index, InputVertex& vertex) const {
  std::array<double, 3> xyz{};
  int required = 0;
  TFE_TRY(tessiva_mesh_get_vertex_coordinates(input_, index, xyz.data()));
  TFE_TRY(tessiva_mesh_get_vertex_tag(input_, index, &vertex.tag));
  TFE_TRY(tessiva_mesh_get_vertex_required_property(input_, index, &required));
  vertex.position = to_vec3(xyz.data());
  vertex.required = required != 0;
  return kOk;
}

// `element.vertices` first receives host indices, which the loop replaces one by one. After a
// failure it may hold a mixture of both and must not be used.
template <std::size_t N>
int InputReader::read_element(const Kind& kind, int index, InputElement<N>& element) const {
  int required = 0;
  TFE_TRY(kind.vertices(input_, index, element.vertices.data()));
  TFE_TRY(kind.tag(input_, index, &element.tag));
  TFE_TRY(kind.required(input_, index, &required));
  element.required = required != 0;

  for (int& vertex : element.vertices) {
    // The range check comes first because `is_kept` looks the index up in `numbers_`.
    TFE_TRY(check_index(kind, index, vertex));
    // An extra vertex has the number 0, so as a corner it would leave the element pointing at no
    // vertex.
    if (!is_kept(vertex)) {
      tfe_session_send_formatted(session_, -kMessageError,
                                 "Input %s %d has the corner %d, which is also an extra vertex\n", kind.name, index,
                                 vertex);
      return kFailure;
    }
    // Replaced only after the checks, whose messages need the host's index. In the example at
    // `open`, corner 5 becomes 3.
    vertex = number_of(vertex);
  }
  return kOk;
}

int InputReader::read_edge(int index, InputElement<2>& edge) const { return read_element(kEdges, index, edge); }

int InputReader::read_triangle(int index, InputElement<3>& triangle) const {
  return read_element(kTriangles, index, triangle);
}

int InputReader::read_quadrangle(int index, InputElement<4>& quadrangle) const {
  return read_element(kQuadrangles, index, quadrangle);
}

// A surface element that repeats a vertex is passed over later. A tetrahedron cannot be: it has no four faces.
int InputReader::read_tetrahedron(int index, InputElement<4>& tetrahedron) const {
  TFE_TRY(read_element(kTetrahedra, index, tetrahedron));
  for (int corner = 0; corner < 4; ++corner) {
    // A repeated vertex is found at its earlier place: in 7 8 7 9, corner 2 is found at 0.
    // Comparing the new numbers is sound, since two kept vertices never share one.
    if (position_of(tetrahedron.vertices, tetrahedron.vertices[corner]) == corner) continue;
    tfe_session_send_formatted(session_, -kMessageError, "Input tetrahedron %d repeats a vertex\n", index);
    return kFailure;
  }
  return kOk;
}

int InputReader::read_description(int index, InputDescription& description) const {
  int kind = TESSIVA_SEED_NONE;
  int seed = 0;
  TFE_TRY(
      tessiva_mesh_get_subdomain_description(input_, index, &description.tag, &kind, &seed, &description.orientation));
  description.triangle = 0;
  // Without a face the seed is not checked, and `triangle` stays 0, while the tag and the
  // orientation are still those of the host.
  if (kind == TESSIVA_SEED_NONE) return kOk;

  // Any kind other than a quadrangle is taken as a triangle.
  const bool on_quadrangle = kind == TESSIVA_SEED_QUADRANGLE;
  const Kind& faces = on_quadrangle ? kQuadrangles : kTriangles;
  if (seed < 1 || seed > counts_.*faces.count) {
    tfe_session_send_formatted(session_, -kMessageError,
                               "Input sub-domain %d is seeded on %s %d, which is not in 1..%d\n", index, faces.name,
                               seed, counts_.*faces.count);
    return kFailure;
  }
  // Quadrangle q has the halves `triangles` + 2q - 1 and `triangles` + 2q, and the first one
  // stands for it. With 10 triangles, quadrangle 1 gives 11 and quadrangle 3 gives 15.
  description.triangle = on_quadrangle ? counts_.triangles + 2 * seed - 1 : seed;
  return kOk;
}

}  // namespace tfe
