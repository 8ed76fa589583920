// How a mesh is stored: one flat array for each property of each kind.
#pragma once

#include <tessiva/mesh.h>
#include <tessiva/tag_system.h>

#include <cstdint>

#include "allocation.h"
#include "attachment.h"
#include "point.h"
#include "shapes.h"

namespace tessiva {

// The entities of one kind. An optional array is either empty, which reads as zeros, or covers all of them.
struct Entities {
  int count = 0;
  Array<int> corners;
  Array<int> tags;                // optional
  Array<std::uint8_t> required;   // optional
  Array<std::uint8_t> quadratic;  // optional
  Array<int> extras;              // optional; zeros for an element that is not quadratic

  bool has(int index) const { return index >= 1 && index <= count; }
};

struct Description {
  int tag;
  int seed_kind;
  int seed_index;
  int orientation;
};

template <class T>
T read_optional(const Array<T>& values, int index) {
  return values.empty() ? T{} : values[index - 1];
}

template <class T>
[[nodiscard]] bool write_optional(Array<T>& values, int count, int index, T value) {
  if (values.empty()) {
    if (value == T{}) return true;
    if (!values.resize(count)) return false;
  }
  values[index - 1] = value;
  return true;
}

struct DeleteTagSystem {
  void operator()(tessiva_tag_system_t* system) const { tessiva_tag_system_delete(system); }
};

}  // namespace tessiva

// Entities are numbered from 1, here as outside.
struct tessiva_mesh_t_ {
  tessiva::Attachment attachment;
  tessiva::Array<tessiva::Point> points;
  std::array<tessiva::Entities, tessiva::kKindCount> entities;
  tessiva::Array<tessiva::Description> descriptions;
  std::unique_ptr<tessiva_tag_system_t, tessiva::DeleteTagSystem> tag_system;

  int count(tessiva::Kind kind) const { return entities[kind].count; }
  bool has_vertex(int vertex) const { return entities[tessiva::kVertex].has(vertex); }

  tessiva::Point& point(int vertex) { return points[vertex - 1]; }
  const tessiva::Point& point(int vertex) const { return points[vertex - 1]; }

  std::span<int> corners(tessiva::Kind kind, int index) {
    return row(entities[kind].corners.data(), tessiva::kShapes[kind].corners, index);
  }
  std::span<const int> corners(tessiva::Kind kind, int index) const {
    return row(entities[kind].corners.data(), tessiva::kShapes[kind].corners, index);
  }

  // Empty for a linear element.
  std::span<const int> extras(tessiva::Kind kind, int index) const {
    if (!tessiva::read_optional(entities[kind].quadratic, index)) return {};
    return row(entities[kind].extras.data(), tessiva::kShapes[kind].supports.size(), index);
  }

  // These change nothing that can be read when memory runs out. Empty ids make the element linear.
  [[nodiscard]] bool set_count(tessiva::Kind kind, int new_count);
  [[nodiscard]] bool set_extras(tessiva::Kind kind, int index, std::span<const int> ids);

  // Gives a vertex the position, tag and required mark of one in another mesh.
  [[nodiscard]] bool copy_vertex(int vertex, const tessiva_mesh_t_& source, int original);

  // Whether the corners of all elements of the kind are vertices, and their extra vertices either that or 0.
  bool has_valid_references(tessiva::Kind kind) const;

 private:
  template <class T>
  static std::span<T> row(T* rows, std::size_t width, int index) {
    return {rows + width * (index - 1), width};
  }
};

namespace tessiva {

// These meshes are attached to the context, and null when memory runs out.
Owned<tessiva_mesh_t> new_mesh(tessiva_context_t& context);
Owned<tessiva_mesh_t> copy_mesh(tessiva_context_t& context, const tessiva_mesh_t& source);

// The surface elements of the source must have valid references.
Owned<tessiva_mesh_t> extract_surface(tessiva_context_t& context, const tessiva_mesh_t& source);

}  // namespace tessiva
