/*
 * Gives integer names to sets of tags. A base tag stands for itself, while a composite tag stands
 * for two or more base tags. A request is first flattened to a sorted set of base tags, then
 * looked up or named by a search that starts at the set's hash, so the same set gets the same
 * composite tag within one system. All definitions share one array, and tag 0 means no tag and is
 * dropped.
 */
#include <tessiva/tag_system.h>

#include "allocation.h"
#include "getter.h"
#include "hash_map.h"

struct tessiva_tag_system_t_ {
  // A stretch of `members`; empty for a base tag.
  struct Definition {
    // An offset rather than a pointer, so it stays valid when the array grows or is copied into a
    // clone.
    std::size_t first;
    std::size_t count;
  };

  tessiva::HashMap<int, Definition> tags;  // every tag in use
  tessiva::Array<int> members;
  // Starts at 1 because a base tag's definition is the tag itself.
  std::size_t longest_definition = 1;
  int lowest_free = 1;  // no positive tag below it is free

  // Empty unless the tag is composite.
  std::span<const int> members_of(int tag) const {
    const Definition* definition = tags.find(tag);
    if (definition == nullptr) return {};
    // Points into members, so the span must not be used after an append.
    return {members.data() + definition->first, definition->count};
  }
};

namespace tessiva {
namespace {

// Composite tags have this bit set and stay below 2^31, so they are positive.
constexpr std::uint32_t kCompositeBit = 1u << 30;

// The sorted base tags behind some tags. Those that the system has not met become known to it.
bool flatten(tessiva_tag_system_t& system, std::span<const int> tags, Array<int>& set) {
  for (int tag : tags) {
    if (tag == 0) continue;
    // Relies on insert keeping an entry that exists, or a composite tag would lose its definition
    // here.
    if (!system.tags.insert(tag, {})) return false;
    const auto members = system.members_of(tag);
    if (!(members.empty() ? set.push(tag) : set.append(members))) return false;
  }
  // Order and repeats must not matter for the name: 5, 3, 5 becomes 3, 5.
  std::sort(set.begin(), set.end());
  set.truncate(std::unique(set.begin(), set.end()) - set.begin());
  return true;
}

// Tags are never given back, so the search from the hash of a set always ends at the same one.
bool name_set(tessiva_tag_system_t& system, std::span<const int> set, int& composite) {
  for (std::uint32_t candidate = hash(set);; ++candidate) {
    const int tag = static_cast<int>(kCompositeBit | candidate % kCompositeBit);
    if (system.tags.find(tag) == nullptr) {
      const std::size_t first = system.members.size();
      // The members go in first, so a failed append leaves no tag with a definition that is not
      // there.
      if (!system.members.append(set) || !system.tags.insert(tag, {first, set.size()})) return false;
      system.longest_definition = std::max(system.longest_definition, set.size());
    }
    // True at once for a tag just made. A tag held by another set, or by a base tag with no
    // members, fails and the search moves on; this needs a set that is not empty.
    if (std::ranges::equal(system.members_of(tag), set)) {
      composite = tag;
      return true;
    }
  }
}

}  // namespace
}  // namespace tessiva

using namespace tessiva;

tessiva_tag_system_t* tessiva_tag_system_new(int /*capacity*/) { return create<tessiva_tag_system_t>().release(); }

tessiva_tag_system_t* tessiva_tag_system_clone(const tessiva_tag_system_t* system) {
  if (system == nullptr) return nullptr;
  auto clone = create<tessiva_tag_system_t>();
  // Definitions are offsets, so they fit the copied members without change.
  if (!clone || !clone->tags.copy(system->tags) || !clone->members.assign(system->members)) return nullptr;
  clone->longest_definition = system->longest_definition;
  clone->lowest_free = system->lowest_free;
  return clone.release();
}

void tessiva_tag_system_delete(tessiva_tag_system_t* system) { destroy(system); }

int tessiva_tag_system_add_base_tag(tessiva_tag_system_t* system, int tag) {
  if (system == nullptr) return TESSIVA_STATUS_ERROR;
  return allocation_status(tag == 0 || system->tags.insert(tag, {}));
}

int tessiva_tag_system_create_base_tag(tessiva_tag_system_t* system, int* tag) {
  if (system == nullptr || tag == nullptr) return TESSIVA_STATUS_ERROR;
  while (system->tags.find(system->lowest_free) != nullptr) ++system->lowest_free;
  // lowest_free is not advanced here, as the next call finds it taken. With 1, 2 and 4 in use, two
  // calls give 3 and then 5.
  if (!system->tags.insert(system->lowest_free, {})) return TESSIVA_STATUS_NO_MEMORY;
  *tag = system->lowest_free;
  return TESSIVA_STATUS_OK;
}

int tessiva_tag_system_get_composite_tag(tessiva_tag_system_t* system, const int* tags, int count, int* composite) {
  if (system == nullptr || composite == nullptr || count < 0 || (tags == nullptr && count > 0))
    return TESSIVA_STATUS_ERROR;
  Array<int> set;
  if (!flatten(*system, {tags, static_cast<std::size_t>(count)}, set)) return TESSIVA_STATUS_NO_MEMORY;
  // Smaller sets need no composite: 0, 4, 4 gives 4, and no tags or only zeros give 0.
  if (set.size() > 1) return allocation_status(name_set(*system, set, *composite));
  *composite = set.empty() ? 0 : set[0];
  return TESSIVA_STATUS_OK;
}

int tessiva_tag_system_get_buffer_size(const tessiva_tag_system_t* system, int* bytes) {
  return get(
      system, [](const auto& s) { return static_cast<int>(s.longest_definition * sizeof(int)); }, bytes);
}

int tessiva_tag_system_get_definition(const tessiva_tag_system_t* system, int tag, int* count, int* base_tags) {
  if (system == nullptr || count == nullptr || base_tags == nullptr) return TESSIVA_STATUS_ERROR;
  std::span<const int> definition = system->members_of(tag);
  // Base tags, unknown tags and 0 are each defined as themselves, with a count of 1.
  if (definition.empty()) definition = {&tag, 1};
  // No capacity is passed in, so base_tags needs the room that tessiva_tag_system_get_buffer_size
  // reports.
  std::ranges::copy(definition, base_tags);
  *count = static_cast<int>(definition.size());
  return TESSIVA_STATUS_OK;
}
