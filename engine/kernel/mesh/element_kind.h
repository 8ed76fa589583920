#pragma once

namespace tfe {

// The kinds of element as the output sees them.
enum class ElementKind {
  Vertex,
  Edge,
  Triangle,
  Quadrangle,
  Polygon,
  Tetrahedron,
  Pyramid,
  Prism,
  Hexahedron,
  Polyhedron
};

constexpr int kElementKindCount = static_cast<int>(ElementKind::Polyhedron) + 1;

}  // namespace tfe
