/*
 * Reads and writes the flat arrays of a mesh on behalf of the C interface. Each accessor checks
 * its pointers and its index before it touches an array, so a count has to be set before the
 * entities it makes room for. One template serves every kind of entity, and two macros turn its
 * instances into C functions. Making, copying and extracting whole meshes is left to the mesh
 * record, whose owned results are released to the caller as plain pointers.
 */
#include <tessiva/mesh.h>

#include <cstring>

#include "getter.h"
#include "mesh_record.h"

namespace tessiva {
namespace {

// The common test of the indexed accessors. Numbers run from 1 to the count: with 5 entities, 0
// and 6 are both refused.
bool can_access(const tessiva_mesh_t* mesh, Kind kind, int index, const void* value) {
  return mesh != nullptr && value != nullptr && mesh->entities[kind].has(index);
}

// Descriptions have no Entities record, so the size of their array is the limit. The lower bound
// has a test of its own because 0 would pass the upper one and then be read at position -1.
bool has_description(const tessiva_mesh_t* mesh, int index) {
  return mesh != nullptr && index >= 1 && static_cast<std::size_t>(index) <= mesh->descriptions.size();
}

// The accessors of every kind. As templates they copy rows of a known width, which costs a few moves.
template <Kind kind>
struct Accessors {
  // A constant of each instance, so the widths of the copies below are known at compile time.
  static constexpr const Shape& kShape = kShapes[kind];

  // A negative count is refused here, since it would turn into a huge size further down. If memory
  // runs out, the old count and all entities stay as they were.
  static int set_count(tessiva_mesh_t* mesh, int count) {
    if (mesh == nullptr || count < 0) return TESSIVA_STATUS_ERROR;
    return allocation_status(mesh->set_count(kind, count));
  }

  static int get_count(const tessiva_mesh_t* mesh, int* count) {
    return get(
        mesh, [](const tessiva_mesh_t& m) { return m.count(kind); }, count);
  }

  // The array of tags comes into being with the first tag that is not 0, so this call can run out
  // of memory although the entity exists. Before that, setting 0 stores nothing.
  static int set_tag(tessiva_mesh_t* mesh, int index, const int* tag) {
    if (!can_access(mesh, kind, index, tag)) return TESSIVA_STATUS_ERROR;
    return allocation_status(write_optional(mesh->entities[kind].tags, mesh->count(kind), index, *tag));
  }

  static int get_tag(const tessiva_mesh_t* mesh, int index, int* tag) {
    if (!can_access(mesh, kind, index, tag)) return TESSIVA_STATUS_ERROR;
    *tag = read_optional(mesh->entities[kind].tags, index);
    return TESSIVA_STATUS_OK;
  }

  static int set_required(tessiva_mesh_t* mesh, int index, const int* required) {
    if (!can_access(mesh, kind, index, required)) return TESSIVA_STATUS_ERROR;
    // Compared with 0 before it is narrowed to a byte: 256 has to count as required, but its low
    // byte is 0.
    const std::uint8_t mark = *required != 0;
    return allocation_status(write_optional(mesh->entities[kind].required, mesh->count(kind), index, mark));
  }

  // Gives the stored mark, 0 or 1, and not the number that was set: after 7 it reads 1.
  static int get_required(const tessiva_mesh_t* mesh, int index, int* required) {
    if (!can_access(mesh, kind, index, required)) return TESSIVA_STATUS_ERROR;
    *required = read_optional(mesh->entities[kind].required, index);
    return TESSIVA_STATUS_OK;
  }

  // Takes as many numbers as the kind has corners. They are not compared with the vertex count, so
  // elements can be filled in before the vertices exist; the functions here that follow them to a
  // vertex check them first.
  static int set_vertices(tessiva_mesh_t* mesh, int index, const int* vertices) {
    if (!can_access(mesh, kind, index, vertices)) return TESSIVA_STATUS_ERROR;
    std::memcpy(mesh->corners(kind, index).data(), vertices, kShape.corners * sizeof(int));
    return TESSIVA_STATUS_OK;
  }

  static int get_vertices(const tessiva_mesh_t* mesh, int index, int* vertices) {
    if (!can_access(mesh, kind, index, vertices)) return TESSIVA_STATUS_ERROR;
    std::memcpy(vertices, mesh->corners(kind, index).data(), kShape.corners * sizeof(int));
    return TESSIVA_STATUS_OK;
  }

  // Makes the element linear or quadratic. The ids must hold one number for each support of the
  // kind, and no other type than the kind's own is taken.
  static int set_extras(tessiva_mesh_t* mesh, int index, int type, const int* ids) {
    if (mesh == nullptr || !mesh->entities[kind].has(index)) return TESSIVA_STATUS_ERROR;
    // Tested before the ids, which may therefore be null when an element is made linear.
    if (type == TESSIVA_EXTRA_NONE) return allocation_status(mesh->set_extras(kind, index, {}));
    if (type != kShape.extra_type || ids == nullptr) return TESSIVA_STATUS_ERROR;
    return allocation_status(mesh->set_extras(kind, index, {ids, kShape.supports.size()}));
  }

  // The buffer for the ids is required even for a linear element, because the caller learns the
  // type only from this call. In that case nothing is written to it.
  static int get_extras(const tessiva_mesh_t* mesh, int index, int* type, int* ids) {
    if (!can_access(mesh, kind, index, ids) || type == nullptr) return TESSIVA_STATUS_ERROR;
    const std::span<const int> extras = mesh->extras(kind, index);
    *type = extras.empty() ? TESSIVA_EXTRA_NONE : kShape.extra_type;
    std::ranges::copy(extras, ids);
    return TESSIVA_STATUS_OK;
  }
};

// The longest edge over the inscribed radius, scaled so that a regular tetrahedron gives 1: with
// edge 1 its radius is 1 / (2 sqrt(6)), about 0.204. A corner cut from a cube, with three edges of
// 1 at right angles, gives about 1.366. The order of the vertices does not matter, as the sign of
// the volume is dropped.
double aspect_ratio(Point a, Point b, Point c, Point d) {
  const double longest =
      std::max({length(b - a), length(c - a), length(d - a), length(c - b), length(d - b), length(d - c)});
  // With the longest edge as the unit, nothing below depends on the scale of the mesh.
  const double scale = 1 / longest;
  const Point u = scale * (b - a), v = scale * (c - a), w = scale * (d - a);
  // Each cross product is twice the area of one face. The determinant is six times the volume, so
  // their quotient is three volumes over the surface, which is the inscribed radius.
  const double twice_area =
      length(cross(u, v)) + length(cross(v, w)) + length(cross(w, u)) + length(cross(v - u, w - u));
  const double inradius = std::abs(determinant(u, v, w)) / twice_area;
  const double ratio = 1 / (2 * std::sqrt(6.0) * inradius);
  // The order of this comparison matters. A flat element gives infinity, and four equal points
  // give a NaN, for which every comparison is false; both end up at the maximum.
  return ratio < TESSIVA_MAX_ASPECT_RATIO ? ratio : TESSIVA_MAX_ASPECT_RATIO;
}

}  // namespace
}  // namespace tessiva

using namespace tessiva;

// Defines the functions that vertices and elements have in common. The name becomes part of each
// function name, and the kind picks the instance that does the work.
#define TESSIVA_ENTITY_ACCESSORS(name, kind)                                                              \
  int tessiva_mesh_set_##name##_count(tessiva_mesh_t* mesh, int count) {                                  \
    return Accessors<kind>::set_count(mesh, count);                                                       \
  }                                                                                                       \
  int tessiva_mesh_get_##name##_count(const tessiva_mesh_t* mesh, int* count) {                           \
    return Accessors<kind>::get_count(mesh, count);                                                       \
  }                                                                                                       \
  int tessiva_mesh_set_##name##_tag(tessiva_mesh_t* mesh, int index, const int* tag) {                    \
    return Accessors<kind>::set_tag(mesh, index, tag);                                                    \
  }                                                                                                       \
  int tessiva_mesh_get_##name##_tag(const tessiva_mesh_t* mesh, int index, int* tag) {                    \
    return Accessors<kind>::get_tag(mesh, index, tag);                                                    \
  }                                                                                                       \
  int tessiva_mesh_set_##name##_required_property(tessiva_mesh_t* mesh, int index, const int* required) { \
    return Accessors<kind>::set_required(mesh, index, required);                                          \
  }                                                                                                       \
  int tessiva_mesh_get_##name##_required_property(const tessiva_mesh_t* mesh, int index, int* required) { \
    return Accessors<kind>::get_required(mesh, index, required);                                          \
  }

// Adds the functions for corners and extra vertices, which a vertex does not have.
#define TESSIVA_ELEMENT_ACCESSORS(name, kind)                                                                \
  TESSIVA_ENTITY_ACCESSORS(name, kind)                                                                       \
  int tessiva_mesh_set_##name##_vertices(tessiva_mesh_t* mesh, int index, const int* vertices) {             \
    return Accessors<kind>::set_vertices(mesh, index, vertices);                                             \
  }                                                                                                          \
  int tessiva_mesh_get_##name##_vertices(const tessiva_mesh_t* mesh, int index, int* vertices) {             \
    return Accessors<kind>::get_vertices(mesh, index, vertices);                                             \
  }                                                                                                          \
  int tessiva_mesh_set_##name##_extra_vertices(tessiva_mesh_t* mesh, int index, int type, const int* ids) {  \
    return Accessors<kind>::set_extras(mesh, index, type, ids);                                              \
  }                                                                                                          \
  int tessiva_mesh_get_##name##_extra_vertices(const tessiva_mesh_t* mesh, int index, int* type, int* ids) { \
    return Accessors<kind>::get_extras(mesh, index, type, ids);                                              \
  }

// A kind is exposed by one line here. Name and kind must match, or the functions would work on the
// arrays of another kind.
TESSIVA_ENTITY_ACCESSORS(vertex, kVertex)
TESSIVA_ELEMENT_ACCESSORS(edge, kEdge)
TESSIVA_ELEMENT_ACCESSORS(triangle, kTriangle)
TESSIVA_ELEMENT_ACCESSORS(quadrangle, kQuadrangle)
TESSIVA_ELEMENT_ACCESSORS(tetrahedron, kTetrahedron)
TESSIVA_ELEMENT_ACCESSORS(pyramid, kPyramid)
TESSIVA_ELEMENT_ACCESSORS(prism, kPrism)
TESSIVA_ELEMENT_ACCESSORS(hexahedron, kHexahedron)

tessiva_mesh_t* tessiva_mesh_new_in_memory(tessiva_context_t* context) {
  // Releasing a null result gives null, so running out of memory needs no case of its own.
  return context == nullptr ? nullptr : new_mesh(*context).release();
}

tessiva_mesh_t* tessiva_mesh_new_in_memory_copy(const tessiva_mesh_t* mesh) {
  // The copy joins the context of its source, as the caller names none.
  return mesh == nullptr ? nullptr : copy_mesh(mesh->attachment.context(), *mesh).release();
}

int tessiva_mesh_new_extract_surface_mesh(tessiva_context_t* context, const tessiva_mesh_t* mesh,
                                          tessiva_mesh_t** surface) {
  if (context == nullptr || mesh == nullptr || surface == nullptr) return TESSIVA_STATUS_ERROR;
  // The extraction uses vertex numbers as positions in an array without testing them, so they are
  // checked here. Volume elements are not checked, because they are left out of the surface.
  for (Kind kind : kSurfaceKinds) {
    if (!mesh->has_valid_references(kind)) return TESSIVA_STATUS_ERROR;
  }
  *surface = extract_surface(*context, *mesh).release();
  // With valid arguments only a lack of memory gives null. The caller's pointer is then null too,
  // whereas after an argument error it is unchanged.
  return allocation_status(*surface != nullptr);
}

void tessiva_mesh_delete(tessiva_mesh_t* mesh) { destroy(mesh); }

int tessiva_mesh_set_vertex_coordinates(tessiva_mesh_t* mesh, int index, const double* xyz) {
  if (!can_access(mesh, kVertex, index, xyz)) return TESSIVA_STATUS_ERROR;
  mesh->point(index) = {xyz[0], xyz[1], xyz[2]};
  return TESSIVA_STATUS_OK;
}

int tessiva_mesh_get_vertex_coordinates(const tessiva_mesh_t* mesh, int index, double* xyz) {
  if (!can_access(mesh, kVertex, index, xyz)) return TESSIVA_STATUS_ERROR;
  const Point point = mesh->point(index);
  xyz[0] = point.x;
  xyz[1] = point.y;
  xyz[2] = point.z;
  return TESSIVA_STATUS_OK;
}

int tessiva_mesh_get_tetrahedron_aspect_ratio(const tessiva_mesh_t* mesh, int index, double* ratio) {
  if (!can_access(mesh, kTetrahedron, index, ratio)) return TESSIVA_STATUS_ERROR;
  const std::span<const int> v = mesh->corners(kTetrahedron, index);
  // The corners may still name vertices that do not exist, since setting them does not check.
  if (!std::ranges::all_of(v, [&](int vertex) { return mesh->has_vertex(vertex); })) return TESSIVA_STATUS_ERROR;
  *ratio = aspect_ratio(mesh->point(v[0]), mesh->point(v[1]), mesh->point(v[2]), mesh->point(v[3]));
  return TESSIVA_STATUS_OK;
}

// The size of the array is itself the count of the subdomains; there is no second number to keep
// in step.
int tessiva_mesh_set_subdomain_count(tessiva_mesh_t* mesh, int count) {
  if (mesh == nullptr || count < 0) return TESSIVA_STATUS_ERROR;
  return allocation_status(mesh->descriptions.resize(count));
}

int tessiva_mesh_get_subdomain_count(const tessiva_mesh_t* mesh, int* count) {
  return get(
      mesh, [](const tessiva_mesh_t& m) { return static_cast<int>(m.descriptions.size()); }, count);
}

int tessiva_mesh_set_subdomain_description(tessiva_mesh_t* mesh, int index, int tag, int seed_kind, int seed_index,
                                           int orientation) {
  if (!has_description(mesh, index)) return TESSIVA_STATUS_ERROR;
  // Filled by position, so this order has to follow the fields of Description. All four are
  // integers, and a swap would compile.
  mesh->descriptions[index - 1] = {tag, seed_kind, seed_index, orientation};
  return TESSIVA_STATUS_OK;
}

int tessiva_mesh_get_subdomain_description(const tessiva_mesh_t* mesh, int index, int* tag, int* seed_kind,
                                           int* seed_index, int* orientation) {
  if (!has_description(mesh, index)) return TESSIVA_STATUS_ERROR;
  // All outputs are tested before the first is written, so a failing call leaves none of them half
  // done.
  if (tag == nullptr || seed_kind == nullptr || seed_index == nullptr || orientation == nullptr)
    return TESSIVA_STATUS_ERROR;
  const Description& description = mesh->descriptions[index - 1];
  *tag = description.tag;
  *seed_kind = description.seed_kind;
  *seed_index = description.seed_index;
  *orientation = description.orientation;
  return TESSIVA_STATUS_OK;
}

// The mesh takes ownership: it deletes the system it had before, and null just removes that one. A
// system must therefore not be given to two meshes or deleted by the caller afterwards.
int tessiva_mesh_set_tag_system(tessiva_mesh_t* mesh, tessiva_tag_system_t* system) {
  if (mesh == nullptr) return TESSIVA_STATUS_ERROR;
  // Resetting to the pointer already held would delete the system and keep a pointer to freed
  // memory.
  if (system != mesh->tag_system.get()) mesh->tag_system.reset(system);
  return TESSIVA_STATUS_OK;
}

// The system still belongs to the mesh, and the pointer is good only until the mesh is deleted or
// given another one.
int tessiva_mesh_get_tag_system(const tessiva_mesh_t* mesh, tessiva_tag_system_t** system) {
  return get(
      mesh, [](const tessiva_mesh_t& m) { return m.tag_system.get(); }, system);
}

int tessiva_mesh_get_composite_tag_definition(const tessiva_mesh_t* mesh, int tag, int* count, int* base_tags) {
  if (mesh == nullptr || count == nullptr || base_tags == nullptr) return TESSIVA_STATUS_ERROR;
  // The buffer must be large enough for any definition of this system, which the system can tell
  // in bytes.
  if (mesh->tag_system) return tessiva_tag_system_get_definition(mesh->tag_system.get(), tag, count, base_tags);
  *count = 1;
  // Without a system no tag is composite, so each stands for itself. Even tag 0 gives a count of 1
  // here.
  base_tags[0] = tag;
  return TESSIVA_STATUS_OK;
}
