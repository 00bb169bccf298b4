/*
 * Builds the link table from raw record bodies and turns references held as positions into text.
 * SUPBOOK bodies become documents, EXTERNSHEET bodies become entries that pick a document by
 * position and a span of its sheets, and EXTERNNAME and NAME bodies become names. Order of calls
 * matters: an external name goes to the document that stands last, and a name's definition is
 * resolved against entries already added. Formulas refer to entries and names by position, so both
 * lists only grow until they are cleared. CompileLinkText walks from entry to document to sheet or
 * name, checking each position on the way.
 */
#include "formulas/XLSLinkTable.h"

#include <algorithm>

#include "formulas/A1Text.h"
#include "records/RecordCursor.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"

namespace upd {

namespace {

[[noreturn]] void RaiseInvalidLinkTable() { throw EXLSError(EXLS_INVALIDLINKTABLE); }

// The characters of a BIFF8 string whose count and option byte have been read.
bool ReadCharacters(TRecordCursor& ACursor, size_t ACharCount, bool AWide, std::u16string& AText) {
  AText.clear();
  return ACursor.ReadChars(ACharCount, AWide, AText);
}

// A string with a 16-bit character count and an option byte (bit 0: 16-bit characters).
bool ReadUnicodeString(TRecordCursor& ACursor, std::u16string& AText, bool* AIs8Bit = nullptr) {
  // The count is in characters, not bytes: a count of 5 takes 5 bytes of text when bit 0 of the
  // options is clear and 10 when it is set.
  uint16_t Count = 0;
  uint8_t Options = 0;
  if (!ACursor.ReadWord(Count) || !ACursor.ReadByte(Options)) return false;
  const bool Wide = (Options & 0x01) != 0;
  if (AIs8Bit) *AIs8Bit = !Wide;
  return ReadCharacters(ACursor, Count, Wide, AText);
}

// Packs a UTF-16 name into a byte string, low byte first, so that an 8-bit string list can hold it
// without loss: U+0436 becomes the bytes 36 04. GetSheetName reverses this, so both must keep the
// same byte order.
std::string SheetNameKey(const std::u16string& AName) {
  std::string Key;
  Key.reserve(AName.size() * 2);
  for (char16_t C : AName) {
    Key += static_cast<char>(C & 0xFF);
    Key += static_cast<char>(C >> 8);
  }
  return Key;
}

// Copies each byte to one 16-bit character with no code page conversion, so the input has to be
// plain ASCII, as cell references are.
std::u16string Widen(const std::string& AAscii) { return std::u16string(AAscii.begin(), AAscii.end()); }

bool IsLetter(char16_t C) { return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Built-in names

std::u16string BuiltInNameText(TXLSBuiltInName ABuiltInName) {
  switch (ABuiltInName) {
    case binNoName: return u"";
    case binConsolidateArea: return u"Consolidate_Area";
    case binAutoOpen: return u"Auto_Open";
    case binAutoClose: return u"Auto_Close";
    case binExtract: return u"Extract";
    case binDatabase: return u"Database";
    case binCriteria: return u"Criteria";
    case binPrintArea: return u"Print_Area";
    case binPrintTitles: return u"Print_Titles";
    case binRecorder: return u"Recorder";
    case binDataForm: return u"Data_From";
    case binAutoActivate: return u"Auto_Activate";
    case binAutoDeactivate: return u"Auto_Deactivate";
    case binSheetTitle: return u"Sheet_Title";
    case binFilterDatabase: return u"_FilterDatabase";
  }
  // Reached only for a value that is not one of the enumerators.
  return u"";
}

// File codes start at 0 while the enumeration keeps 0 for binNoName, hence the shift by one: code
// 6 gives 7, binPrintArea, and code 13 gives 14, binFilterDatabase. This depends on the order of
// the enumerators.
TXLSBuiltInName BuiltInNameFromCode(int ACode) {
  if (ACode < 0 || ACode > 13) return binNoName;
  return static_cast<TXLSBuiltInName>(ACode + 1);
}

// ---------------------------------------------------------------------------------------------
// Encoded document paths

std::u16string DecodeSupbookPath(const std::u16string& AName, bool AIs8Bit) {
  // A leading 0x01 marks the encoded form; without it the name is already readable text.
  if (AName.empty() || AName[0] != 0x01) {
    std::u16string Out = AName;
    if (AIs8Bit) std::replace(Out.begin(), Out.end(), char16_t{0x03}, u'|');
    return Out;
  }
  const std::u16string S = AName.substr(1);
  std::u16string Out;
  // The marker has been cut off, so a 0x01 met here introduces a volume or a UNC path. Example: 01
  // 01 "C" "dir" 03 "b.xls" becomes C:\dir\b.xls, and 01 01 "@" "srv" 03 "x" becomes \\srv\x.
  for (size_t I = 0; I < S.size(); ++I) {
    const char16_t C = S[I];
    if (C == 0x01 && I + 1 < S.size() && S[I + 1] == u'@') {
      Out += u"\\\\";
      ++I;
    } else if (C == 0x01 && I + 1 < S.size() && IsLetter(S[I + 1])) {
      Out += S[I + 1];
      Out += u':';
      // The separator after the colon is not stored in the file, so it is added here, but only
      // when more text follows: a lone volume gives "C:".
      if (I + 2 < S.size()) Out += u'\\';
      ++I;
    } else if (C == 0x02 || C == 0x03) {
      Out += u'\\';
    } else {
      // This also takes a 0x01 followed by neither "@" nor a letter, which is copied unchanged.
      Out += C;
    }
  }
  if (!Out.empty() && Out.back() == u'\\') Out.pop_back();
  return Out;
}

// ---------------------------------------------------------------------------------------------
// TXLSLinkName

TXLSLinkName::TXLSLinkName() : FArea(std::make_unique<TRangeRects>()) {}

// ---------------------------------------------------------------------------------------------
// TXLSLinkDocument

void TXLSLinkDocument::AddSheetName(const std::u16string& ASheetName) {
  std::string Key = SheetNameKey(ASheetName);
  if (FSheetNames.IndexOf(Key) < 0) FSheetNames.Add(std::move(Key));
}

// 0xFFFF means "not found", so a sheet at that position or beyond cannot be reported and counts as
// not found too.
uint16_t TXLSLinkDocument::GetSheetIndex(const std::u16string& ASheetName) const {
  const int I = FSheetNames.IndexOf(SheetNameKey(ASheetName));
  return I < 0 || I >= 0xFFFF ? 0xFFFF : static_cast<uint16_t>(I);
}

std::u16string TXLSLinkDocument::GetSheetName(int Index) const {
  const std::string& Key = FSheetNames.GetItem(Index);
  // Each character takes two bytes of the key, so the character count is half the key's size.
  return DecodeChars({reinterpret_cast<const uint8_t*>(Key.data()), Key.size()}, Key.size() / 2, true);
}

TXLSLinkName* TXLSLinkDocument::AddName(const std::u16string& AName, const TRangeRects* AArea,
                                        TXLSBuiltInName ABuiltInName, uint16_t ASheetIndex) {
  auto Name = std::make_unique<TXLSLinkName>();
  Name->SetName(ABuiltInName == binNoName ? AName : BuiltInNameText(ABuiltInName));
  if (AArea) Name->Area()->AddRangeRects(*AArea);
  Name->SetBuiltInName(ABuiltInName);
  Name->SetSheetIndex(ASheetIndex);
  return AddNameObject(std::move(Name));
}

// Takes ownership. The list stores pointers, so the returned one stays valid while more names are
// added, until ClearData or the end of the document.
TXLSLinkName* TXLSLinkDocument::AddNameObject(std::unique_ptr<TXLSLinkName> ANewName) {
  FNames.push_back(std::move(ANewName));
  return FNames.back().get();
}

TXLSLinkName* TXLSLinkDocument::GetName(int Index) const {
  if (Index < 0 || Index >= NamesCount()) throw EListError::OutOfBounds(Index);
  return FNames[static_cast<size_t>(Index)].get();
}

uint16_t TXLSLinkDocument::GetNameIndex(const std::u16string& AName) const {
  for (size_t I = 0; I < FNames.size() && I < 0xFFFF; ++I)
    if (FNames[I]->Name() == AName) return static_cast<uint16_t>(I);
  return 0xFFFF;
}

std::u16string TXLSLinkDocument::GetNameArea(int Index) const {
  const TXLSLinkName* Name = GetName(Index);
  std::u16string Prefix;
  // A name without a sheet has index 0xFFFF, which normally lies beyond the sheet count, so its
  // rectangles are written without a prefix.
  if (Name->SheetIndex() < SheetsCount()) Prefix = u"'" + GetSheetName(Name->SheetIndex()) + u"'!";
  std::u16string Out;
  for (int I = 0; I < Name->Area()->RectsCount(); ++I) {
    TRangeRect R;
    Name->Area()->GetRect(I, R);
    if (I > 0) Out += u',';
    Out += Prefix;
    Out += Widen(CellRefText(R.RowFrom, R.ColumnFrom, R.RelativeFlags & 0x02, R.RelativeFlags & 0x01));
    // A single cell is written as one reference, a larger rectangle as two corners joined by ":".
    // Flag bits 0x02 and 0x01 go with the first corner, 0x08 and 0x04 with the second.
    if (R.RowFrom != R.RowTo || R.ColumnFrom != R.ColumnTo)
      Out += u':' + Widen(CellRefText(R.RowTo, R.ColumnTo, R.RelativeFlags & 0x08, R.RelativeFlags & 0x04));
  }
  return Out;
}

// The local and add-in flags and the raw record body are left as they were. Pointers obtained from
// GetName are invalid afterwards.
void TXLSLinkDocument::ClearData() {
  FSheetNames.Clear();
  FNames.clear();
  FDocumentName.clear();
}

// ---------------------------------------------------------------------------------------------
// TXLSLinkTable

TXLSLinkTable::TXLSLinkTable() { MakeLocalDocument(); }

TXLSLinkTable::~TXLSLinkTable() = default;

// The list owns the document and FLocalDocument only points at it. The pointer stays right when
// AddSupbook reorders the list, because the owning pointers move and the object does not.
void TXLSLinkTable::MakeLocalDocument() {
  auto Local = std::make_unique<TXLSLinkDocument>();
  Local->SetIsLocal(true);
  FLocalDocument = Local.get();
  FXLSLinkDocuments.push_back(std::move(Local));
}

// The documents are freed first, so FLocalDocument dangles until it is reset; a new local document
// must follow at once because other methods use the pointer without a null check.
void TXLSLinkTable::Clear() {
  FXLSLinkDocuments.clear();
  FLinkTableItems.clear();
  FLocalDocument = nullptr;
  MakeLocalDocument();
}

void TXLSLinkTable::ClearLocalDocumentData() {
  FLocalDocument->ClearData();
  FLocalDocument->SetIsLocal(true);
}

// Searched on each call, not stored, because AddSupbook can move the local document.
uint16_t TXLSLinkTable::LocalDocumentIndex() const {
  for (size_t I = 0; I < FXLSLinkDocuments.size() && I < 0xFFFF; ++I)
    if (FXLSLinkDocuments[I].get() == FLocalDocument) return static_cast<uint16_t>(I);
  return 0xFFFF;
}

TXLSLinkDocument* TXLSLinkTable::GetDocument(int Index) const {
  if (Index < 0 || Index >= DocumentsCount()) throw EListError::OutOfBounds(Index);
  return FXLSLinkDocuments[static_cast<size_t>(Index)].get();
}

PLinkTableItem TXLSLinkTable::GetItem(int Index) const {
  if (Index < 0 || Index >= ItemsCount()) throw EListError::OutOfBounds(Index);
  return FLinkTableItems[static_cast<size_t>(Index)].get();
}

void TXLSLinkTable::AddSupbook(std::string_view SupbookRawData) {
  TRecordCursor Cursor(SupbookRawData);
  uint16_t SheetCount = 0;
  if (!Cursor.ReadWord(SheetCount)) RaiseInvalidLinkTable();
  // Cannot throw: the word just read proves that at least two bytes are there.
  const std::string_view Rest = SupbookRawData.substr(2);

  if (Rest == std::string_view("\x01\x04", 2)) {
    // This workbook: its document goes to the position of this SUPBOOK among the documents. The
    // local document is taken out wherever it stands and put last, so a second such record
    // cannot drop another document.
    auto It = std::find_if(FXLSLinkDocuments.begin(), FXLSLinkDocuments.end(),
                           [this](const auto& D) { return D.get() == FLocalDocument; });
    // Moves the local document to the end and keeps the order of the others. Example: the table
    // starts as [local], another workbook makes it [local, book], and this record then makes it
    // [book, local], matching the file order that EXTERNSHEET entries count by.
    if (It != FXLSLinkDocuments.end()) std::rotate(It, It + 1, FXLSLinkDocuments.end());
    return;
  }

  auto Document = std::make_unique<TXLSLinkDocument>();
  // The add-in document has neither path nor sheets; it exists to hold its position and the
  // external names that follow.
  if (Rest == std::string_view("\x01\x3A", 2)) {
    Document->SetIsAddin(true);
    FXLSLinkDocuments.push_back(std::move(Document));
    return;
  }

  // Another workbook: its path, then its sheet names up to the end of the body.
  Document->SetRawData(std::string(SupbookRawData));
  std::u16string Path;
  bool PathIs8Bit = false;
  if (!ReadUnicodeString(Cursor, Path, &PathIs8Bit)) RaiseInvalidLinkTable();
  Document->SetDocumentName(DecodeSupbookPath(Path, PathIs8Bit));
  // The sheet count at the start of the body is not used; names are read until the bytes run out,
  // and a partial one raises. The document joins the list only after the loop, so a failure adds
  // nothing.
  while (!Cursor.AtEnd()) {
    std::u16string SheetName;
    if (!ReadUnicodeString(Cursor, SheetName)) RaiseInvalidLinkTable();
    Document->AddSheetName(SheetName);
  }
  FXLSLinkDocuments.push_back(std::move(Document));
}

void TXLSLinkTable::AddExternsheet(std::string_view ExternsheetRawData) {
  TRecordCursor Cursor(ExternsheetRawData);
  uint16_t Count = 0;
  // A body too short for the count adds no entries and raises nothing, unlike one whose entries
  // are cut short.
  if (!Cursor.ReadWord(Count)) return;
  // The declared count is trusted only once the bytes for it are known to be there.
  if (Cursor.Remaining() < 6 * static_cast<size_t>(Count)) RaiseInvalidLinkTable();
  // Each entry is three words, so a count of 2 needs 12 bytes. Entries of a further record are
  // appended after those already there. Document and sheet numbers are stored unchecked here;
  // CompileLinkText checks them when an entry is used.
  for (uint16_t I = 0; I < Count; ++I) {
    auto Item = std::make_unique<TLinkTableItem>();
    if (!Cursor.ReadWord(Item->Document) || !Cursor.ReadWord(Item->SheetFrom) || !Cursor.ReadWord(Item->SheetTo))
      RaiseInvalidLinkTable();
    FLinkTableItems.push_back(std::move(Item));
  }
}

void TXLSLinkTable::AddExternname(std::string_view ExternnameRawData) {
  // The local document is always in the list, so fewer than two documents means no other one has
  // been read that could own the name.
  if (FXLSLinkDocuments.size() < 2) RaiseInvalidLinkTable();
  TRecordCursor Cursor(ExternnameRawData);
  uint16_t SheetIndex = 0;
  uint8_t Length = 0;
  uint8_t Options = 0;
  std::u16string Text;
  if (!Cursor.Skip(2) || !Cursor.ReadWord(SheetIndex) || !Cursor.Skip(2) || !Cursor.ReadByte(Length) ||
      !Cursor.ReadByte(Options) || !ReadCharacters(Cursor, Length, (Options & 0x01) != 0, Text))
    RaiseInvalidLinkTable();
  auto Name = std::make_unique<TXLSLinkName>();
  Name->SetName(std::move(Text));
  Name->SetSheetIndex(SheetIndex);
  // The whole body is kept, including what follows the name text, which is not decoded here.
  Name->SetRawData(std::string(ExternnameRawData));
  FXLSLinkDocuments.back()->AddNameObject(std::move(Name));
}

void TXLSLinkTable::AddName(std::string_view NameRawData) {
  auto Name = std::make_unique<TXLSLinkName>();
  Name->SetRawData(std::string(NameRawData));
  // Appended before parsing: its position is the name index formulas use, parsed or not.
  TXLSLinkName* Added = FLocalDocument->AddNameObject(std::move(Name));
  ParseNameData(*Added);
}

bool TXLSLinkTable::ParseNameData(TXLSLinkName& AName) {
  // Sheet and area are reset first, so a body that is rejected or raises part way leaves no sheet
  // from an earlier parse.
  AName.SetSheetIndex(0xFFFF);
  AName.Area()->ClearRects();
  // A view into the string AName owns, so the raw data must not be replaced while parsing.
  const std::string_view Data = AName.RawData();
  TRecordCursor Cursor(Data);

  uint16_t Options = 0;
  if (!Cursor.ReadWord(Options)) RaiseInvalidLinkTable();
  // Leaves before the text is read, so a name with other options has no sheet or area but still
  // holds its position.
  if (Options != 0 && Options != 0x0020) return false;
  const bool BuiltIn = Options == 0x0020;

  uint8_t Length = 0;
  uint16_t DefinitionLength = 0;
  uint8_t StringOptions = 0;
  std::u16string Text;
  if (!Cursor.Skip(1) || !Cursor.ReadByte(Length) || !Cursor.ReadWord(DefinitionLength) || !Cursor.Skip(8) ||
      !Cursor.ReadByte(StringOptions) || !ReadCharacters(Cursor, Length, (StringOptions & 0x01) != 0, Text))
    RaiseInvalidLinkTable();
  // A built-in name stores its code as the first character of the text; the readable text comes
  // from the table.
  if (BuiltIn) {
    const TXLSBuiltInName Kind = Text.empty() ? binNoName : BuiltInNameFromCode(Text[0]);
    AName.SetBuiltInName(Kind);
    Text = BuiltInNameText(Kind);
  }
  AName.SetName(std::move(Text));

  // The definition: only references to cells and areas of sheets are taken; anything else ends
  // the scan.
  const std::string_view Definition = Data.substr(Cursor.Position(), DefinitionLength);
  TRecordCursor Tokens(Definition);
  // A skip that does not fit fails the reads after it, which ends the scan.
  if (!Definition.empty() && static_cast<uint8_t>(Definition[0]) == 0x29) static_cast<void>(Tokens.Skip(3));
  int Operands = 0;
  uint16_t SheetIndex = 0xFFFF;
  for (;;) {
    uint8_t Ptg = 0;
    if (!Tokens.ReadByte(Ptg)) break;
    uint16_t Item = 0, RowFrom = 0, RowTo = 0, ColumnFrom = 0, ColumnTo = 0;
    // The three codes share one layout: entry number, row, column. A single cell is stored as a
    // rectangle whose corners are equal.
    if (Ptg == 0x3A || Ptg == 0x5A || Ptg == 0x7A) {
      if (!Tokens.ReadWord(Item) || !Tokens.ReadWord(RowFrom) || !Tokens.ReadWord(ColumnFrom)) break;
      RowTo = RowFrom;
      ColumnTo = ColumnFrom;
    } else if (Ptg == 0x3B || Ptg == 0x5B || Ptg == 0x7B) {
      if (!Tokens.ReadWord(Item) || !Tokens.ReadWord(RowFrom) || !Tokens.ReadWord(RowTo) ||
          !Tokens.ReadWord(ColumnFrom) || !Tokens.ReadWord(ColumnTo))
        break;
    } else {
      break;
    }
    // Entries must therefore be loaded before the names that use them; a number past the list is
    // treated as malformed data.
    if (Item >= FLinkTableItems.size()) RaiseInvalidLinkTable();
    ++Operands;
    if (Operands == 1) {
      // Only a reference into this workbook places the name on one of its sheets; a name that
      // points into another workbook must not become a range of the local sheet with the same
      // position.
      const TLinkTableItem& Entry = *FLinkTableItems[Item];
      if (Entry.Document == LocalDocumentIndex()) SheetIndex = Entry.SheetFrom;
    }
    // Only the low byte of a column word is the column; BIFF8 keeps the relative flags in the high
    // bits, so 0xC002 gives column 2.
    AName.Area()->AddRect(RowFrom, RowTo, static_cast<uint8_t>(ColumnFrom & 0xFF), static_cast<uint8_t>(ColumnTo & 0xFF));
    // From the second operand on, a union operator follows each.
    if (Operands >= 2) static_cast<void>(Tokens.Skip(1));
  }
  // The first operand alone decides the sheet, even if later ones lie on another. The area keeps
  // the rectangles read before the scan stopped.
  AName.SetSheetIndex(SheetIndex);
  return SheetIndex != 0xFFFF;
}

bool TXLSLinkTable::CompileLinkText(TXLSLinkParameters& Link) const {
  Link.LinkText.clear();
  std::u16string DocumentText, SheetText, NameText;
  switch (Link.LinkType) {
    case tlSheet:
    case tlExternalName: {
      if (Link.ExternSheetIndex >= FLinkTableItems.size()) RaiseInvalidLinkTable();
      const TLinkTableItem& Entry = *FLinkTableItems[Link.ExternSheetIndex];
      if (Entry.Document >= FXLSLinkDocuments.size()) RaiseInvalidLinkTable();
      const TXLSLinkDocument& Document = *FXLSLinkDocuments[Entry.Document];
      DocumentText = Document.DocumentName();
      if (Link.LinkType == tlSheet) {
        // Both ends of the span are checked, as either may lie outside the document's sheet list.
        if (Entry.SheetFrom >= Document.SheetsCount() || Entry.SheetTo >= Document.SheetsCount())
          RaiseInvalidLinkTable();
        SheetText = Document.GetSheetName(Entry.SheetFrom);
        if (Entry.SheetTo != Entry.SheetFrom) SheetText += u':' + Document.GetSheetName(Entry.SheetTo);
      } else {
        if (Link.NameIndex >= Document.NamesCount()) RaiseInvalidLinkTable();
        NameText = Document.GetName(Link.NameIndex)->Name();
      }
      break;
    }
    case tlName:
      if (Link.NameIndex >= FLocalDocument->NamesCount()) RaiseInvalidLinkTable();
      NameText = FLocalDocument->GetName(Link.NameIndex)->Name();
      break;
    default:
      return false;
  }

  std::u16string Text = DocumentText;
  // Only the file part of the path goes in brackets. For C:\dir\book.xls the last backslash is at
  // 6, so FileStart is 7 and sheet Data gives C:\dir\[book.xls]Data.
  if (Link.LinkType == tlSheet) {
    if (!DocumentText.empty()) {
      const size_t Slash = DocumentText.rfind(u'\\');
      const size_t FileStart = Slash == std::u16string::npos ? 0 : Slash + 1;
      Text = DocumentText.substr(0, FileStart) + u"[" + DocumentText.substr(FileStart) + u"]";
    }
    Text += SheetText;
  }
  // One pair of quotes encloses path and sheets together. The "!" is added only between a document
  // and its name; a sheet reference ends at the closing quote. For tlName, and for an add-in's
  // names, Text is empty and the name stands alone.
  if (!Text.empty()) {
    Text = u"'" + Text + u"'";
    if (Link.LinkType == tlExternalName) Text += u'!';
  }
  // Finding a space proves the name is not empty, so front() is valid; the order of the two tests
  // matters.
  if (NameText.find(u' ') != std::u16string::npos && NameText.front() != u'\'')
    NameText = u"'" + NameText + u"'";
  Link.LinkText = Text + NameText;
  return true;
}

// The workbook's slot takes ownership, and later calls return the table already attached, with its
// contents.
TXLSLinkTable& EnsureLinkTable(TWorkbook& AWorkbook) {
  if (!AWorkbook.LinkTable()) AWorkbook.LinkTableSlot().Attach(std::make_unique<TXLSLinkTable>());
  return *AWorkbook.LinkTable();
}

}  // namespace upd
