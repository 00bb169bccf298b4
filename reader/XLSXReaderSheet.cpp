// The worksheet parts: cells with their values, formats and formulas; rows, columns, merged
// areas, hyperlinks, the sheet's window; and the notes part a worksheet links to.
//
// A sheet is the bulk of a workbook: its cells are taken one node at a time, their references
// and numbers parsed by hand, and their text collected into buffers reused from cell to cell.

#include <algorithm>
#include <cmath>

#include "drawings/XLSCellComment.h"
#include "formulas/A1Text.h"
#include "formulas/FormulaEval.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "reader/XLSFile.h"
#include "reader/XLSXParse.h"
#include "reader/XLSXReader.h"
#include "workbook/XLSMeasure.h"
#include "workbook/XLSSettings.h"

namespace upd {

using namespace xlsx;

namespace {

enum TCellType : uint8_t { ctNumber, ctShared, ctFormulaText, ctInline, ctBoolean, ctError, ctDate };

TCellType CellTypeOf(std::string_view AType) {
  if (AType == "s") return ctShared;
  if (AType == "str") return ctFormulaText;
  if (AType == "inlineStr") return ctInline;
  if (AType == "b") return ctBoolean;
  if (AType == "e") return ctError;
  if (AType == "d") return ctDate;
  return ctNumber;
}

// Digits at APos (at least one, at most AMax of them); false when there are none.
bool TakeNumber(std::string_view AText, size_t& APos, size_t AMax, int& AValue) {
  const size_t From = APos;
  AValue = 0;
  while (APos < AText.size() && APos - From < AMax && AText[APos] >= '0' && AText[APos] <= '9')
    AValue = AValue * 10 + (AText[APos++] - '0');
  return APos > From;
}

// An ISO 8601 date, date-time or time of day ("2020-01-31", "2020-01-31T12:30:00.5Z",
// "12:30:00") as a date-time; a zone suffix is ignored, as the sheet shows the time written.
bool ParseIsoDateTime(std::string_view AText, double& AValue) {
  AText = TrimBlanks(AText);
  size_t P = 0;
  int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0;
  double Second = 0;
  const bool HasDate = AText.size() >= 10 && AText[4] == '-';
  if (HasDate) {
    if (!TakeNumber(AText, P, 4, Year) || P != 4 || AText[P++] != '-' || !TakeNumber(AText, P, 2, Month) ||
        P >= AText.size() || AText[P++] != '-' || !TakeNumber(AText, P, 2, Day))
      return false;
    if (P < AText.size() && AText[P] == 'T') ++P;
  }
  if (P < AText.size() && AText[P] >= '0' && AText[P] <= '9') {
    if (!TakeNumber(AText, P, 2, Hour) || P >= AText.size() || AText[P++] != ':' || !TakeNumber(AText, P, 2, Minute))
      return false;
    if (P < AText.size() && AText[P] == ':') {
      ++P;
      const size_t From = P;
      while (P < AText.size() && ((AText[P] >= '0' && AText[P] <= '9') || AText[P] == '.')) ++P;
      if (!ParseDouble(AText.substr(From, P - From), Second)) return false;
    }
  } else if (!HasDate) {
    return false;
  }
  if (Hour > 24 || Minute > 59 || Second >= 61) return false;
  double Date = 0;
  if (HasDate && !TryEncodeDate(Year, Month, Day, Date)) return false;
  AValue = Date + (Hour * 3600.0 + Minute * 60.0 + Second) / 86400.0;
  return true;
}

bool IsWordChar(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' || C == '.' || C == '$' ||
         C == '\\' || static_cast<unsigned char>(C) >= 0x80;
}

// A cell reference word of a formula moved by the offsets of a shared formula's cell from its
// first cell; relative parts move, absolute ones ("$") stay; beyond the sheet it becomes #REF!.
// False when the word is no cell reference.
bool ShiftCellRef(std::string_view AWord, int64_t ARows, int64_t AColumns, std::string& AOut) {
  size_t I = 0;
  const bool ColumnAbsolute = I < AWord.size() && AWord[I] == '$';
  if (ColumnAbsolute) ++I;
  const size_t LettersFrom = I;
  while (I < AWord.size() && ((AWord[I] >= 'A' && AWord[I] <= 'Z') || (AWord[I] >= 'a' && AWord[I] <= 'z'))) ++I;
  if (I == LettersFrom || I - LettersFrom > 3) return false;
  const bool RowAbsolute = I < AWord.size() && AWord[I] == '$';
  uint32_t Row = 0, Column = 0;
  if (!ParseCellRef(AWord, Row, Column)) return false;
  int64_t NewRow = Row, NewColumn = Column;
  if (!RowAbsolute) NewRow += ARows;
  if (!ColumnAbsolute) NewColumn += AColumns;
  if (NewRow < 0 || NewRow > kMaxFileRow || NewColumn < 0 || NewColumn > kMaxFileColumn) {
    AOut += "#REF!";
    return true;
  }
  if (ColumnAbsolute) AOut += '$';
  AOut += ColumnLetters(static_cast<unsigned>(NewColumn));
  if (RowAbsolute) AOut += '$';
  AOut += std::to_string(NewRow + 1);
  return true;
}

// Formula text as the model keeps it: cell references moved by (ARows, AColumns), the argument
// separator of function calls made the list separator, and the prefixes newer functions carry
// in the file ("_xlfn.") dropped. String constants, quoted sheet names and bracketed parts pass
// unchanged.
std::string ConvertFormula(std::string_view AText, int64_t ARows, int64_t AColumns, char ASeparator) {
  std::string Out;
  Out.reserve(AText.size() + 8);
  std::string Parens;  // 'f' a function's argument list, 'g' grouping, '{' an array constant
  const bool Shift = ARows != 0 || AColumns != 0;
  size_t I = 0;
  const size_t N = AText.size();
  auto CopyQuoted = [&](char AQuote) {
    Out += AText[I++];
    while (I < N) {
      const char C = AText[I++];
      Out += C;
      if (C == AQuote) {
        if (I < N && AText[I] == AQuote) {
          Out += AText[I++];
          continue;
        }
        break;
      }
    }
  };
  while (I < N) {
    const char C = AText[I];
    if (C == '"' || C == '\'') {
      CopyQuoted(C);
    } else if (C == '[') {
      int Depth = 0;
      do {
        if (AText[I] == '[') ++Depth;
        else if (AText[I] == ']') --Depth;
        Out += AText[I++];
      } while (I < N && Depth > 0);
    } else if (C == '(') {
      const bool Function = !Out.empty() && IsWordChar(Out.back());
      Parens += Function ? 'f' : 'g';
      Out += C;
      ++I;
    } else if (C == '{') {
      Parens += '{';
      Out += C;
      ++I;
    } else if (C == ')' || C == '}') {
      if (!Parens.empty()) Parens.pop_back();
      Out += C;
      ++I;
    } else if (C == ',') {
      Out += !Parens.empty() && Parens.back() == 'f' ? ASeparator : ',';
      ++I;
    } else if (IsWordChar(C)) {
      const size_t From = I;
      while (I < N && IsWordChar(AText[I])) ++I;
      std::string_view Word = AText.substr(From, I - From);
      for (std::string_view Prefix : {"_xlfn.", "_xlws.", "_xludf."})
        if (Word.substr(0, Prefix.size()) == Prefix) Word.remove_prefix(Prefix.size());
      const bool Call = I < N && AText[I] == '(';
      if (Shift && !Call && (C < '0' || C > '9') && ShiftCellRef(Word, ARows, AColumns, Out)) continue;
      Out += Word;
    } else {
      Out += C;
      ++I;
    }
  }
  return Out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void TXLSXReader::NoteCut(TSheet& ASheet, uint32_t ARow, uint32_t AColumn) {
  if (!FSheetCuts.empty() && FSheetCuts.back().SheetIndex == ASheet.Index()) {
    ++FSheetCuts.back().Cells;
    return;
  }
  FSheetCuts.push_back({ASheet.Index(), ASheet.Name(), ARow, AColumn, 1});
}

void TXLSXReader::NoteValueFault(TSheet& ASheet, uint32_t ARow, uint32_t AColumn, std::string_view AValue,
                                 const char* AType) {
  if (!FValueFaults.empty() && FValueFaults.back().SheetIndex == ASheet.Index()) return;
  // Long junk is cut: the cell's name is what the user needs.
  std::string Shown(TrimBlanks(AValue).substr(0, 40));
  FValueFaults.push_back({ASheet.Index(), "лист «" + Utf16ToUtf8(ASheet.Name()) + "»: значение «" + Shown + "» в ячейке " +
                                              ColumnLetters(AColumn) + std::to_string(ARow + 1) + " не читается как " + AType});
}

std::string TXLSXReader::FormulaText(std::string_view AText) const {
  return UnicodeToAnsi(XString(ConvertFormula(AText, 0, 0, XLSListSeparator())), XLSCodePage());
}

void TXLSXReader::ReadWorksheet(TSheet& ASheet, const std::string& APartName) {
  std::unique_ptr<TXmlPart> X = OpenXml(APartName, true);
  if (!X) FPackage->Fail("нет части " + APartName);
  const TRelationships Rels = ReadRelationships(APartName);
  FSharedFormulas.clear();
  const char* kSheetData = X->Intern("sheetData");
  const char* kCols = X->Intern("cols");
  const char* kMergeCell = X->Intern("mergeCell");
  const char* kHyperlink = X->Intern("hyperlink");
  const char* kSheetView = X->Intern("sheetView");
  const char* kMergeCells = X->Intern("mergeCells");
  const char* kHyperlinks = X->Intern("hyperlinks");
  bool SheetViewRead = false;
  while (X->Next()) {
    if (X->Node() != TXmlPart::ndElement) continue;
    const char* N = X->Name();
    if (N == kSheetData) {
      ReadSheetData(*X, ASheet);
    } else if (N == kCols) {
      if (FOptions.ReadColumnFormats) ReadColumns(*X, ASheet);
    } else if (N == kMergeCells || N == kHyperlinks) {
      // The rectangles these name may make cells: a budget of a cell per byte of the sheet.
      FSink.AddAreaBudget(static_cast<int64_t>(std::min<uint64_t>(X->BytesRead(), uint64_t{1} << 40)));
    } else if (N == kMergeCell) {
      ReadMergedCell(*X, ASheet);
    } else if (N == kHyperlink) {
      ReadHyperlink(*X, ASheet, Rels);
    } else if (N == kSheetView && !SheetViewRead) {
      SheetViewRead = true;
      ReadSheetView(*X, ASheet);
    }
  }
  if (FOptions.ReadDrawings)
    for (const auto& [Id, Rel] : Rels)
      if (!Rel.External && Rel.Type == "comments") ReadComments(Rel.Target, ASheet);
}

// The <sheetData> element: one method per element of it. The text of <v> and <f> is collected
// into buffers reused from cell to cell; a cell is put into the sheet at its end tag.
class TXLSXReader::TSheetData {
 public:
  TSheetData(TXLSXReader& AReader, TXmlPart& APart, TSheet& ASheet);
  // The part stands on <sheetData>; it is left on its end tag.
  void Read();

 private:
  void Row();
  void Cell();
  void Value();
  void Formula();
  void InlineString();
  // </c>, or the end of an empty <c/>.
  void EndCell();
  // The cell's value as its type reads it; false when it has none.
  bool TypedValue(Variant& AValue);
  // The formula text of the cell (and its source, when it is to be calculated).
  void KeepFormula(TCell& ACell, bool AHasValue);
  [[noreturn]] void Fail(const std::string& AWhat);

  TXLSXReader& FReader;
  TXmlPart& X;
  TSheet& FSheet;
  TCells* FCells;
  const char* kSheetData;
  const char* kRow;
  const char* kC;
  const char* kV;
  const char* kF;
  const char* kIs;
  const char* kR;
  const char* kS;
  const char* kT;
  const char* kSi;
  const char* kRef;
  const char* kHt;
  const char* kHidden;
  const char* kCustomHeight;
  const char* kCustomFormat;
  const char* kOutlineLevel;

  int64_t FCurrentRow = -1;
  uint32_t FNextColumn = 0;
  // The cell being read.
  bool FInCell = false;
  uint32_t FRow = 0, FColumn = 0, FXF = 0;
  TCellType FType = ctNumber;
  bool FHasValue = false, FHasFormula = false, FHasInline = false;
  std::string FValue, FFormula;
  std::string* FCollect = nullptr;
  std::u16string FInline;
  enum { fkNormal, fkShared, fkArray, fkOther } FFormulaKind = fkNormal;
  uint64_t FSharedIndex = 0;
  bool FHasSharedIndex = false, FHasFormulaRef = false;
};

TXLSXReader::TSheetData::TSheetData(TXLSXReader& AReader, TXmlPart& APart, TSheet& ASheet)
    : FReader(AReader),
      X(APart),
      FSheet(ASheet),
      FCells(ASheet.Cells()),
      kSheetData(X.Intern("sheetData")),
      kRow(X.Intern("row")),
      kC(X.Intern("c")),
      kV(X.Intern("v")),
      kF(X.Intern("f")),
      kIs(X.Intern("is")),
      kR(X.Intern("r")),
      kS(X.Intern("s")),
      kT(X.Intern("t")),
      kSi(X.Intern("si")),
      kRef(X.Intern("ref")),
      kHt(X.Intern("ht")),
      kHidden(X.Intern("hidden")),
      kCustomHeight(X.Intern("customHeight")),
      kCustomFormat(X.Intern("customFormat")),
      kOutlineLevel(X.Intern("outlineLevel")) {}

void TXLSXReader::TSheetData::Fail(const std::string& AWhat) { X.Fail("лист «" + Utf16ToUtf8(FSheet.Name()) + "»: " + AWhat); }

void TXLSXReader::TSheetData::Read() {
  if (X.IsEmptyElement()) return;
  while (X.Next()) {
    switch (X.Node()) {
      case TXmlPart::ndElement: {
        const char* N = X.Name();
        if (N == kC) Cell();
        else if (!FInCell) {
          if (N == kRow) Row();
        } else if (N == kV) Value();
        else if (N == kF) Formula();
        else if (N == kIs) InlineString();
        else X.Skip();  // extensions inside a cell
        break;
      }
      case TXmlPart::ndText:
        if (FCollect) FCollect->append(X.Text());
        break;
      case TXmlPart::ndEnd: {
        const char* N = X.Name();
        if (N == kV || N == kF) FCollect = nullptr;
        else if (N == kC) EndCell();
        else if (N == kSheetData) return;
        break;
      }
      default:
        break;
    }
  }
}

void TXLSXReader::TSheetData::Row() {
  int64_t RowNumber = FCurrentRow + 1;
  double Height = -1;
  bool Hidden = false, CustomHeight = false, CustomFormat = false;
  uint64_t Style = UINT64_MAX, Level = 0;
  while (X.NextAttribute()) {
    const char* A = X.AttributeName();
    if (A == kR) {
      uint64_t R = 0;
      if (!ParseUInt(X.AttributeValue(), R) || R == 0 || R > kMaxFileRow + 1)
        Fail("неверный номер строки «" + std::string(X.AttributeValue()) + "»");
      RowNumber = static_cast<int64_t>(R) - 1;
    } else if (A == kHt) {
      if (!ParseDouble(X.AttributeValue(), Height) || !(Height >= 0 && Height < 10000)) Height = -1;
    } else if (A == kHidden) {
      Hidden = ParseBool(X.AttributeValue());
    } else if (A == kCustomHeight) {
      CustomHeight = ParseBool(X.AttributeValue());
    } else if (A == kCustomFormat) {
      CustomFormat = ParseBool(X.AttributeValue());
    } else if (A == kS) {
      if (!ParseUInt(X.AttributeValue(), Style)) Style = UINT64_MAX;
    } else if (A == kOutlineLevel) {
      if (!ParseUInt(X.AttributeValue(), Level)) Level = 0;
    }
  }
  if (RowNumber > static_cast<int64_t>(kMaxFileRow)) Fail("строк больше, чем на листе");
  FCurrentRow = RowNumber;
  FNextColumn = 0;
  const bool Formatted = CustomFormat && Style <= UINT32_MAX && FReader.FSink.KnownXF(static_cast<uint32_t>(Style));
  // A height that is not the row's own is only the last fitted height the writer noted: such a
  // row, with nothing else set, is the model's default row and costs nothing.
  if (!CustomHeight) Height = -1;
  if (!FReader.FOptions.ReadRowFormats || RowNumber > kXLSMaxRow || (Height < 0 && !Hidden && !Formatted && Level == 0))
    return;
  const uint16_t R16 = static_cast<uint16_t>(RowNumber);
  TRow* R = FSheet.Rows()->GetRow(R16);
  if (Height >= 0) R->SetHeight(Height);
  if (Hidden) R->SetHidden(true);
  for (uint64_t L = std::min<uint64_t>(Level, TCustomRowCol::kMaxOutlineLevel); L > 0; --L) FSheet.GroupRows(R16, R16);
  // Grouping may have looked the row up anew.
  R = FSheet.Rows()->GetRow(R16);
  if (!CustomHeight) R->AutoFit();
  if (Formatted) R->SetXFTableIndex(static_cast<int32_t>(Style));
}

void TXLSXReader::TSheetData::Cell() {
  FInCell = true;
  FHasValue = FHasFormula = FHasInline = false;
  FType = ctNumber;
  FXF = 0;
  bool HaveRef = false;
  while (X.NextAttribute()) {
    const char* A = X.AttributeName();
    if (A == kR) {
      HaveRef = ParseCellRef(X.AttributeValue(), FRow, FColumn);
      if (!HaveRef) Fail("неверная ссылка на ячейку «" + std::string(X.AttributeValue()) + "»");
    } else if (A == kS) {
      uint64_t S = 0;
      FXF = ParseUInt(X.AttributeValue(), S) && S < UINT32_MAX ? static_cast<uint32_t>(S) : UINT32_MAX;
    } else if (A == kT) {
      FType = CellTypeOf(X.AttributeValue());
    }
  }
  if (!HaveRef) {
    // A cell without a reference follows the one before it in its row.
    FRow = static_cast<uint32_t>(std::max<int64_t>(FCurrentRow, 0));
    FColumn = FNextColumn;
  }
  if (FColumn > kMaxFileColumn) Fail("ячеек в строке больше, чем столбцов на листе");
  FNextColumn = FColumn + 1;
  if (X.IsEmptyElement()) EndCell();
}

void TXLSXReader::TSheetData::Value() {
  FHasValue = true;
  FValue.clear();
  FCollect = X.IsEmptyElement() ? nullptr : &FValue;
}

void TXLSXReader::TSheetData::Formula() {
  FHasFormula = true;
  FFormulaKind = fkNormal;
  FHasSharedIndex = FHasFormulaRef = false;
  FFormula.clear();
  while (X.NextAttribute()) {
    const char* A = X.AttributeName();
    if (A == kT) {
      const std::string_view K = X.AttributeValue();
      FFormulaKind = K == "shared" ? fkShared : K == "array" ? fkArray : K == "normal" ? fkNormal : fkOther;
    } else if (A == kSi) {
      FHasSharedIndex = ParseUInt(X.AttributeValue(), FSharedIndex) && FSharedIndex <= UINT32_MAX;
    } else if (A == kRef) {
      FHasFormulaRef = true;
    }
  }
  FCollect = X.IsEmptyElement() ? nullptr : &FFormula;
}

void TXLSXReader::TSheetData::InlineString() {
  FInline = FReader.ReadStringItem(X);
  FHasInline = true;
}

bool TXLSXReader::TSheetData::TypedValue(Variant& V) {
  switch (FType) {
    case ctNumber: {
      double D;
      if (FHasValue && ParseDouble(FValue, D)) {
        V = Variant(D);
        return true;
      }
      // An empty cell in its place would be a quantity of 0 in the document.
      if (FHasValue && !TrimBlanks(FValue).empty()) FReader.NoteValueFault(FSheet, FRow, FColumn, FValue, "число");
      return false;
    }
    case ctShared: {
      uint64_t Index = 0;
      if (!FHasValue || TrimBlanks(FValue).empty()) return false;
      if (!ParseUInt(FValue, Index) || Index >= FReader.FSharedStrings.size())
        Fail("ячейка " + ColumnLetters(FColumn) + std::to_string(FRow + 1) + " ссылается на общую строку " +
             std::string(TrimBlanks(FValue)) + ", которой нет");
      V = FReader.FSharedStrings[Index];
      return true;
    }
    case ctFormulaText:
    case ctInline: {
      if (FType == ctInline && FHasInline) {
        V = FInline.empty() ? Variant::FromUString(u"") : Variant(std::move(FInline));
        return true;
      }
      if (FHasValue && !(FHasFormula && FValue.empty())) {
        // A formula whose result is the empty text reads as Empty, as in .xls files.
        std::u16string Text = XString(FValue);
        V = Text.empty() ? Variant::FromUString(u"") : Variant(std::move(Text));
        return true;
      }
      return false;
    }
    case ctBoolean: {
      if (!FHasValue || TrimBlanks(FValue).empty()) return false;
      const std::string_view B = TrimBlanks(FValue);
      if (B != "0" && B != "1" && B != "true" && B != "false")
        FReader.NoteValueFault(FSheet, FRow, FColumn, FValue, "логическое значение");
      V = Variant(ParseBool(FValue));
      return true;
    }
    case ctDate: {
      double D;
      if (FHasValue && ParseIsoDateTime(FValue, D)) {
        V = Variant::FromDate(D);
        return true;
      }
      if (FHasValue && !TrimBlanks(FValue).empty()) FReader.NoteValueFault(FSheet, FRow, FColumn, FValue, "дата");
      return false;
    }
    case ctError:  // error values read as no value, as in .xls files
      return false;
  }
  return false;
}

void TXLSXReader::TSheetData::EndCell() {
  FInCell = false;
  FCollect = nullptr;
  Variant V;
  const bool Set = TypedValue(V);
  const bool KeepText = FHasFormula && FFormulaKind != fkOther;
  if (FRow > kXLSMaxRow || FColumn > kXLSMaxColumn) {
    if (Set || KeepText) FReader.NoteCut(FSheet, FRow, FColumn);
    return;
  }
  // The model holds texts of up to 65,535 units (a spreadsheet writes no more than 32,767).
  if (Set && V.IsString() && V.WideValue().size() > 65535)
    Fail("в ячейке " + ColumnLetters(FColumn) + std::to_string(FRow + 1) + " текст длиннее 65 535 знаков");
  const uint16_t Row = static_cast<uint16_t>(FRow), Column = static_cast<uint16_t>(FColumn);
  TCellSink& Sink = FReader.FSink;
  TCell* Cell = nullptr;
  if (Set) {
    Cell = Sink.PutValue(*FCells, Row, Column, FXF, std::move(V));
  } else if (FHasFormula) {
    // A formula without a value (an error, or never calculated) keeps its cell and format.
    Cell = Sink.PutFormat(*FCells, Row, Column, FXF);
  } else if (FReader.FOptions.ReadEmptyCells) {
    Sink.PutBlank(*FCells, Row, Column, FXF);
  }
  if (Cell && FHasFormula && FReader.FOptions.ReadFormulas) KeepFormula(*Cell, Set);
}

void TXLSXReader::TSheetData::KeepFormula(TCell& ACell, bool AHasValue) {
  std::string Text;
  // No value, or values the workbook itself calls stale: the formula is to be calculated, from
  // its text as the file writes it (moved to this cell for a shared one).
  const bool Calculate = !AHasValue || FReader.FFullCalcOnLoad;
  std::string Source;
  if (FFormulaKind == fkShared && FHasSharedIndex) {
    if (FHasFormulaRef || !TrimBlanks(FFormula).empty()) {
      // The first cell of a shared formula carries its text for all of them.
      FReader.FSharedFormulas[static_cast<uint32_t>(FSharedIndex)] = {FFormula, FRow, FColumn};
      Text = ConvertFormula(FFormula, 0, 0, XLSListSeparator());
      if (Calculate) Source = ConvertFormula(FFormula, 0, 0, ',');
    } else if (auto It = FReader.FSharedFormulas.find(static_cast<uint32_t>(FSharedIndex));
               It != FReader.FSharedFormulas.end()) {
      const int64_t Rows = int64_t{FRow} - It->second.Row, Columns = int64_t{FColumn} - It->second.Column;
      Text = ConvertFormula(It->second.Text, Rows, Columns, XLSListSeparator());
      if (Calculate) Source = ConvertFormula(It->second.Text, Rows, Columns, ',');
    }
  } else if (FFormulaKind != fkOther) {
    Text = ConvertFormula(FFormula, 0, 0, XLSListSeparator());
    if (Calculate) Source = ConvertFormula(FFormula, 0, 0, ',');
  }
  if (!Source.empty()) KeepFormulaForCalculation(ACell, TFormulaSourceKind::A1Text, Source);
  if (!Text.empty()) ACell.SetFormula(UnicodeToAnsi(XString(Text), XLSCodePage()));
}

void TXLSXReader::ReadSheetData(TXmlPart& APart, TSheet& ASheet) { TSheetData(*this, APart, ASheet).Read(); }

void TXLSXReader::ReadColumns(TXmlPart& X, TSheet& ASheet) {
  if (X.IsEmptyElement()) return;
  const char* kCol = X.Intern("col");
  const char* kCols = X.Intern("cols");
  TColumns* Columns = ASheet.Columns();
  const int XFCount = FWorkbook->XFTable()->Count();
  while (X.Next()) {
    if (X.Node() == TXmlPart::ndEnd && X.Name() == kCols) return;
    if (X.Node() != TXmlPart::ndElement || X.Name() != kCol) continue;
    uint64_t Min = 0, Max = 0, Style = UINT64_MAX, Level = 0;
    double Width = -1;
    bool Hidden = false;
    while (X.NextAttribute()) {
      const std::string_view A = X.AttributeName(), V = X.AttributeValue();
      if (A == "min") ParseUInt(V, Min);
      else if (A == "max") ParseUInt(V, Max);
      else if (A == "width") {
        if (!ParseDouble(V, Width) || !(Width >= 0 && Width <= 65535.0 / 256)) Width = -1;
      } else if (A == "hidden") Hidden = ParseBool(V);
      else if (A == "style") {
        if (!ParseUInt(V, Style)) Style = UINT64_MAX;
      } else if (A == "outlineLevel") {
        if (!ParseUInt(V, Level)) Level = 0;
      }
    }
    // 1-based in the file; the columns beyond the model's last hold formats only.
    if (Min == 0 || Min > Max || Min > kXLSMaxColumn + 1u) continue;
    const uint16_t First = static_cast<uint16_t>(Min - 1);
    const uint16_t Last = static_cast<uint16_t>(std::min<uint64_t>(Max, kXLSMaxColumn + 1u) - 1);
    for (uint32_t C = First; C <= Last; ++C) {
      TColumn* Column = Columns->GetColumn(static_cast<uint16_t>(C));
      if (Width >= 0) Column->SetWidth(ColumnUnitsToChars(Width * 256));
      if (Hidden) Column->SetHidden(true);
      if (Style < static_cast<uint64_t>(XFCount)) Column->SetXFTableIndex(static_cast<int32_t>(Style));
    }
    for (uint64_t L = std::min<uint64_t>(Level, TCustomRowCol::kMaxOutlineLevel); L > 0; --L)
      ASheet.GroupColumns(static_cast<uint8_t>(First), static_cast<uint8_t>(Last));
  }
}

void TXLSXReader::ReadMergedCell(TXmlPart& X, TSheet& ASheet) {
  uint32_t R1 = 0, C1 = 0, R2 = 0, C2 = 0;
  bool Ok = false;
  while (X.NextAttribute())
    if (std::string_view(X.AttributeName()) == "ref") Ok = ParseRangeRef(X.AttributeValue(), R1, C1, R2, C2);
  if (!Ok || R1 > kXLSMaxRow || C1 > kXLSMaxColumn) return;
  R2 = std::min<uint32_t>(R2, kXLSMaxRow);
  C2 = std::min<uint32_t>(C2, kXLSMaxColumn);
  FSink.MergeArea(*ASheet.Ranges(), static_cast<uint16_t>(R1), static_cast<uint16_t>(R2), static_cast<uint8_t>(C1),
                  static_cast<uint8_t>(C2));
}

void TXLSXReader::ReadHyperlink(TXmlPart& X, TSheet& ASheet, const TRelationships& ARels) {
  uint32_t R1 = 0, C1 = 0, R2 = 0, C2 = 0;
  bool Ok = false;
  std::string Location, RelId;
  while (X.NextAttribute()) {
    const std::string_view A = X.AttributeName();
    if (A == "ref") Ok = ParseRangeRef(X.AttributeValue(), R1, C1, R2, C2);
    else if (A == "location") Location = X.AttributeValue();
    else if (A == "id" && *X.AttributeNamespace()) RelId = X.AttributeValue();
  }
  if (!Ok || R1 > kXLSMaxRow || C1 > kXLSMaxColumn) return;
  std::u16string Text;
  TCellHyperlinkType Kind = hltCurrentWorkbook;
  if (auto It = ARels.find(RelId); !RelId.empty() && It != ARels.end() && It->second.External) {
    const std::string& Target = It->second.Target;
    Text = XString(Target);
    if (Target.rfind("\\\\", 0) == 0) Kind = hltUNC;
    else if (Target.find("://") != std::string::npos || Target.rfind("mailto:", 0) == 0) Kind = hltURL;
    else Kind = hltFile;
  } else if (!Location.empty()) {
    Text = XString(Location);
  }
  R2 = std::min<uint32_t>(R2, kXLSMaxRow);
  C2 = std::min<uint32_t>(C2, kXLSMaxColumn);
  FSink.PutHyperlink(*ASheet.Cells(), static_cast<uint16_t>(R1), static_cast<uint16_t>(R2), static_cast<uint16_t>(C1),
                     static_cast<uint16_t>(C2), Text, Kind);
}

void TXLSXReader::ReadSheetView(TXmlPart& X, TSheet& ASheet) {
  TSheetWindowOptions& W = ASheet.WindowOptions();
  while (X.NextAttribute()) {
    const std::string_view A = X.AttributeName(), V = X.AttributeValue();
    uint64_t Zoom = 0;
    if (A == "tabSelected") {
      if (ParseBool(V)) ASheet.SetSelected(true);
    } else if (A == "showGridLines") W.DisplayGrids = ParseBool(V);
    else if (A == "showRowColHeaders") W.DisplayRowColHeaders = ParseBool(V);
    else if (A == "showZeros") W.DisplayZero = ParseBool(V);
    else if (A == "rightToLeft") W.DisplayRightToLeft = ParseBool(V);
    else if (A == "view") W.PageBreakPreview = V == "pageBreakPreview";
    else if (A == "zoomScale" && ParseUInt(V, Zoom) && Zoom > 0) W.ZoomPercent = static_cast<uint8_t>(std::min<uint64_t>(Zoom, 255));
  }
  if (X.IsEmptyElement()) return;
  const char* kSheetView = X.Intern("sheetView");
  const char* kPane = X.Intern("pane");
  while (X.Next()) {
    if (X.Node() == TXmlPart::ndEnd && X.Name() == kSheetView) return;
    if (X.Node() != TXmlPart::ndElement || X.Name() != kPane) continue;
    double XSplit = 0, YSplit = 0;
    bool Frozen = false;
    while (X.NextAttribute()) {
      const std::string_view A = X.AttributeName(), V = X.AttributeValue();
      if (A == "xSplit") ParseDouble(V, XSplit);
      else if (A == "ySplit") ParseDouble(V, YSplit);
      else if (A == "state") Frozen = V == "frozen" || V == "frozenSplit";
    }
    // Only frozen panes split at whole rows and columns; a plain split is in twips.
    if (Frozen && XSplit >= 0 && XSplit <= kXLSMaxColumn && YSplit >= 0 && YSplit <= kXLSMaxRow) {
      W.FreezePoint.Column = static_cast<uint8_t>(XSplit);
      W.FreezePoint.Row = static_cast<uint16_t>(YSplit);
    }
  }
}

void TXLSXReader::ReadComments(const std::string& APartName, TSheet& ASheet) {
  std::unique_ptr<TXmlPart> X = OpenXml(APartName);
  if (!X) return;  // a note part the package lacks: notes are no data of the form
  const char* kAuthor = X->Intern("author");
  const char* kComment = X->Intern("comment");
  const char* kText = X->Intern("text");
  std::vector<std::u16string> Authors;
  uint32_t Row = 0, Column = 0;
  uint64_t AuthorId = UINT64_MAX;
  bool InComment = false, HaveRef = false;
  while (X->Next()) {
    if (X->Node() == TXmlPart::ndEnd && X->Name() == kComment) InComment = false;
    if (X->Node() != TXmlPart::ndElement) continue;
    const char* N = X->Name();
    if (N == kAuthor) {
      Authors.push_back(XString(X->ElementText()));
    } else if (N == kComment) {
      InComment = !X->IsEmptyElement();
      HaveRef = false;
      AuthorId = UINT64_MAX;
      while (X->NextAttribute()) {
        const std::string_view A = X->AttributeName();
        if (A == "ref") HaveRef = ParseCellRef(X->AttributeValue(), Row, Column);
        else if (A == "authorId" && !ParseUInt(X->AttributeValue(), AuthorId)) AuthorId = UINT64_MAX;
      }
    } else if (N == kText && InComment) {
      std::u16string Text = ReadStringItem(*X);
      if (!HaveRef || Row > kXLSMaxRow || Column > kXLSMaxColumn) continue;
      TCellComment* Note = EnsureCellComments(ASheet).GetComment(static_cast<uint16_t>(Row), static_cast<uint16_t>(Column));
      Note->SetText(Text);
      if (AuthorId < Authors.size()) Note->SetAuthor(Authors[AuthorId]);
    }
  }
}

}  // namespace upd
