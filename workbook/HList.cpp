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

uint32_t* TCustomHashTable::Slot(uint32_t AHash, bool ACreate) {
  const uint32_t B = AHash % FHTableSize;
  if (!FHBuckets) {
    if (!ACreate) return nullptr;
    FPageCount = (static_cast<size_t>(FHTableSize) + kPageSize - 1) >> kPageBits;
    FHBuckets = std::make_unique<std::unique_ptr<uint32_t[]>[]>(FPageCount);
  }
  std::unique_ptr<uint32_t[]>& Page = FHBuckets[B >> kPageBits];
  if (!Page) {
    if (!ACreate) return nullptr;
    Page = std::make_unique<uint32_t[]>(kPageSize);
  }
  return &Page[B & (kPageSize - 1)];
}

uint32_t TCustomHashTable::NewNode(THashEntry AEntry, uint32_t AHash) {
  uint32_t N = FFreeNodes;
  if (N) {
    FFreeNodes = FNodes[N - 1].Next;
  } else {
    if (FNodes.size() >= 0xFFFFFFFEu) throw Exception("Hash table is full");
    FNodes.emplace_back();
    N = static_cast<uint32_t>(FNodes.size());
  }
  FNodes[N - 1] = TNode{AEntry, AHash, 0};
  return N;
}

size_t TCustomHashTable::BucketBytes() const {
  size_t Bytes = FNodes.capacity() * sizeof(TNode);
  if (FHBuckets) {
    Bytes += FPageCount * sizeof(FHBuckets[0]);
    for (size_t I = 0; I < FPageCount; ++I)
      if (FHBuckets[I]) Bytes += kPageSize * sizeof(uint32_t);
  }
  return Bytes;
}

THashEntry TCustomHashTable::FindEntry(std::string_view AKey) {
  FFound = false;
  const uint32_t Hash = HashKeyCrc(AKey);
  const uint32_t* S = Slot(Hash, false);
  if (!S) return 0;
  for (uint32_t N = *S; N; N = FNodes[N - 1].Next) {
    const TNode& Node = FNodes[N - 1];
    // Equal keys have equal hashes: only a node whose hash matches is worth its key.
    if (Node.Hash != Hash) continue;
    GetEntryKey(Node.Entry, FKeyScratch);
    if (FKeyScratch == AKey) {
      FFound = true;
      return Node.Entry;
    }
  }
  return 0;
}

void TCustomHashTable::FileEntry(std::string_view AKey, THashEntry AEntry) {
  const uint32_t Hash = HashKeyCrc(AKey);
  uint32_t* S = Slot(Hash, true);
  const uint32_t N = NewNode(AEntry, Hash);
  // Appended at the end of the chain: lookups find entries in filing order.
  while (*S) S = &FNodes[*S - 1].Next;
  *S = N;
}

bool TCustomHashTable::UnfileEntry(std::string_view AKey, THashEntry AEntry) {
  uint32_t* S = Slot(HashKeyCrc(AKey), false);
  if (!S) return false;
  for (; *S; ) {
    const uint32_t N = *S;
    TNode& Node = FNodes[N - 1];
    if (Node.Entry == AEntry) {
      *S = Node.Next;
      Node.Next = FFreeNodes;
      FFreeNodes = N;
      return true;
    }
    S = &Node.Next;
  }
  return false;
}

void TCustomHashTable::ClearBuckets() {
  FHBuckets.reset();
  FPageCount = 0;
  FNodes.clear();
  FNodes.shrink_to_fit();
  FFreeNodes = 0;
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
  ForEachEntry([Pos](THashEntry& E) {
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
  FilterEntries([&NewPos](THashEntry& E) {
    const THashEntry N = (E >= 0 && static_cast<size_t>(E) < NewPos.size()) ? NewPos[static_cast<size_t>(E)] : -1;
    if (N < 0) return false;
    E = N;
    return true;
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
