/*
 * Implements the string lists, the hashed list and the pointer stack over plain vectors, with the
 * last element as the top of a stack. THashedStringList keeps its strings in a list and only their
 * positions in the hash table, which reads a key back through a callback, so the two must change
 * together.
 */
#include "workbook/Lists.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <memory>

#include "platform/CodePage.h"
#include "platform/SysUtils.h"

namespace upd {

// ---------------------------------------------------------------------------------------------
// TAnsiStringList

const std::string& TAnsiStringList::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError::OutOfBounds(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TAnsiStringList::SetItem(int Index, std::string S) {
  if (Index < 0 || Index >= Count()) throw EListError::OutOfBounds(Index);
  FItems[static_cast<size_t>(Index)] = std::move(S);
}

int TAnsiStringList::Add(std::string S) {
  FItems.push_back(std::move(S));
  return Count();
}

void TAnsiStringList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  FItems.erase(FItems.begin() + Index);
}

int TAnsiStringList::IndexOf(std::string_view S) const {
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I] == S) return static_cast<int>(I);
  return -1;
}

void TAnsiStringList::Sort() {
  if (FItems.size() < 2) return;
  // The root collation orders Latin before Cyrillic and Ё beside Е, as the Windows comparison our
  // users know does (ICU's Russian tailoring would put Cyrillic first). Case counts, at tertiary
  // strength, as in a case-sensitive comparison.
  UErrorCode Err = U_ZERO_ERROR;
  std::unique_ptr<UCollator, decltype(&ucol_close)> Coll(ucol_open("", &Err), &ucol_close);
  std::vector<std::pair<std::u16string, std::string>> Keyed;
  Keyed.reserve(FItems.size());
  // std::move is only a cast here: the text is decoded into its key before the pair takes over the
  // string. Decoding once per item spares the comparison from doing it.
  for (auto& S : FItems) Keyed.emplace_back(AnsiToUnicode(S, GetACP()), std::move(S));
  auto Less = [&](const auto& A, const auto& B) {
    if (U_SUCCESS(Err) && Coll) {
      UCollationResult R = ucol_strcoll(Coll.get(), reinterpret_cast<const UChar*>(A.first.data()),
                                        static_cast<int32_t>(A.first.size()),
                                        reinterpret_cast<const UChar*>(B.first.data()),
                                        static_cast<int32_t>(B.first.size()));
      if (R != UCOL_EQUAL) return R == UCOL_LESS;
    }
    // Texts the collation holds equal, and all pairs when no collator could be opened, are ordered
    // by their bytes.
    return A.second < B.second;
  };
  std::stable_sort(Keyed.begin(), Keyed.end(), Less);
  for (size_t I = 0; I < Keyed.size(); ++I) FItems[I] = std::move(Keyed[I].second);
}

// ---------------------------------------------------------------------------------------------
// TStringStack

std::string TStringStack::Pop() {
  // GetItem returns a reference into the list, so the text is copied before Delete. On an empty
  // stack index -1 throws here, before anything is removed.
  std::string Top = GetItem(Count() - 1);
  Delete(Count() - 1);
  return Top;
}

const std::string& TStringStack::Peek() const { return GetItem(Count() - 1); }

// ---------------------------------------------------------------------------------------------
// THashedStringList

THashedStringList::THashedStringList(uint32_t AHTableSize)
    : FHashTable(AHTableSize, [this](THashEntry AEntry, std::string& AKey) {
        AKey = FList.GetItem(static_cast<int>(AEntry));
      }) {}

void THashedStringList::Clear() {
  FHashTable.Clear();
  FList.Clear();
}

int THashedStringList::Add(std::string AItem) {
  // Add returns the new count, so the position is one less. The string must be stored before its
  // position is filed, since the table gets the key only through the callback.
  int Pos = FList.Add(std::move(AItem)) - 1;
  FHashTable.Add(Pos);
  return Pos;
}

std::string THashedStringList::ItemByKey(std::string_view Key) {
  THashEntry E = FHashTable.ItemByKey(Key);
  // Position 0 is a valid entry, so a miss is told by Found, read right after the lookup.
  return FHashTable.Found() ? FList.GetItem(static_cast<int>(E)) : std::string();
}

int THashedStringList::IndexByKey(std::string_view Key) {
  THashEntry E = FHashTable.ItemByKey(Key);
  return FHashTable.Found() ? static_cast<int>(E) : -1;
}

// ---------------------------------------------------------------------------------------------
// TOrderedList

void* TOrderedList::PopItem() {
  // Throws on an empty list, so pop_back is not reached then.
  void* Top = PeekItem();
  FList.pop_back();
  return Top;
}

void* TOrderedList::PeekItem() const {
  if (FList.empty()) throw EListError::OutOfBounds(-1);
  return FList.back();
}

}  // namespace upd
