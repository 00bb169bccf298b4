/*
 * Builds the data validations of a sheet along two paths: from arguments supplied by a caller, and
 * from the bytes of a DV record. Both fill a TCellValidation completely and then hand it to
 * AddItem, which stores it in the collection that owns it. The record path unpacks an option word,
 * reads four texts, two formulas and the ranges in file order, and decodes the formulas last.
 * Explicit lists end up in the same form on both paths, with their values joined by
 * XLSListSeparator().
 */
#include "drawings/XLSCellValidation.h"

#include <algorithm>

#include "records/RecordCursor.h"
#include "formulas/PtgParser.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"
#include "workbook/XLSError.h"
#include "workbook/XLSSettings.h"

namespace upd {

// ---------------------------------------------------------------------------------------------
// TCellValidation

TCellValidation::TCellValidation() : FRects(std::make_unique<TRangeRects>()) {}

// ---------------------------------------------------------------------------------------------
// TCellValidations

TCellValidation* TCellValidations::GetItem(int Index) const {
  // The check has to come before the cast below: a negative Index turned into size_t would become
  // a huge position.
  if (Index < 0 || Index >= Count()) throw EListError::OutOfBounds(Index);
  return FValidations[static_cast<size_t>(Index)].get();
}

// Takes ownership and returns a plain pointer for further changes. The vector holds unique_ptrs,
// so its growth moves only the owners and earlier returned pointers stay valid until Clear or the
// destruction of the collection.
TCellValidation* TCellValidations::AddItem(std::unique_ptr<TCellValidation> V) {
  FValidations.push_back(std::move(V));
  return FValidations.back().get();
}

namespace {

// Shared by the three Add methods. It does not touch the in-cell drop-down, so the caller sets
// that flag or leaves the constructor's default of true. The rectangle arguments run both rows
// first, then both columns.
std::unique_ptr<TCellValidation> MakeValidation(TCellValidationType AType, TCellValidationOperation AOperation,
                                                std::string AExpression1, std::string AExpression2, bool AAllowBlank,
                                                bool AShowInputMessage, bool AShowErrorMessage,
                                                TCellValidationErrorStyle AErrorStyle, const std::u16string& AInputTitle,
                                                const std::u16string& AInputMessage, const std::u16string& AErrorTitle,
                                                const std::u16string& AErrorMessage, uint16_t ARowFrom, uint16_t ARowTo,
                                                uint8_t AColumnFrom, uint8_t AColumnTo) {
  auto V = std::make_unique<TCellValidation>();
  V->SetValidationType(AType);
  V->SetValidationOperation(AOperation);
  V->SetExpression1(std::move(AExpression1));
  V->SetExpression2(std::move(AExpression2));
  V->SetAllowBlank(AAllowBlank);
  V->SetShowInputMessage(AShowInputMessage);
  V->SetShowErrorMessage(AShowErrorMessage);
  V->SetErrorStyle(AErrorStyle);
  V->SetInputTitle(AInputTitle);
  V->SetInputMessage(AInputMessage);
  V->SetErrorTitle(AErrorTitle);
  V->SetErrorMessage(AErrorMessage);
  V->Rects()->AddRect(ARowFrom, ARowTo, AColumnFrom, AColumnTo);
  return V;
}

}  // namespace

TCellValidation* TCellValidations::AddValidation(TCellValidationType ValidationType, TCellValidationOperation Operation,
                                                 const std::string& Expression1, const std::string& Expression2,
                                                 bool AllowBlank, bool ShowInputMessage, bool ShowErrorMessage,
                                                 TCellValidationErrorStyle ErrorStyle, const std::u16string& InputTitle,
                                                 const std::u16string& InputMessage, const std::u16string& ErrorTitle,
                                                 const std::u16string& ErrorMessage, uint16_t AreaRowFrom,
                                                 uint16_t AreaRowTo, uint8_t AreaColumnFrom, uint8_t AreaColumnTo) {
  // Both list kinds are turned away before anything is built, so a raise leaves the collection as
  // it was.
  if (ValidationType == cvtInList) throw Exception("Use AddListValidation method for list validations.");
  if (ValidationType == cvtInExplicitList) throw Exception("Use AddExplicitListValidation method for list validations.");
  return AddItem(MakeValidation(ValidationType, Operation, Expression1, Expression2, AllowBlank, ShowInputMessage,
                                ShowErrorMessage, ErrorStyle, InputTitle, InputMessage, ErrorTitle, ErrorMessage,
                                AreaRowFrom, AreaRowTo, AreaColumnFrom, AreaColumnTo));
}

TCellValidation* TCellValidations::AddListValidation(const std::string& ListAreaFormula, bool AllowBlank,
                                                     bool InCellDropdown, bool ShowInputMessage, bool ShowErrorMessage,
                                                     TCellValidationErrorStyle ErrorStyle,
                                                     const std::u16string& InputTitle, const std::u16string& InputMessage,
                                                     const std::u16string& ErrorTitle, const std::u16string& ErrorMessage,
                                                     uint16_t AreaRowFrom, uint16_t AreaRowTo, uint8_t AreaColumnFrom,
                                                     uint8_t AreaColumnTo) {
  // A list has no comparison and no second operand, hence cvoNone and an empty Expression2.
  auto V = MakeValidation(cvtInList, cvoNone, ListAreaFormula, "", AllowBlank, ShowInputMessage, ShowErrorMessage,
                          ErrorStyle, InputTitle, InputMessage, ErrorTitle, ErrorMessage, AreaRowFrom, AreaRowTo,
                          AreaColumnFrom, AreaColumnTo);
  V->SetInCellDropdown(InCellDropdown);
  return AddItem(std::move(V));
}

TCellValidation* TCellValidations::AddExplicitListValidation(
    const std::string& ListValues, char ListSeparator, bool AllowBlank, bool InCellDropdown, bool ShowInputMessage,
    bool ShowErrorMessage, TCellValidationErrorStyle ErrorStyle, const std::u16string& InputTitle,
    const std::u16string& InputMessage, const std::u16string& ErrorTitle, const std::u16string& ErrorMessage,
    uint16_t AreaRowFrom, uint16_t AreaRowTo, uint8_t AreaColumnFrom, uint8_t AreaColumnTo) {
  // Works on a copy, as the caller's text is const. With ';' passed as ListSeparator and ',' as
  // the reader's separator, "a;b;c" is stored as "a,b,c".
  std::string Values = ListValues;
  std::replace(Values.begin(), Values.end(), ListSeparator, XLSListSeparator());
  auto V = MakeValidation(cvtInExplicitList, cvoNone, std::move(Values), "", AllowBlank, ShowInputMessage,
                          ShowErrorMessage, ErrorStyle, InputTitle, InputMessage, ErrorTitle, ErrorMessage,
                          AreaRowFrom, AreaRowTo, AreaColumnFrom, AreaColumnTo);
  V->SetInCellDropdown(InCellDropdown);
  return AddItem(std::move(V));
}

TCellValidations& EnsureCellValidations(TSheet& ASheet) {
  // Attaches only when the sheet has no collection yet; a second one would take the place of the
  // validations already read or added.
  if (!ASheet.CellValidations()) ASheet.CellValidationsSlot().Attach(std::make_unique<TCellValidations>());
  return *ASheet.CellValidations();
}

// ---------------------------------------------------------------------------------------------
// DV records

namespace {

// A prompt or message: a character count and, when there are characters, an option byte (bit 0:
// 16-bit characters) and the characters. The file writes an empty text as the single character
// 0, which reads as empty.
void ReadDVString(TRecordCursor& ACursor, std::u16string& AText) {
  uint16_t Count = 0;
  uint8_t Options = 0;
  // A zero count ends the text after its two bytes, with no option byte consumed. On this and on
  // the other early return AText keeps its earlier value.
  if (!ACursor.ReadWord(Count) || Count == 0 || !ACursor.ReadByte(Options)) return;
  std::u16string Text;
  if (!ACursor.ReadChars(Count, (Options & 0x01) != 0, Text)) return;
  // Only a text of exactly one zero character counts as empty; zeros inside a longer text are
  // kept.
  if (Text == std::u16string(1, u'\0')) Text.clear();
  AText = std::move(Text);
}

// Layout is a size word, two bytes passed over, then Size bytes of tokens. ATokens is a view and
// not a copy, so the record's bytes must outlive its use. Any failed read gives an empty view,
// which later decodes to an empty expression.
void ReadDVFormula(TRecordCursor& ACursor, std::string_view& ATokens) {
  uint16_t Size = 0;
  if (!ACursor.ReadWord(Size) || !ACursor.Skip(2) || !ACursor.ReadBytes(Size, ATokens)) ATokens = {};
}

// Indexed by the three-bit codes of the option word, so the order of both tables is fixed by the
// file and eight entries cover every masked value. cvtInExplicitList is absent here because it is
// derived from a separate flag.
const TCellValidationType kTypes[8] = {cvtNone,  cvtIsInteger, cvtIsNumber,   cvtInList,
                                       cvtIsDate, cvtIsTime,   cvtTextLength, cvtCustomFormula};
// There is no cvoNone entry: code 0 means cvoBetween, so a list read from a file carries an
// operation where AddListValidation stores cvoNone.
const TCellValidationOperation kOperations[8] = {cvoBetween, cvoNotBetween, cvoEqual, cvoNotEqual,
                                                 cvoGT,      cvoLT,         cvoGTE,   cvoLTE};

}  // namespace

TCellValidation* ReadCellValidation(std::string_view AData, TSheet& ASheet, TPtgParser& AParser,
                                    bool ARaiseErrorOnReadUnknownFormula) {
  TRecordCursor Cursor(AData);
  auto V = std::make_unique<TCellValidation>();

  // A record too short for its options reads as a validation of no kind.
  const uint32_t W = Cursor.ReadOr<uint32_t>(0);
  // Example: W = 0x000C0183 has type code 3 and bit 0x80, giving cvtInExplicitList; style 0 gives
  // cveStop, bit 8 allows blanks, clear bit 9 keeps the drop-down, and bits 18 and 19 show both
  // messages.
  TCellValidationType Type = kTypes[W & 0x07];
  if (Type == cvtInList && (W & 0x80)) Type = cvtInExplicitList;
  V->SetValidationType(Type);
  switch ((W >> 4) & 0x03) {
    case 0: V->SetErrorStyle(cveStop); break;
    case 1: V->SetErrorStyle(cveWarning); break;
    case 2: V->SetErrorStyle(cveInfo); break;
    // Style code 3 has no counterpart and leaves the constructor's cveStop.
    default: break;
  }
  V->SetValidationOperation(kOperations[(W >> 20) & 0x07]);
  V->SetAllowBlank((W & (1u << 8)) != 0);
  // This flag is inverted compared with its neighbours: a set bit hides the drop-down.
  V->SetInCellDropdown((W & (1u << 9)) == 0);
  V->SetShowInputMessage((W & (1u << 18)) != 0);
  V->SetShowErrorMessage((W & (1u << 19)) != 0);

  std::u16string InputTitle, ErrorTitle, InputMessage, ErrorMessage;
  // The cursor only moves forward, so these calls must follow the file's order: both titles come
  // first, then both messages.
  ReadDVString(Cursor, InputTitle);
  ReadDVString(Cursor, ErrorTitle);
  ReadDVString(Cursor, InputMessage);
  ReadDVString(Cursor, ErrorMessage);
  V->SetInputTitle(std::move(InputTitle));
  V->SetErrorTitle(std::move(ErrorTitle));
  V->SetInputMessage(std::move(InputMessage));
  V->SetErrorMessage(std::move(ErrorMessage));

  // The formulas precede the ranges in the record, but decoding them needs the first range. Their
  // tokens are therefore only set aside here and decoded once the ranges are known.
  std::string_view Tokens1, Tokens2;
  ReadDVFormula(Cursor, Tokens1);
  ReadDVFormula(Cursor, Tokens2);

  // The ranges; the count is only trusted as far as the bytes go.
  const uint16_t RangeCount = Cursor.ReadOr<uint16_t>(0);
  // Stops at the first incomplete range and keeps the whole ones before it: a count of 3 with 20
  // bytes left adds two ranges of 8 bytes each.
  for (uint16_t I = 0; I < RangeCount; ++I) {
    uint16_t RowFrom = 0, RowTo = 0, ColumnFrom = 0, ColumnTo = 0;
    if (!Cursor.ReadWord(RowFrom) || !Cursor.ReadWord(RowTo) || !Cursor.ReadWord(ColumnFrom) ||
        !Cursor.ReadWord(ColumnTo))
      break;
    // Columns are 16-bit in the record, but only the low byte is kept.
    V->Rects()->AddRect(RowFrom, RowTo, static_cast<uint8_t>(ColumnFrom & 0xFF), static_cast<uint8_t>(ColumnTo & 0xFF));
  }
  // Without any range, Base stays as constructed and the formulas are decoded against that.
  TRangeRect Base;
  if (V->Rects()->RectsCount() > 0) V->Rects()->GetRect(0, Base);

  // Turns one token string into formula text. It captures Type by reference, after the
  // explicit-list flag has been applied, and uses the same AParser for both formulas.
  const auto Decode = [&](std::string_view ATokens) -> std::string {
    if (ATokens.empty()) return {};
    int Result = -1;
    try {
      Result = AParser.Parse(static_cast<uint16_t>(ASheet.Index()), Base.RowFrom, Base.ColumnFrom, 0, ATokens);
    } catch (const Exception&) {
      // A raised Exception is treated like a nonzero result, so ARaiseErrorOnReadUnknownFormula
      // alone decides between an error and an empty expression. The EXLSError below is thrown
      // outside the try, so this handler cannot swallow it.
      Result = -1;
    }
    if (Result != 0) {
      if (ARaiseErrorOnReadUnknownFormula) throw EXLSError(EXLS_UNKNOWNFORMULA);
      return {};
    }
    std::string Text = AParser.Expression();
    if (Type == cvtInExplicitList) {
      // An explicit list arrives as a quoted string constant; the quotes are formula syntax and
      // not part of the values. With ',' as separator, "Yes", a zero character and "No" inside one
      // pair of quotes become Yes,No.
      if (!Text.empty() && Text.front() == '"') Text.erase(0, 1);
      // Emptiness is tested again because removing the front quote may have taken the only
      // character.
      if (!Text.empty() && Text.back() == '"') Text.pop_back();
      // The file separates the listed values with the character 0; the model, like
      // AddExplicitListValidation, with the list separator.
      std::replace(Text.begin(), Text.end(), '\0', XLSListSeparator());
    }
    return Text;
  };
  V->SetExpression1(Decode(Tokens1));
  V->SetExpression2(Decode(Tokens2));

  // Added last, so a raise while decoding leaves the sheet's validations unchanged and does not
  // even attach a collection.
  return EnsureCellValidations(ASheet).AddItem(std::move(V));
}

}  // namespace upd
