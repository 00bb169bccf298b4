/*
 * Checks the static helpers of TDM, called without creating an object: country lookup, GUID text
 * and the temporary folder. The lookup is tested from two sides, by example inputs and by walking
 * the whole table, because its answers depend on the order of the entries. The folder test changes
 * TMPDIR in the process's own environment before each call.
 */
#include "prepare/uDM.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "platform/CodePage.h"
#include "support/EnvGuard.h"

using namespace upd;
using upd::test::TEnvGuard;

namespace {

// Expectations compare and print UTF-8, so a failure shows readable Cyrillic.
std::string U8(const std::u16string& S) { return Utf16ToUtf8(S); }

// The lookup ignores case and takes the last key that contains the input; no match, or an empty
// input, gives an empty code.
TEST(CountryCode, ExamplesOfTheLookup) {
  struct Case {
    std::u16string Input, Code;
  } Cases[] = {
      {u"", u""},
      {u"китай", u"156"},  // also inside "ТАЙВАНЬ (КИТАЙ)", which comes earlier
      {u"Тайвань", u"158"},
      {u"Корея", u"410"},  // inside both Korean keys: the later one wins
      {u"Конго", u"178"},
      {u"Нигер", u"562"},
      {u"Доминика", u"212"},
      {u"Самоа", u"882"},
      {u"Дания", u"208"},
      {u"Мали", u"466"},
      {u"Гвинея", u"324"},
      {u"Гвинея-Бисау", u"624"},
      {u"Россия", u"643"},
      {u"рОсСиЯ", u"643"},
      {u"Российская Федерация", u""},  // longer than its key: the input must lie inside the key
      {u"Боливия", u"068"},            // a part of "БОЛИВИЯ, МНОГОНАЦИОНАЛЬНОЕ ГОСУДАРСТВО"
      {u" Китай", u""},                // nothing is trimmed
      {u"США", u"850"},
      {u"Соединённые Штаты", u""},  // ё is not Е
      {u"Соединенные Штаты", u"840"},
      {u"Сен-Мартен", u"663"},
      {u"Сен-Мартен (нидерландская часть)", u"534"},
      {u"сен-мартен (НИДЕРЛАНДСКАЯ часть)", u"534"},
      {u"кот д'ивуар", u"384"},
      {u"Атлантида", u""},
  };
  for (const Case& C : Cases) EXPECT_EQ(U8(TDM::GetCountryCode(C.Input)), U8(C.Code)) << U8(C.Input);
}

TEST(CountryCode, TableHoldsTheClassifiersEntriesInOrder) {
  auto Table = TDM::CountryTable();
  // Fatal on a mismatch, since the spots below index the table up to 249.
  ASSERT_EQ(Table.size(), 250u);
  std::set<std::u16string_view> Codes;
  for (const TDM::TCountry& C : Table) {
    // Codes are text, so leading zeros count: "004" is three characters.
    EXPECT_EQ(C.Code.size(), 3u) << U8(std::u16string(C.Key));
    for (char16_t D : C.Code) EXPECT_TRUE(D >= u'0' && D <= u'9') << U8(std::u16string(C.Key));
    Codes.insert(C.Code);
  }
  EXPECT_EQ(Codes.size(), Table.size()) << "no two entries share a code";
  // These positions pin the order the lookup relies on. "КИТАЙ" lies inside entries 43 and 44, and
  // the later one gives 156; swapped, the answer would be 158.
  struct Spot {
    size_t Index;
    std::u16string_view Key, Code;
  } Spots[] = {
      {0, u"АФГАНИСТАН", u"004"},
      {43, u"ТАЙВАНЬ (КИТАЙ)", u"158"},
      {44, u"КИТАЙ", u"156"},
      {107, u"КОТ Д'ИВУАР", u"384"},
      {151, u"СЕН-МАРТЕН (нидерландская часть)", u"534"},
      {163, u"МАЛЫЕ ТИХООКЕАНСКИЕ ОТДАЛЕННЫЕ ОСТРОВА СОЕДИНЕННЫХ", u"581"},
      {249, u"ЮЖНАЯ ОСЕТИЯ", u"896"},
  };
  for (const Spot& S : Spots) {
    EXPECT_EQ(U8(std::u16string(Table[S.Index].Key)), U8(std::u16string(S.Key))) << S.Index;
    EXPECT_EQ(U8(std::u16string(Table[S.Index].Code)), U8(std::u16string(S.Code))) << S.Index;
  }
}

// Every key given in whole, in any case, finds the last key that contains it; the table's order
// makes that its own entry.
TEST(CountryCode, EveryKeyInWholeFindsItsOwnCode) {
  auto Table = TDM::CountryTable();
  for (size_t I = 0; I < Table.size(); ++I) {
    // Both sides are upper-cased because the table itself mixes cases, as in entry 151.
    const std::u16string Key = WideUpperCase(Table[I].Key);
    // An entry contains its own key, so Last is never below I. For КИТАЙ, at 44, the match at 43
    // leaves it at 44.
    size_t Last = I;
    for (size_t J = 0; J < Table.size(); ++J)
      if (WideUpperCase(Table[J].Key).find(Key) != std::u16string::npos) Last = std::max(Last, J);
    EXPECT_EQ(Last, I) << U8(Key) << " lies inside the later key " << U8(std::u16string(Table[Last].Key));
    // The expected code comes from Last, so the lookup is checked against the last-match rule even
    // if the order check above failed.
    for (const std::u16string& Input : {std::u16string(Table[I].Key), WideLowerCase(Table[I].Key)})
      EXPECT_EQ(U8(TDM::GetCountryCode(Input)), U8(std::u16string(Table[Last].Code))) << U8(Input);
  }
}

TEST(Guid, IsTheRegistryTextWithoutBraces) {
  std::u16string A = TDM::GetGUID(), B = TDM::GetGUID();
  for (const std::u16string& G : {A, B}) {
    // 32 hexadecimal digits in groups of 8-4-4-4-12 plus four hyphens, which puts the hyphens at
    // 8, 13, 18 and 23. Lower-case digits fail.
    ASSERT_EQ(G.size(), 36u) << U8(G);
    for (size_t I = 0; I < G.size(); ++I) {
      if (I == 8 || I == 13 || I == 18 || I == 23)
        EXPECT_EQ(G[I], u'-') << U8(G);
      else
        EXPECT_TRUE((G[I] >= u'0' && G[I] <= u'9') || (G[I] >= u'A' && G[I] <= u'F')) << U8(G);
    }
  }
  EXPECT_NE(A, B);
}

// An absolute TMPDIR is kept and gains a slash only if it lacks one; otherwise the answer is
// /tmp/.
TEST(TempDirectory, IsTheUsersTemporaryFolderWithItsFinalSlash) {
  TEnvGuard TmpDir("TMPDIR");
  struct Case {
    const char* TmpDir;  // nullptr: unset
    std::u16string Expected;
  } Cases[] = {
      {"/var/tmp/user", u"/var/tmp/user/"},
      {"/var/tmp/user/", u"/var/tmp/user/"},
      {"/srv/временная", u"/srv/временная/"},
      {nullptr, u"/tmp/"},
      {"", u"/tmp/"},
      {"relative/tmp", u"/tmp/"},  // a relative folder would depend on where the program was started
  };
  for (const Case& C : Cases) {
    // Unset and set-but-empty are separate cases, though both must give /tmp/.
    if (C.TmpDir) TmpDir.Set(C.TmpDir);
    else TmpDir.Unset();
    EXPECT_EQ(U8(TDM::GetTempDirectory()), U8(C.Expected)) << (C.TmpDir ? C.TmpDir : "(unset)");
  }
}

}  // namespace
