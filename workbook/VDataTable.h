#pragma once
// A content-addressed table of packed records: equal records are stored once and items hold the
// position. The font and XF tables keep their records here.

#include <string>
#include <string_view>

#include "workbook/Lists.h"

namespace upd {

class TVirtualDataTable {
 public:
  static constexpr uint32_t kHashTableSize = 16383;

  TVirtualDataTable() : FList(kHashTableSize) {}

  // The position of an equal record, else the record appended.
  int AddItem(const std::string& S);
  // Always appends (reading a file keeps the file's positions, duplicates included).
  int AddItemWithDuplicates(std::string S) { return FList.Add(std::move(S)); }
  // The position of the first equal record, else -1.
  int FindItem(std::string_view S) { return FList.IndexByKey(S); }
  // The position for a record that was AOld and is now ANew: AddItem(ANew) when it changed, else
  // the position of AOld (added when the table no longer has it).
  int ChangeItem(std::string_view AOld, const std::string& ANew);
  // EListError "List index (N) out of bounds" outside the table.
  const std::string& GetItem(int Index) const { return FList.GetItem(Index); }
  int Count() const { return FList.Count(); }
  void Clear() { FList.Clear(); }

 private:
  THashedStringList FList;
};

}  // namespace upd
