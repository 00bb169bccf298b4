#pragma once
// Hashed stores of the model: an ordered list whose items can also be found by a short byte-string
// key. Cells, rows and columns are looked up through these, and the string lists and format tables
// build on the same bucket table, so every table hashes keys the same way.

#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/ItemPool.h"

namespace upd {

// CRC-32 of the key (reflected polynomial 0xEDB88320) started from the register value 0x0FFFFFFF
// and without the final inversion. Every bucket table of the program hashes with this one rule.
uint32_t HashKeyCrc(std::string_view AKey);
// The bucket a key falls into in a table of ATableSize buckets (ATableSize > 0).
uint32_t BucketOfKey(std::string_view AKey, uint32_t ATableSize);

// What a bucket files: a value whose meaning belongs to the subclass (a position in a list).
// 32 bits, so that a node takes 12 bytes: a sheet files one per cell.
using THashEntry = std::int32_t;
// Writes the key of an entry into its second argument.
using TEntryGetKeyProc = std::function<void(THashEntry AEntry, std::string& AKey)>;

// A bucket table of entries. Each entry is filed as a node (the entry, the full hash of its key
// and the link to the next node of its chain) in chunked node storage, so filing allocates
// nothing per entry and a lookup compares hashes before it asks for any key.
//
// AHTableSize is the table's nominal bucket count (BucketOfKey); the chains actually kept are
// half as many as the entries filed, rounded up to a power of two, and a key's chain is picked
// from its full hash. A table of a few entries thus costs a few slots instead of 131071 of them,
// and one of a million entries keeps its chains one or two nodes long, where 131071 fixed buckets
// would make every lookup walk (and miss the cache on) several nodes. Only the speed differs: equal
// keys share a chain, and entries with equal keys are found in the order they were filed.
class TCustomHashTable {
 public:
  // Raises Exception "Bad hash table size !" when AHTableSize is 0.
  TCustomHashTable(uint32_t AHTableSize, TEntryGetKeyProc AOnGetKey);
  virtual ~TCustomHashTable();
  TCustomHashTable(const TCustomHashTable&) = delete;
  TCustomHashTable& operator=(const TCustomHashTable&) = delete;

  uint32_t HTableSize() const { return FHTableSize; }
  // Result of the most recent lookup (an entry may itself be 0).
  bool Found() const { return FFound; }
  // Whether the slot array exists yet (the first entry filed makes it).
  bool HasBucketSlots() const { return FSlotCount != 0; }
  // Heap bytes of the slot array, the node storage and the kept entries (for memory
  // measurements).
  size_t BucketBytes() const;

 protected:
  // The key of an entry; the default asks FOnGetKey.
  virtual void GetEntryKey(THashEntry AEntry, std::string& AKey) const;

  // First entry (in filing order) in the bucket of AKey whose key equals AKey byte for byte;
  // sets FFound.
  THashEntry FindEntry(std::string_view AKey);
  // Files AEntry under the bucket of AKey, after the entries already there.
  void FileEntry(std::string_view AKey, THashEntry AEntry);
  // Removes the first occurrence (in filing order) of AEntry from the bucket of AKey; false when
  // it is not there.
  bool UnfileEntry(std::string_view AKey, THashEntry AEntry);
  // Every node's entry, for renumbering (removed entries too: their nodes wait for reuse and
  // their entries are never read again).
  template <typename F>
  void ForEachEntry(F AFn) {
    KeepEntries();
    for (uint32_t N = 1; N <= FNodeCount; ++N) AFn(FEntries[N - 1]);
  }
  // Every entry filed, through AFn(THashEntry&): it may change the entry, or return false to
  // have it unfiled. Chains keep their order.
  template <typename F>
  void FilterEntries(F AFn) {
    EnsureChains();
    KeepEntries();
    for (size_t I = 0; I < FSlotCount; ++I) {
      uint32_t* S = &Slots()[I];
      while (*S) {
        const uint32_t N = *S;
        TNode& Nd = Node(N);
        if (AFn(FEntries[N - 1])) {
          S = &Nd.Next;
        } else {
          *S = Nd.Next;
          FreeNode(N);
        }
      }
    }
  }
  // Drops every entry; the slots and nodes go too, so a cleared table is as cheap as a new one.
  void ClearBuckets();

  bool FFound = false;

 private:
  // A node of a chain. Chains run from the newest node to the oldest. Next and the slots hold a
  // node number (position + 1); 0 ends a chain. The entry is kept apart (EntryOf).
  struct TNode {
    uint32_t Hash;
    uint32_t Next;
  };
  // A list files its positions in order, so node N usually holds entry N - 1: the entries are
  // then not kept at all, and a sheet of a million cells saves their 4 MB. The first entry filed
  // out of that order (or a renumbering) makes the table keep them from then on.
  THashEntry EntryOf(uint32_t N) const { return FEntries.empty() ? static_cast<THashEntry>(N - 1) : FEntries[N - 1]; }
  void SetEntry(uint32_t N, THashEntry AEntry);
  // Makes the table keep its entries (for a change of them).
  void KeepEntries();
  // Node chunks: 16, 16, 32, ... 131072 nodes (262144 nodes in all), then chunks of 2 MiB: a
  // table of a few entries holds a few nodes, nodes never move, and the big chunks may be backed
  // by huge pages.
  static constexpr uint32_t kFirstChunk = 16;
  static constexpr uint32_t kGrowingChunks = 15;
  static constexpr uint32_t kGrowEnd = kFirstChunk << (kGrowingChunks - 1);
  static constexpr uint32_t kBigChunk = static_cast<uint32_t>(kHugePageSize / sizeof(TNode));
  static constexpr uint32_t kFirstSlots = 16;
  // Chunk and place of node position I.
  static uint32_t ChunkOf(uint32_t I) {
    if (I >= kGrowEnd) return kGrowingChunks + (I - kGrowEnd) / kBigChunk;
    return I < kFirstChunk ? 0 : static_cast<uint32_t>(std::bit_width(I / kFirstChunk));
  }
  static uint32_t PlaceIn(uint32_t I, uint32_t AChunk) {
    if (AChunk >= kGrowingChunks) return (I - kGrowEnd) % kBigChunk;
    return AChunk == 0 ? I : I - (kFirstChunk << (AChunk - 1));
  }
  static uint32_t ChunkLength(uint32_t AChunk) {
    return AChunk >= kGrowingChunks ? kBigChunk : AChunk == 0 ? kFirstChunk : kFirstChunk << (AChunk - 1);
  }
  TNode& Node(uint32_t N) {
    const uint32_t C = ChunkOf(N - 1);
    return reinterpret_cast<TNode*>(FNodeChunks[C].get())[PlaceIn(N - 1, C)];
  }
  // The slot heading the chain of AHash: the top bits of a multiplicative mix, as CRC values of
  // short structured keys (cell coordinates) differ little in their low bits.
  uint32_t& SlotOf(uint32_t AHash) { return Slots()[(AHash * 0x9E3779B1u) >> FSlotShift]; }
  uint32_t* Slots() { return reinterpret_cast<uint32_t*>(FSlots.get()); }
  uint32_t NewNode(THashEntry AEntry, uint32_t AHash);
  void FreeNode(uint32_t N);
  // Makes the slot array ACount slots long and refiles every linked node.
  void ResizeSlots(size_t ACount);
  // Links the nodes filed since the last lookup into their chains. Filing a new entry only
  // appends its node: a table filled in one go (a sheet being read) is linked once, when it is
  // first searched, with its slot array made at its final size, and not at all when nobody
  // searches it.
  void EnsureChains() {
    if (FLinkedCount != FNodeCount) LinkPendingNodes();
  }
  void LinkPendingNodes();

  uint32_t FHTableSize;
  TEntryGetKeyProc FOnGetKey;
  TLargeBlock FSlots;
  size_t FSlotCount = 0;
  uint32_t FSlotShift = 32;  // 32 - log2 of the slot count
  std::vector<TLargeBlock> FNodeChunks;
  // Entry of node N at N - 1; empty while every node N holds N - 1 (EntryOf).
  std::vector<THashEntry> FEntries;
  uint32_t FNodeCount = 0;  // nodes made, filed or free
  uint32_t FLiveCount = 0;  // nodes filed
  uint32_t FLinkedCount = 0;  // nodes 1..FLinkedCount are in their chains (or free); the rest wait
  uint32_t FFreeNodes = 0;  // chain of free nodes through Next
  bool FNodesReused = false;  // a free node was filed again: node numbers left filing order
  // Keys are recomputed on every comparison; one scratch buffer keeps that allocation-free.
  mutable std::string FKeyScratch;
};

// The bucket table used as it is: entries are whatever the owner files, keys come from the callback.
class THashTable : public TCustomHashTable {
 public:
  using TCustomHashTable::TCustomHashTable;
  void Add(THashEntry AEntry);
  THashEntry ItemByKey(std::string_view AKey) { return FindEntry(AKey); }
  // Removes the first occurrence of AEntry filed under AKey.
  bool Remove(std::string_view AKey, THashEntry AEntry) { return UnfileEntry(AKey, AEntry); }
  void Clear() { ClearBuckets(); }
};

// Writes the key of an item (as held in the list) into its second argument.
using TItemGetKeyProc = std::function<void(const void* AItem, std::string& AKey)>;

// An ordered list of items (not owned) that can also be found by key. The buckets file positions
// in the list, not the items, so removing an item renumbers every later position.
class THashedList : public TCustomHashTable {
 public:
  // Raises Exception "Bad hash table size !" when AHTableSize is 0.
  THashedList(uint32_t AHTableSize, TItemGetKeyProc AOnItemKey);

  // Appends the item and files its position under the bucket of its key.
  void Add(void* AItem);
  // The item whose key equals AKey, or nullptr; Found() tells whether there was one.
  void* ItemByKey(std::string_view AKey);
  // Its position, or -1.
  int IndexByKey(std::string_view AKey);
  // Removes the item with this key from the list (later items move one place forward) and
  // renumbers every filed position after it. The item itself is not destroyed. Does nothing when
  // no item has the key.
  void RemoveItemByKey(std::string_view AKey);
  // For an item whose key has changed: unfiles Index from the bucket of AOldKey and files it under
  // the item's current key. Raises EListError for a position outside the list.
  void ItemKeyChanged(int Index, std::string_view AOldKey);

  int Count() const { return static_cast<int>(FList.size()); }
  // Raises EListError "List index (N) out of bounds" outside 0..Count-1.
  void* GetItem(int Ind) const;
  // Empties the list and the buckets; the items are not destroyed.
  void Clear();
  // Removes every item APred picks (the others keep their order) and renumbers the filed
  // positions in one walk over the buckets, however many go. Returns the removed items, in list
  // order; they are not destroyed.
  std::vector<void*> ExtractIf(const std::function<bool(const void*)>& APred);
  // Files every item again under its current key: for a change of many keys at once. The keys
  // must stay distinct.
  void Rehash();

 protected:
  void GetEntryKey(THashEntry AEntry, std::string& AKey) const override;

 private:
  TItemGetKeyProc FOnItemKey;
  // In blocks rather than one array: a list of a million items then never holds twice its size
  // while it grows, nor the old array beside the new one.
  std::deque<void*> FList;
};

}  // namespace upd
