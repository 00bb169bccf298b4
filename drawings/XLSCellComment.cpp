/*
 * Finds, creates and frees the notes of a sheet's cells, and edits the run descriptions that go
 * with their text. A lookup yields a stored note or the one in FTmpItem; the note's setters call
 * back into the collection, which then moves it from FTmpItem into FItems. FItems finds notes by a
 * key built from row and column, so these stay fixed for a note's life. A pointer to an unstored
 * note must be used before the next lookup of a cell without one, which destroys it.
 */
#include "drawings/XLSCellComment.h"

#include "platform/SysUtils.h"
#include "workbook/XLSError.h"

namespace upd {

namespace {
// 96 dpi values until start-up says otherwise.
uint16_t GDefaultWidthPx = 128;
uint16_t GDefaultHeightPx = 75;

// Reads a run boundary: up to 9 decimal digits (more cannot be a character position).
bool ReadNumber(std::string_view S, size_t& APos, long long& AValue) {
  size_t Start = APos;
  AValue = 0;
  while (APos < S.size() && S[APos] >= '0' && S[APos] <= '9' && APos - Start < 9) AValue = AValue * 10 + (S[APos++] - '0');
  // A tenth digit fails the read instead of splitting the number. APos may have moved even on
  // failure, so callers pass a copy.
  return APos > Start && (APos >= S.size() || S[APos] < '0' || S[APos] > '9');
}
}  // namespace

uint16_t CellCommentDefaultWidthPx() { return GDefaultWidthPx; }
uint16_t CellCommentDefaultHeightPx() { return GDefaultHeightPx; }
// Notes take these values in their constructor, so a later call leaves existing notes at their old
// size.
void SetCellCommentDefaultSize(uint16_t AWidthPx, uint16_t AHeightPx) {
  GDefaultWidthPx = AWidthPx;
  GDefaultHeightPx = AHeightPx;
}

// With ADelta 5, "1-2(size:8);" becomes "6-7(size:8);".
std::string ShiftRunDescription(std::string_view ARichFormat, int ADelta) {
  std::string Out;
  size_t Pos = 0;
  while (Pos < ARichFormat.size()) {
    // Pos moves only once a whole run has been accepted, so a break leaves the unreadable run
    // complete for the final append.
    size_t P = Pos;
    long long First = 0;
    long long Last = 0;
    if (!ReadNumber(ARichFormat, P, First) || P >= ARichFormat.size() || ARichFormat[P] != '-') break;
    ++P;
    if (!ReadNumber(ARichFormat, P, Last) || P >= ARichFormat.size() || ARichFormat[P] != '(') break;
    // The pair is searched for, so a ")" without a semicolon after it does not end the run.
    const size_t Close = ARichFormat.find(");", P);
    if (Close == std::string_view::npos) break;
    Out += std::to_string(First + ADelta) + "-" + std::to_string(Last + ADelta);
    Out += ARichFormat.substr(P, Close + 2 - P);
    Pos = Close + 2;
  }
  Out += ARichFormat.substr(Pos);
  return Out;
}

// ---------------------------------------------------------------------------------------------
// TCellComment

TCellComment::TCellComment(TCellComments* AOwner, uint16_t ARow, uint16_t AColumn)
    : FOwner(AOwner),
      FRow(ARow),
      FColumn(AColumn),
      FWidthPx(CellCommentDefaultWidthPx()),
      FHeightPx(CellCommentDefaultHeightPx()) {}

void TCellComment::StoreSelf() {
  if (!FStored && FOwner) FOwner->StoreItem(this);
}

void TCellComment::SetText(const std::u16string& AValue) {
  FText = AValue;
  // Emptying the text of a stored note does not remove it; only Clear does.
  if (!AValue.empty()) StoreSelf();
}

void TCellComment::SetAuthor(const std::u16string& AValue) {
  FAuthor = AValue;
  if (!AValue.empty()) StoreSelf();
}

void TCellComment::SetRichFormat(const std::string& AValue) {
  FRichFormat = AValue;
  if (!AValue.empty()) StoreSelf();
}

void TCellComment::SetWidthPx(uint16_t AValue) {
  FWidthPx = AValue;
  StoreSelf();
}

void TCellComment::SetHeightPx(uint16_t AValue) {
  FHeightPx = AValue;
  StoreSelf();
}

void TCellComment::Clear() {
  // RemoveItem deletes this object, so no member may be touched after the call.
  if (FStored && FOwner) FOwner->RemoveItem(this);
}

// For text "Hi" and author "Ann" with AddAuthorToText, Shift is 5: the default run "1-2" becomes
// "6-7" and follows the bold run "1-5".
void TCellComment::Assign(const std::u16string& AText, const std::u16string& AAuthor, const std::string& ARichFormat,
                          bool AddAuthorToText) {
  std::string Runs = ARichFormat;
  // Empty text gets no default run, as "1-0" would cover nothing.
  if (Runs.empty() && !AText.empty()) Runs = "1-" + std::to_string(AText.size()) + "(font:Tahoma;size:8);";
  SetAuthor(AAuthor);
  std::u16string NewText;
  if (AddAuthorToText && !AAuthor.empty()) {
    // The author, a colon and a line break stand before the text, in bold.
    const int Shift = static_cast<int>(AAuthor.size()) + 2;
    NewText = AAuthor + u":\n" + AText;
    Runs = "1-" + std::to_string(Shift) + "(style:b;font:Tahoma;size:8);" + ShiftRunDescription(Runs, Shift);
  } else {
    NewText = AText;
  }
  SetText(NewText);
  SetRichFormat(Runs);
}

void TCellComment::AssignWithSize(const std::u16string& AText, const std::u16string& AAuthor,
                                  const std::string& ARichFormat, uint16_t AWidthPx, uint16_t AHeightPx,
                                  bool AddAuthorToText) {
  Assign(AText, AAuthor, ARichFormat, AddAuthorToText);
  // The size setters store the note even when text, author and runs are all empty.
  SetWidthPx(AWidthPx);
  SetHeightPx(AHeightPx);
}

// ---------------------------------------------------------------------------------------------
// TCellComments

TCellComments::TCellComments()
    : FItems(kCommentsHashTableSize, [](const void* AItem, std::string& AKey) {
        const auto* C = static_cast<const TCellComment*>(AItem);
        CommentKey(C->Row(), C->Column(), AKey);
      }) {}

TCellComments::~TCellComments() { DestroyStored(); }

void TCellComments::DestroyStored() {
  // The hashed list holds the stored notes by plain pointer; ownership is taken back to free them.
  for (int I = 0; I < FItems.Count(); ++I) std::unique_ptr<TCellComment>(static_cast<TCellComment*>(FItems.GetItem(I)));
  // Drops the pointers to the freed notes, so no later lookup can return one.
  FItems.Clear();
}

void TCellComments::Clear() {
  FTmpItem.reset();
  DestroyStored();
}

// Row 258, column 3 gives the bytes 2, 1, 3, 0. Two full bytes for each number keep the keys of
// different cells distinct.
void TCellComments::CommentKey(uint16_t ARow, uint16_t AColumn, std::string& AKey) {
  AKey.resize(4);
  AKey[0] = static_cast<char>(ARow & 0xFF);
  AKey[1] = static_cast<char>(ARow >> 8);
  AKey[2] = static_cast<char>(AColumn & 0xFF);
  AKey[3] = static_cast<char>(AColumn >> 8);
}

TCellComment* TCellComments::GetItem(int Ind) const { return static_cast<TCellComment*>(FItems.GetItem(Ind)); }

TCellComment* TCellComments::FindComment(uint16_t ARow, uint16_t AColumn) {
  std::string Key;
  CommentKey(ARow, AColumn, Key);
  return static_cast<TCellComment*>(FItems.ItemByKey(Key));
}

TCellComment* TCellComments::GetComment(uint16_t ARow, uint16_t AColumn) {
  if (AColumn > 255) throw EXLSError(EXLS_BADROWCOL);
  if (TCellComment* C = FindComment(ARow, AColumn)) return C;
  // Storing a note empties FTmpItem, so this reset never destroys a stored one.
  FTmpItem.reset();
  FTmpItem = std::make_unique<TCellComment>(this, ARow, AColumn);
  return FTmpItem.get();
}

// Empty source values overwrite those of ADest too.
void TCellComments::Copy(const TCellComment& ASource, TCellComment& ADest) {
  if (&ASource == &ADest) return;
  ADest.SetText(ASource.Text());
  ADest.SetAuthor(ASource.Author());
  ADest.SetRichFormat(ASource.RichFormat());
  ADest.SetWidthPx(ASource.WidthPx());
  ADest.SetHeightPx(ASource.HeightPx());
}

void TCellComments::StoreItem(TCellComment* AItem) {
  // Only the current temporary note can be stored, since ownership is taken from FTmpItem.
  if (!AItem || AItem->FStored || AItem != FTmpItem.get()) return;
  FItems.Add(FTmpItem.release());
  AItem->FStored = true;
}

void TCellComments::RemoveItem(TCellComment* AItem) {
  if (!AItem || !AItem->FStored) return;
  std::string Key;
  CommentKey(AItem->Row(), AItem->Column(), Key);
  // Compares the pointer as well, so another note under the same key is not removed in its place.
  if (FItems.ItemByKey(Key) != AItem) return;
  FItems.RemoveItemByKey(Key);
  // The note is freed at the end of the scope, after the list has let go of it.
  std::unique_ptr<TCellComment> Doomed(AItem);
}

TCellComments& EnsureCellComments(TSheet& ASheet) {
  if (!ASheet.CellComments()) ASheet.CellCommentsSlot().Attach(std::make_unique<TCellComments>());
  return *ASheet.CellComments();
}

}  // namespace upd
