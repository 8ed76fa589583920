// What complexes and surface complexes have in common: an element with its vertices in local order and the simplices
// (its members) that make it up in the mesh. Use it through complexes.h and surface_complexes.h.
#pragma once

#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

// Good until the next group is added.
inline std::span<const int> group_vertices(const GroupStore& store, int id) {
  const GroupStore::Group& group = store.groups[id];
  return std::span<const int>(store.vertex_pool).subspan(group.vertex_start, group.vertex_count);
}

inline std::span<int> group_vertices(GroupStore& store, int id) {
  const GroupStore::Group& group = store.groups[id];
  return std::span<int>(store.vertex_pool).subspan(group.vertex_start, group.vertex_count);
}

// Good until the members of any group are set, or a group is deleted.
inline std::span<const int> group_members(const GroupStore& store, int id) {
  const GroupStore::Group& group = store.groups[id];
  return std::span<const int>(store.member_pool).subspan(group.member_start, group.member_count);
}

inline int group_first_member(const GroupStore& store, int id) {
  const GroupStore::Group& group = store.groups[id];
  return group.member_count == 0 ? 0 : store.member_pool[group.member_start];
}

// Changes one of a mesh's two stores, together with the per-simplex arrays that follow it.
class GroupEditor {
 public:
  static GroupEditor of_complexes(tfe_mesh_t& mesh);
  static GroupEditor of_surface_complexes(tfe_mesh_t& mesh);

  [[nodiscard]] int create(int simplex_capacity);
  [[nodiscard]] int add(std::uint8_t type, std::span<const int> vertices, int& id);
  [[nodiscard]] int set_members(int id, std::span<const int> members);
  void remove(int id);
  [[nodiscard]] int pack_members(double min_freed_ratio);
  void compress(double min_deleted_ratio);
  void renumber_vertices(int id, const IdMap& map);
  void renumber_members(int id, const IdMap& map);

 private:
  struct Names {
    const char* group;
    const char* member;
  };

  GroupEditor(const tfe_mesh_t& mesh, GroupStore& store, IdArray<int>& owner, IdArray<double>* quality, Names names)
      : mesh_(mesh), store_(store), owner_(owner), quality_(quality), names_(names) {}

  void give_members_to(int id, int owner);
  void release_members(int id);

  const tfe_mesh_t& mesh_;
  GroupStore& store_;
  IdArray<int>& owner_;
  IdArray<double>* quality_;  // the members' cache, when they can have one
  Names names_;
};

}  // namespace tfe
