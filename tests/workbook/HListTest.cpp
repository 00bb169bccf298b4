#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <memory>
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

TEST(HashedList, AFewItemsTakeAFewSlotsAndNodesOnly) {
  // A sheet of a few cells must not pay for all 131071 slots of its table.
  std::vector<Item> Items = {{"a"}, {"b"}, {"c"}};
  THashedList L = MakeList();
  for (Item& I : Items) L.Add(&I);
  EXPECT_LT(L.BucketBytes(), 1024u);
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

TEST(HashedList, DuplicatesKeepTheirOrderAsTheTableGrows) {
  // The slots grow with the items; equal keys must still be found in filing order afterwards.
  std::vector<Item> Items;
  Items.push_back({"dup"});
  Items.push_back({"dup"});
  for (int I = 0; I < 5000; ++I) Items.push_back({"item" + std::to_string(I)});
  THashedList L = MakeList();
  for (Item& I : Items) L.Add(&I);
  EXPECT_EQ(L.ItemByKey("dup"), &Items[0]);
  L.RemoveItemByKey("dup");
  EXPECT_EQ(L.ItemByKey("dup"), &Items[1]);
  for (size_t I = 2; I < Items.size(); I += 499) EXPECT_EQ(L.IndexByKey(Items[I].Key), static_cast<int>(I) - 1);
}

TEST(HashTable, AgreesWithAPlainListThroughAnyMixOfFilingRemovingAndSearching) {
  // Entries are filed without being linked until the table is searched, free nodes are filed
  // again at once: whatever the order of operations, a lookup finds the first filed of equal
  // keys, as a plain list searched from its start does.
  std::vector<std::string> Keys;
  THashTable T(131071, [&](THashEntry E, std::string& K) { K = Keys[static_cast<size_t>(E)]; });
  std::vector<THashEntry> Filed;  // the model: entries in filing order
  uint32_t Seed = 12345;
  auto Next = [&](uint32_t N) {
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 8) % N;
  };
  for (int Step = 0; Step < 20000; ++Step) {
    const uint32_t Op = Next(10);
    if (Op < 5 || Filed.empty()) {
      // Few distinct keys, so that equal keys are common and chains long.
      Keys.push_back("k" + std::to_string(Next(300)));
      const auto E = static_cast<THashEntry>(Keys.size() - 1);
      T.Add(E);
      Filed.push_back(E);
    } else if (Op < 7) {
      const size_t At = Next(static_cast<uint32_t>(Filed.size()));
      const THashEntry E = Filed[At];
      ASSERT_TRUE(T.Remove(Keys[static_cast<size_t>(E)], E));
      Filed.erase(Filed.begin() + static_cast<std::ptrdiff_t>(At));
    } else {
      const std::string Key = "k" + std::to_string(Next(300));
      auto First = std::find_if(Filed.begin(), Filed.end(), [&](THashEntry E) { return Keys[static_cast<size_t>(E)] == Key; });
      const THashEntry Got = T.ItemByKey(Key);
      ASSERT_EQ(T.Found(), First != Filed.end()) << "step " << Step << ", key " << Key;
      if (First != Filed.end()) {
        ASSERT_EQ(Got, *First) << "step " << Step << ", key " << Key;
      }
    }
  }
  for (int K = 0; K < 300; ++K) {
    const std::string Key = "k" + std::to_string(K);
    auto First = std::find_if(Filed.begin(), Filed.end(), [&](THashEntry E) { return Keys[static_cast<size_t>(E)] == Key; });
    const THashEntry Got = T.ItemByKey(Key);
    ASSERT_EQ(T.Found(), First != Filed.end()) << Key;
    if (First != Filed.end()) {
      EXPECT_EQ(Got, *First) << Key;
    }
  }
}

TEST(HashedList, AgreesWithAPlainListThroughAnyMixOfAddingRemovingAndSearching) {
  // Positions are filed in order until a removal renumbers them: lookups, removals by key,
  // bulk extraction and refiling must give what a plain list gives, before and after.
  std::vector<std::unique_ptr<Item>> Pool;
  std::vector<Item*> Model;
  THashedList L = MakeList();
  uint32_t Seed = 777;
  auto Next = [&](uint32_t N) {
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 8) % N;
  };
  auto Check = [&](const std::string& Key, int Step) {
    auto First = std::find_if(Model.begin(), Model.end(), [&](const Item* I) { return I->Key == Key; });
    const int Want = First == Model.end() ? -1 : static_cast<int>(First - Model.begin());
    ASSERT_EQ(L.IndexByKey(Key), Want) << "step " << Step << ", key " << Key;
    ASSERT_EQ(L.ItemByKey(Key), First == Model.end() ? nullptr : *First) << "step " << Step;
  };
  for (int Step = 0; Step < 6000; ++Step) {
    const uint32_t Op = Next(20);
    if (Op < 10 || Model.empty()) {
      Pool.push_back(std::make_unique<Item>(Item{"k" + std::to_string(Next(400))}));
      L.Add(Pool.back().get());
      Model.push_back(Pool.back().get());
    } else if (Op < 13) {
      const std::string Key = Model[Next(static_cast<uint32_t>(Model.size()))]->Key;
      L.RemoveItemByKey(Key);
      Model.erase(std::find_if(Model.begin(), Model.end(), [&](const Item* I) { return I->Key == Key; }));
    } else if (Op == 13) {
      const std::string Digit = std::to_string(Next(10));
      auto Pick = [&](const void* P) { return static_cast<const Item*>(P)->Key.back() == Digit[0]; };
      L.ExtractIf(Pick);
      std::erase_if(Model, [&](const Item* I) { return Pick(I); });
    } else if (Op == 14) {
      L.Rehash();
    } else {
      Check("k" + std::to_string(Next(400)), Step);
    }
    ASSERT_EQ(L.Count(), static_cast<int>(Model.size()));
  }
  for (size_t I = 0; I < Model.size(); ++I) ASSERT_EQ(L.GetItem(static_cast<int>(I)), Model[I]);
  for (int K = 0; K < 400; ++K) Check("k" + std::to_string(K), -1);
}

#if defined(__SANITIZE_ADDRESS__)
#define UPD_POOL_BYPASSED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UPD_POOL_BYPASSED 1
#endif
#endif

TEST(ItemPool, BlocksTakeTheirSizeAtTheirTypesAlignmentAndComeBack) {
#ifdef UPD_POOL_BYPASSED
  GTEST_SKIP() << "under AddressSanitizer the pool hands every block to the heap";
#else
  // 40-byte items aligned to 8 bytes sit 40 bytes apart, not 48.
  TItemPool Pool(40, 8);
  std::vector<void*> Blocks;
  for (int I = 0; I < 1000; ++I) Blocks.push_back(Pool.Allocate(40));
  for (size_t I = 1; I < 100; ++I) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Blocks[I]) % 8, 0u);
    EXPECT_EQ(static_cast<std::byte*>(Blocks[I]) - static_cast<std::byte*>(Blocks[I - 1]), 40);
  }
  EXPECT_THROW(Pool.Allocate(41), std::bad_alloc);
  // A freed block is handed out again before new room is taken.
  const size_t Held = Pool.HeldBytes();
  Pool.Free(Blocks[500]);
  EXPECT_EQ(Pool.Allocate(40), Blocks[500]);
  EXPECT_EQ(Pool.HeldBytes(), Held);
  // With the last block gone, so is the memory.
  for (void* B : Blocks) Pool.Free(B);
  EXPECT_EQ(Pool.HeldBytes(), 0u);
  // Without an alignment the blocks keep the strictest fundamental one.
  TItemPool Default(40);
  void* A = Default.Allocate(40);
  void* B = Default.Allocate(40);
  EXPECT_EQ(static_cast<std::byte*>(B) - static_cast<std::byte*>(A), 48);
  Default.Free(A);
  Default.Free(B);
#endif
}
