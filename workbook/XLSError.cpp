/*
 * Turns error codes into message texts and builds the exceptions that carry both. A code indexes a
 * fixed table; the factories then fill the text's %s placeholders or append detail before handing
 * the finished message to the constructor, which keeps the code beside it.
 */
#include "workbook/XLSError.h"

namespace upd {

namespace {
// Indexed by the numeric value of TXLSErrorCode, so entries must keep the enum's order. An entry
// left out at the end would be a null pointer, which the std::string built from it below cannot
// take.
const char* const kXLSTexts[kXLSErrorCodeCount] = {
    "",
    "Buffer size is too small.",
    "Stream not found: %s. File format is not Excel 97 or higher.",
    "Invalid cell value or type.",
    "Invalid cell property value.",
    "Invalid row or column number.",
    "Invalid or duplicated sheet name.",
    "Sheet name must have a length 1..255.",
    "Invalid formula.",
    "Invalid function in formula: %s.",
    "String constants in formula must have a length 0..255.",
    "Invalid range name: %s.",
    "There are no sheets in the workbook.",
    "Formula not recognized.",
    "Invalid data. Error in link table.",
    "Invalid data. Error in drawing stream.",
    "Invalid data. Error in hyperlink.",
    "Файл «%s» повреждён и не читается как книга Excel (.xlsx): %s.",
    "Файл «%s» — zip-архив без книги Excel (в нём нет части workbook).",
    ("Лист %s («%s») файла «%s» больше, чем читает программа (65 536 строк, 256 столбцов): "
     "ячейка %s и все за этими пределами не прочитаны. Перенесите данные ближе к началу листа."),
};
const char* const kCFileTexts[kCFileErrorCodeCount] = {
    "Can not create a file",
    "Can not create a stream",
    "Can not create a storage",
    "Can not open a file (probably it is already opened or does not exist)",
    "Can not open a stream",
    "Can not open a storage",
    "Can not set stream position",
    "Can not commit a storage",
};
}  // namespace

const char* XLSErrorText(TXLSErrorCode ACode) {
  // The range check makes a code outside the table give an empty text, not a read past its end.
  int I = static_cast<int>(ACode);
  return (I >= 0 && I < kXLSErrorCodeCount) ? kXLSTexts[I] : "";
}

const char* CFileErrorText(TCFileErrorCode ACode) {
  int I = static_cast<int>(ACode);
  return (I >= 0 && I < kCFileErrorCodeCount) ? kCFileTexts[I] : "";
}

EXLSError::EXLSError(TXLSErrorCode ACode) : Exception(XLSErrorText(ACode)), FErrorCode(ACode) {}
EXLSError::EXLSError(TXLSErrorCode ACode, const std::string& AMessage) : Exception(AMessage), FErrorCode(ACode) {}

EXLSError EXLSError::CreateFmt(TXLSErrorCode ACode, const std::string& AArg) {
  std::string Msg = XLSErrorText(ACode);
  size_t P = Msg.find("%s");
  // Only the first placeholder is filled; a text without one drops AArg.
  if (P != std::string::npos) Msg.replace(P, 2, AArg);
  return EXLSError(ACode, Msg);
}

EXLSError EXLSError::CreateFmtArgs(TXLSErrorCode ACode, std::initializer_list<std::string> AArgs) {
  std::string Msg = XLSErrorText(ACode);
  size_t From = 0;
  for (const std::string& A : AArgs) {
    const size_t P = Msg.find("%s", From);
    if (P == std::string::npos) break;
    Msg.replace(P, 2, A);
    // Continues behind the inserted text, so an argument containing "%s" is not itself filled:
    // after "a%sb" goes in at position 6, the search resumes at 10. Surplus arguments are dropped,
    // and unfilled placeholders stay visible.
    From = P + A.size();
  }
  return EXLSError(ACode, Msg);
}

EXLSError EXLSError::CreateWithText(TXLSErrorCode ACode, const std::string& AText) {
  // Placeholders in the table text are not filled here.
  return EXLSError(ACode, std::string(XLSErrorText(ACode)) + " " + AText);
}

ECFileError::ECFileError(TCFileErrorCode ACode) : Exception(CFileErrorText(ACode)), FErrorCode(ACode) {}

}  // namespace upd
