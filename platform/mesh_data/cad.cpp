/*
 * Stores a geometric description as the caller builds it and hands it back as plain records.
 * Faces, vertices and wires are added to a description, edges and points to a face, and each owner
 * keeps its objects until it is destroyed itself. Setters write into an object's record through
 * its handle, while getters find the object by position and copy its record out. Creating calls
 * report failure with null, setters and getters with a status. The surface and curve functions are
 * only stored here, not called.
 */
#include <tessiva/cad.h>

#include "attachment.h"
#include "hash_map.h"

namespace tessiva {
namespace {

// Objects that a description or a face holds, each in a block of its own so that its handle stays put.
template <class Object>
class Objects {
 public:
  Objects() = default;
  Objects(const Objects&) = delete;
  Objects& operator=(const Objects&) = delete;
  ~Objects() {
    for (Object* object : objects_) destroy(object);
  }

  std::size_t size() const { return objects_.size(); }
  // Positions follow the order of adding, not the ids: after add(7) and add(3), at(1) is the
  // object with id 7, at(2) the one with id 3, and at(0) and at(3) are null.
  const Object* at(int position) const {
    const bool exists = position >= 1 && static_cast<std::size_t>(position) <= objects_.size();
    return exists ? objects_[position - 1] : nullptr;
  }

  // A new object with this id, or null for an id below 1, an id taken or want of memory.
  Object* add(int id) {
    if (id < 1 || ids_.find(id) != nullptr) return nullptr;
    Owned<Object> object = create<Object>();
    if (!object || !objects_.push(object.get())) return nullptr;
    if (!ids_.insert(id, 1)) {
      // The pointer is already in the list, so it must come out before `object` frees its block on
      // return; otherwise the destructor would destroy the same object again.
      objects_.truncate(objects_.size() - 1);
      return nullptr;
    }
    object->record.id = id;
    return object.release();
  }

 private:
  Array<Object*> objects_;
  // Serves as the set of ids in use; the stored char carries no meaning.
  HashMap<int, char> ids_;
};

}  // namespace
}  // namespace tessiva

struct tessiva_cad_edge_t_ {
  tessiva_cad_edge_record_t record{};
};

struct tessiva_cad_point_t_ {
  tessiva_cad_point_record_t record{};
};

struct tessiva_cad_face_t_ {
  tessiva_cad_face_record_t record{};
  // Each face has its own sets of ids, so two faces may both have an edge 1, and an edge and a
  // point of one face may share an id too.
  tessiva::Objects<tessiva_cad_edge_t_> edges;
  tessiva::Objects<tessiva_cad_point_t_> points;
};

struct tessiva_cad_vertex_t_ {
  tessiva_cad_vertex_record_t record{};
};

struct tessiva_cad_wire_t_ {
  tessiva_cad_wire_record_t record{};
};

struct tessiva_cad_t_ {
  // Declared first and so destroyed last: the description detaches from its context once its
  // faces, vertices and wires are gone.
  tessiva::Attachment attachment;
  tessiva::Objects<tessiva_cad_face_t_> faces;
  tessiva::Objects<tessiva_cad_vertex_t_> vertices;
  tessiva::Objects<tessiva_cad_wire_t_> wires;
};

using namespace tessiva;

namespace {

bool is_sign(int orientation) { return orientation == 1 || orientation == -1; }

// Applies `set` to the record of a handle, unless it is null or `valid` says no.
template <class Handle, class Set>
int set_record(Handle* handle, bool valid, Set set) {
  // The check comes before `set` runs, so a setter may capture pointers that `valid` has found to
  // be null, and a refused call leaves the record as it was.
  if (handle == nullptr || !valid) return TESSIVA_STATUS_ERROR;
  set(handle->record);
  return TESSIVA_STATUS_OK;
}

template <class Record, class Object>
int read_record(const Object* object, Record* record) {
  if (object == nullptr || record == nullptr) return TESSIVA_STATUS_ERROR;
  *record = object->record;
  return TESSIVA_STATUS_OK;
}

// Callers pass a lambda without captures, which converts to the function pointer. They name Object
// outright, because it cannot be deduced through that conversion.
template <class Object>
int read_count(const Object* owner, std::size_t (*count_of)(const Object&), int* count) {
  if (owner == nullptr || count == nullptr) return TESSIVA_STATUS_ERROR;
  *count = static_cast<int>(count_of(*owner));
  return TESSIVA_STATUS_OK;
}

const tessiva_cad_face_t_* face_at(const tessiva_cad_t* cad, int position) {
  return cad == nullptr ? nullptr : cad->faces.at(position);
}

}  // namespace

tessiva_cad_t* tessiva_cad_new(tessiva_context_t* context) {
  if (context == nullptr) return nullptr;
  Owned<tessiva_cad_t> cad = create<tessiva_cad_t>();
  const auto destroy_cad = [](void* object) { destroy(static_cast<tessiva_cad_t*>(object)); };
  // Once attached, the context holds destroy_cad to destroy the description with. If attaching
  // fails, `cad` still owns the object and frees it on return.
  if (!cad || !cad->attachment.attach(*context, cad.get(), destroy_cad)) return nullptr;
  return cad.release();
}

void tessiva_cad_delete(tessiva_cad_t* cad) { destroy(cad); }

tessiva_cad_face_t* tessiva_cad_face_new(tessiva_cad_t* cad, int id, tessiva_cad_surface_cb_t function, void* data) {
  // A null function is refused before anything is added, so such a call does not use up the id.
  // The data pointer is stored as it is, neither copied nor freed here.
  if (cad == nullptr || function == nullptr) return nullptr;
  tessiva_cad_face_t* face = cad->faces.add(id);
  if (face != nullptr) {
    face->record.function = function;
    face->record.data = data;
  }
  return face;
}

tessiva_cad_edge_t* tessiva_cad_edge_new(tessiva_cad_face_t* face, int id, double t0, double t1,
                                         tessiva_cad_pcurve_cb_t function, void* data) {
  if (face == nullptr || function == nullptr) return nullptr;
  tessiva_cad_edge_t* edge = face->edges.add(id);
  if (edge != nullptr) {
    edge->record.t0 = t0;
    edge->record.t1 = t1;
    edge->record.function = function;
    edge->record.data = data;
  }
  return edge;
}

tessiva_cad_vertex_t* tessiva_cad_vertex_new(tessiva_cad_t* cad, int id, const double* xyz) {
  if (cad == nullptr || xyz == nullptr) return nullptr;
  tessiva_cad_vertex_t* vertex = cad->vertices.add(id);
  // The coordinates are copied, so the caller's array need not outlive the call.
  if (vertex != nullptr) std::copy_n(xyz, 3, vertex->record.xyz);
  return vertex;
}

tessiva_cad_point_t* tessiva_cad_point_new(tessiva_cad_face_t* face, int id, const double* uv) {
  if (face == nullptr || uv == nullptr) return nullptr;
  tessiva_cad_point_t* point = face->points.add(id);
  if (point != nullptr) std::copy_n(uv, 2, point->record.uv);
  return point;
}

tessiva_cad_wire_t* tessiva_cad_wire_new(tessiva_cad_t* cad, int id, double t0, double t1,
                                         tessiva_cad_curve_cb_t function, void* data) {
  if (cad == nullptr || function == nullptr) return nullptr;
  tessiva_cad_wire_t* wire = cad->wires.add(id);
  if (wire != nullptr) {
    wire->record.t0 = t0;
    wire->record.t1 = t1;
    wire->record.function = function;
    wire->record.data = data;
  }
  return wire;
}

int tessiva_cad_face_set_tag(tessiva_cad_face_t* face, int tag) {
  return set_record(face, true, [&](tessiva_cad_face_record_t& record) { record.tag = tag; });
}

int tessiva_cad_face_set_orientation(tessiva_cad_face_t* face, int orientation) {
  // Takes 1 alone and answers -1 with an error, unlike the setter for edges, which takes either
  // sign.
  return set_record(face, orientation == 1, [&](tessiva_cad_face_record_t& record) { record.orientation = 1; });
}

int tessiva_cad_face_set_surface_parametric_range(tessiva_cad_face_t* face, const double* u_range,
                                                  const double* v_range) {
  // The null checks must come first, as the comparisons read the arrays. A range of one value
  // passes, so {2, 2} is accepted while {2, 0} is an error; a NaN end fails as well, since it
  // compares false. Both ranges are stored or neither is.
  const bool valid = u_range != nullptr && v_range != nullptr && u_range[0] <= u_range[1] && v_range[0] <= v_range[1];
  return set_record(face, valid, [&](tessiva_cad_face_record_t& record) {
    std::copy_n(u_range, 2, record.u_range);
    std::copy_n(v_range, 2, record.v_range);
  });
}

int tessiva_cad_edge_set_tag(tessiva_cad_edge_t* edge, int tag) {
  return set_record(edge, true, [&](tessiva_cad_edge_record_t& record) { record.tag = tag; });
}

int tessiva_cad_edge_set_orientation(tessiva_cad_edge_t* edge, int orientation) {
  return set_record(edge, is_sign(orientation),
                    [&](tessiva_cad_edge_record_t& record) { record.orientation = orientation; });
}

int tessiva_cad_edge_set_property(tessiva_cad_edge_t* edge, int property) {
  // TESSIVA_CAD_EDGE_BOTH_SIDES is the one value accepted, so no call to this setter can take it
  // back.
  return set_record(edge, property == TESSIVA_CAD_EDGE_BOTH_SIDES,
                    [&](tessiva_cad_edge_record_t& record) { record.property = property; });
}

int tessiva_cad_edge_set_extremities(tessiva_cad_edge_t* edge, int first, int last) {
  // The two values are stored without being looked up among the vertices, so an edge may be given
  // its extremities before or after the vertices are added.
  return set_record(edge, true, [&](tessiva_cad_edge_record_t& record) {
    record.extremities[0] = first;
    record.extremities[1] = last;
  });
}

int tessiva_cad_point_set_tag(tessiva_cad_point_t* point, int tag) {
  return set_record(point, true, [&](tessiva_cad_point_record_t& record) { record.tag = tag; });
}

int tessiva_cad_wire_set_tag(tessiva_cad_wire_t* wire, int tag) {
  return set_record(wire, true, [&](tessiva_cad_wire_record_t& record) { record.tag = tag; });
}

int tessiva_cad_wire_set_extremities(tessiva_cad_wire_t* wire, int first, int last) {
  return set_record(wire, true, [&](tessiva_cad_wire_record_t& record) {
    record.extremities[0] = first;
    record.extremities[1] = last;
  });
}

// Kept apart from the extremities themselves: either pair can be set without touching the other.
int tessiva_cad_wire_set_extremities_tag(tessiva_cad_wire_t* wire, int first, int last) {
  return set_record(wire, true, [&](tessiva_cad_wire_record_t& record) {
    record.extremity_tags[0] = first;
    record.extremity_tags[1] = last;
  });
}

int tessiva_cad_get_face_count(const tessiva_cad_t* cad, int* count) {
  return read_count<tessiva_cad_t>(
      cad, [](const tessiva_cad_t& c) { return c.faces.size(); }, count);
}

int tessiva_cad_get_vertex_count(const tessiva_cad_t* cad, int* count) {
  return read_count<tessiva_cad_t>(
      cad, [](const tessiva_cad_t& c) { return c.vertices.size(); }, count);
}

int tessiva_cad_get_wire_count(const tessiva_cad_t* cad, int* count) {
  return read_count<tessiva_cad_t>(
      cad, [](const tessiva_cad_t& c) { return c.wires.size(); }, count);
}

int tessiva_cad_get_face(const tessiva_cad_t* cad, int position, tessiva_cad_face_record_t* record) {
  return read_record(face_at(cad, position), record);
}

int tessiva_cad_get_vertex(const tessiva_cad_t* cad, int position, tessiva_cad_vertex_record_t* record) {
  return read_record(cad == nullptr ? nullptr : cad->vertices.at(position), record);
}

int tessiva_cad_get_wire(const tessiva_cad_t* cad, int position, tessiva_cad_wire_record_t* record) {
  return read_record(cad == nullptr ? nullptr : cad->wires.at(position), record);
}

int tessiva_cad_get_face_edge_count(const tessiva_cad_t* cad, int face, int* count) {
  return read_count<tessiva_cad_face_t_>(
      face_at(cad, face), [](const tessiva_cad_face_t_& f) { return f.edges.size(); }, count);
}

int tessiva_cad_get_face_point_count(const tessiva_cad_t* cad, int face, int* count) {
  return read_count<tessiva_cad_face_t_>(
      face_at(cad, face), [](const tessiva_cad_face_t_& f) { return f.points.size(); }, count);
}

int tessiva_cad_get_face_edge(const tessiva_cad_t* cad, int face, int position, tessiva_cad_edge_record_t* record) {
  // A face position out of range gives null here, an edge position out of range gives null from
  // at(); either way the result is TESSIVA_STATUS_ERROR and the caller's record is left untouched.
  const tessiva_cad_face_t_* owner = face_at(cad, face);
  return read_record(owner == nullptr ? nullptr : owner->edges.at(position), record);
}

int tessiva_cad_get_face_point(const tessiva_cad_t* cad, int face, int position, tessiva_cad_point_record_t* record) {
  const tessiva_cad_face_t_* owner = face_at(cad, face);
  return read_record(owner == nullptr ? nullptr : owner->points.at(position), record);
}
