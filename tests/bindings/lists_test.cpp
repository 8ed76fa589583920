/*
 * Checks the list of mesh pointers and the two lists of values: growth, edits, comparison and
 * errors. Positions start at 1, and 0 stands for "not found". The pointer tests build lists from
 * vectors and turn them back, so that whole contents are compared after each edit. The value lists
 * share one typed test, which takes its sample values from a traits struct.
 */
#include <gtest/gtest.h>
#include <tessiva_tfe/mesh_list.h>

#include <utility>
#include <vector>

namespace {

// Distinct addresses stand for meshes: the list never looks behind its pointers.
VyrIMshMesh* const a = reinterpret_cast<VyrIMshMesh*>(0x10);
// The addresses rise from a to c, and the sorting test relies on that order.
VyrIMshMesh* const b = reinterpret_cast<VyrIMshMesh*>(0x20);
VyrIMshMesh* const c = reinterpret_cast<VyrIMshMesh*>(0x30);

std::vector<VyrIMshMesh*> items(const VyrListPtrVyrIMshMesh& list) {
  return {list.Storage(), list.Storage() + list.Size()};
}

// The vector is destroyed on return, so the list must have copied the pointers by then.
VyrListPtrVyrIMshMesh list_of(std::vector<VyrIMshMesh*> values) {
  return VyrListPtrVyrIMshMesh(values.data(), static_cast<int>(values.size()));
}

TEST(MeshList, GrowsFromItsInlineSlotByDoubling) {
  VyrListPtrVyrIMshMesh list;
  EXPECT_EQ(VyrListPtrVyrIMshMesh::_SBSize, 1);
  list.Append(a);
  // Kept to tell later whether the items still sit in the list object or have moved out.
  const VyrIMshMesh* const* inline_slot = list.Storage();
  list.Append(b);
  EXPECT_NE(list.Storage(), inline_slot);
  for (int i = 0; i < 3; ++i) list.Append(c);
  EXPECT_EQ(items(list), (std::vector{a, b, c, c, c}));

  list.RemoveAll(VyrCollec::KeepMemory);
  EXPECT_EQ(list.Size(), 0);
  list.Append(a);
  list.RemoveAll(VyrCollec::FreeMemory);
  list.Append(a);
  // Freeing the memory sends the list back to its inline slot; the address is the one seen at the
  // start.
  EXPECT_EQ(list.Storage(), inline_slot);
}

TEST(MeshList, EditsKeepTheOrder) {
  VyrListPtrVyrIMshMesh list = list_of({a, b, a, a, b});
  // Returns how many went: of {a, b, a, a, b} the first a and b stay and three later items go.
  EXPECT_EQ(list.RemoveDuplicates(nullptr), 3);
  EXPECT_EQ(items(list), (std::vector{a, b}));

  list.InsertAt(3, c);  // at the end
  list.InsertAt(1, nullptr);
  EXPECT_EQ(items(list), (std::vector<VyrIMshMesh*>{nullptr, a, b, c}));
  EXPECT_EQ(list.RemoveNulls(), 1);
  list.Swap(1, 3);
  EXPECT_EQ(items(list), (std::vector{c, b, a}));
  // Returns the position where the value was, 2 in {c, b, a}, and 0 once it is no longer there.
  EXPECT_EQ(list.RemoveValue(b), 2);
  EXPECT_EQ(list.RemoveValue(b), 0);

  VyrListPtrVyrIMshMesh twice = list_of({a, a});
  VyrListPtrVyrIMshMesh many = list_of({a, c, a, a});
  // Each item of the argument takes out one occurrence, the earliest first: two of the three a's
  // go and the last stays.
  EXPECT_EQ(many.Remove(twice), 2);
  EXPECT_EQ(items(many), (std::vector{c, a}));
  // The argument is the list being emptied, so removal must cope with its input shrinking.
  EXPECT_EQ(many.Remove(many), 2);
  EXPECT_EQ(many.Size(), 0);

  const VyrListPtrVyrIMshMesh at_two = list_of({c, a, c});
  // The search starts at the given position, so the a at position 2 is missed from 3.
  EXPECT_EQ(at_two.Locate(a, 3), 0);
  EXPECT_EQ(at_two.Locate(c, 2), 3);
  EXPECT_EQ(at_two.NbOccur(c), 2);

  // Growing by size fills the new places with nulls.
  list.Size(4);
  EXPECT_EQ(items(list), (std::vector<VyrIMshMesh*>{c, a, nullptr, nullptr}));
  list.Append(at_two);
  EXPECT_EQ(list.Size(), 7);
  VyrListPtrVyrIMshMesh copy(list);
  EXPECT_TRUE(copy == list);
  copy = at_two;
  EXPECT_EQ(items(copy), items(at_two));
  EXPECT_FALSE(copy != at_two);
  EXPECT_TRUE(copy != list);
  EXPECT_EQ(at_two[2], a);

  // The first items, as many as both the array and the list hold.
  std::vector<VyrIMshMesh*> array(4, b);
  at_two.FillArray(array.data(), 2);
  EXPECT_EQ(array, (std::vector{c, a, b, b}));
  // The list has three items for four places, so the last b is left alone.
  at_two.FillArray(array.data(), 4);
  EXPECT_EQ(array, (std::vector{c, a, c, b}));
}

TEST(MeshList, ComparesSortsAndIntersects) {
  const auto order = [](VyrIMshMesh* x, VyrIMshMesh* y) { return x < y ? -1 : (x > y ? 1 : 0); };
  // Throws if called, which shows that lists of different length are ordered by size alone.
  const auto never = [](VyrIMshMesh*, VyrIMshMesh*) -> int { throw std::logic_error("called"); };
  EXPECT_EQ(VyrListPtrVyrIMshMesh::Compare(list_of({a, b}), list_of({a, b, c}), never), -1);
  EXPECT_EQ(VyrListPtrVyrIMshMesh::Compare(list_of({a, c}), list_of({a, b}), order), 1);

  VyrListPtrVyrIMshMesh list = list_of({c, a, b});
  list.QuickSort(order);
  EXPECT_EQ(items(list), (std::vector{a, b, c}));

  VyrListPtrVyrIMshMesh common;
  // Both a's of the first list are kept although the second holds only one, unlike Remove, which
  // pairs items off.
  VyrListPtrVyrIMshMesh::Intersection(list_of({a, c, a}), list_of({a, b}), common);
  EXPECT_EQ(items(common), (std::vector{a, a}));
}

TEST(MeshList, PositionsOutOfRangeAreFatal) {
  VyrListPtrVyrIMshMesh list = list_of({a});
  EXPECT_THROW(list.InsertAt(0, a), VyrFatalErrorException);
  EXPECT_THROW(list[2], VyrFatalErrorException);
  EXPECT_THROW(list.RemovePosition(0), VyrFatalErrorException);
  EXPECT_THROW(list.Swap(1, 2), VyrFatalErrorException);
  try {
    list[0];
  } catch (const VyrFatalErrorException& error) {
    // The text quotes the checked condition and the source its file, so rewording or moving that
    // check changes what is expected here.
    EXPECT_STREQ(error.what(), "AssertionFailed:iPos > 0 && iPos <= _Size");
    EXPECT_STREQ(error.source(), "bindings/include/mesh_list.h");
  }
}

// Two distinct values of each kind of value list.
template <class List>
struct Values;
template <>
struct Values<VyrListValVyrMshTag> {
  // kOther differs from both, so writing it into a copy is sure to make the lists unequal.
  static constexpr VyrMshTag kFirst{7}, kSecond{9}, kOther{8};
};
template <>
struct Values<VyrListValVyrMshOrientation> {
  static constexpr VyrMshElement::Orientation kFirst = VyrMshElement::Positive, kSecond = VyrMshElement::Negative,
                                              kOther = VyrMshElement::NoOrientation;
};

template <class List>
class ValueLists : public testing::Test {};
using ValueListKinds = testing::Types<VyrListValVyrMshTag, VyrListValVyrMshOrientation>;
TYPED_TEST_SUITE(ValueLists, ValueListKinds);

TYPED_TEST(ValueLists, OwnCopiesOfTheirValues) {
  using V = Values<TypeParam>;
  TypeParam values;
  values.Append(V::kFirst);
  values.Append(V::kSecond);
  EXPECT_EQ(values.Size(), 2);
  EXPECT_EQ(values.Locate(V::kSecond, 1), 2);
  EXPECT_EQ(values.Locate(V::kFirst, 2), 0);

  TypeParam copy(values);
  EXPECT_TRUE(copy == values);
  // Changes the copy alone; shared storage would change `values` too and keep the two equal.
  copy[1] = V::kOther;
  EXPECT_TRUE(copy != values);
  // Assigning a list to itself must not free or clear the values it is about to read.
  copy = copy;
  EXPECT_EQ(std::as_const(copy)[1], V::kOther);
  copy = values;
  EXPECT_TRUE(copy == values);
  copy.RemoveAll(VyrCollec::FreeMemory);
  EXPECT_EQ(copy.Size(), 0);
  EXPECT_THROW(copy[1], VyrFatalErrorException);

  // A capacity given ahead holds no value yet.
  TypeParam reserved(4, 0);
  EXPECT_EQ(reserved.Size(), 0);
  reserved.Append(V::kSecond);
  EXPECT_EQ(reserved[1], V::kSecond);
  // A single number is a capacity too, and not a count of values.
  EXPECT_EQ(TypeParam(3).Size(), 0);
}

}  // namespace
