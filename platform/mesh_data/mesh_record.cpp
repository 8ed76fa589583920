/*
 * Creates, resizes and copies meshes, and cuts the surface out of one. Copies are built in steps,
 * first the elements with descriptions and tag system, then the vertices, and a step that runs out
 * of memory drops the whole copy. Throughout, an optional array stays empty until it has something
 * other than zeros to hold.
 */
#include "mesh_record.h"

using namespace tessiva;

namespace tessiva {
namespace {

// An empty array already reads as zeros at any count, so it is not given memory here.
template <class T>
bool resize_optional(Array<T>& values, std::size_t size) {
  return values.empty() || values.resize(size);
}

// Never fails when it shrinks.
bool resize_arrays(tessiva_mesh_t& mesh, Kind kind, std::size_t count) {
  Entities& entities = mesh.entities[kind];
  const Shape& shape = kShapes[kind];
  // Stops at the first array that cannot grow, which leaves the earlier ones longer than the rest.
  // The caller has to put them back.
  return (kind == kVertex ? mesh.points.resize(count) : entities.corners.resize(count * shape.corners)) &&
         resize_optional(entities.tags, count) && resize_optional(entities.required, count) &&
         resize_optional(entities.quadratic, count) && resize_optional(entities.extras, count * shape.supports.size());
}

// The positions of vertices are not part of this record and have to be copied separately.
bool copy_entities(const Entities& source, Entities& copy) {
  copy.count = source.count;
  return copy.corners.assign(source.corners) && copy.tags.assign(source.tags) &&
         copy.required.assign(source.required) && copy.quadratic.assign(source.quadratic) &&
         copy.extras.assign(source.extras);
}

// A mesh with no vertices yet, but the given kinds of elements, the descriptions and the tag system of another.
Owned<tessiva_mesh_t> copy_elements(tessiva_context_t& context, const tessiva_mesh_t& source,
                                    std::span<const Kind> kinds) {
  auto copy = new_mesh(context);
  if (!copy || !copy->descriptions.assign(source.descriptions)) return nullptr;
  for (Kind kind : kinds) {
    if (!copy_entities(source.entities[kind], copy->entities[kind])) return nullptr;
  }
  if (source.tag_system) {
    // Each mesh deletes its own system, so the copy needs a clone. A failed clone must not pass
    // for a source without a system, hence the test after it.
    copy->tag_system.reset(tessiva_tag_system_clone(source.tag_system.get()));
    if (!copy->tag_system) return nullptr;
  }
  return copy;
}

// Hands out references, so that a visitor can also renumber. An extra vertex of 0 stands for none
// and is skipped.
template <class Visit>
void for_each_vertex_reference(tessiva_mesh_t& mesh, Visit visit) {
  for (Entities& entities : mesh.entities) {
    for (int& vertex : entities.corners) visit(vertex);
    for (int& vertex : entities.extras) {
      if (vertex != 0) visit(vertex);
    }
  }
}

}  // namespace

Owned<tessiva_mesh_t> new_mesh(tessiva_context_t& context) {
  auto mesh = create<tessiva_mesh_t>();
  // The attachment holds the mesh as an untyped pointer, and this gives it the type back before
  // destroying it.
  const auto destroy_mesh = [](void* object) { destroy(static_cast<tessiva_mesh_t*>(object)); };
  if (!mesh || !mesh->attachment.attach(context, mesh.get(), destroy_mesh)) return nullptr;
  return mesh;
}

Owned<tessiva_mesh_t> copy_mesh(tessiva_context_t& context, const tessiva_mesh_t& source) {
  auto copy = copy_elements(context, source, kElementKinds);
  if (!copy || !copy->points.assign(source.points) || !copy_entities(source.entities[kVertex], copy->entities[kVertex]))
    return nullptr;
  return copy;
}

// Keeps the vertices that surface elements use and numbers them anew in their old order. If 2, 4
// and 5 of 5 vertices are used, the marks 0 1 0 1 1 become the numbers 0 1 0 2 3, so vertex 4
// turns into 2. The elements keep their own numbers.
Owned<tessiva_mesh_t> extract_surface(tessiva_context_t& context, const tessiva_mesh_t& source) {
  auto surface = copy_elements(context, source, kSurfaceKinds);
  Array<int> numbers;
  if (!surface || !numbers.resize(source.points.size())) return nullptr;

  for_each_vertex_reference(*surface, [&](int vertex) { numbers[vertex - 1] = 1; });
  int count = 0;
  for (int& number : numbers) {
    if (number != 0) number = ++count;
  }
  // Has to wait until all numbers are given, as it overwrites the old references that the marks
  // came from.
  for_each_vertex_reference(*surface, [&](int& vertex) { vertex = numbers[vertex - 1]; });

  if (!surface->set_count(kVertex, count)) return nullptr;
  for (int i = 0; i < source.count(kVertex); ++i) {
    if (numbers[i] != 0 && !surface->copy_vertex(numbers[i], source, i + 1)) return nullptr;
  }
  return surface;
}

}  // namespace tessiva

bool tessiva_mesh_t_::set_count(Kind kind, int new_count) {
  const bool resized = resize_arrays(*this, kind, new_count);
  if (resized) {
    entities[kind].count = new_count;
  } else {
    // The count is still the old one, so this cuts back the arrays that did grow. Shrinking cannot
    // fail, and the result needs no test.
    resize_arrays(*this, kind, count(kind));
  }
  return resized;
}

bool tessiva_mesh_t_::set_extras(Kind kind, int index, std::span<const int> ids) {
  Entities& elements = entities[kind];
  if (ids.empty() && elements.extras.empty()) return true;
  const std::size_t width = kShapes[kind].supports.size();
  // The room comes before the mark. If marking fails, the element still reads as it did; the other
  // way round, it could be marked quadratic with no ids to read.
  if (!elements.extras.resize(width * elements.count)) return false;
  if (!write_optional<std::uint8_t>(elements.quadratic, elements.count, index, !ids.empty())) return false;
  const std::span<int> stored = row(elements.extras.data(), width, index);
  // Needed when an element turns linear: walks over all references look at the extras without
  // asking for the mark, and must find zeros there.
  std::ranges::fill(stored, 0);
  std::ranges::copy(ids, stored.begin());
  return true;
}

// The vertex must exist already. A tag or mark of 0 gives the target no array it does not have.
bool tessiva_mesh_t_::copy_vertex(int vertex, const tessiva_mesh_t_& source, int original) {
  Entities& to = entities[kVertex];
  const Entities& from = source.entities[kVertex];
  point(vertex) = source.point(original);
  return write_optional(to.tags, to.count, vertex, read_optional(from.tags, original)) &&
         write_optional(to.required, to.count, vertex, read_optional(from.required, original));
}

// A corner of 0 is invalid, while an extra of 0 is what linear elements hold.
bool tessiva_mesh_t_::has_valid_references(Kind kind) const {
  return std::ranges::all_of(entities[kind].corners, [&](int vertex) { return has_vertex(vertex); }) &&
         std::ranges::all_of(entities[kind].extras, [&](int vertex) { return vertex == 0 || has_vertex(vertex); });
}
