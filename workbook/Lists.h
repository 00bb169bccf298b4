#pragma once
// The small lists of the model, the reader and the formula decoder: 8-bit string lists (plain,
// hashed by content, and as a stack) and a pointer list used as a stack.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/HList.h"

namespace upd {

// An ordered list of 8-bit strings.
class TAnsiStringList {
 public:
  TAnsiStringList() = default;
  virtual ~TAnsiStringList() = default;

  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  // EListError "List index (N) out of bounds" outside 0..Count-1.
  const std::string& GetItem(int Index) const;
  void SetItem(int Index, std::string S);
  // Appends S and returns the new Count (the new item's position is Count - 1).
  int Add(std::string S);
  // Removes the item; a position outside the list is ignored.
  void Delete(int Index);
  // First position whose string equals S byte for byte, or -1.
  int IndexOf(std::string_view S) const;
  // Ascending by the user's collation of the texts (decoded through the system ANSI code page).
  void Sort();

 private:
  std::vector<std::string> FItems;
};

// A TAnsiStringList used as a stack; the top is the last item.
class TStringStack : public TAnsiStringList {
 public:
  void Push(std::string AItem) { Add(std::move(AItem)); }
  // The last item, removed. EListError "List index (-1) out of bounds" on an empty stack.
  std::string Pop();
  // The last item. The same error on an empty stack.
  const std::string& Peek() const;
  bool AtLeast(int ACount) const { return Count() >= ACount; }
};

// A list of 8-bit strings that are their own key, found through a bucket table of positions.
// Duplicates are allowed; a lookup finds the one added first.
class THashedStringList {
 public:
  // Raises Exception "Bad hash table size !" when AHTableSize is 0.
  explicit THashedStringList(uint32_t AHTableSize);
  THashedStringList(const THashedStringList&) = delete;
  THashedStringList& operator=(const THashedStringList&) = delete;

  // Empties the list and drops every bucket.
  void Clear();
  // Appends the string and files its position; returns that position.
  int Add(std::string AItem);
  // The string equal to Key, or the empty string when there is none.
  std::string ItemByKey(std::string_view Key);
  // Its position, or -1.
  int IndexByKey(std::string_view Key);
  int Count() const { return FList.Count(); }
  // EListError "List index (N) out of bounds" outside 0..Count-1.
  const std::string& GetItem(int Ind) const { return FList.GetItem(Ind); }

 private:
  TAnsiStringList FList;
  THashTable FHashTable;
};

// An ordered list of pointers, not owned. The base of TStack.
class TOrderedList {
 public:
  virtual ~TOrderedList() = default;
  int Count() const { return static_cast<int>(FList.size()); }
  bool AtLeast(int ACount) const { return Count() >= ACount; }

 protected:
  void PushItem(void* AItem) { FList.push_back(AItem); }
  // EListError "List index (-1) out of bounds" when empty.
  void* PopItem();
  void* PeekItem() const;

 private:
  std::vector<void*> FList;
};

// Last in, first out.
class TStack : public TOrderedList {
 public:
  void Push(void* AItem) { PushItem(AItem); }
  void* Pop() { return PopItem(); }
  void* Peek() const { return PeekItem(); }
};

}  // namespace upd
