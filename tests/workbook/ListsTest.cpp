/*
 * Checks the string lists and stacks that the workbook code builds on: a plain list of ANSI
 * strings, a stack of strings, a stack of pointers, and a string list searched through a hash
 * table. Reading a bad position raises a list error, whose text the tests get through ListErrorOf.
 * The two lists answer Add differently: the plain one returns the new count, the hashed one the
 * position of the new item.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/SysUtils.h"
#include "support/Raises.h"
#include "workbook/HList.h"
#include "workbook/Lists.h"

using namespace upd;
using upd::test::ListErrorOf;

namespace {
// The lists hold bytes, so Cyrillic samples are turned into code page 1251 first.
std::string Ansi(const std::u16string& S) { return UnicodeToAnsi(S, 1251); }
}  // namespace

TEST(AnsiStringList, AddReturnsTheNewCount) {
  TAnsiStringList L;
  EXPECT_EQ(L.Add("a"), 1);
  EXPECT_EQ(L.Add("b"), 2);
  // Equal strings are all kept, and a search gives the first of them.
  EXPECT_EQ(L.Add("a"), 3);
  EXPECT_EQ(L.IndexOf("a"), 0);
  EXPECT_EQ(L.IndexOf("A"), -1);
  L.SetItem(1, "c");
  EXPECT_EQ(L.GetItem(1), "c");
}

TEST(AnsiStringList, DeleteIgnoresBadPositionsButAccessDoesNot) {
  TAnsiStringList L;
  L.Add("x");
  L.Add("y");
  L.Delete(5);
  L.Delete(-1);
  EXPECT_EQ(L.Count(), 2);
  L.Delete(0);
  EXPECT_EQ(L.Count(), 1);
  EXPECT_EQ(L.GetItem(0), "y");
  EXPECT_EQ(ListErrorOf([&] { L.GetItem(1); }), "List index (1) out of bounds");
  EXPECT_EQ(ListErrorOf([&] { L.SetItem(-2, "z"); }), "List index (-2) out of bounds");
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
}

TEST(AnsiStringList, SortsByCollationNotByBytes) {
  TAnsiStringList L;
  // Plain byte order would give another result: "Zebra" would come before "apple", and in code
  // page 1251 Ё and ё lie below the other Russian letters used here.
  for (const auto& S : {u"яблоко", u"Ёлка", u"банан", u"apple", u"Zebra", u"ёж", u"Банан"}) L.Add(Ansi(S));
  L.Sort();
  std::vector<std::u16string> Got;
  for (int I = 0; I < L.Count(); ++I) Got.push_back(AnsiToUnicode(L.GetItem(I), 1251));
  // Latin before Cyrillic, Ё with Е, lower case before upper case of the same letters.
  std::vector<std::u16string> Want = {u"apple", u"Zebra", u"банан", u"Банан", u"ёж", u"Ёлка", u"яблоко"};
  EXPECT_EQ(Got, Want);
}

TEST(StringStack, PushPopPeek) {
  TStringStack S;
  EXPECT_TRUE(S.AtLeast(0));
  EXPECT_FALSE(S.AtLeast(1));
  // The top is read at position Count - 1, so an empty stack reports index -1.
  EXPECT_EQ(ListErrorOf([&] { S.Pop(); }), "List index (-1) out of bounds");
  EXPECT_EQ(ListErrorOf([&] { S.Peek(); }), "List index (-1) out of bounds");
  S.Push("1");
  S.Push("2");
  EXPECT_TRUE(S.AtLeast(2));
  EXPECT_EQ(S.Peek(), "2");
  EXPECT_EQ(S.Pop(), "2");
  EXPECT_EQ(S.Pop(), "1");
  EXPECT_EQ(S.Count(), 0);
}

TEST(Stack, PushPopPeek) {
  TStack S;
  EXPECT_TRUE(S.AtLeast(0));
  EXPECT_EQ(ListErrorOf([&] { S.Pop(); }), "List index (-1) out of bounds");
  EXPECT_EQ(ListErrorOf([&] { S.Peek(); }), "List index (-1) out of bounds");
  int A = 1, B = 2;
  S.Push(&A);
  S.Push(&B);
  EXPECT_EQ(S.Count(), 2);
  // Peek leaves the item in place, so the Pop after it returns the same pointer.
  EXPECT_EQ(S.Peek(), &B);
  EXPECT_EQ(S.Pop(), &B);
  EXPECT_EQ(S.Pop(), &A);
  EXPECT_FALSE(S.AtLeast(1));
}

TEST(HashedStringList, DuplicatesFindTheFirst) {
  THashedStringList L(16383);
  EXPECT_EQ(L.Add("a"), 0);
  EXPECT_EQ(L.Add("b"), 1);
  EXPECT_EQ(L.Add("a"), 2);
  EXPECT_EQ(L.IndexByKey("a"), 0);
  EXPECT_EQ(L.IndexByKey("b"), 1);
  EXPECT_EQ(L.ItemByKey("b"), "b");
  EXPECT_EQ(L.IndexByKey("c"), -1);
  // A missing key raises no error, unlike a position past the end; IndexByKey tells a miss by -1.
  EXPECT_EQ(L.ItemByKey("c"), "");
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.GetItem(2), "a");
  EXPECT_EQ(ListErrorOf([&] { L.GetItem(3); }), "List index (3) out of bounds");
}

TEST(HashedStringList, BinaryKeysAndClear) {
  // Packed records contain zero bytes and share buckets in a tiny table.
  THashedStringList L(7);
  std::vector<std::string> Keys;
  // The length is passed because the literal begins with a zero byte and would otherwise end
  // there. The keys all differ: those of equal length end in different bytes. With 50 keys in 7
  // buckets, some bucket holds at least 8.
  for (int I = 0; I < 50; ++I) Keys.push_back(std::string("\0\x01", 2) + std::string(static_cast<size_t>(I % 5), '\0') + char(I));
  for (const auto& K : Keys) L.Add(K);
  for (size_t I = 0; I < Keys.size(); ++I) EXPECT_EQ(L.IndexByKey(Keys[I]), static_cast<int>(I));
  // The common beginning of all the keys is not a key itself, so a match must cover the whole
  // string.
  EXPECT_EQ(L.IndexByKey(std::string("\0\x01", 2)), -1);
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(L.IndexByKey(Keys[0]), -1);
  // Positions start again from 0 after Clear: this key was at 3 before.
  EXPECT_EQ(L.Add(Keys[3]), 0);
  EXPECT_EQ(L.IndexByKey(Keys[3]), 0);
}

TEST(HashedStringList, ZeroSizeIsRefused) {
  try {
    THashedStringList L(0);
    FAIL();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Bad hash table size !");
  }
}
