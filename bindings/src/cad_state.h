// What VyrMshTFE keeps beside its core: the id registry, the records of the import and the surface sizing.
#pragma once

#include <tessiva/skinloom.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <tessiva_tfe/cad_mesher.h>

namespace tfe::bindings {

// The dimensions of the cells of a model, B-rep or polyhedral.
constexpr int kVolumeDimension = 3, kFaceDimension = 2, kEdgeDimension = 1, kVertexDimension = 0;

// Entities under ids, both ways. An entity has an id exactly when the registry holds it.
template <class Entity>
class IdRegistry {
 public:
  int id_of(const Entity* entity) const {
    const auto found = ids_.find(entity);
    return found == ids_.end() ? 0 : found->second;
  }

  Entity* entity_of(int id) const {
    const auto found = entities_.find(id);
    return found == entities_.end() ? nullptr : found->second;
  }

  // The entity's id, which it gets from `new_id` when it has none yet.
  int enter(Entity* entity, const std::function<int()>& new_id) {
    if (const int id = id_of(entity); id != 0) return id;
    const int id = new_id();
    ids_.emplace(entity, id);
    entities_.emplace(id, entity);
    return id;
  }

 private:
  std::unordered_map<const Entity*, int> ids_;
  std::unordered_map<int, Entity*> entities_;
};

// A face as a volume is bounded by it: +1 when its du x dv points into the volume.
struct FaceInVolume {
  VyrFace* face = nullptr;
  short side = 0;

  bool operator==(const FaceInVolume&) const = default;
};

struct ItemHash {
  template <class T>
  std::size_t operator()(T* pointer) const {
    return std::hash<T*>{}(pointer);
  }
  std::size_t operator()(const FaceInVolume& item) const {
    return std::hash<VyrFace*>{}(item.face) * 3 + static_cast<std::size_t>(item.side + 1);
  }
};

// Items in the order first given, each once.
template <class Item>
class OrderedSet {
 public:
  // False, and nothing changes, for an item already there.
  bool insert(const Item& item) {
    if (!seen_.insert(item).second) return false;
    items_.push_back(item);
    return true;
  }
  bool contains(const Item& item) const { return seen_.contains(item); }
  const std::vector<Item>& items() const { return items_; }

 private:
  std::unordered_set<Item, ItemHash> seen_;
  std::vector<Item> items_;
};

// What an owner holds, listed per owner.
template <class Owner, class Item>
class Holdings {
 public:
  bool insert(const Owner* owner, const Item& item) { return held_[owner].insert(item); }
  bool contains(const Owner* owner, const Item& item) const {
    const auto found = held_.find(owner);
    return found != held_.end() && found->second.contains(item);
  }
  const std::vector<Item>& of(const Owner* owner) const {
    static const std::vector<Item> kNone;
    const auto found = held_.find(owner);
    return found == held_.end() ? kNone : found->second.items();
  }
  template <class Visit>
  void for_each_owner(Visit visit) const {
    for (const auto& [owner, items] : held_) visit(owner, items.items());
  }

 private:
  std::unordered_map<const Owner*, OrderedSet<Item>> held_;
};

// The two curves that a CAD edge's evaluation reads.
struct EdgeCurve {
  const VyrCurve* curve = nullptr;
  const VyrPCurve* pcurve = nullptr;
};

// What the surface mesher is asked to keep to on one edge or face.
struct SurfaceSizing {
  double angle = 0;
  double chordal_error = 0;
  double min_size = 0;
  double max_size = 0;
};

}  // namespace tfe::bindings

struct VyrMshTFE::State {
  std::vector<VyrBody*> bodies;  // as imported, each time
  std::vector<VyrPolyBody*> polyhedral_bodies;
  std::vector<std::unique_ptr<tfe::bindings::EdgeCurve>> edge_curves;

  int last_id = 0;
  tfe::bindings::IdRegistry<VyrVertex> vertices;
  tfe::bindings::IdRegistry<VyrEdge> edges;
  tfe::bindings::IdRegistry<VyrFace> faces;
  tfe::bindings::IdRegistry<VyrVolume> volumes;
  tfe::bindings::IdRegistry<VyrBody> bodies_by_id;
  tfe::bindings::IdRegistry<VyrPolyBody> polyhedral_bodies_by_id;

  tfe::bindings::Holdings<VyrEdge, VyrFace*> faces_of_edge;
  std::unordered_map<const VyrFace*, short> face_senses;
  tfe::bindings::Holdings<VyrVolume, tfe::bindings::FaceInVolume> faces_of_volume;
  tfe::bindings::Holdings<VyrBody, VyrFace*> dangling_faces;
  tfe::bindings::Holdings<VyrBody, VyrVolume*> volumes_of_body;
  std::map<std::uint32_t, const VyrPolyCell*> polyhedral_cells;

  tessiva_context_t* surface_context = nullptr;
  tessiva_skinloom_session_t* surface_session = nullptr;  // owns every surface mesh that it made
  tessiva_cad_t* cad = nullptr;
  tessiva_sizemap_t* face_sizemap = nullptr;
  tessiva_sizemap_t* edge_sizemap = nullptr;
  tessiva_mesh_t* surface_mesh = nullptr;  // the last one that the surface mesher made

  std::vector<std::unique_ptr<tfe::bindings::SurfaceSizing>> sizings;
  std::unordered_map<const VyrEdge*, const tfe::bindings::SurfaceSizing*> edge_sizing;
  std::unordered_map<const VyrFace*, const tfe::bindings::SurfaceSizing*> face_sizing;
  bool discard_topology = false;
};
