#pragma once
// Hashed stores of the model: an ordered list whose items can also be found by a short byte-string
// key. Cells, rows and columns are looked up through these, and the string lists and format tables
// build on the same bucket table, so every table hashes keys the same way.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace upd {

// CRC-32 of the key (reflected polynomial 0xEDB88320) started from the register value 0x0FFFFFFF
// and without the final inversion. Every bucket table of the program hashes with this one rule.
uint32_t HashKeyCrc(std::string_view AKey);
// The bucket a key falls into in a table of ATableSize buckets (ATableSize > 0).
uint32_t BucketOfKey(std::string_view AKey, uint32_t ATableSize);

// What a bucket files: a pointer-sized value whose meaning belongs to the subclass (a position).
using THashEntry = std::intptr_t;
// Writes the key of an entry into its second argument.
using TEntryGetKeyProc = std::function<void(THashEntry AEntry, std::string& AKey)>;

// A bucket table of entries. Each entry is filed as a node (the entry, the full hash of its key
// and the link to the next node of its bucket) in one array, so filing allocates nothing per
// entry and a lookup compares hashes before it asks for any key. The bucket slots (the first node
// of each bucket) come in pages that are made when the first entry falls into them: a sheet has
// three tables of 131071 slots, most sheets leave two of them empty, and a sheet of a few cells
// touches a few pages only.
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
  // Whether any slot page exists yet (the first entry filed makes one).
  bool HasBucketSlots() const { return FHBuckets != nullptr; }
  // Heap bytes of the slot pages and the node array (for memory measurements).
  size_t BucketBytes() const;

 protected:
  // The key of an entry; the default asks FOnGetKey.
  virtual void GetEntryKey(THashEntry AEntry, std::string& AKey) const;

  // First entry (in filing order) in the bucket of AKey whose key equals AKey byte for byte;
  // sets FFound.
  THashEntry FindEntry(std::string_view AKey);
  // Files AEntry under the bucket of AKey, after the entries already there.
  void FileEntry(std::string_view AKey, THashEntry AEntry);
  // Removes the first occurrence of AEntry from the bucket of AKey; false when it is not there.
  bool UnfileEntry(std::string_view AKey, THashEntry AEntry);
  // Every node's entry, for renumbering (removed entries too: their nodes wait for reuse and
  // their entries are never read again).
  template <typename F>
  void ForEachEntry(F AFn) {
    for (TNode& N : FNodes) AFn(N.Entry);
  }
  // Every entry filed, through AFn(THashEntry&): it may change the entry, or return false to
  // have it unfiled. Chains keep their order.
  template <typename F>
  void FilterEntries(F AFn) {
    if (!FHBuckets) return;
    for (size_t P = 0; P < FPageCount; ++P) {
      if (!FHBuckets[P]) continue;
      for (uint32_t I = 0; I < kPageSize; ++I) {
        uint32_t* S = &FHBuckets[P][I];
        while (*S) {
          const uint32_t N = *S;
          TNode& Node = FNodes[N - 1];
          if (AFn(Node.Entry)) {
            S = &Node.Next;
          } else {
            *S = Node.Next;
            Node.Next = FFreeNodes;
            FFreeNodes = N;
          }
        }
      }
    }
  }
  // Drops every entry; the slot pages go too, so a cleared table is as cheap as a new one.
  void ClearBuckets();

  bool FFound = false;

 private:
  static constexpr uint32_t kPageBits = 10;
  static constexpr uint32_t kPageSize = 1u << kPageBits;
  // A node of a bucket's chain; Next and the slots hold node position + 1 (0: none).
  struct TNode {
    THashEntry Entry;
    uint32_t Hash;
    uint32_t Next;
  };
  // The slot of the bucket of AHash; nullptr when its page does not exist and ACreate is false.
  uint32_t* Slot(uint32_t AHash, bool ACreate);
  uint32_t NewNode(THashEntry AEntry, uint32_t AHash);

  // Slot pages by page number; a page is nullptr until an entry falls into it.
  std::unique_ptr<std::unique_ptr<uint32_t[]>[]> FHBuckets;
  uint32_t FHTableSize;
  TEntryGetKeyProc FOnGetKey;
  std::vector<TNode> FNodes;
  // Nodes given back by UnfileEntry, reused before the array grows (position + 1; 0: none).
  uint32_t FFreeNodes = 0;
  size_t FPageCount = 0;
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
  std::vector<void*> FList;
};

}  // namespace upd
