#include "workbook/HList.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>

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

uint32_t TCustomHashTable::NewNode(THashEntry AEntry, uint32_t AHash) {
  uint32_t N = FFreeNodes;
  if (N) {
    FFreeNodes = Node(N).Next;
    FNodesReused = true;
  } else {
    if (FNodeCount >= 0xFFFFFFFEu) throw Exception("Hash table is full");
    const uint32_t C = ChunkOf(FNodeCount);
    if (C >= FNodeChunks.size())
      FNodeChunks.push_back(AllocateLargeBlock(C >= kGrowingChunks ? kHugePageSize : ChunkLength(C) * sizeof(TNode)));
    N = ++FNodeCount;
  }
  Node(N) = TNode{AHash, 0};
  SetEntry(N, AEntry);
  ++FLiveCount;
  return N;
}

void TCustomHashTable::SetEntry(uint32_t N, THashEntry AEntry) {
  if (FEntries.empty() && AEntry == static_cast<THashEntry>(N - 1)) return;
  KeepEntries();
  if (FEntries.size() < N) FEntries.resize(N);
  FEntries[N - 1] = AEntry;
}

void TCustomHashTable::KeepEntries() {
  if (!FEntries.empty() || FNodeCount == 0) return;
  FEntries.resize(FNodeCount);
  for (uint32_t N = 1; N <= FNodeCount; ++N) FEntries[N - 1] = static_cast<THashEntry>(N - 1);
}

void TCustomHashTable::FreeNode(uint32_t N) {
  Node(N).Next = FFreeNodes;
  FFreeNodes = N;
  --FLiveCount;
}

void TCustomHashTable::ResizeSlots(size_t ACount) {
  const size_t OldCount = FSlotCount;
  TLargeBlock OldSlots = AllocateLargeBlock(ACount * sizeof(uint32_t));
  std::swap(OldSlots, FSlots);
  std::memset(FSlots.get(), 0, ACount * sizeof(uint32_t));
  FSlotCount = ACount;
  FSlotShift = 32 - static_cast<uint32_t>(std::countr_zero(ACount));
  if (!FNodesReused && FLiveCount == FNodeCount) {
    // Node numbers are the filing order: one pass over the nodes in that order, each put at the
    // head of its chain, rebuilds the chains newest first without chasing the old ones.
    for (uint32_t N = 1; N <= FLinkedCount; ++N) {
      TNode& Nd = Node(N);
      uint32_t& Slot = SlotOf(Nd.Hash);
      Nd.Next = Slot;
      Slot = N;
    }
    return;
  }
  // Each old chain goes, in its order, to the ends of the new ones: nodes of equal keys share an
  // old chain, so they keep their order.
  std::vector<uint32_t> Tails(ACount, 0);
  const uint32_t* Old = reinterpret_cast<const uint32_t*>(OldSlots.get());
  for (size_t I = 0; I < OldCount; ++I) {
    for (uint32_t N = Old[I]; N;) {
      TNode& Nd = Node(N);
      const uint32_t Next = Nd.Next;
      uint32_t& Slot = SlotOf(Nd.Hash);
      uint32_t& Tail = Tails[static_cast<size_t>(&Slot - Slots())];
      Nd.Next = 0;
      if (Tail)
        Node(Tail).Next = N;
      else
        Slot = N;
      Tail = N;
      N = Next;
    }
  }
}

namespace {
// Slots for ALive entries: chains of one or two nodes.
size_t SlotsFor(uint32_t ALive, size_t AFirst) {
  return std::max(AFirst, std::bit_ceil(static_cast<size_t>(ALive) / 2 + 1));
}
}  // namespace

void TCustomHashTable::LinkPendingNodes() {
  // Nodes waiting to be linked are the newest ones, never free (a node is freed only after a
  // search linked everything, and new nodes are made only while no node is free): linked in
  // number order, they head their chains as if each had been linked when filed.
  const size_t Want = SlotsFor(FLiveCount, kFirstSlots);
  if (Want > FSlotCount) ResizeSlots(Want);
  for (uint32_t N = FLinkedCount + 1; N <= FNodeCount; ++N) {
    TNode& Nd = Node(N);
    uint32_t& Slot = SlotOf(Nd.Hash);
    Nd.Next = Slot;
    Slot = N;
  }
  FLinkedCount = FNodeCount;
}

size_t TCustomHashTable::BucketBytes() const {
  size_t Bytes = FSlotCount * sizeof(uint32_t) + FNodeChunks.capacity() * sizeof(FNodeChunks[0]) +
                 FEntries.capacity() * sizeof(THashEntry);
  for (uint32_t C = 0; C < FNodeChunks.size(); ++C) Bytes += ChunkLength(C) * sizeof(TNode);
  return Bytes;
}

THashEntry TCustomHashTable::FindEntry(std::string_view AKey) {
  FFound = false;
  if (!FSlotCount) return 0;
  EnsureChains();
  const uint32_t Hash = HashKeyCrc(AKey);
  THashEntry Result = 0;
  // Chains run newest first: the last match is the entry filed first.
  for (uint32_t N = SlotOf(Hash); N;) {
    const TNode& Nd = Node(N);
    // Equal keys have equal hashes: only a node whose hash matches is worth its key.
    if (Nd.Hash == Hash) {
      GetEntryKey(EntryOf(N), FKeyScratch);
      if (FKeyScratch == AKey) {
        FFound = true;
        Result = EntryOf(N);
      }
    }
    N = Nd.Next;
  }
  return Result;
}

void TCustomHashTable::FileEntry(std::string_view AKey, THashEntry AEntry) {
  const uint32_t Hash = HashKeyCrc(AKey);
  if (!FSlotCount) ResizeSlots(kFirstSlots);
  if (!FFreeNodes) {
    // A new node: linked when the table is next searched.
    NewNode(AEntry, Hash);
    return;
  }
  // A free node filed again is linked at once (nothing waits then: see LinkPendingNodes).
  EnsureChains();
  if (FLiveCount >= 2 * FSlotCount && FSlotCount < (1u << 31)) ResizeSlots(FSlotCount * 2);
  const uint32_t N = NewNode(AEntry, Hash);
  uint32_t& Slot = SlotOf(Hash);
  Node(N).Next = Slot;
  Slot = N;
}

bool TCustomHashTable::UnfileEntry(std::string_view AKey, THashEntry AEntry) {
  if (!FSlotCount) return false;
  EnsureChains();
  // The first filed of equal entries is the last one in the chain.
  uint32_t* Link = nullptr;
  for (uint32_t* S = &SlotOf(HashKeyCrc(AKey)); *S; S = &Node(*S).Next)
    if (EntryOf(*S) == AEntry) Link = S;
  if (!Link) return false;
  const uint32_t N = *Link;
  *Link = Node(N).Next;
  FreeNode(N);
  return true;
}

void TCustomHashTable::ClearBuckets() {
  FSlots.reset();
  FSlotCount = 0;
  FSlotShift = 32;
  FNodeChunks.clear();
  FNodeChunks.shrink_to_fit();
  FEntries.clear();
  FEntries.shrink_to_fit();
  FNodeCount = FLiveCount = FLinkedCount = FFreeNodes = 0;
  FNodesReused = false;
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
  std::deque<void*> Kept;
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
