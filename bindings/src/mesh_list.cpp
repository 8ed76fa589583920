/*
 * Implements a one-based, growable list of mesh pointers, and a template list that keeps its own
 * heap copies of values. The pointer list starts in an array inside the object and moves to the
 * heap when it outgrows it, so items_, capacity_ and size_ have to change together. It frees its
 * array but not the meshes in it. Searching gives a position that the removing methods accept, or
 * 0 for none. The value list stores its copies as untyped pointers in VyrRawCollPV, so it must
 * free them itself before the base drops them.
 */
#include <tessiva_tfe/mesh_list.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr const char* kHeader = "bindings/include/mesh_list.h";
constexpr const char* kSource = "bindings/src/mesh_list.cpp";
constexpr int kHeaderLine = 15;
constexpr int kSourceLine = 4;

// Callers index straight after their check, so they rely on this not coming back.
[[noreturn]] void out_of_range(const char* condition, const char* source, int line) {
  VyrFatalError(condition, nullptr, nullptr, nullptr, source, line);
}

}  // namespace

const int VyrListPtrVyrIMshMesh::_SBSize = VyrListPtrVyrIMshMesh::kInlineSlots;

VyrListPtrVyrIMshMesh::VyrListPtrVyrIMshMesh(int capacity) {
  if (capacity > kInlineSlots) Reallocate(capacity);
}

VyrListPtrVyrIMshMesh::VyrListPtrVyrIMshMesh(VyrIMshMesh** items, int count) {
  if (count > kInlineSlots) Reallocate(count);
  std::copy_n(items, count, items_);
  size_ = count;
}

VyrListPtrVyrIMshMesh::VyrListPtrVyrIMshMesh(const VyrListPtrVyrIMshMesh& other)
    : VyrListPtrVyrIMshMesh(other.items_, other.size_) {}

VyrListPtrVyrIMshMesh& VyrListPtrVyrIMshMesh::operator=(const VyrListPtrVyrIMshMesh& other) {
  if (this == &other) return *this;
  // The new array is obtained before the old one is freed, so the list keeps its contents if the
  // allocation throws. Old items are not carried over as in Reallocate, because the copy below
  // replaces them.
  if (other.size_ > capacity_) {
    VyrIMshMesh** items = nullptr;
    GetStorage(other.size_, items);
    if (!IsInline()) FreeStorage(items_);
    items_ = items;
    capacity_ = other.size_;
  }
  std::copy_n(other.items_, other.size_, items_);
  size_ = other.size_;
  return *this;
}

VyrListPtrVyrIMshMesh::~VyrListPtrVyrIMshMesh() {
  if (!IsInline()) FreeStorage(items_);
}

int VyrListPtrVyrIMshMesh::operator==(const VyrListPtrVyrIMshMesh& other) const {
  return this == &other || (size_ == other.size_ && std::equal(items_, items_ + size_, other.items_));
}

int VyrListPtrVyrIMshMesh::operator!=(const VyrListPtrVyrIMshMesh& other) const { return !(*this == other); }

VyrIMshMesh*& VyrListPtrVyrIMshMesh::operator[](int position) {
  if (position <= 0 || position > size_)
    out_of_range("AssertionFailed:iPos > 0 && iPos <= _Size", kHeader, kHeaderLine);
  return items_[position - 1];
}

VyrIMshMesh* VyrListPtrVyrIMshMesh::operator[](int position) const {
  if (position <= 0 || position > size_)
    out_of_range("AssertionFailed:iPos > 0 && iPos <= _Size", kHeader, kHeaderLine);
  return items_[position - 1];
}

// The capacity must be at least size_, since every current item is copied across. The inline array
// belongs to the object and must not reach delete[].
void VyrListPtrVyrIMshMesh::Reallocate(int capacity) {
  VyrIMshMesh** items = nullptr;
  GetStorage(capacity, items);
  std::copy_n(items_, size_, items);
  if (!IsInline()) FreeStorage(items_);
  items_ = items;
  capacity_ = capacity;
}

void VyrListPtrVyrIMshMesh::Append(VyrIMshMesh* item) {
  if (size_ == capacity_) Reallocate(2 * capacity_);
  items_[size_++] = item;
}

void VyrListPtrVyrIMshMesh::Append(const VyrListPtrVyrIMshMesh& other) {
  const int count = other.size_;  // the other may be this list
  // Grows to the exact sum. On a self-append Reallocate also replaces other.items_, so that
  // pointer may only be read afterwards.
  if (size_ + count > capacity_) Reallocate(size_ + count);
  std::copy_n(other.items_, count, items_ + size_);
  size_ += count;
}

void VyrListPtrVyrIMshMesh::InsertAt(int position, VyrIMshMesh* item) {
  if (position < 1 || position > size_ + 1) {
    out_of_range("AssertionFailed:iPos >= 1 && iPos <= _Size+1", kSource, kSourceLine);
  }
  if (size_ == capacity_) Reallocate(2 * capacity_);
  // Copies from the back so that no item is overwritten before it has moved: inserting X at 2 in
  // [A, B, C] shifts C, then B, and gives [A, X, B, C].
  std::copy_backward(items_ + position - 1, items_ + size_, items_ + size_ + 1);
  items_[position - 1] = item;
  ++size_;
}

void VyrListPtrVyrIMshMesh::RemovePosition(int position) {
  if (position <= 0 || position > size_)
    out_of_range("AssertionFailed:iPos > 0 && iPos <= _Size", kSource, kSourceLine);
  std::copy(items_ + position, items_ + size_, items_ + position - 1);
  --size_;
}

int VyrListPtrVyrIMshMesh::RemoveValue(VyrIMshMesh* item) {
  const int position = Locate(item, 1);
  if (position != 0) RemovePosition(position);
  return position;
}

int VyrListPtrVyrIMshMesh::Remove(const VyrListPtrVyrIMshMesh& other) {
  if (this == &other) {
    const int count = size_;
    RemoveAll(VyrCollec::FreeMemory);
    return count;
  }
  int removed = 0;
  // Each entry of the other list takes out one occurrence at most: [A, A, B] minus [A] leaves [A,
  // B] and returns 1.
  for (int i = 0; i < other.size_; ++i) removed += RemoveValue(other.items_[i]) != 0 ? 1 : 0;
  return removed;
}

void VyrListPtrVyrIMshMesh::RemoveAll(VyrCollec::MemoryHandling handling) {
  size_ = 0;
  // KeepMemory leaves a heap array and its capacity for refilling. Otherwise the list must return
  // to the inline array, as FreeStorage leaves items_ null.
  if (handling == VyrCollec::FreeMemory && !IsInline()) {
    FreeStorage(items_);
    items_ = inline_;
    capacity_ = kInlineSlots;
  }
}

int VyrListPtrVyrIMshMesh::RemoveDuplicates(VyrListPtrVyrIMshMesh* removed) {
  const int before = size_;
  for (int i = 1; i <= size_; ++i) {
    // After a removal the next item has moved into position j, so j stays. [A, B, A, A] becomes
    // [A, B], the first occurrence is kept, and 2 is returned.
    for (int j = i + 1; j <= size_;) {
      if (items_[j - 1] == items_[i - 1]) {
        if (removed != nullptr) removed->Append(items_[j - 1]);
        RemovePosition(j);
      } else {
        ++j;
      }
    }
  }
  return before - size_;
}

int VyrListPtrVyrIMshMesh::RemoveNulls() {
  const int before = size_;
  size_ = static_cast<int>(std::remove(items_, items_ + size_, nullptr) - items_);
  return before - size_;
}

int VyrListPtrVyrIMshMesh::Locate(VyrIMshMesh* item, int start) const {
  for (int i = std::max(start, 1); i <= size_; ++i) {
    if (items_[i - 1] == item) return i;
  }
  return 0;
}

int VyrListPtrVyrIMshMesh::NbOccur(VyrIMshMesh* item) const {
  return static_cast<int>(std::count(items_, items_ + size_, item));
}

void VyrListPtrVyrIMshMesh::Size(int count) {
  if (count > capacity_) Reallocate(count);
  // Slots past size_ may still hold pointers from removed items, so they are cleared before they
  // count as items again.
  if (count > size_) std::fill(items_ + size_, items_ + count, nullptr);
  size_ = count;
}

void VyrListPtrVyrIMshMesh::Swap(int first, int second) {
  if (first <= 0 || first > size_ || second <= 0 || second > size_) {
    out_of_range("AssertionFailed:iPos1 > 0 && iPos1 <= _Size && iPos2 > 0 && iPos2 <= _Size", kSource, kSourceLine);
  }
  std::swap(items_[first - 1], items_[second - 1]);
}

void VyrListPtrVyrIMshMesh::FillArray(VyrIMshMesh** items, int count) const {
  std::copy_n(items_, std::min(count, size_), items);
}

void VyrListPtrVyrIMshMesh::QuickSort(int (*compare)(VyrIMshMesh*, VyrIMshMesh*)) {
  nqe::internal::VyrListQSort(items_, size_, compare);
}

int VyrListPtrVyrIMshMesh::Compare(const VyrListPtrVyrIMshMesh& a, const VyrListPtrVyrIMshMesh& b,
                                   int (*compare)(VyrIMshMesh*, VyrIMshMesh*)) {
  if (&a == &b) return 0;
  // Length decides first, so a shorter list sorts before a longer one whatever they hold, and
  // compare is called only for equal lengths.
  if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
  for (int i = 0; i < a.size_; ++i) {
    if (const int order = compare(a.items_[i], b.items_[i]); order != 0) return order;
  }
  return 0;
}

void VyrListPtrVyrIMshMesh::Intersection(const VyrListPtrVyrIMshMesh& a, const VyrListPtrVyrIMshMesh& b,
                                         VyrListPtrVyrIMshMesh& result) {
  if (&a == &b) {
    result.Append(a);
    return;
  }
  // Adds to whatever result already holds, in the order of a, and repeats what a repeats: [A, A,
  // B] with [A] appends A twice.
  for (int i = 0; i < a.size_; ++i) {
    if (b.Locate(a.items_[i], 1) != 0) result.Append(a.items_[i]);
  }
}

void VyrListPtrVyrIMshMesh::GetStorage(int count, VyrIMshMesh**& items) { items = new VyrIMshMesh*[count](); }

void VyrListPtrVyrIMshMesh::FreeStorage(VyrIMshMesh**& items) {
  delete[] items;
  items = nullptr;
}

// ---- Value lists ----

template <class Value>
VyrListVal<Value>::VyrListVal(const VyrListVal& other) : VyrRawCollPV(other.Size()) {
  for (int i = 1; i <= other.Size(); ++i) Append(other[i]);
}

template <class Value>
VyrListVal<Value>& VyrListVal<Value>::operator=(const VyrListVal& other) {
  // Without this check, FreeValues would destroy the very values about to be copied.
  if (this == &other) return *this;
  FreeValues();
  VyrRawCollPV::RemoveAll(VyrCollec::KeepMemory);
  for (int i = 1; i <= other.Size(); ++i) Append(other[i]);
  return *this;
}

template <class Value>
VyrListVal<Value>::~VyrListVal() {
  FreeValues();
}

template <class Value>
int VyrListVal<Value>::operator==(const VyrListVal& other) const {
  if (this == &other) return 1;
  if (Size() != other.Size()) return 0;
  for (int i = 1; i <= Size(); ++i) {
    const void* mine = VyrRawCollPV::operator[](i);
    const void* theirs = other.VyrRawCollPV::operator[](i);
    // Two null entries match, a null and a value do not, and two values are compared byte by byte
    // rather than with an operator of Value.
    if (mine == nullptr || theirs == nullptr ? mine != theirs : std::memcmp(mine, theirs, sizeof(Value)) != 0) {
      return 0;
    }
  }
  return 1;
}

template <class Value>
void VyrListVal<Value>::Append(const Value& value) {
  // When memory runs out this stores a null pointer instead of throwing, which is why the
  // comparisons test for null.
  VyrRawCollPV::Append(new (std::nothrow) Value(value));
}

template <class Value>
void VyrListVal<Value>::RemoveAll(VyrCollec::MemoryHandling handling) {
  FreeValues();
  VyrRawCollPV::RemoveAll(handling);
}

template <class Value>
int VyrListVal<Value>::Locate(const Value& value, int start) const {
  for (int i = std::max(start, 1); i <= Size(); ++i) {
    const void* item = VyrRawCollPV::operator[](i);
    if (item != nullptr && std::memcmp(item, &value, sizeof(Value)) == 0) return i;
  }
  return 0;
}

// From the last to the first.
template <class Value>
void VyrListVal<Value>::FreeValues() {
  for (int i = Size(); i >= 1; --i) {
    // The base holds untyped pointers, so the cast is needed for delete to see a Value. Size()
    // does not change here; the slot is nulled so that no freed pointer stays behind.
    delete static_cast<Value*>(VyrRawCollPV::operator[](i));
    VyrRawCollPV::operator[](i) = nullptr;
  }
}

// The template bodies are visible only in this file, so a list of another value type needs its own
// line here to link.
template class VyrListVal<VyrMshTag>;
template class VyrListVal<VyrMshElement::Orientation>;
