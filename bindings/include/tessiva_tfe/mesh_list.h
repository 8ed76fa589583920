// Lists of meshes, tags and orientations that carry constraints across the interface. Positions count from 1, and a
// position of 0 means "absent". A position out of range is a broken contract, reported by VyrFatalError, which throws.
#pragma once

#include <vyr/collections.h>
#include <vyr/mesh_interface.h>

#include <tessiva_tfe/core_mesher.h>

// Borrowed pointers, which may be null. Up to _SBSize of them live inside the list; more go to an array of its own.
class VYR_TFE_API VyrListPtrVyrIMshMesh : public VyrCollecRoot {
 public:
  static const int _SBSize;

  explicit VyrListPtrVyrIMshMesh(int capacity = 0);
  VyrListPtrVyrIMshMesh(VyrIMshMesh** items, int count);
  VyrListPtrVyrIMshMesh(const VyrListPtrVyrIMshMesh& other);
  VyrListPtrVyrIMshMesh& operator=(const VyrListPtrVyrIMshMesh& other);
  ~VyrListPtrVyrIMshMesh() override;

  int operator==(const VyrListPtrVyrIMshMesh& other) const;
  int operator!=(const VyrListPtrVyrIMshMesh& other) const;

  VyrIMshMesh*& operator[](int position);
  VyrIMshMesh* operator[](int position) const;

  // Single additions double the capacity; the others size it to what they need.
  void Append(VyrIMshMesh* item);
  void Append(const VyrListPtrVyrIMshMesh& other);
  void InsertAt(int position, VyrIMshMesh* item);  // position 1 to Size() + 1

  void RemovePosition(int position);
  int RemoveValue(VyrIMshMesh* item);              // the former position of the first occurrence, or 0
  int Remove(const VyrListPtrVyrIMshMesh& other);  // the first occurrence of each of its items; the number removed
  void RemoveAll(VyrCollec::MemoryHandling handling = VyrCollec::KeepMemory);
  int RemoveDuplicates(VyrListPtrVyrIMshMesh* removed = nullptr);  // keeps each first occurrence
  int RemoveNulls();

  int Locate(VyrIMshMesh* item, int start = 1) const;
  int NbOccur(VyrIMshMesh* item) const;

  void Size(int count);  // new items are null
  int Size() const { return size_; }
  VyrIMshMesh** Storage() const { return items_; }

  void Swap(int first, int second);
  void FillArray(VyrIMshMesh** items, int count) const;
  void QuickSort(int (*compare)(VyrIMshMesh*, VyrIMshMesh*));

  // -1, 0 or 1: by size, then by compare at the first position where it is not 0.
  static int Compare(const VyrListPtrVyrIMshMesh& a, const VyrListPtrVyrIMshMesh& b,
                     int (*compare)(VyrIMshMesh*, VyrIMshMesh*));
  // Appends to result each item of a, in order, that b holds.
  static void Intersection(const VyrListPtrVyrIMshMesh& a, const VyrListPtrVyrIMshMesh& b,
                           VyrListPtrVyrIMshMesh& result);

 protected:
  void GetStorage(int count, VyrIMshMesh**& items);
  void FreeStorage(VyrIMshMesh**& items);

 private:
  static constexpr int kInlineSlots = 1;

  bool IsInline() const { return items_ == inline_; }
  void Reallocate(int capacity);  // keeps the items

  int size_ = 0;
  int capacity_ = kInlineSlots;
  VyrIMshMesh* inline_[kInlineSlots] = {};
  VyrIMshMesh** items_ = inline_;
};

// Lists of values, each kept as a copy of its own.
template <class Value>
class VYR_TFE_API VyrListVal : public VyrRawCollPV {
 public:
  VyrListVal() = default;
  explicit VyrListVal(int capacity) : VyrRawCollPV(capacity) {}
  VyrListVal(int capacity, int) : VyrRawCollPV(capacity) {}
  VyrListVal(const VyrListVal& other);
  VyrListVal& operator=(const VyrListVal& other);
  ~VyrListVal() override;

  int operator==(const VyrListVal& other) const;
  int operator!=(const VyrListVal& other) const { return !(*this == other); }

  Value& operator[](int position) { return *static_cast<Value*>(VyrRawCollPV::operator[](position)); }
  const Value& operator[](int position) const { return *static_cast<const Value*>(VyrRawCollPV::operator[](position)); }

  // A copy that cannot be made leaves a null item.
  void Append(const Value& value);
  void RemoveAll(VyrCollec::MemoryHandling handling = VyrCollec::KeepMemory);
  int Size() const { return VyrRawCollPV::Size(); }

  int Locate(const Value& value, int start = 1) const;

 private:
  void FreeValues();
};

using VyrListValVyrMshTag = VyrListVal<VyrMshTag>;
using VyrListValVyrMshOrientation = VyrListVal<VyrMshElement::Orientation>;

extern template class VyrListVal<VyrMshTag>;
extern template class VyrListVal<VyrMshElement::Orientation>;
