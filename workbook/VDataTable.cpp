/*
 * Looks for an equal record before appending, so adding or changing a record yields the position
 * of one already held.
 */
#include "workbook/VDataTable.h"

namespace upd {

int TVirtualDataTable::AddItem(const std::string& S) {
  int Pos = FList.IndexByKey(S);
  return Pos >= 0 ? Pos : FList.Add(S);
}

int TVirtualDataTable::ChangeItem(std::string_view AOld, const std::string& ANew) {
  if (ANew != AOld) return AddItem(ANew);
  int Pos = FindItem(AOld);
  return Pos >= 0 ? Pos : AddItem(ANew);
}

}  // namespace upd
