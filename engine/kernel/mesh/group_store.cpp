/*
 * Edits groups whose vertices and members lie as ranges in two pools shared by the whole store.
 * Setting or removing members leaves their old range in the pool and only counts it as freed;
 * packing later copies the live ranges together. The owner array mirrors the member lists, so each
 * change of membership writes both. Removed groups likewise stay as holes until a compression
 * renumbers the groups, after which ids held elsewhere are out of date.
 */
#include "kernel/mesh/group_store.h"

#include <algorithm>

#include "kernel/mesh/messages.h"

namespace tfe {
namespace {

// The share of the member pool that must be free for a release to pack it.
constexpr double kLazyPackRatio = 0.1;

// With nothing freed the answer is no, even for a ratio of 0, so 0 means "whenever there is
// anything to gain". At a ratio of 0.1, 10 of 100 is enough and 9 is not.
bool reaches_ratio(int part, int whole, double ratio) {
  return part > 0 && whole > 0 && ratio <= static_cast<double>(part) / whole;
}

}  // namespace

GroupEditor GroupEditor::of_complexes(tfe_mesh_t& mesh) {
  return {mesh, mesh.complexes, mesh.tetras.owner, &mesh.tetras.quality, {"complex", "tetra"}};
}

GroupEditor GroupEditor::of_surface_complexes(tfe_mesh_t& mesh) {
  return {mesh, mesh.surface_complexes, mesh.triangles.owner, nullptr, {"surface_complex", "triangle"}};
}

int GroupEditor::create(int simplex_capacity) {
  if (store_.exists) return kOk;
  TFE_TRY(owner_.assign(simplex_capacity, 0));
  store_.exists = true;
  return kOk;
}

int GroupEditor::add(std::uint8_t type, std::span<const int> vertices, int& id) {
  assert(store_.exists);
  id = 0;
  const int start = store_.vertex_pool.count();
  // Room for the group is reserved before its vertices are appended, so a failure cannot leave
  // vertices in the pool without a group. The id then stays 0.
  TFE_TRY(store_.groups.reserve_more(1));
  TFE_TRY(store_.vertex_pool.append(vertices));
  store_.groups.push_reserved({.type = type, .vertex_start = start, .vertex_count = static_cast<int>(vertices.size())});
  id = store_.groups.count();
  return kOk;
}

// A group's quality is cached on one of its members, so no cached value outlives a change of owner.
void GroupEditor::give_members_to(int id, int owner) {
  for (const int member : group_members(store_, id)) {
    owner_[member] = owner;
    if (quality_ != nullptr) quality_->set_if_exists(member, kUnsetQuality);
  }
}

void GroupEditor::release_members(int id) {
  // This must come before the count is zeroed, since the member range is read through that count.
  give_members_to(id, 0);
  GroupStore::Group& group = store_.groups[id];
  store_.freed_members += std::exchange(group.member_count, 0);
  group.member_start = 0;
}

// The old members are released before the new ones are claimed, so a simplex in both lists ends up
// owned. The span must not view this store's own member pool, which packing may replace before the
// span is read. After a failure the group has no members.
int GroupEditor::set_members(int id, std::span<const int> members) {
  release_members(id);
  TFE_TRY(pack_members(kLazyPackRatio));
  if (members.empty()) return kOk;

  const int start = store_.member_pool.count();
  TFE_TRY(store_.member_pool.append(members));
  store_.groups[id].member_start = start;
  store_.groups[id].member_count = static_cast<int>(members.size());
  give_members_to(id, id);
  return kOk;
}

void GroupEditor::remove(int id) {
  if (store_.groups[id].deleted) return;
  release_members(id);
  static_cast<void>(pack_members(kLazyPackRatio));  // a pool left unpacked is only larger

  store_.groups[id].vertex_count = 0;
  store_.groups[id].deleted = true;
  // Only the last id is given back, and the next group added takes it again. Any other stays as a
  // hole, so that the ids above it remain valid.
  if (id == store_.groups.count()) {
    store_.groups.pop();
  } else {
    ++store_.deleted;
  }
}

int GroupEditor::pack_members(double min_freed_ratio) {
  if (!reaches_ratio(store_.freed_members, store_.member_pool.count(), min_freed_ratio)) return kOk;
  tfe_intlist_t packed;
  TFE_TRY(packed.reserve(store_.member_pool.count()));
  for (int id = 1; id <= store_.groups.count(); ++id) {
    const std::span<const int> members = group_members(store_, id);
    if (members.empty()) continue;
    // The span above was taken with the old start and still views the old pool, so the start can
    // change before the copy.
    store_.groups[id].member_start = packed.count();
    for (const int member : members) packed.push_reserved(member);
  }
  store_.member_pool = std::move(packed);
  // The argument also resets the freed count, so this line does more than log.
  tfe_mesh_log(mesh_, kVerboseTrace, "  compressed %d %s id storage in %s\n", std::exchange(store_.freed_members, 0),
               names_.member, names_.group);
  return kOk;
}

void GroupEditor::compress(double min_deleted_ratio) {
  const int old_count = store_.groups.count();
  if (!reaches_ratio(store_.deleted, old_count, min_deleted_ratio)) return;
  int kept = 0;
  for (int id = 1; id <= old_count; ++id) {
    // Groups below the first hole stay put. With 2 and 4 deleted out of 5, group 3 becomes 2 and 5
    // becomes 3. Only the records move; the pools are untouched.
    if (store_.groups[id].deleted || ++kept == id) continue;
    store_.groups[kept] = store_.groups[id];
    for (const int member : group_members(store_, kept)) owner_[member] = kept;
  }
  store_.groups.truncate(kept);
  store_.deleted = 0;
  tfe_mesh_log(mesh_, kVerboseTrace, "  compressed %d %s\n", old_count - kept, names_.group);
}

void GroupEditor::renumber_vertices(int id, const IdMap& map) {
  bool lost_a_vertex = false;
  for (int& v : group_vertices(store_, id)) {
    v = map.covers(v) ? map[v] : 0;
    lost_a_vertex = lost_a_vertex || v == 0;
  }
  // An element that lacks a vertex is no longer whole, so the group goes and its members become
  // unowned.
  if (lost_a_vertex) remove(id);
}

void GroupEditor::renumber_members(int id, const IdMap& map) {
  GroupStore::Group& group = store_.groups[id];
  int kept = 0;
  for (const int member : group_members(store_, id)) {
    // Survivors are written to the front of the group's own range, never ahead of the member being
    // read. Members 4, 7, 9 mapped to 3, 0, 6 leave 3, 6 and one freed place. The owner array is
    // not changed here; it has to be packed along with the simplices.
    if (map.covers(member) && map[member] != 0) store_.member_pool[group.member_start + kept++] = map[member];
  }
  store_.freed_members += group.member_count - kept;
  group.member_count = kept;
  if (kept == 0) group.member_start = 0;
}

}  // namespace tfe
