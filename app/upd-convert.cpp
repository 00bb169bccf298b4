// upd-convert: the delivery-note conversion from the command line, one run per input file.

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/TerminalUI.h"
#include "app/uLog.h"
#include "app/uFormLayout.h"
#include "app/uMain.h"
#include "document/uSchemaCheck.h"
#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "prepare/uDM.h"

using namespace upd;

namespace {

constexpr const char* kUsage =
    "Usage: upd-convert [-o DIR] [--format VER] [--schema XSD] [--strict] FILE...\n"
    "Converts delivery notes (.xls, .xlsx, .csv) into XML exchange files\n"
    "(form 1115131, format 5.01 or 5.03).\n"
    "\n"
    "  -o, --output DIR  write the XML files into DIR (default: the current folder)\n"
    "      --format VER  the format of the XML files: 5.01 (the default) or 5.03;\n"
    "                    operators accept only 5.03 since 1 April 2025\n"
    "      --schema XSD  check every written file against this schema of the chosen format\n"
    "                    (default: the installed schema, when there is one)\n"
    "      --no-schema   do not check written files against the schema\n"
    "      --strict      count a written file that does not conform to the schema as failed\n"
    "  -h, --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "Run log lines go to standard output, warnings and errors to standard error; every run is\n"
    "also appended to the daily event log. Exit status: 0 when every file was converted,\n"
    "1 when any was not, 2 on a usage error.\n";

int UsageError(const std::string& AText) {
  std::fprintf(stderr, "upd-convert: %s\nTry 'upd-convert --help' for more information.\n", AText.c_str());
  return 2;
}

// The first line of the file, without its line end; nothing when the file cannot be read.
std::optional<std::string> ReadPasswordFile(const std::string& AFileName) {
  std::ifstream In(AFileName, std::ios::binary);
  if (!In) return std::nullopt;
  std::string Line;
  std::getline(In, Line);
  if (In.bad()) return std::nullopt;
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  return Line;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  InitFormatSettingsFromLocale();

  std::string OutputDir = ".";
  std::string Schema;
  bool SchemaOff = false, Strict = false;
  std::vector<std::string> Files;
  bool OnlyFiles = false;
  std::optional<std::string> Password;
  TDocumentFormat Format = df501;
  for (int I = 1; I < argc; ++I) {
    std::string A = argv[I];
    if (OnlyFiles || A.empty() || A[0] != '-' || A == "-") {
      Files.push_back(A);
    } else if (A == "--") {
      OnlyFiles = true;
    } else if (A == "-h" || A == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (A == "--version") {
      std::puts("upd-convert 2020.1");
      return 0;
    } else if (A == "-o" || A == "--output") {
      if (++I >= argc) return UsageError("option '" + A + "' needs a folder");
      OutputDir = argv[I];
    } else if (A.rfind("--output=", 0) == 0) {
      OutputDir = A.substr(9);
    } else if (A == "--schema") {
      if (++I >= argc) return UsageError("option '--schema' needs a file");
      Schema = argv[I];
    } else if (A.rfind("--schema=", 0) == 0) {
      Schema = A.substr(9);
    } else if (A == "--format" || A.rfind("--format=", 0) == 0) {
      std::string Name;
      if (A.size() > 8)
        Name = A.substr(9);
      else if (++I < argc)
        Name = argv[I];
      else
        return UsageError("у параметра --format нет значения: укажите 5.01 или 5.03");
      if (!FindDocumentFormat(Name, Format))
        return UsageError("неизвестный формат «" + Utf16ToUtf8(EscapeControls(Utf8ToUtf16(Name))) +
                          "»: укажите 5.01 или 5.03");
    } else if (A == "--no-schema") {
      SchemaOff = true;
    } else if (A == "--password-file" || A.rfind("--password-file=", 0) == 0) {
      std::string PasswordFile;
      if (A.size() > 16)
        PasswordFile = A.substr(16);
      else if (A.size() == 15 && ++I < argc)
        PasswordFile = argv[I];
      else
        return UsageError("option '--password-file' needs a file");
      Password = ReadPasswordFile(PasswordFile);
      if (!Password) return UsageError("cannot read the password file '" + PasswordFile + "'");
    } else if (A == "--strict") {
      Strict = true;
    } else {
      return UsageError("unknown option '" + A + "'");
    }
  }
  if (Files.empty()) return UsageError("no input file");
  if (OutputDir.empty()) return UsageError("empty output folder");

  if (!Schema.empty() && access(Schema.c_str(), R_OK) != 0)
    return UsageError("cannot read the schema '" + Schema + "'");
  TRunOptions Options;
  Options.Format = Format;
  if (!SchemaOff)
    Options.SchemaPath = Schema.empty() ? TSchemaCheck::FindDefaultSchema(SchemaFileName(Format)) : Schema;
  if (Strict && Options.SchemaPath.empty())
    return UsageError("--strict needs a schema: give --schema XSD or install the schema");

  TDM DM([](const std::u16string& AText) { WriteLog(AText); });
  const bool Progress = isatty(STDERR_FILENO) != 0;
  bool AllWritten = true;
  for (const std::string& F : Files) {
    TTerminalUI UI(Utf8ToUtf16(OutputDir), stdout, stderr, Progress);
    UI.SetErrorPrefix(Files.size() > 1 ? "upd-convert: " + Utf16ToUtf8(EscapeControls(Utf8ToUtf16(F))) + ": "
                                       : "upd-convert: ");
    if (Password) UI.SetPassword(Utf8ToUtf16(*Password));
    TRunResult R;
    try {
      R = RunConversion(Utf8ToUtf16(F), UI, DM, Options);
    } catch (const std::exception& E) {
      UI.ShowUncaughtError(Utf8ToUtf16(E.what()));
    }
    if (R.OutputFile.empty()) {
      AllWritten = false;
      continue;
    }
    // The file stays written; --strict only makes a non-conforming one count as a failure.
    if (Strict && R.SchemaProblems != 0) AllWritten = false;
    std::printf("%s\n", Utf16ToUtf8(EscapeControls(R.OutputFile)).c_str());
  }
  return AllWritten ? 0 : 1;
}
