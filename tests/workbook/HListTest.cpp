#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SysUtils.h"
#include "workbook/HList.h"

using namespace upd;

namespace {

struct Item {
  std::string Key;
};

// A hashed list over items whose key is their own field.
THashedList MakeList(uint32_t ASize = 131071) {
  return THashedList(ASize, [](const void* P, std::string& K) { K = static_cast<const Item*>(P)->Key; });
}

}  // namespace

TEST(BucketRule, WorkedValues) {
  const std::string FourZeros(4, '\0');
  EXPECT_EQ(HashKeyCrc(FourZeros), 0x6306D2FFu);
  EXPECT_EQ(BucketOfKey(FourZeros, 131071), 66690u);
  EXPECT_EQ(HashKeyCrc("abc"), 0xCADBBECDu);
  EXPECT_EQ(BucketOfKey("abc", 16383), 0xCADBBECDu % 16383);
}

TEST(BucketRule, ZeroSizeIsRefused) {
  try {
    MakeList(0);
    FAIL() << "a table of 0 buckets was made";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Bad hash table size !");
  }
}

TEST(HashedList, FindsItemsByKeyAndReportsMisses) {
  Item A{"a"}, B{"bb"}, Zero{std::string(1, '\0')};
  THashedList L = MakeList();
  L.Add(&A);
  L.Add(&B);
  L.Add(&Zero);
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.ItemByKey("bb"), &B);
  EXPECT_TRUE(L.Found());
  EXPECT_EQ(L.IndexByKey(std::string(1, '\0')), 2);
  EXPECT_EQ(L.ItemByKey("b"), nullptr);
  EXPECT_FALSE(L.Found());
  EXPECT_EQ(L.IndexByKey("missing"), -1);
}

TEST(HashedList, SlotsAreMadeByTheFirstAddOnly) {
  THashedList L = MakeList();
  EXPECT_EQ(L.ItemByKey("x"), nullptr);
  EXPECT_FALSE(L.Found());
  EXPECT_EQ(L.IndexByKey("x"), -1);
  L.RemoveItemByKey("x");
  EXPECT_EQ(L.Count(), 0);
  EXPECT_FALSE(L.HasBucketSlots());
  Item A{"x"};
  L.Add(&A);
  EXPECT_TRUE(L.HasBucketSlots());
  EXPECT_EQ(L.ItemByKey("x"), &A);
  L.Clear();
  EXPECT_FALSE(L.HasBucketSlots());
  EXPECT_EQ(L.Count(), 0);
}

TEST(HashedList, RemovalRenumbersLaterPositions) {
  Item A{"A"}, B{"B"}, C{"C"};
  // A tiny table makes the items share buckets, so renumbering inside one bucket is covered too.
  for (uint32_t Size : {131071u, 1u}) {
    THashedList L = MakeList(Size);
    L.Add(&A);
    L.Add(&B);
    L.Add(&C);
    L.RemoveItemByKey("B");
    EXPECT_EQ(L.Count(), 2) << Size;
    EXPECT_EQ(L.GetItem(1), &C) << Size;
    EXPECT_EQ(L.ItemByKey("C"), &C) << Size;
    EXPECT_EQ(L.IndexByKey("C"), 1) << Size;
    EXPECT_EQ(L.IndexByKey("A"), 0) << Size;
    EXPECT_EQ(L.IndexByKey("B"), -1) << Size;
    L.RemoveItemByKey("B");  // absent: nothing happens
    EXPECT_EQ(L.Count(), 2) << Size;
  }
}

TEST(HashedList, ItemKeyChangedRefilesTheItem) {
  Item A{"A"}, B{"B"};
  THashedList L = MakeList();
  L.Add(&A);
  L.Add(&B);
  B.Key = "renamed";
  L.ItemKeyChanged(1, "B");
  EXPECT_EQ(L.ItemByKey("renamed"), &B);
  EXPECT_EQ(L.ItemByKey("B"), nullptr);
  EXPECT_FALSE(L.Found());
  EXPECT_THROW(L.ItemKeyChanged(2, "A"), EListError);
}

TEST(HashedList, DuplicateKeysFindTheFirstAdded) {
  Item A1{"a"}, A2{"a"};
  THashedList L = MakeList();
  L.Add(&A1);
  L.Add(&A2);
  EXPECT_EQ(L.ItemByKey("a"), &A1);
  L.RemoveItemByKey("a");
  EXPECT_EQ(L.ItemByKey("a"), &A2);
  EXPECT_EQ(L.IndexByKey("a"), 0);
}

TEST(HashedList, GetItemOutsideTheListIsAListError) {
  Item A{"a"};
  THashedList L = MakeList();
  L.Add(&A);
  try {
    L.GetItem(1);
    FAIL();
  } catch (const EListError& E) {
    EXPECT_STREQ(E.what(), "List index (1) out of bounds");
  }
  EXPECT_THROW(L.GetItem(-1), EListError);
}

TEST(HashTable, KeysComeFromTheCallback) {
  std::vector<std::string> Strings = {"x", "y", "x"};
  THashTable T(7, [&](THashEntry E, std::string& K) { K = Strings[static_cast<size_t>(E)]; });
  for (THashEntry E = 0; E < 3; ++E) T.Add(E);
  EXPECT_EQ(T.ItemByKey("x"), 0);
  EXPECT_TRUE(T.Found());
  EXPECT_EQ(T.ItemByKey("y"), 1);
  EXPECT_TRUE(T.Remove("x", 0));
  EXPECT_EQ(T.ItemByKey("x"), 2);
  T.Clear();
  T.ItemByKey("y");
  EXPECT_FALSE(T.Found());
}

TEST(HashedList, AFewItemsTakeAFewSlotPagesOnly) {
  // A sheet of a few cells must not pay for all 131071 slots of its table.
  std::vector<Item> Items = {{"a"}, {"b"}, {"c"}};
  THashedList L = MakeList();
  for (Item& I : Items) L.Add(&I);
  EXPECT_LT(L.BucketBytes(), 16u * 1024u);
  for (Item& I : Items) EXPECT_EQ(L.ItemByKey(I.Key), &I);
}

TEST(HashedList, RemovedItemsLeaveLookupsRightWhenTheirPlacesAreReused) {
  // Many items in few buckets: removals in the middle of chains, then new items in their nodes.
  std::vector<Item> Items;
  for (int I = 0; I < 200; ++I) Items.push_back({"k" + std::to_string(I)});
  THashedList L = MakeList(7);
  for (Item& I : Items) L.Add(&I);
  for (int I = 0; I < 200; I += 3) L.RemoveItemByKey(Items[static_cast<size_t>(I)].Key);
  std::vector<Item> Later;
  for (int I = 0; I < 50; ++I) Later.push_back({"n" + std::to_string(I)});
  for (Item& I : Later) L.Add(&I);
  int Expected = 0;
  for (int I = 0; I < 200; ++I) {
    if (I % 3 == 0) {
      EXPECT_EQ(L.IndexByKey(Items[static_cast<size_t>(I)].Key), -1) << I;
    } else {
      EXPECT_EQ(L.IndexByKey(Items[static_cast<size_t>(I)].Key), Expected) << I;
      ++Expected;
    }
  }
  for (int I = 0; I < 50; ++I) EXPECT_EQ(L.IndexByKey(Later[static_cast<size_t>(I)].Key), Expected + I) << I;
  EXPECT_EQ(L.Count(), Expected + 50);
}
