#pragma once
// Notes attached to cells. A sheet holds its notes in a TCellComments, which the drawing library
// attaches to the sheet's slot on first need (EnsureCellComments). Like cells, a lookup of a cell
// without a note gives the collection's one temporary note; setting a non-empty text, author or
// run description, or any size, stores it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "workbook/HList.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

class TCellComments;

// Size of a new note box in pixels: two default columns wide, five default rows less 10 high
// (128 x 75 at 96 dpi, 160 x 100 at other resolutions). The measuring constants are fixed once
// at start-up; whoever fixes them sets this too, before any note exists.
uint16_t CellCommentDefaultWidthPx();
uint16_t CellCommentDefaultHeightPx();
void SetCellCommentDefaultSize(uint16_t AWidthPx, uint16_t AHeightPx);

class TCellComment {
 public:
  // Empty text, author and run description, the default size, not stored.
  TCellComment(TCellComments* AOwner, uint16_t ARow, uint16_t AColumn);
  TCellComment(const TCellComment&) = delete;
  TCellComment& operator=(const TCellComment&) = delete;

  uint16_t Row() const { return FRow; }
  uint16_t Column() const { return FColumn; }
  bool Stored() const { return FStored; }

  const std::u16string& Text() const { return FText; }
  void SetText(const std::u16string& AValue);
  const std::u16string& Author() const { return FAuthor; }
  void SetAuthor(const std::u16string& AValue);
  // 8-bit run description, as cells carry it: "first-last(properties);" per run, 1-based.
  const std::string& RichFormat() const { return FRichFormat; }
  void SetRichFormat(const std::string& AValue);
  uint16_t WidthPx() const { return FWidthPx; }
  void SetWidthPx(uint16_t AValue);
  uint16_t HeightPx() const { return FHeightPx; }
  void SetHeightPx(uint16_t AValue);

  // Removes a stored note from its collection and destroys it; the object must not be used
  // afterwards. An unstored note is left as it is.
  void Clear();

  // For notes made by a program. Without a run description one Tahoma 8-point run covers the
  // text. With AddAuthorToText and an author, the text becomes author, ":", a line feed and
  // the text, the author's part in bold and the given runs moved past it.
  void Assign(const std::u16string& AText, const std::u16string& AAuthor, const std::string& ARichFormat,
              bool AddAuthorToText);
  void AssignWithSize(const std::u16string& AText, const std::u16string& AAuthor, const std::string& ARichFormat,
                      uint16_t AWidthPx, uint16_t AHeightPx, bool AddAuthorToText);

 private:
  void StoreSelf();

  TCellComments* FOwner;
  uint16_t FRow;
  uint16_t FColumn;
  bool FStored = false;
  std::u16string FText;
  std::u16string FAuthor;
  std::string FRichFormat;
  uint16_t FWidthPx;
  uint16_t FHeightPx;

  friend class TCellComments;
};

class TCellComments : public TModelPart {
 public:
  static constexpr uint32_t kCommentsHashTableSize = 16383;

  TCellComments();
  ~TCellComments() override;
  TCellComments(const TCellComments&) = delete;
  TCellComments& operator=(const TCellComments&) = delete;

  int Count() const { return FItems.Count(); }
  // Stored notes in storing order; EListError "List index (N) out of bounds" outside 0..Count-1.
  TCellComment* GetItem(int Ind) const;
  // The stored note of the cell, or a new temporary one (the previous temporary one is
  // destroyed). EXLSError EXLS_BADROWCOL for a column above 255.
  TCellComment* GetComment(uint16_t ARow, uint16_t AColumn);
  // The stored note of the cell or nullptr; never creates.
  TCellComment* FindComment(uint16_t ARow, uint16_t AColumn);
  // Text, author, run description, width and height, through the setters (so ADest is stored).
  void Copy(const TCellComment& ASource, TCellComment& ADest);
  // Destroys every note.
  void Clear() override;

  // Row low, row high, column low, column high.
  static void CommentKey(uint16_t ARow, uint16_t AColumn, std::string& AKey);

 private:
  friend class TCellComment;
  void StoreItem(TCellComment* AItem);
  void RemoveItem(TCellComment* AItem);
  void DestroyStored();

  std::unique_ptr<TCellComment> FTmpItem;
  THashedList FItems;
};

// The sheet's notes, attached to the sheet (empty) when it has none yet.
TCellComments& EnsureCellComments(TSheet& ASheet);

// The run description with every run's first and last character moved by ADelta. Text that does
// not read as runs is kept as it is from there on.
std::string ShiftRunDescription(std::string_view ARichFormat, int ADelta);

}  // namespace upd
