#pragma once
// Data validations of a sheet: what its cells accept (whole numbers, a list, a date range...),
// with the input prompt and the error message. They are kept in the model only; nothing checks
// cell values against them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/XLSRects.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

class TPtgParser;

enum TCellValidationType {
  cvtNone,
  cvtIsInteger,
  cvtIsNumber,
  cvtInList,
  cvtInExplicitList,
  cvtIsDate,
  cvtIsTime,
  cvtTextLength,
  cvtCustomFormula,
};

enum TCellValidationErrorStyle { cveStop, cveWarning, cveInfo };

enum TCellValidationOperation {
  cvoNone,
  cvoBetween,
  cvoNotBetween,
  cvoEqual,
  cvoNotEqual,
  cvoGT,
  cvoLT,
  cvoGTE,
  cvoLTE,
};

class TCellValidation {
 public:
  // No check, both messages shown, blanks allowed, with the in-cell drop-down, no rectangle.
  TCellValidation();
  TCellValidation(const TCellValidation&) = delete;
  TCellValidation& operator=(const TCellValidation&) = delete;

  TCellValidationType ValidationType() const { return FValidationType; }
  void SetValidationType(TCellValidationType AValue) { FValidationType = AValue; }
  TCellValidationOperation ValidationOperation() const { return FValidationOperation; }
  void SetValidationOperation(TCellValidationOperation AValue) { FValidationOperation = AValue; }
  TCellValidationErrorStyle ErrorStyle() const { return FErrorStyle; }
  void SetErrorStyle(TCellValidationErrorStyle AValue) { FErrorStyle = AValue; }
  bool ShowInputMessage() const { return FShowInputMessage; }
  void SetShowInputMessage(bool AValue) { FShowInputMessage = AValue; }
  bool ShowErrorMessage() const { return FShowErrorMessage; }
  void SetShowErrorMessage(bool AValue) { FShowErrorMessage = AValue; }
  bool AllowBlank() const { return FAllowBlank; }
  void SetAllowBlank(bool AValue) { FAllowBlank = AValue; }
  bool InCellDropdown() const { return FInCellDropdown; }
  void SetInCellDropdown(bool AValue) { FInCellDropdown = AValue; }
  const std::u16string& InputTitle() const { return FInputTitle; }
  void SetInputTitle(std::u16string AValue) { FInputTitle = std::move(AValue); }
  const std::u16string& InputMessage() const { return FInputMessage; }
  void SetInputMessage(std::u16string AValue) { FInputMessage = std::move(AValue); }
  const std::u16string& ErrorTitle() const { return FErrorTitle; }
  void SetErrorTitle(std::u16string AValue) { FErrorTitle = std::move(AValue); }
  const std::u16string& ErrorMessage() const { return FErrorMessage; }
  void SetErrorMessage(std::u16string AValue) { FErrorMessage = std::move(AValue); }
  // Formula texts (8-bit, in the reader's code page), as the formula decoder writes them.
  const std::string& Expression1() const { return FExpression1; }
  void SetExpression1(std::string AValue) { FExpression1 = std::move(AValue); }
  const std::string& Expression2() const { return FExpression2; }
  void SetExpression2(std::string AValue) { FExpression2 = std::move(AValue); }
  // The cells the validation applies to.
  TRangeRects* Rects() const { return FRects.get(); }

 private:
  TCellValidationType FValidationType = cvtNone;
  TCellValidationOperation FValidationOperation = cvoNone;
  TCellValidationErrorStyle FErrorStyle = cveStop;
  bool FShowInputMessage = true;
  bool FShowErrorMessage = true;
  bool FAllowBlank = true;
  bool FInCellDropdown = true;
  std::u16string FInputTitle;
  std::u16string FInputMessage;
  std::u16string FErrorTitle;
  std::u16string FErrorMessage;
  std::string FExpression1;
  std::string FExpression2;
  std::unique_ptr<TRangeRects> FRects;
};

class TCellValidations : public TModelPart {
 public:
  TCellValidations() = default;
  TCellValidations(const TCellValidations&) = delete;
  TCellValidations& operator=(const TCellValidations&) = delete;

  int Count() const { return static_cast<int>(FValidations.size()); }
  // EListError "List index (N) out of bounds" outside 0..Count-1.
  TCellValidation* GetItem(int Index) const;

  // Appends a validation and returns it.
  TCellValidation* AddItem(std::unique_ptr<TCellValidation> V);
  // A validation of any kind but the two list kinds, over one rectangle; the in-cell drop-down
  // keeps its default. The list kinds raise Exception "Use AddListValidation method for list
  // validations." or "Use AddExplicitListValidation method for list validations." and add
  // nothing.
  TCellValidation* AddValidation(TCellValidationType ValidationType, TCellValidationOperation Operation,
                                 const std::string& Expression1, const std::string& Expression2, bool AllowBlank,
                                 bool ShowInputMessage, bool ShowErrorMessage, TCellValidationErrorStyle ErrorStyle,
                                 const std::u16string& InputTitle, const std::u16string& InputMessage,
                                 const std::u16string& ErrorTitle, const std::u16string& ErrorMessage,
                                 uint16_t AreaRowFrom, uint16_t AreaRowTo, uint8_t AreaColumnFrom, uint8_t AreaColumnTo);
  // A drop-down of the values of a cell area given as formula text (Expression1).
  TCellValidation* AddListValidation(const std::string& ListAreaFormula, bool AllowBlank, bool InCellDropdown,
                                     bool ShowInputMessage, bool ShowErrorMessage, TCellValidationErrorStyle ErrorStyle,
                                     const std::u16string& InputTitle, const std::u16string& InputMessage,
                                     const std::u16string& ErrorTitle, const std::u16string& ErrorMessage,
                                     uint16_t AreaRowFrom, uint16_t AreaRowTo, uint8_t AreaColumnFrom,
                                     uint8_t AreaColumnTo);
  // A drop-down of the values listed in ListValues, separated by ListSeparator; Expression1 holds
  // them separated by the reader's list separator.
  TCellValidation* AddExplicitListValidation(const std::string& ListValues, char ListSeparator, bool AllowBlank,
                                             bool InCellDropdown, bool ShowInputMessage, bool ShowErrorMessage,
                                             TCellValidationErrorStyle ErrorStyle, const std::u16string& InputTitle,
                                             const std::u16string& InputMessage, const std::u16string& ErrorTitle,
                                             const std::u16string& ErrorMessage, uint16_t AreaRowFrom,
                                             uint16_t AreaRowTo, uint8_t AreaColumnFrom, uint8_t AreaColumnTo);
  void Clear() override { FValidations.clear(); }

 private:
  std::vector<std::unique_ptr<TCellValidation>> FValidations;
};

// The sheet's validations, attached to the sheet on first use.
TCellValidations& EnsureCellValidations(TSheet& ASheet);

// Decodes the body of a DV record of ASheet and appends the validation to the sheet's
// validations; returns it. The two formulas are decoded by AParser for the sheet and for the
// top-left cell of the first range (the base of their relative references). A formula that
// cannot be decoded leaves its expression empty, or, with ARaiseErrorOnReadUnknownFormula,
// raises EXLSError EXLS_UNKNOWNFORMULA. Short data never fails: fields that are not there keep
// what they had.
TCellValidation* ReadCellValidation(std::string_view AData, TSheet& ASheet, TPtgParser& AParser,
                                    bool ARaiseErrorOnReadUnknownFormula);

}  // namespace upd
