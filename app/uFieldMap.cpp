#include "app/uFieldMap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "app/uChecks.h"
#include "app/uMain.h"
#include "formulas/FormulaEval.h"
#include "formulas/FormulaText.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "prepare/uDM.h"
#include "workbook/NumberFormat.h"
#include "workbook/XLSError.h"
#include "workbook/XLSFormatStr.h"
#include "workbook/XLSRects.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

namespace {

using F = TFormFieldId;

bool IsNumberKind(const Variant& V) {
  return V.IsFloat() || V.IsInteger() || V.VarType() == varDate || V.VarType() == varCurrency;
}

// What a workbook's number formats show, by position in its format table, as ShowsFormattedNumber
// works it out: a form of many rows has a few formats, and working one out parses its text.
class TFormatLooks {
 public:
  // -1: not known yet.
  int8_t& Of(const TFormatStrings* AFormats, int APos) {
    if (AFormats != FFormats) {
      FFormats = AFormats;
      FLooks.clear();
    }
    if (static_cast<size_t>(APos) >= FLooks.size()) FLooks.resize(static_cast<size_t>(APos) + 1, -1);
    return FLooks[static_cast<size_t>(APos)];
  }

 private:
  const TFormatStrings* FFormats = nullptr;
  std::vector<int8_t> FLooks;
};

// Whether the cell shows its number through a format of its own (not General, not Text).
bool ShowsFormattedNumber(const TCell& ACell, TFormatLooks* ALooks = nullptr) {
  const TSheet* Sheet = ACell.Owner() ? ACell.Owner()->Owner() : nullptr;
  const TWorkbook* Book = Sheet ? Sheet->Workbook() : nullptr;
  const TFormatStrings* Formats = Book ? Book->FormatStrings() : nullptr;
  if (Formats == nullptr) return false;
  const int Pos = ACell.FormatStringIndex();
  if (Pos < 0 || Pos >= Formats->FormatsCount()) return false;
  int8_t* Known = ALooks ? &ALooks->Of(Formats, Pos) : nullptr;
  if (Known && *Known >= 0) return *Known != 0;
  const TNumberFormat Format = Formats->GetFormat(Pos);
  // The same text the cell's own rendering takes: the file's for a read workbook and for custom
  // formats, the locale's for a built-in one.
  const TCommonWorkbookCellData* Common = Sheet->CommonWorkbookCellData();
  const bool FromFile = Common != nullptr && Common->ProcessingState == psDataFromFile;
  std::u16string Text = (FromFile || Format.ifmt >= TFormatStrings::kFirstCustomIfmt) ? Format.FormatString
                                                                                         : std::u16string();
  if (Text.empty()) Text = LocaleBuiltInFormatText(Format.ifmt);
  if (Text.empty()) Text = Format.FormatString;
  const std::string Class = FormatTextValueClass(StripLocalePrefix(Text));
  const bool Shows = Class != kValueClassGeneral && Class != kValueClassText;
  if (Known) *Known = Shows ? 1 : 0;
  return Shows;
}

std::u16string ShownTextOf(TCell& ACell, TFormatLooks* ALooks) {
  const Variant& V = ACell.Value();
  if (IsNumberKind(V) && ShowsFormattedNumber(ACell, ALooks)) return ACell.ValueAsString();
  return ValueToText(V);
}

// The state of the goods after item AItem - 1 by the value of column A in item AItem's row.
TGoodsRowState GoodsRowStateOf(const Variant& V, int AItem, std::u16string* AText) {
  if (V.IsEmpty()) return TGoodsRowState::End;
  if (V.IsString()) {
    const std::u16string S = ValueToText(V);
    if (IsBlank(S)) return TGoodsRowState::End;
    try {
      return ValueToInteger(V) == AItem ? TGoodsRowState::Next : TGoodsRowState::End;
    } catch (const EVariantError&) {
      if (AText) *AText = S;
      return TGoodsRowState::EndAtText;
    } catch (const std::exception&) {
      return TGoodsRowState::End;  // a number beyond any item's
    }
  }
  try {
    return ValueToInteger(V) == AItem ? TGoodsRowState::Next : TGoodsRowState::End;
  } catch (const std::exception&) {
    return TGoodsRowState::End;
  }
}

// The stored cells of the goods columns below the headings, placed by one walk over the sheet's
// cells: a row's fields then cost an index each instead of hashed lookups. The rows kept are those
// the goods can reach, every one numbered in column A; a place without a stored cell is empty.
class TGoodsCells {
 public:
  TGoodsCells(TSheet& AGoods, int ACols) : FCols(ACols) {
    TCells& Cells = *AGoods.Cells();
    int Numbered = 0, Last = -1;
    for (int I = 0; I < Cells.Count(); ++I) {
      const TCell* C = Cells.GetItem(I);
      if (C->Row() < kFirstGoodsRow || C->Col() >= FCols) continue;
      Numbered += C->Col() == 0;
      Last = std::max(Last, static_cast<int>(C->Row()));
    }
    // One row past the last item the numbers can reach: the row that ends the goods.
    FRows = std::min(Last - kFirstGoodsRow + 1, Numbered + 1);
    if (FRows <= 0) return;
    FCells.assign(static_cast<size_t>(FRows) * static_cast<size_t>(FCols), nullptr);
    for (int I = 0; I < Cells.Count(); ++I) {
      TCell* C = Cells.GetItem(I);
      const int Row = C->Row() - kFirstGoodsRow;
      if (Row >= 0 && Row < FRows && C->Col() < FCols) FCells[static_cast<size_t>(Row * FCols + C->Col())] = C;
    }
  }
  // Whether the place is one the walk saw.
  bool Holds(int ARow, int ACol) const {
    return ARow >= kFirstGoodsRow && ARow - kFirstGoodsRow < FRows && ACol >= 0 && ACol < FCols;
  }
  // The stored cell of a place Holds, or nullptr.
  TCell* At(int ARow, int ACol) const { return FCells[static_cast<size_t>((ARow - kFirstGoodsRow) * FCols + ACol)]; }

 private:
  int FCols;
  int FRows = 0;
  std::vector<TCell*> FCells;
};

}  // namespace

TDecimal CellDecimal(long double AValue) {
  // The digits come from the one routine every number takes (SignificantDigits), which knows the
  // quick way for the short decimals a form holds.
  return TDecimal(AValue);
}

namespace {

// An amount: a number typed as text digit for digit, as the user typed it (it may hold more than
// the 15 digits a number keeps, up to the schema's 19); any other value as its number gives it.
TDecimal CellAmount(const TCell& ACell, long double ANumber) {
  const Variant& V = ACell.Value();
  if (V.IsString())
    if (const std::optional<TDecimal> Exact = TDecimal::FromText(ValueToText(V))) return *Exact;
  return CellDecimal(ANumber);
}

// XML 1.0 has no way to carry these, not even as character references.
bool IsXmlChar(char16_t C) {
  if (C < 0x20) return C == 0x09 || C == 0x0A || C == 0x0D;
  return C != 0xFFFE && C != 0xFFFF;
}

std::u16string CodePointName(char32_t C) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string S;
  for (int Shift = C > 0xFFFF ? 20 : 12; Shift >= 0; Shift -= 4) S += kHex[(C >> Shift) & 15];
  return u"U+" + S;
}

class TFormReader {
 public:
  TFormReader(TSheet& AHeader, TSheet& AGoods, TFormData& AData);

  void Read();

 private:
  TSheet& SheetOf(const TFormField& AField) { return AField.Sheet == kGoodsSheet ? FGoods : FHeader; }
  // The cell of a field (goods fields: of item AItem). A cell the sheet does not store is a
  // stand-in that the next look at the same sheet may replace: take it once per field.
  TCell& CellOf(const TFormField& AField, int AItem);
  // Into the field's member of the note (goods fields: of the item's row, which is there).
  void ReadField(const TFormField& AField, const TCellSpec& ASpec, int AItem, bool& AFaulty);
  std::u16string Text(const TFormField& AField, const TCellSpec& ASpec, int AItem, TCell& ACell);
  long double Number(const TFormField& AField, int AItem, const TCell& ACell, bool& AFaulty);
  long double DocumentDate(const TFormField& AField, TCell& ACell);
  std::u16string CodeText(const TFormField& AField, int AItem, TCell& ACell, const TCellSpec& ASpec);
  std::u16string RateText(TCell& ACell);
  std::u16string NumberText(TCell& ACell);
  // A formula the workbook's calculation left without a value: a problem naming the cell.
  bool FormulaFailed(const TFormField& AField, int AItem, const TCell& ACell);
  // Each fault's line, written once all its carriers are known.
  void ComposeFaultLines();
  // How many goods items the rows number, as ReadGoods will find them.
  int CountGoods();
  void ReadGoods();
  int32_t Status(const TFormField& AField, const TCell& ACell);
  // What a document of status 1, and the transfer's details of either status, need beyond the
  // cells themselves.
  void CheckTransfer();
  void FindGoodsLeftBehind(int AEndRow, int ALastItem);
  void Problem(const TFormField& AField, int AItem, const std::u16string& AWhat) {
    FData.Problems.push_back(FieldCellName(AField, AItem) + u" (" + QuotedValue(AField.Label) + u"): " + AWhat);
  }

  TSheet& FHeader;
  TSheet& FGoods;
  TFormData& FData;
  // The goods fields, in the table's order, with what their cells hold.
  struct TGoodsField {
    const TFormField* Field;
    TCellSpec Spec;
  };
  std::vector<TGoodsField> FGoodsFields;
  TGoodsCells FGoodsCells;
  // The goods cells' empty places: what a sheet gives for a cell it does not store, with no sheet
  // to replace it.
  TCell FBlank{nullptr, 0, 0, nullptr};
  TFormatLooks FLooks;
  // A note of many rows names a few countries.
  std::unordered_map<std::u16string, std::u16string> FCountryCodes;
  // The problem line of each cell where a formula's fault arises, by the cell's key.
  struct TFaultLine {
    size_t Index = 0;
    std::u16string Head;
    std::u16string Source;  // the cell where the fault arises
    std::vector<std::u16string> Carriers;
    std::unordered_set<std::u16string> Named;  // the carriers already in the list
  };
  std::unordered_map<int64_t, TFaultLine> FFaultLines;
};

int GoodsColumns() {
  int Cols = 0;
  for (const TFormField& Fld : FormFields())
    if (Fld.Repeated()) Cols = std::max(Cols, Fld.Col + 1);
  return Cols;
}

TFormReader::TFormReader(TSheet& AHeader, TSheet& AGoods, TFormData& AData)
    : FHeader(AHeader), FGoods(AGoods), FData(AData), FGoodsCells(AGoods, GoodsColumns()) {
  for (const TFormField& Fld : FormFields())
    if (Fld.Repeated()) FGoodsFields.push_back({&Fld, FieldCellSpec(Fld.Id)});
}

TCell& TFormReader::CellOf(const TFormField& AField, int AItem) {
  if (AField.Repeated()) {
    const int Row = FieldRow(AField, AItem);
    if (FGoodsCells.Holds(Row, AField.Col)) {
      TCell* C = FGoodsCells.At(Row, AField.Col);
      return C ? *C : FBlank;
    }
  }
  return FieldCell(SheetOf(AField), AField, AItem);
}

bool TFormReader::FormulaFailed(const TFormField& AField, int AItem, const TCell& ACell) {
  const std::optional<TFormulaFaultSource> Fault = FormulaFaultSource(ACell);
  if (!Fault) return false;
  // One line per cell where a fault arises, however many fields take it over: the carriers are
  // named at its end ("J5, M5 — из-за ошибки в G5"). The line keeps its place among the problems
  // and gets its text once the form is read: one fault may run through every goods row.
  const int64_t Key = (int64_t{Fault->Sheet} << 32) | (int64_t{Fault->Row} << 8) | Fault->Col;
  auto [It, New] = FFaultLines.try_emplace(Key);
  TFaultLine& Line = It->second;
  if (New) {
    Line.Index = FData.Problems.size();
    FData.Problems.emplace_back();
    Line.Source = A1Name(Fault->Row, Fault->Col);
  }
  if (!Fault->Carried) {
    Line.Head = FieldCellName(AField, AItem) + u" (" + QuotedValue(AField.Label) + u"): " + Fault->Text;
  } else {
    if (New) Line.Head = CellName(Fault->Sheet, Fault->Row, Fault->Col) + u": " + Fault->Text;
    std::u16string Carrier = AField.Sheet == Fault->Sheet ? A1Name(FieldRow(AField, AItem), AField.Col)
                                                        : FieldCellName(AField, AItem);
    if (Line.Named.insert(Carrier).second) Line.Carriers.push_back(std::move(Carrier));
  }
  return true;
}

void TFormReader::ComposeFaultLines() {
  for (auto& [Key, Line] : FFaultLines) {
    std::u16string Text = Line.Head;
    if (!Line.Carriers.empty()) {
      std::u16string Names;
      for (const std::u16string& C : Line.Carriers) Names += (Names.empty() ? u"" : u", ") + C;
      Text += u" " + Names + u" — из-за ошибки в " + Line.Source + u".";
    }
    FData.Problems[Line.Index] = std::move(Text);
  }
}

std::u16string DigitsOf(long double AValue) {
  char Buf[32];
  std::snprintf(Buf, sizeof Buf, "%.0Lf", AValue);
  return Utf8ToUtf16(Buf);
}

bool AllDigits(const std::u16string& S) {
  return !S.empty() && std::all_of(S.begin(), S.end(), [](char16_t C) { return C >= u'0' && C <= u'9'; });
}

// An amount as a Russian spreadsheet shows it: its exact digits with a decimal comma.
std::u16string CommaDecimal(const TDecimal& AValue) {
  std::u16string S = Utf8ToUtf16(DecimalText(AValue));
  std::replace(S.begin(), S.end(), u'.', u',');
  return S;
}

std::u16string Padded(const std::u16string& ADigits, int ALength) {
  return std::u16string(static_cast<size_t>(std::max(0, ALength - static_cast<int>(ADigits.size()))), u'0') + ADigits;
}

// The number a cell holds; false when its value converts to none.
bool CellNumber(const TCell& ACell, long double& AValue) {
  try {
    AValue = ValueToReal(ACell.Value());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

const char16_t kTypeAsText[] =
    u"Введите номер как текст: отформатируйте ячейку как текстовую или поставьте перед ним апостроф.";

// A code the spreadsheet took for a number: the digits as typed, the leading zeros it dropped
// given back where the code's length leaves no doubt.
std::u16string TFormReader::CodeText(const TFormField& AField, int AItem, TCell& ACell, const TCellSpec& ASpec) {
  const std::u16string Shown = ShownTextOf(ACell, &FLooks);
  long double V = 0;
  if (!CellNumber(ACell, V)) return Shown;
  // A date, or not a whole number: no code at all; the checks speak of it as it shows.
  if (ACell.Value().VarType() == varDate || !std::isfinite(V) || V < 0 || V != std::floor(V)) return Shown;
  if (V >= 1e15L) {
    // More digits than a spreadsheet keeps of a number: the last ones are gone already.
    Problem(AField, AItem, u"номер записан числом (" + QuotedValue(FloatToStrGeneral(V)) +
                               u"), а в числе Excel хранит не больше 15 цифр, так что цифры номера уже потеряны. " +
                               kTypeAsText);
    return {};
  }
  // A format of the cell's own that shows more than digits shows what the user meant.
  if (ShowsFormattedNumber(ACell, &FLooks) && !AllDigits(Shown)) return Shown;
  const std::u16string Digits = AllDigits(Shown) ? Shown : DigitsOf(V);
  const int Length1 = ASpec.Lengths[0], Length2 = ASpec.Lengths[1];
  const int Count = static_cast<int>(Digits.size());
  // No fixed length, or one a number cannot lose zeros of without losing digits too.
  if (Length1 == 0 || Length1 > 15) return Digits;
  if (Length2 == 0) return Count < Length1 ? Padded(Digits, Length1) : Digits;
  // A taxpayer number: 10 or 12 digits, the control digits decide which one lost its zeros.
  if (Count == Length1 || Count == Length2) return Digits;
  std::vector<std::u16string> Fits;
  for (int L : {Length1, Length2})
    if (Count < L && IsValidITN(Padded(Digits, L))) Fits.push_back(Padded(Digits, L));
  if (Fits.size() == 1) return Fits[0];
  Problem(AField, AItem, u"номер " + QuotedValue(Digits) + u" записан числом, и по нему не восстановить " +
                             u"потерянные начальные нули: ни " + IntToStr(Length1) + u", ни " + IntToStr(Length2) +
                             u" цифр с верными контрольными разрядами " +
                             (Fits.empty() ? u"из него не получается. " : u"получаются оба варианта. ") + kTypeAsText);
  return Digits;
}

// A tax rate held as a number, whatever its percent format: the rate's text as the format lists
// it ("20%", "9,09%"). A number below 1 in a cell without the percent sign is a fraction too.
std::u16string TFormReader::RateText(TCell& ACell) {
  const std::u16string Shown = ShownTextOf(ACell, &FLooks);
  long double V = 0;
  if (!CellNumber(ACell, V)) return Shown;
  if (!std::isfinite(V) || V < 0) return Shown;
  const bool Fraction = Shown.find(u'%') != std::u16string::npos || V < 1;
  return CommaDecimal(CellDecimal(Fraction ? V * 100 : V).Rounded(2)) + u"%";
}

// A number in a text field as the sheet shows it: through a format of the cell's own, or as Excel's
// General format writes a number as text ("0,000012345", "1E+20"), which is what a formula that
// joins it to a text would give too.
std::u16string TFormReader::NumberText(TCell& ACell) {
  const Variant& V = ACell.Value();
  if (V.VarType() == varDate || ShowsFormattedNumber(ACell, &FLooks)) return ShownTextOf(ACell, &FLooks);
  long double R = 0;
  if (CellNumber(ACell, R) && std::isfinite(R)) return GeneralNumberText(static_cast<double>(R), FormatSettings().DecimalSeparator);
  return ShownTextOf(ACell, &FLooks);
}

// The text of a text field, less what XML cannot carry; what is left out is reported with the cell.
std::u16string TFormReader::Text(const TFormField& AField, const TCellSpec& ASpec, int AItem, TCell& ACell) {
  if (FormulaFailed(AField, AItem, ACell)) return {};
  const bool Number = IsNumberKind(ACell.Value());
  std::u16string S = !Number ? ShownTextOf(ACell, &FLooks)
                     : ASpec.Kind == TCellKind::Code ? CodeText(AField, AItem, ACell, ASpec)
                     : ASpec.Kind == TCellKind::Rate ? RateText(ACell)
                                                     : NumberText(ACell);
  // Mostly there is nothing to leave out, and the text goes as it is.
  if (std::all_of(S.begin(), S.end(), [](char16_t C) { return IsXmlChar(C) && (C < 0xD800 || C > 0xDFFF); })) return S;
  std::u16string Kept;
  std::set<char32_t> Left;
  Kept.reserve(S.size());
  for (size_t I = 0; I < S.size(); ++I) {
    const char16_t C = S[I];
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF) {
      Kept += C;
      Kept += S[++I];
    } else if ((C >= 0xD800 && C <= 0xDFFF) || !IsXmlChar(C)) {
      Left.insert(C);  // control characters and halves of characters without their other half
    } else {
      Kept += C;
    }
  }
  if (!Left.empty()) {
    std::u16string Names;
    for (char32_t C : Left) Names += (Names.empty() ? u"" : u", ") + CodePointName(C);
    FData.Lines.push_back({FieldCellName(AField, AItem) + u": символы, которые нельзя записать в XML-файл, опущены (" +
                           Names + u")."});
  }
  return Kept;
}

long double TFormReader::Number(const TFormField& AField, int AItem, const TCell& ACell, bool& AFaulty) {
  if (FormulaFailed(AField, AItem, ACell)) {
    AFaulty = true;
    return 0;
  }
  const Variant& V = ACell.Value();
  try {
    const long double R = ValueToReal(V);
    if (std::isfinite(R)) return R;
  } catch (const std::exception&) {
  }
  AFaulty = true;
  std::u16string Shown;
  try {
    Shown = ValueToText(V);
  } catch (const std::exception&) {
  }
  Problem(AField, AItem, u"значение " + QuotedValue(Shown) + u" не является числом.");
  return 0;
}

// The document date: a date (or its serial number) from 1990 to 2099, or text "dd.mm.yyyy". The
// last year is the last both formats write (their dates end on 31.12.2099): a date the form takes
// is one every document takes.
long double TFormReader::DocumentDate(const TFormField& AField, TCell& ACell) {
  if (FormulaFailed(AField, 1, ACell)) return 0;
  const Variant& V = ACell.Value();
  static const TDateTime kFirst = EncodeDate(1990, 1, 1), kAfterLast = EncodeDate(2100, 1, 1);
  const std::u16string NeedDate = u" Нужна дата с 1990 по 2099 год или текст вида ДД.ММ.ГГГГ (например, 21.01.2020).";
  if (V.IsEmpty() || (V.IsString() && IsBlank(ValueToText(V)))) {
    Problem(AField, 1, u"не заполнена дата документа." + NeedDate);
    return 0;
  }
  TDateTime Date = 0;
  bool IsDate = false;
  if (V.IsString()) {
    const std::u16string S = Trim(ValueToText(V));
    int Part[3] = {0, 0, 0}, Digits[3] = {0, 0, 0}, P = 0;
    bool Shape = true;
    for (char16_t C : S) {
      if (C >= u'0' && C <= u'9' && Digits[P] < 4) {
        Part[P] = Part[P] * 10 + (C - u'0');
        ++Digits[P];
      } else if (C == u'.' && P < 2) {
        ++P;
      } else {
        Shape = false;
        break;
      }
    }
    Shape = Shape && P == 2 && Digits[0] >= 1 && Digits[0] <= 2 && Digits[1] >= 1 && Digits[1] <= 2 && Digits[2] == 4;
    IsDate = Shape && TryEncodeDate(Part[2], Part[1], Part[0], Date);
    if (!IsDate) {
      Problem(AField, 1, u"значение " + QuotedValue(S) + u" не является датой." + NeedDate);
      return 0;
    }
  } else if (IsNumberKind(V)) {
    Date = static_cast<TDateTime>(ValueToReal(V));
    IsDate = std::isfinite(Date);
  }
  if (!IsDate || Date < kFirst || Date >= kAfterLast) {
    // As the sheet shows it while that is a calendar date at all; else the number itself, which
    // a spreadsheet cannot show as a date either.
    std::u16string Shown;
    try {
      const bool Calendar = IsDate && Date >= EncodeDate(1, 1, 1) && Date < EncodeDate(9999, 12, 31) + 1;
      Shown = Calendar || !IsNumberKind(V) ? ShownTextOf(ACell, &FLooks) : FloatToStrGeneral(ValueToReal(V));
    } catch (const std::exception&) {
    }
    Problem(AField, 1, u"значение " + QuotedValue(Shown) + u" не является датой документа." + NeedDate);
    return 0;
  }
  return std::trunc(Date);
}

void TFormReader::ReadField(const TFormField& AField, const TCellSpec& ASpec, int AItem, bool& AFaulty) {
  const TMemberRef Member = FieldMember(FData.Note, AField, AItem);
  switch (AField.Conversion) {
    case TFieldConversion::Text:
      *std::get<std::u16string*>(Member) = Text(AField, ASpec, AItem, CellOf(AField, AItem));
      break;
    case TFieldConversion::Number: {
      TCell& Cell = CellOf(AField, AItem);
      const long double Value = Number(AField, AItem, Cell, AFaulty);
      if (auto* const* Amount = std::get_if<TDecimal*>(&Member))
        **Amount = CellAmount(Cell, Value);
      else
        *std::get<long double*>(Member) = Value;
      break;
    }
    case TFieldConversion::DocumentDate:
      *std::get<TDateTime*>(Member) = static_cast<TDateTime>(DocumentDate(AField, CellOf(AField, 1)));
      break;
    case TFieldConversion::GoodsNumber:
      *std::get<int32_t*>(Member) = AItem;
      break;
    case TFieldConversion::Country: {
      std::u16string& Country = *std::get<std::u16string*>(Member);
      Country = Trim(Text(AField, ASpec, AItem, CellOf(AField, AItem)));
      if (AField.DerivedMember) {
        std::u16string& Code = *std::get<std::u16string*>(AField.DerivedMember(FData.Note, static_cast<size_t>(AItem - 1)));
        if (Country.empty()) {
          Code.clear();
        } else {
          auto Known = FCountryCodes.find(Country);
          if (Known == FCountryCodes.end()) Known = FCountryCodes.emplace(Country, TDM::GetCountryCode(Country)).first;
          Code = Known->second;
        }
      }
      break;
    }
    case TFieldConversion::Declaration: {
      std::u16string& Declaration = *std::get<std::u16string*>(Member);
      Declaration = Trim(Text(AField, ASpec, AItem, CellOf(AField, AItem)));
      if (Declaration.empty()) Declaration = u"-";
      break;
    }
    case TFieldConversion::Status:
      *std::get<int32_t*>(Member) = Status(AField, CellOf(AField, 1));
      break;
    case TFieldConversion::Date: {
      TDateTime& Date = *std::get<TDateTime*>(Member);
      Date = 0;
      TCell& Cell = CellOf(AField, AItem);
      if (FormulaFailed(AField, AItem, Cell)) break;
      const Variant& V = Cell.Value();
      if (V.IsEmpty() || (V.IsString() && IsBlank(ValueToText(V)))) break;
      Date = static_cast<TDateTime>(DocumentDate(AField, Cell));
      break;
    }
    case TFieldConversion::TaxAmount: {
      // Only the invoice reads the column: a form of status 2 goes as it always went.
      std::optional<TDecimal>& Amount = *std::get<std::optional<TDecimal>*>(Member);
      Amount.reset();
      if (FData.Note.Transfer.Status != 1) break;
      if (FieldRow(AField, AItem) > kXLSMaxRow) break;
      const TCell& Cell = CellOf(AField, AItem);
      const Variant& V = Cell.Value();
      if (V.IsEmpty() || (V.IsString() && IsBlank(ValueToText(V)))) break;
      // A row without tax may say so in its tax column too, as a paper invoice does.
      const TGoodsRow& Row = FData.Note.Goods[static_cast<size_t>(AItem - 1)];
      if (V.IsString() && Row.TaxValue == u"без НДС" && Trim(ValueToText(V)) == u"без НДС") break;
      Amount = CellAmount(Cell, Number(AField, AItem, Cell, AFaulty));
      break;
    }
    case TFieldConversion::SignerKind: {
      std::u16string Kind;
      TCell& Cell = CellOf(AField, AItem);
      if (FormulaFailed(AField, AItem, Cell)) break;
      try {
        Kind = Trim(ValueToText(Cell.Value()));
      } catch (const std::exception&) {
      }
      *std::get<TSignerType*>(Member) =
          Kind == u"3" ? stLegalEntity : Kind == u"2" ? stIndividualEmployer : stPhysicalEntity;
      break;
    }
  }
}

int TFormReader::CountGoods() {
  const TFormField& NumberField = FormField(F::GoodsNumber);
  int N = 1;
  for (; FieldRow(NumberField, N) <= kXLSMaxRow; ++N) {
    const TCell& Cell = CellOf(NumberField, N);
    if (!FormulaFault(Cell).empty() || GoodsRowStateOf(Cell.Value(), N, nullptr) != TGoodsRowState::Next) break;
  }
  return N - 1;
}

void TFormReader::ReadGoods() {
  const TFormField& NumberField = FormField(F::GoodsNumber);
  FData.Lines.push_back({u"Загрузка сведений о товарах!", false});
  const size_t Count = static_cast<size_t>(CountGoods());
  FData.Note.Goods.reserve(Count);
  FData.FaultyGoods.reserve(Count);
  int N = 1;
  for (;; ++N) {
    const bool InSheet = FieldRow(NumberField, N) <= kXLSMaxRow;
    TCell* NumberCell = InSheet ? &CellOf(NumberField, N) : nullptr;
    if (NumberCell && FormulaFailed(NumberField, N, *NumberCell)) break;
    std::u16string Ending;
    const TGoodsRowState State =
        NumberCell ? GoodsRowStateOf(NumberCell->Value(), N, &Ending) : TGoodsRowState::BeyondLastRow;
    if (State == TGoodsRowState::EndAtText && N > 1) {
      FData.Lines.push_back({FieldCellName(NumberField, N) + u": " + QuotedValue(Ending) +
                             u" не является номером позиции, список товаров закончен на позиции №" +
                             IntToStr(N - 1) + u"."});
    } else if (State == TGoodsRowState::BeyondLastRow) {
      FData.Problems.push_back(SheetName(kGoodsSheet) + u": список товаров доходит до последней строки листа (" +
                               IntToStr(kXLSMaxRow + 1) + u"), его продолжение прочитать нельзя.");
    }
    if (State != TGoodsRowState::Next) {
      if (State != TGoodsRowState::BeyondLastRow) FindGoodsLeftBehind(FieldRow(NumberField, N), N - 1);
      break;
    }

    FData.Note.Goods.emplace_back();
    bool Faulty = false;
    for (const TGoodsField& G : FGoodsFields) ReadField(*G.Field, G.Spec, N, Faulty);
    FData.FaultyGoods.push_back(Faulty);

    const TGoodsRow& Item = FData.Note.Goods.back();
    const std::u16string& Origin = Item.Country;
    const std::u16string& Code = Item.CountryCode;
    const std::u16string& Declaration = Item.Declaration;
    auto Pos = [N] { return u"Позиция №" + IntToStr(N) + u". "; };
    if (Declaration == u"-" && !Origin.empty() && Origin != u"Россия")
      FData.Lines.push_back({Pos() + u"Страна происхождения не является Россией, " +
                             u"и отсутствует номер таможенной декларации!"});
    if (!Origin.empty()) {
      if (Code.empty())
        FData.Lines.push_back({Pos() + u"Не найден код для страны происхождения: " + EscapeControls(Origin) + u"! " +
                               u"Информация о таможенной декларации будет " + u"пропущена в XML-выгрузке."});
    } else {
      FData.Lines.push_back({Pos() + u"Отсутствует страна происхождения! " +
                             u"Данная информация будет пропущена в XML-выгрузке."});
    }
  }
  if (FData.Note.Goods.empty()) FData.Lines.push_back({u"Отсутствуют записи о товарах или неверная нумерация!"});

  // The totals, exact: sums of the amounts as the sheet shows them, whatever the number of items,
  // and the tax as the document of the status writes it (the status is read before the goods).
  try {
    FData.Note.Totals = GoodsTotals(FData.Note.Goods, FData.Note.Transfer.Status);
  } catch (const std::exception& E) {
    FData.Problems.push_back(SheetName(kGoodsSheet) + u": итоги по товарам не посчитать: " + Utf8ToUtf16(E.what()) + u".");
  }
}

// Below the last goods item a row with a goods name and a quantity or a price is an item whose
// number was forgotten (or mistyped): the document would silently go without it. A totals row, notes
// and signatures below the goods have no such pair and pass.
void TFormReader::FindGoodsLeftBehind(int AEndRow, int ALastItem) {
  const TFormField& Name = FormField(F::GoodsName);
  const TFormField& Amount = FormField(F::GoodsAmount);
  const TFormField& Price = FormField(F::GoodsPrice);
  TCells& Cells = *FGoods.Cells();
  std::vector<int> Rows;
  for (int I = 0; I < Cells.Count(); ++I) {
    const TCell* C = Cells.GetItem(I);
    if (C->Col() == Name.Col && C->Row() >= AEndRow) Rows.push_back(C->Row());
  }
  std::sort(Rows.begin(), Rows.end());
  auto HoldsNumber = [&](int ARow, int ACol) {
    const TCell* C = Cells.FindCell(static_cast<uint16_t>(ARow), static_cast<uint16_t>(ACol));
    if (C == nullptr || C->Value().IsEmpty()) return false;
    if (IsNumberKind(C->Value())) return true;
    long double D = 0;
    return C->Value().IsString() && TryTextToFloat(Trim(ValueToText(C->Value())), D);
  };
  for (int Row : Rows) {
    std::u16string Goods;
    try {
      Goods = Trim(ValueToText(Cells.GetCell(static_cast<uint16_t>(Row), static_cast<uint16_t>(Name.Col))->Value()));
    } catch (const std::exception&) {
    }
    const std::u16string Head = Goods.substr(0, 5);
    if (Goods.empty() || Head == u"Итого" || Head == u"ИТОГО" || Head == u"Всего" || Head == u"ВСЕГО") continue;
    if (!HoldsNumber(Row, Amount.Col) && !HoldsNumber(Row, Price.Col)) continue;
    FData.Problems.push_back(
        SheetName(kGoodsSheet) + u", строка " + IntToStr(Row + 1) + u": товар " + QuotedValue(EscapeControls(Goods)) +
        u" с количеством или ценой не входит в список товаров (" +
        (ALastItem > 0 ? u"список закончен на позиции №" + IntToStr(ALastItem) + u" в строке " +
                             IntToStr(FieldRow(FormField(F::GoodsNumber), ALastItem) + 1)
                       : std::u16string(u"в ячейке A4 нет номера 1")) +
        u") и в документ не попадёт. Пронумеруйте строки товаров в столбце A подряд (1, 2, 3 …) или удалите строку.");
  }
}

int32_t TFormReader::Status(const TFormField& AField, const TCell& ACell) {
  if (FormulaFailed(AField, 1, ACell)) return 2;
  const Variant& V = ACell.Value();
  std::u16string Text;
  try {
    Text = Trim(ValueToText(V));
  } catch (const std::exception&) {
  }
  if (Text.empty() || Text == u"2") return 2;
  if (Text == u"1") return 1;
  Problem(AField, 1, u"значение " + QuotedValue(Text) +
                         u" не является статусом УПД. Укажите 1 (счёт-фактура и передаточный документ) или 2 "
                         u"(передаточный документ) либо оставьте ячейку пустой (статус 2).");
  return 2;
}

void TFormReader::CheckTransfer() {
  const TDeliveryNote& N = FData.Note;
  const TTransferDetails& T = N.Transfer;
  if (!IsBlank(T.BasisName) && T.BasisDate == 0)
    Problem(FormField(F::BasisDate), 1,
            u"не указана дата документа-основания передачи: формат требует её вместе с наименованием.");
  if (IsBlank(T.BasisName) && (!IsBlank(T.BasisNumber) || T.BasisDate != 0))
    Problem(FormField(F::BasisName), 1, u"не указано наименование документа-основания передачи, а его номер или "
                                        u"дата указаны.");
  if (!IsBlank(T.PaymentNumber) && T.PaymentDate == 0)
    Problem(FormField(F::PaymentDate), 1, u"не указана дата платёжно-расчётного документа.");
  if (IsBlank(T.PaymentNumber) && T.PaymentDate != 0)
    Problem(FormField(F::PaymentNumber), 1, u"не указан номер платёжно-расчётного документа.");
  const bool Invoice = T.Status == 1;
  struct TShipperFields {
    const TShipper& Value;
    F Name, ITN, Address;
    const char16_t* Who;
  };
  for (const TShipperFields& S : {TShipperFields{T.Consignor, F::ConsignorName, F::ConsignorITN, F::ConsignorAddress,
                                                 u"грузоотправителя"},
                                  TShipperFields{T.Consignee, F::ConsigneeName, F::ConsigneeITN, F::ConsigneeAddress,
                                                 u"грузополучателя"}}) {
    if (S.Value.Empty()) continue;
    const std::u16string& ITN = S.Value.ITN;
    const bool Digits = std::all_of(ITN.begin(), ITN.end(), [](char16_t C) { return C >= u'0' && C <= u'9'; });
    if (!Digits || (ITN.size() != 10 && ITN.size() != 12))
      Problem(FormField(S.ITN), 1, std::u16string(u"ИНН ") + S.Who + u" должен состоять из 10 цифр (организация) "
                                                                      u"или 12 цифр (предприниматель).");
    if (IsBlank(S.Value.Name))
      Problem(FormField(S.Name), 1, std::u16string(u"не указано наименование ") + S.Who + u".");
    if (Invoice && IsBlank(S.Value.Address))
      Problem(FormField(S.Address), 1,
              std::u16string(u"для УПД со статусом 1 нужен адрес ") + S.Who + u".");
  }
  if (!Invoice) return;
  // The invoice's rules: both parties' addresses; each row's name, and its quantity and price
  // beside a unit code.
  struct TPartyFields {
    const TParty& Value;
    F Region;
    const char16_t* Who;
  };
  for (const TPartyFields& P : {TPartyFields{N.Saler, F::SalerAddrRegionCode, u"продавца"},
                                TPartyFields{N.Buyer, F::BuyerAddrRegionCode, u"покупателя"}}) {
    const TParty& A = P.Value;
    bool Any = false;
    for (const std::u16string* S : {&A.AddrIndex, &A.AddrRegionCode, &A.AddrDistrict, &A.AddrCity, &A.AddrLocality,
                                    &A.AddrStreet, &A.AddrHouse, &A.AddrBuilding, &A.AddrApartament})
      Any = Any || !IsBlank(*S);
    if (!Any)
      Problem(FormField(P.Region), 1,
              std::u16string(u"для УПД со статусом 1 нужен адрес ") + P.Who + u": заполните хотя бы код региона.");
  }
  for (size_t I = 0; I < N.Goods.size(); ++I) {
    const TGoodsRow& G = N.Goods[I];
    const int Item = static_cast<int>(I + 1);
    if (IsBlank(G.Name)) Problem(FormField(F::GoodsName), Item, u"для УПД со статусом 1 нужно наименование товара.");
    if (IsBlank(G.UnitCode) || FData.FaultyGoods[I]) continue;
    if (!(G.Amount > 0))
      Problem(FormField(F::GoodsAmount), Item, u"для УПД со статусом 1 при коде единицы измерения нужно количество "
                                               u"больше нуля.");
    if (!G.Price.IsFinite() || G.Price.IsNegative() || G.Price == TDecimal())
      Problem(FormField(F::GoodsPrice), Item,
              u"для УПД со статусом 1 при количестве товара нужна цена больше нуля.");
  }
  // The invoice's columns add up: its column 9 (M) is column 5 (J) plus column 8 (L), and a row
  // without tax costs the same with it. A row that does not add up stops the run rather than go to
  // the operator beside both costs (its totals would not add up either).
  for (size_t I = 0; I < N.Goods.size(); ++I) {
    const TGoodsRow& G = N.Goods[I];
    if (FData.FaultyGoods[I]) continue;
    const int Item = static_cast<int>(I + 1);
    auto Cell = [Item](F AId) {
      const TFormField& Fld = FormField(AId);
      return A1Name(FieldRow(Fld, Item), Fld.Col);
    };
    if (G.TaxValue == u"без НДС" && G.PriceWithTax != G.PriceWithoutTax) {
      const std::u16string M = Cell(F::GoodsPriceWithTax), J = Cell(F::GoodsPriceWithoutTax);
      FData.Problems.push_back(
          SheetName(kGoodsSheet) + u", ячейки " + J + u" и " + M + u" (позиция №" + IntToStr(Item) +
          u"): ставка «без НДС», а стоимость с НДС в " + M + u" — " + CommaDecimal(G.PriceWithTax) +
          u", стоимость без НДС в " + J + u" — " + CommaDecimal(G.PriceWithoutTax) +
          u". В счёте-фактуре (статус 1) у строки без налога они равны: исправьте " + J + u" или " + M +
          u" либо укажите ставку НДС в " + Cell(F::GoodsTaxValue) + u".");
      continue;
    }
    if (!G.TaxAmount) continue;
    const TDecimal Sum = G.PriceWithoutTax + *G.TaxAmount;
    if (Sum == G.PriceWithTax) continue;
    const std::u16string L = Cell(F::GoodsTaxAmount), M = Cell(F::GoodsPriceWithTax), J = Cell(F::GoodsPriceWithoutTax);
    FData.Problems.push_back(
        SheetName(kGoodsSheet) + u", ячейки " + L + u" и " + M + u" (позиция №" + IntToStr(Item) +
        u"): стоимость без НДС и сумма НДС дают " + CommaDecimal(G.PriceWithoutTax) + u" + " + CommaDecimal(*G.TaxAmount) +
        u" = " + CommaDecimal(Sum) + u", а стоимость с НДС в " + M + u" — " + CommaDecimal(G.PriceWithTax) +
        u". В счёте-фактуре (статус 1) стоимость с НДС равна стоимости без НДС (" + J + u") плюс сумма НДС: " +
        u"исправьте " + L + u" или " + M + u" либо очистите " + L + u" (тогда сумма НДС — разность " + M + u" − " + J +
        u").");
  }
}

void TFormReader::Read() {
  bool Faulty = false;  // a header field is no number of the goods
  for (const TFormField& Fld : FormFields())
    if (!Fld.Repeated()) ReadField(Fld, FieldCellSpec(Fld.Id), 1, Faulty);
  ReadGoods();
  ComposeFaultLines();
  try {
    CheckTransfer();
  } catch (const std::exception& E) {
    FData.Problems.push_back(SheetName(kGoodsSheet) + u": итоги по товарам не посчитать: " + Utf8ToUtf16(E.what()) + u".");
  }
}

}  // namespace

// The form has one signer.
TFormData::TFormData() { Note.Signers.resize(1); }

TCell& FieldCell(TSheet& ASheet, const TFormField& AField, int AItem) {
  const int Row = FieldRow(AField, AItem);
  if (Row < 0 || Row > kXLSMaxRow || AField.Col < 0 || AField.Col > kXLSMaxColumn) throw EXLSError(EXLS_BADROWCOL);
  return *ASheet.Cells()->GetCell(static_cast<uint16_t>(Row), static_cast<uint16_t>(AField.Col));
}

std::u16string ShownText(TCell& ACell) { return ShownTextOf(ACell, nullptr); }

std::u16string ReadFieldText(TSheet& ASheet, TFormFieldId AId) { return ShownText(FieldCell(ASheet, FormField(AId))); }

TGoodsRowState GoodsRowState(TSheet& AGoods, int AItem, std::u16string* AText) {
  const TFormField& Number = FormField(F::GoodsNumber);
  if (FieldRow(Number, AItem) > kXLSMaxRow) return TGoodsRowState::BeyondLastRow;
  return GoodsRowStateOf(FieldCell(AGoods, Number, AItem).Value(), AItem, AText);
}

TFormData ReadForm(TSheet& AHeader, TSheet& AGoods) {
  TFormData Data;
  TFormReader(AHeader, AGoods, Data).Read();
  return Data;
}

}  // namespace upd
