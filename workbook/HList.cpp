#include "workbook/HList.h"

#include <zlib.h>

#include <algorithm>

#include "platform/SysUtils.h"

namespace upd {

uint32_t HashKeyCrc(std::string_view AKey) {
  // zlib inverts the register on entry and on exit; starting from 0xF0000000 makes the working
  // register 0x0FFFFFFF, and the outer XOR undoes the final inversion.
  uLong Crc = crc32(0xF0000000UL, reinterpret_cast<const Bytef*>(AKey.data()), static_cast<uInt>(AKey.size()));
  return static_cast<uint32_t>(Crc ^ 0xFFFFFFFFUL);
}

uint32_t BucketOfKey(std::string_view AKey, uint32_t ATableSize) { return HashKeyCrc(AKey) % ATableSize; }

TCustomHashTable::TCustomHashTable(uint32_t AHTableSize, TEntryGetKeyProc AOnGetKey)
    : FHTableSize(AHTableSize), FOnGetKey(std::move(AOnGetKey)) {
  if (AHTableSize == 0) throw Exception("Bad hash table size !");
}

TCustomHashTable::~TCustomHashTable() = default;

void TCustomHashTable::GetEntryKey(THashEntry AEntry, std::string& AKey) const {
  AKey.clear();
  if (FOnGetKey) FOnGetKey(AEntry, AKey);
}

TCustomHashTable::TBucket* TCustomHashTable::Bucket(std::string_view AKey, bool ACreate) {
  if (!FHBuckets) {
    if (!ACreate) return nullptr;
    FHBuckets = std::make_unique<std::unique_ptr<TBucket>[]>(FHTableSize);
  }
  auto& Slot = FHBuckets[BucketOfKey(AKey, FHTableSize)];
  if (!Slot && ACreate) Slot = std::make_unique<TBucket>();
  return Slot.get();
}

THashEntry TCustomHashTable::FindEntry(std::string_view AKey) {
  FFound = false;
  TBucket* B = Bucket(AKey, false);
  if (!B) return 0;
  for (THashEntry E : *B) {
    GetEntryKey(E, FKeyScratch);
    if (FKeyScratch == AKey) {
      FFound = true;
      return E;
    }
  }
  return 0;
}

void TCustomHashTable::FileEntry(std::string_view AKey, THashEntry AEntry) { Bucket(AKey, true)->push_back(AEntry); }

bool TCustomHashTable::UnfileEntry(std::string_view AKey, THashEntry AEntry) {
  TBucket* B = Bucket(AKey, false);
  if (!B) return false;
  auto It = std::find(B->begin(), B->end(), AEntry);
  if (It == B->end()) return false;
  B->erase(It);
  return true;
}

void TCustomHashTable::ClearBuckets() {
  FHBuckets.reset();
  FFound = false;
}

void THashTable::Add(THashEntry AEntry) {
  std::string Key;
  GetEntryKey(AEntry, Key);
  FileEntry(Key, AEntry);
}

THashedList::THashedList(uint32_t AHTableSize, TItemGetKeyProc AOnItemKey)
    : TCustomHashTable(AHTableSize, nullptr), FOnItemKey(std::move(AOnItemKey)) {}

void THashedList::GetEntryKey(THashEntry AEntry, std::string& AKey) const {
  AKey.clear();
  if (AEntry < 0 || AEntry >= static_cast<THashEntry>(FList.size())) return;
  if (FOnItemKey) FOnItemKey(FList[static_cast<size_t>(AEntry)], AKey);
}

void THashedList::Add(void* AItem) {
  FList.push_back(AItem);
  std::string Key;
  GetEntryKey(static_cast<THashEntry>(FList.size() - 1), Key);
  FileEntry(Key, static_cast<THashEntry>(FList.size() - 1));
}

void* THashedList::ItemByKey(std::string_view AKey) {
  THashEntry E = FindEntry(AKey);
  return FFound ? FList[static_cast<size_t>(E)] : nullptr;
}

int THashedList::IndexByKey(std::string_view AKey) {
  THashEntry E = FindEntry(AKey);
  return FFound ? static_cast<int>(E) : -1;
}

void THashedList::RemoveItemByKey(std::string_view AKey) {
  int Pos = IndexByKey(AKey);
  if (Pos < 0) return;
  UnfileEntry(AKey, Pos);
  FList.erase(FList.begin() + Pos);
  ForEachBucket([Pos](TBucket& B) {
    for (THashEntry& E : B)
      if (E > Pos) --E;
  });
}

void THashedList::ItemKeyChanged(int Index, std::string_view AOldKey) {
  if (Index < 0 || Index >= Count()) throw EListError::OutOfBounds(Index);
  UnfileEntry(AOldKey, Index);
  std::string Key;
  GetEntryKey(Index, Key);
  FileEntry(Key, Index);
}

void* THashedList::GetItem(int Ind) const {
  if (Ind < 0 || Ind >= Count()) throw EListError::OutOfBounds(Ind);
  return FList[static_cast<size_t>(Ind)];
}

std::vector<void*> THashedList::ExtractIf(const std::function<bool(const void*)>& APred) {
  std::vector<void*> Removed;
  std::vector<THashEntry> NewPos(FList.size(), -1);
  std::vector<void*> Kept;
  Kept.reserve(FList.size());
  for (size_t I = 0; I < FList.size(); ++I) {
    if (APred(FList[I])) {
      Removed.push_back(FList[I]);
    } else {
      NewPos[I] = static_cast<THashEntry>(Kept.size());
      Kept.push_back(FList[I]);
    }
  }
  if (Removed.empty()) return Removed;
  ForEachBucket([&NewPos](TBucket& B) {
    size_t Out = 0;
    for (THashEntry E : B) {
      const THashEntry N = (E >= 0 && static_cast<size_t>(E) < NewPos.size()) ? NewPos[static_cast<size_t>(E)] : -1;
      if (N >= 0) B[Out++] = N;
    }
    B.resize(Out);
  });
  FList = std::move(Kept);
  return Removed;
}

void THashedList::Rehash() {
  ClearBuckets();
  std::string Key;
  for (size_t I = 0; I < FList.size(); ++I) {
    GetEntryKey(static_cast<THashEntry>(I), Key);
    FileEntry(Key, static_cast<THashEntry>(I));
  }
}

void THashedList::Clear() {
  FList.clear();
  ClearBuckets();
}

}  // namespace upd
