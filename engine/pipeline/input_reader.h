// Checked access to the host's mesh. Whatever is wrong with it is reported through the session and gives kFailure.
#pragma once

#include "kernel/containers/id_array.h"
#include "kernel/geometry/box.h"
#include "kernel/mesh/local_numbering.h"
#include "session/session.h"

namespace tfe {

struct InputCounts {
  int vertices = 0;
  int edges = 0;
  int triangles = 0;
  int quadrangles = 0;
  int tetrahedra = 0;
  int descriptions = 0;

  // With the two halves of each quadrangle.
  int all_triangles() const { return triangles + 2 * quadrangles; }
};

struct InputVertex {
  Vec3 position;
  int tag = 0;
  bool required = false;
};

template <std::size_t N>
struct InputElement {
  std::array<int, N> vertices{};  // by their numbers among the kept vertices
  int tag = 0;
  bool required = false;
};

// A seed of a sub-domain.
struct InputDescription {
  int tag = 0;
  int triangle = 0;  // where the halves of the quadrangles follow the triangles; 0 when it has no face
  int orientation = 0;
};

// The extra vertices of quadratic elements are left out; the others are kept, and numbered from 1 in their order.
class InputReader {
 public:
  InputReader(Session& session, const tessiva_mesh_t& input) : session_(session), input_(&input) {}

  // Reads the counts and finds the extra vertices. Comes before anything else.
  [[nodiscard]] int open();

  const InputCounts& counts() const { return counts_; }
  int kept_vertices() const { return kept_vertices_; }
  bool has_extra_vertices() const { return numbers_.exists(); }
  bool is_kept(int index) const { return number_of(index) != 0; }

  [[nodiscard]] int read_vertex(int index, InputVertex& vertex) const;
  [[nodiscard]] int read_edge(int index, InputElement<2>& edge) const;
  [[nodiscard]] int read_triangle(int index, InputElement<3>& triangle) const;
  [[nodiscard]] int read_quadrangle(int index, InputElement<4>& quadrangle) const;
  [[nodiscard]] int read_tetrahedron(int index, InputElement<4>& tetrahedron) const;
  [[nodiscard]] int read_description(int index, InputDescription& description) const;

 private:
  struct Kind;

  int number_of(int index) const { return numbers_.value_or(index, index); }
  int read_counts();
  int drop_extra_vertices(const Kind& kind);
  int check_index(const Kind& kind, int element, int vertex) const;
  template <std::size_t N>
  int read_element(const Kind& kind, int index, InputElement<N>& element) const;

  static const Kind kEdges;
  static const Kind kTriangles;
  static const Kind kQuadrangles;
  static const Kind kTetrahedra;

  Session& session_;
  const tessiva_mesh_t* input_;
  InputCounts counts_;
  int kept_vertices_ = 0;
  IdArray<int> numbers_;  // 0 for an extra vertex; absent when there is none
};

// The box of the input and the length of its shortest side, from which the frame is chosen.
class InputMeasures {
 public:
  // Extra vertices are checked but not added: they stay out of the box, yet reach the output.
  void check_point(const Vec3& p) { finite_ = finite_ && is_finite(p); }
  void add_point(const Vec3& p) { box_.include(p); }

  void add_side(const Vec3& a, const Vec3& b) {
    if (const double squared = squared_distance(a, b); squared > 0) shortest_ = std::min(shortest_, squared);
  }

  void add_sides(const Vec3& a, const Vec3& b, const Vec3& c) {
    add_side(a, b);
    add_side(b, c);
    add_side(c, a);
  }

  // Empty when a point was not finite, so that no frame can be chosen.
  Box box() const { return finite_ ? box_ : Box{}; }

  // 0 when no side has a length.
  double shortest_length() const { return shortest_ < kInfinity ? std::sqrt(shortest_) : 0; }

 private:
  Box box_;
  bool finite_ = true;
  double shortest_ = kInfinity;  // squared
};

// Reads every vertex of the input, checks each and measures the kept ones, and hands those to `keep` with their index.
template <typename Keep>
[[nodiscard]] int read_kept_vertices(const InputReader& input, InputMeasures& measures, Keep keep) {
  for (int index = 1; index <= input.counts().vertices; ++index) {
    InputVertex vertex;
    TFE_TRY(input.read_vertex(index, vertex));
    measures.check_point(vertex.position);
    if (!input.is_kept(index)) continue;
    measures.add_point(vertex.position);
    TFE_TRY(keep(index, vertex));
  }
  return kOk;
}

}  // namespace tfe
