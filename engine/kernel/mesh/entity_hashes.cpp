/*
 * Keeps hashes of edges and triangles as chained lists threaded through arrays of ids. A bucket
 * holds the id at the head of its chain, the next array holds the id that follows each one, and 0
 * ends a chain. The same templates serve both stores, and the functions at the end only choose the
 * store.
 */
#include "kernel/mesh/entity_hashes.h"

namespace tfe {
namespace {

constexpr int kMinBuckets = 16;
// Doubling is refused from this size on, so twice the bucket count still fits an int.
constexpr int kMaxBuckets = 1 << 30;

template <typename Store>
int& bucket_head(Store& store, int id) {
  List<int>& buckets = store.hash.buckets;
  return buckets[hash_bucket_of(store.vertices[id], buckets.count())];
}

// Puts the id in front: if the chain starts with 5, linking 9 makes 9 the head and 5 its
// successor.
template <typename Store>
void link(Store& store, int id) {
  store.hash.next[id] = std::exchange(bucket_head(store, id), id);
}

// Turns the chain 9, 5 into 5, 9 in place and returns the new head, 5.
int reverse_chain(IdArray<int>& next, int head) {
  int reversed_head = 0;
  while (head != 0) {
    const int id = std::exchange(head, next[head]);
    next[id] = std::exchange(reversed_head, id);
  }
  return reversed_head;
}

// Without memory for more buckets the chains just grow longer.
template <typename Store>
void double_buckets(Store& store) {
  EntityHash& hash = store.hash;
  List<int> buckets;
  if (hash.buckets.count() >= kMaxBuckets || buckets.assign(2 * hash.buckets.count(), 0) != kOk) return;
  // From here the local list holds the old heads, while link() fills the new buckets.
  hash.buckets.swap(buckets);

  // Oldest first, so that the newest of two duplicates ends up in front again.
  for (const int head : buckets) {
    int id = reverse_chain(hash.next, head);
    while (id != 0) link(store, std::exchange(id, hash.next[id]));
  }
}

template <typename Store>
int create(Store& store, int entries) {
  // The old hash goes first, and the new one is moved in only when both arrays exist, so a failure
  // leaves no hash rather than half of one.
  store.hash = {};
  EntityHash hash;
  TFE_TRY(hash.buckets.assign(std::clamp(entries, kMinBuckets, kMaxBuckets), 0));
  TFE_TRY(hash.next.assign(store.capacity, 0));
  store.hash = std::move(hash);
  return kOk;
}

template <typename Store>
void insert(Store& store, int id) {
  EntityHash& hash = store.hash;
  if (!hash.next.exists()) return;
  // Keeps the average chain at one entry or less while memory lasts: with 16 buckets, the 17th
  // entry doubles them to 32.
  if (hash.entries >= hash.buckets.count()) double_buckets(store);
  link(store, id);
  ++hash.entries;
}

template <typename Store>
void remove(Store& store, int id) {
  EntityHash& hash = store.hash;
  if (hash.entries == 0) return;
  // Points at the link that leads to the id, be it the bucket head or a next entry, so both are
  // unlinked alike.
  int* slot = &bucket_head(store, id);
  while (*slot != 0 && *slot != id) slot = &hash.next[*slot];
  if (*slot == 0) return;
  *slot = hash.next[id];
  --hash.entries;
}

}  // namespace

int tfe_edgehash_create(tfe_mesh_t& mesh, int entries) { return create(mesh.edges, entries); }
int tfe_facehash_create(tfe_mesh_t& mesh, int entries) { return create(mesh.triangles, entries); }

void tfe_edgehash_insert(tfe_mesh_t& mesh, int e) { insert(mesh.edges, e); }
void tfe_facehash_insert(tfe_mesh_t& mesh, int f) { insert(mesh.triangles, f); }

void tfe_edgehash_remove(tfe_mesh_t& mesh, int e) { remove(mesh.edges, e); }
void tfe_facehash_remove(tfe_mesh_t& mesh, int f) { remove(mesh.triangles, f); }

}  // namespace tfe
