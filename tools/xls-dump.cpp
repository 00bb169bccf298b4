// xls-dump [--password PW] FILE
//
// Prints what the reader reads from a workbook (.xls, or an .xlsx/.xlsm package: chosen by the
// file's bytes) as JSON on standard output:
//   {"sheets":[{"name":"Sheet1","visible":true,"cells":[
//     {"row":0,"col":0,"kind":"text","value":"Name"},
//     {"row":1,"col":3,"kind":"date","value":43851},
//     {"row":2,"col":1,"kind":"number","value":12.5,"formula":"SUM(A1:A2)"}]}]}
// Cells come in the order the sheet stored them; kind is "number", "date", "text", "boolean" or
// "empty" (a cell kept only for its format, or a formula without a value); a date's value is
// its serial day count (days since 30 December 1899, as the 1900 date system counts them from
// March 1900 on); "formula" is there only when the cell has formula text.
//
// What the reader passed over (a picture or note it could not decode) goes to standard error, one
// line each, with the record that carried it named by its type ("запись 0x00EC (MSODRAWING) по
// смещению 1234"), and does not change the exit status.
//
// Exit status: 0 read, 1 the file could not be read (the reason on standard error), 2 usage.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "reader/XLSFile.h"
#include "workbook/XLSSettings.h"

using namespace upd;

namespace {

constexpr const char* kUsage =
    "Использование: xls-dump [--password ПАРОЛЬ] ФАЙЛ\n"
    "Выводит листы и ячейки книги .xls или .xlsx в виде JSON: то, что из неё\n"
    "читает upd-convert.\n"
    "\n"
    "Параметры:\n"
    "  --password ПАРОЛЬ  пароль к книге, защищённой паролем\n"
    "  -h, --help         показать эту справку\n"
    "\n"
    "Код выхода: 0 — книга прочитана и выведена; 1 — книга не читается;\n"
    "2 — ошибка в параметрах (и после справки).\n";

void AppendJsonString(std::string& AOut, std::string_view AUtf8) {
  AOut += '"';
  for (unsigned char C : AUtf8) {
    switch (C) {
      case '"': AOut += "\\\""; break;
      case '\\': AOut += "\\\\"; break;
      case '\n': AOut += "\\n"; break;
      case '\r': AOut += "\\r"; break;
      case '\t': AOut += "\\t"; break;
      default:
        if (C < 0x20) {
          char Buf[8];
          std::snprintf(Buf, sizeof Buf, "\\u%04x", C);
          AOut += Buf;
        } else {
          AOut += static_cast<char>(C);
        }
    }
  }
  AOut += '"';
}

void AppendNumber(std::string& AOut, double AValue) {
  // JSON has no NaN or infinity.
  if (!std::isfinite(AValue)) {
    AOut += "null";
    return;
  }
  char Buf[64];
  auto [End, Err] = std::to_chars(Buf, Buf + sizeof Buf, AValue);
  AOut.append(Buf, End);
}

void AppendValue(std::string& AOut, const Variant& AValue) {
  const char* Kind = "empty";
  std::string Value = "null";
  if (AValue.VarType() == varBoolean) {
    Kind = "boolean";
    Value = AValue.AsInt64() ? "true" : "false";
  } else if (AValue.VarType() == varDate) {
    Kind = "date";
    Value.clear();
    AppendNumber(Value, AValue.AsDouble());
  } else if (AValue.IsFloat()) {
    Kind = "number";
    Value.clear();
    AppendNumber(Value, AValue.AsDouble());
  } else if (AValue.IsInteger()) {
    Kind = "number";
    Value = std::to_string(AValue.AsInt64());
  } else if (AValue.VarType() == varCurrency) {
    Kind = "number";
    Value.clear();
    AppendNumber(Value, static_cast<double>(AValue.AsInt64()) / 10000.0);
  } else if (AValue.IsString()) {
    Kind = "text";
    Value.clear();
    std::u16string Text = AValue.VarType() == varString ? AnsiToUnicode(AValue.AnsiValue(), XLSCodePage()) : AValue.WideValue();
    AppendJsonString(Value, Utf16ToUtf8(Text));
  }
  AOut += ",\"kind\":\"";
  AOut += Kind;
  AOut += "\",\"value\":";
  AOut += Value;
}

// Writes the JSON to AOut as it walks the cells, a piece at a time, so that a large workbook
// never has its whole text in memory besides its model. False when a write failed.
bool Dump(TWorkbook& AWorkbook, std::FILE* AOut) {
  constexpr size_t kPiece = 64 * 1024;
  std::string Out;
  Out.reserve(kPiece + 4096);
  bool Written = true;
  auto Flush = [&] {
    if (!Out.empty() && std::fwrite(Out.data(), 1, Out.size(), AOut) != Out.size()) Written = false;
    Out.clear();
  };
  Out += "{\"sheets\":[";
  TSheets* Sheets = AWorkbook.Sheets();
  for (int S = 0; S < Sheets->Count() && Written; ++S) {
    TSheet* Sheet = Sheets->GetSheet(S);
    if (S) Out += ',';
    Out += "\n{\"name\":";
    AppendJsonString(Out, Utf16ToUtf8(Sheet->Name()));
    Out += ",\"visible\":";
    Out += Sheet->Visible() ? "true" : "false";
    Out += ",\"cells\":[";
    TCells* Cells = Sheet->Cells();
    for (int I = 0; I < Cells->Count() && Written; ++I) {
      TCell* Cell = Cells->GetItem(I);
      if (I) Out += ',';
      Out += "\n{\"row\":" + std::to_string(Cell->Row()) + ",\"col\":" + std::to_string(Cell->Col());
      AppendValue(Out, Cell->Value());
      const std::string Formula = Cell->Formula();
      if (!Formula.empty()) {
        // Formula text is 8-bit in the reader's code page.
        Out += ",\"formula\":";
        AppendJsonString(Out, Utf16ToUtf8(AnsiToUnicode(Formula, XLSCodePage())));
      }
      Out += '}';
      if (Out.size() >= kPiece) Flush();
    }
    Out += "]}";
  }
  Out += "]}\n";
  Flush();
  return Written;
}

}  // namespace

// "A" for column 0, "XFD" for 16383.
static std::string ColumnName(uint32_t AColumn) {
  std::string Name;
  for (uint64_t C = uint64_t{AColumn} + 1; C > 0; C = (C - 1) / 26) Name.insert(Name.begin(), static_cast<char>('A' + (C - 1) % 26));
  return Name;
}

// A sheet name for a line of standard error: control characters would break the line.
static std::u16string Printable(std::u16string AName) {
  for (char16_t& C : AName)
    if (C < 0x20 || C == 0x7F) C = u'\uFFFD';
  return AName;
}

int main(int argc, char** argv) {
  std::string Password, FileName;
  bool HavePassword = false;
  for (int I = 1; I < argc; ++I) {
    std::string_view A = argv[I];
    if (A == "--help" || A == "-h") {
      std::fputs(kUsage, stdout);
      return 2;
    }
    if (A == "--password") {
      if (I + 1 >= argc) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      Password = argv[++I];
      HavePassword = true;
    } else if (A.substr(0, 11) == "--password=") {
      Password = std::string(A.substr(11));
      HavePassword = true;
    } else if (A.size() > 1 && A[0] == '-' && A != "-") {
      std::fprintf(stderr, "xls-dump: неизвестный параметр %s\n", argv[I]);
      std::fputs(kUsage, stderr);
      return 2;
    } else if (FileName.empty()) {
      FileName = A;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (FileName.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    TXLSFile File;
    if (HavePassword)
      File.OpenProtectedFile(Utf8ToUtf16(FileName), Utf8ToUtf16(Password));
    else
      File.OpenFile(Utf8ToUtf16(FileName));
    for (const TReadDiagnostic& D : File.Diagnostics())
      std::fprintf(stderr, "xls-dump: %s\n", Utf16ToUtf8(DiagnosticText(D, true)).c_str());
    // What lies beyond the model's rows and columns is not in the dump: said, never dropped silently.
    for (const TSheetCut& Cut : File.SheetCuts())
      std::fprintf(stderr,
                   "xls-dump: лист %d («%s»): не прочитаны ячейки за пределами 65 536 строк и 256 столбцов: %llu "
                   "(первая — %s%u)\n",
                   Cut.SheetIndex + 1, Utf16ToUtf8(Printable(Cut.SheetName)).c_str(),
                   static_cast<unsigned long long>(Cut.Cells), ColumnName(Cut.Column).c_str(), Cut.Row + 1);
    const bool Written = Dump(*File.Workbook(), stdout);
    return std::fflush(stdout) == 0 && Written ? 0 : 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }
}
