#include "app/uFieldMap.h"

#include <cmath>
#include <set>

#include "app/uMain.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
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

TOperationArguments EmptyArguments(TFormOperation AOperation) {
  TOperationArguments A;
  A.Texts.resize(static_cast<size_t>(OperationArgumentCount(AOperation)));
  A.Numbers.resize(A.Texts.size(), 0.0L);
  for (const TConstantArgument& K : ConstantArguments()) {
    if (K.Operation != AOperation) continue;
    if (ArgumentIsNumber(AOperation, K.Argument))
      A.Numbers[static_cast<size_t>(K.Argument)] = std::stold(Utf16ToUtf8(K.Value));
    else
      A.Texts[static_cast<size_t>(K.Argument)] = K.Value;
  }
  return A;
}

bool IsNumberKind(const Variant& V) {
  return V.IsFloat() || V.IsInteger() || V.VarType() == varDate || V.VarType() == varCurrency;
}

// Whether the cell shows its number through a format of its own (not General, not Text).
bool ShowsFormattedNumber(const TCell& ACell) {
  const TSheet* Sheet = ACell.Owner() ? ACell.Owner()->Owner() : nullptr;
  const TWorkbook* Book = Sheet ? Sheet->Workbook() : nullptr;
  const TFormatStrings* Formats = Book ? Book->FormatStrings() : nullptr;
  if (Formats == nullptr) return false;
  const int Pos = ACell.FormatStringIndex();
  if (Pos < 0 || Pos >= Formats->FormatsCount()) return false;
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
  return Class != kValueClassGeneral && Class != kValueClassText;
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
  TFormReader(TSheet& AHeader, TSheet& AGoods, TFormData& AData) : FHeader(AHeader), FGoods(AGoods), FData(AData) {}

  void Read();

 private:
  TSheet& SheetOf(const TFormField& AField) { return AField.Sheet == kGoodsSheet ? FGoods : FHeader; }
  void ReadField(const TFormField& AField, int AItem, TOperationArguments& AArgs);
  std::u16string Text(const TFormField& AField, int AItem);
  long double Number(const TFormField& AField, int AItem, TOperationArguments& AArgs);
  long double DocumentDate(const TFormField& AField);
  void ReadGoods();
  void Problem(const TFormField& AField, int AItem, const std::u16string& AWhat) {
    FData.Problems.push_back(FieldCellName(AField, AItem) + u" (" + QuotedValue(AField.Label) + u"): " + AWhat);
  }

  TSheet& FHeader;
  TSheet& FGoods;
  TFormData& FData;
};

// The text of a text field, less what XML cannot carry; what is left out is reported with the cell.
std::u16string TFormReader::Text(const TFormField& AField, int AItem) {
  const std::u16string S = ShownText(FieldCell(SheetOf(AField), AField, AItem));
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

long double TFormReader::Number(const TFormField& AField, int AItem, TOperationArguments& AArgs) {
  const Variant& V = FieldCell(SheetOf(AField), AField, AItem).Value();
  try {
    const long double R = ValueToReal(V);
    if (std::isfinite(R)) return R;
  } catch (const std::exception&) {
  }
  AArgs.Faulty = true;
  std::u16string Shown;
  try {
    Shown = ValueToText(V);
  } catch (const std::exception&) {
  }
  Problem(AField, AItem, u"значение " + QuotedValue(Shown) + u" не является числом.");
  return 0;
}

// The document date: a date (or its serial number) from 1990 to 2100, or text "dd.mm.yyyy".
long double TFormReader::DocumentDate(const TFormField& AField) {
  TCell& Cell = FieldCell(SheetOf(AField), AField);
  const Variant& V = Cell.Value();
  static const TDateTime kFirst = EncodeDate(1990, 1, 1), kAfterLast = EncodeDate(2101, 1, 1);
  const std::u16string NeedDate = u" Нужна дата с 1990 по 2100 год или текст вида ДД.ММ.ГГГГ (например, 21.01.2020).";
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
      Shown = Calendar || !IsNumberKind(V) ? ShownText(Cell) : FloatToStrGeneral(ValueToReal(V));
    } catch (const std::exception&) {
    }
    Problem(AField, 1, u"значение " + QuotedValue(Shown) + u" не является датой документа." + NeedDate);
    return 0;
  }
  return std::trunc(Date);
}

void TFormReader::ReadField(const TFormField& AField, int AItem, TOperationArguments& AArgs) {
  std::u16string& Slot = AArgs.Texts[static_cast<size_t>(AField.Argument)];
  long double& Value = AArgs.Numbers[static_cast<size_t>(AField.Argument)];
  switch (AField.Conversion) {
    case TFieldConversion::Text:
      Slot = Text(AField, AItem);
      break;
    case TFieldConversion::Number:
      Value = Number(AField, AItem, AArgs);
      break;
    case TFieldConversion::DocumentDate:
      Value = DocumentDate(AField);
      break;
    case TFieldConversion::GoodsNumber:
      Value = AItem;
      break;
    case TFieldConversion::Country:
      Slot = Trim(Text(AField, AItem));
      if (AField.DerivedArgument >= 0)
        AArgs.Texts[static_cast<size_t>(AField.DerivedArgument)] = Slot.empty() ? u"" : TDM::GetCountryCode(Slot);
      break;
    case TFieldConversion::Declaration:
      Slot = Trim(Text(AField, AItem));
      if (Slot.empty()) Slot = u"-";
      break;
    case TFieldConversion::SignerKind: {
      std::u16string Kind;
      try {
        Kind = Trim(ValueToText(FieldCell(SheetOf(AField), AField, AItem).Value()));
      } catch (const std::exception&) {
      }
      Value = Kind == u"3" ? stLegalEntity : Kind == u"2" ? stIndividualEmployer : stPhysicalEntity;
      break;
    }
  }
}

void TFormReader::ReadGoods() {
  const TFormField& NumberField = FormField(F::GoodsNumber);
  const TFormField& CountryField = FormField(F::GoodsCountry);
  const TFormField& DeclarationField = FormField(F::GoodsDeclaration);
  FData.Lines.push_back({u"Загрузка сведений о товарах!", false});
  for (int N = 1;; ++N) {
    std::u16string Ending;
    const TGoodsRowState State = GoodsRowState(FGoods, N, &Ending);
    if (State == TGoodsRowState::EndAtText && N > 1) {
      FData.Lines.push_back({FieldCellName(NumberField, N) + u": " + QuotedValue(Ending) +
                             u" не является номером позиции, список товаров закончен на позиции №" +
                             IntToStr(N - 1) + u"."});
    } else if (State == TGoodsRowState::BeyondLastRow) {
      FData.Problems.push_back(SheetName(kGoodsSheet) + u": список товаров доходит до последней строки листа (" +
                               IntToStr(kXLSMaxRow + 1) + u"), его продолжение прочитать нельзя.");
    }
    if (State != TGoodsRowState::Next) break;

    TOperationArguments Item = EmptyArguments(TFormOperation::AddInfoGood);
    Item.Row = FieldRow(NumberField, N);
    for (const TFormField& Fld : FormFields())
      if (Fld.Repeated()) ReadField(Fld, N, Item);

    const std::u16string& Origin = Item.Texts[static_cast<size_t>(CountryField.Argument)];
    const std::u16string& Code = Item.Texts[static_cast<size_t>(CountryField.DerivedArgument)];
    const std::u16string& Declaration = Item.Texts[static_cast<size_t>(DeclarationField.Argument)];
    const std::u16string Pos = u"Позиция №" + IntToStr(N) + u". ";
    if (Declaration == u"-" && !Origin.empty() && Origin != u"Россия")
      FData.Lines.push_back({Pos + u"Страна происхождения не является Россией, " +
                             u"и отсутствует номер таможенной декларации!"});
    if (!Origin.empty()) {
      if (Code.empty())
        FData.Lines.push_back({Pos + u"Не найден код для страны происхождения: " + EscapeControls(Origin) + u"! " +
                               u"Информация о таможенной декларации будет " + u"пропущена в XML-выгрузке."});
    } else {
      FData.Lines.push_back({Pos + u"Отсутствует страна происхождения! " +
                             u"Данная информация будет пропущена в XML-выгрузке."});
    }
    FData.Goods.push_back(std::move(Item));
  }
  if (FData.Goods.empty()) FData.Lines.push_back({u"Отсутствуют записи о товарах или неверная нумерация!"});

  // The totals, summed in extended precision in the order of the items.
  std::vector<long double>& Totals = FData.Calls[static_cast<size_t>(TFormOperation::FinInfoGoods)].Numbers;
  auto Sum = [&](TFormFieldId AId) {
    long double S = 0;
    for (const TOperationArguments& G : FData.Goods) S += G.Numbers[static_cast<size_t>(FormField(AId).Argument)];
    return S;
  };
  for (const TDerivedValue& D : DerivedValues()) {
    if (D.TotalArgument < 0) continue;
    const long double First = Sum(D.First);
    Totals[static_cast<size_t>(D.TotalArgument)] = D.Kind == TDerivedKind::Difference ? First - Sum(D.Second) : First;
  }
}

void TFormReader::Read() {
  for (const TFormField& Fld : FormFields())
    if (!Fld.Repeated()) ReadField(Fld, 1, FData.Calls[static_cast<size_t>(Fld.Operation)]);
  ReadGoods();
}

}  // namespace

TFormData::TFormData() {
  for (int Op = 0; Op < kFormOperationCount; ++Op)
    Calls[static_cast<size_t>(Op)] = EmptyArguments(static_cast<TFormOperation>(Op));
}

const std::u16string& TFormData::Text(TFormFieldId AId, int AItem) const {
  const TFormField& Fld = FormField(AId);
  const TOperationArguments& A = Fld.Repeated() ? Goods.at(static_cast<size_t>(AItem - 1)) : Call(Fld.Operation);
  return A.Texts[static_cast<size_t>(Fld.Argument)];
}

long double TFormData::Number(TFormFieldId AId, int AItem) const {
  const TFormField& Fld = FormField(AId);
  const TOperationArguments& A = Fld.Repeated() ? Goods.at(static_cast<size_t>(AItem - 1)) : Call(Fld.Operation);
  return A.Numbers[static_cast<size_t>(Fld.Argument)];
}

TCell& FieldCell(TSheet& ASheet, const TFormField& AField, int AItem) {
  const int Row = FieldRow(AField, AItem);
  if (Row < 0 || Row > kXLSMaxRow || AField.Col < 0 || AField.Col > kXLSMaxColumn) throw EXLSError(EXLS_BADROWCOL);
  return *ASheet.Cells()->GetCell(static_cast<uint16_t>(Row), static_cast<uint16_t>(AField.Col));
}

std::u16string ShownText(TCell& ACell) {
  const Variant& V = ACell.Value();
  if (IsNumberKind(V) && ShowsFormattedNumber(ACell)) return ACell.ValueAsString();
  return ValueToText(V);
}

std::u16string ReadFieldText(TSheet& ASheet, TFormFieldId AId) { return ShownText(FieldCell(ASheet, FormField(AId))); }

TGoodsRowState GoodsRowState(TSheet& AGoods, int AItem, std::u16string* AText) {
  const TFormField& Number = FormField(F::GoodsNumber);
  if (FieldRow(Number, AItem) > kXLSMaxRow) return TGoodsRowState::BeyondLastRow;
  const Variant& V = FieldCell(AGoods, Number, AItem).Value();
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

TFormData ReadForm(TSheet& AHeader, TSheet& AGoods) {
  TFormData Data;
  TFormReader(AHeader, AGoods, Data).Read();
  return Data;
}

}  // namespace upd
