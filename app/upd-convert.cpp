// upd-convert: the delivery-note conversion from the command line, one run per input file.

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/TerminalUI.h"
#include "app/uLog.h"
#include "document/uDeliveryNoteBuilder.h"
#include "app/uExchangeFile.h"
#include "app/uMain.h"
#include "app/uOutputFolder.h"
#include "document/uSchemaCheck.h"
#include "document/uSchematron.h"
#include "platform/CodePage.h"
#include "platform/CommandLine.h"
#include "platform/FileSystem.h"
#include "platform/FormatSettings.h"
#include "platform/Process.h"
#include "platform/SysUtils.h"
#include "platform/Terminal.h"
#include "platform/Workers.h"
#include "print/PrintedFormPainter.h"
#include "prepare/uDM.h"
#include "reader/XLSFile.h"

using namespace upd;

namespace {

enum class TOptionId { Output, Format, Schema, NoSchema, Strict, PasswordFile, Jobs, Pdf, Help, Version };

// Every option, as the parser takes it and the help lists it: a new option is one row here and
// one case in main.
struct TOption {
  TOptionId Id;
  const char* Short;     // "-o", or nullptr
  const char* Long;      // "--output"
  const char* Argument;  // the value's name in the help ("ПАПКА"), nullptr for a switch
  const char* Help;      // lines after the first begin with "\n"
};

constexpr TOption kOptions[] = {
    {TOptionId::Output, "-o", "--output", "ПАПКА",
     "записать XML-файлы в ПАПКУ (по умолчанию — текущая папка);\nпапка должна существовать"},
    {TOptionId::Format, nullptr, "--format", "ВЕРСИЯ",
     "формат XML-файлов: 5.03 (по умолчанию) или 5.01;\nоператоры ЭДО с 1 апреля 2025 года\nпринимают только 5.03"},
    {TOptionId::Schema, nullptr, "--schema", "XSD",
     "проверять записанные файлы по этой схеме XSD, а не по схеме,\nпоставляемой с программой"},
    {TOptionId::NoSchema, nullptr, "--no-schema", nullptr, "не проверять записанные файлы по схеме"},
    {TOptionId::Strict, nullptr, "--strict", nullptr,
     "оставлен для совместимости: файл, не прошедший проверку по схеме,\nи так считается не преобразованным"},
    {TOptionId::PasswordFile, nullptr, "--password-file", "ФАЙЛ",
     "пароль к книгам, защищённым паролем, — первая строка ФАЙЛА\n(без него пароль спрашивается на терминале, "
     "без отображения)"},
    {TOptionId::Jobs, "-j", "--jobs", "ЧИСЛО",
     "сколько файлов преобразовывать одновременно (по умолчанию —\nпо числу ядер процессора)"},
    {TOptionId::Pdf, nullptr, "--pdf", nullptr,
     "записать рядом с каждым XML-файлом его печатную форму\n(ИМЯ.pdf рядом с ИМЯ.xml)"},
    {TOptionId::Help, "-h", "--help", nullptr, "показать эту справку и выйти"},
    {TOptionId::Version, nullptr, "--version", nullptr, "показать версию и выйти"},
};

std::string HelpText() {
  std::string S =
      "Использование: upd-convert [ПАРАМЕТРЫ] ФАЙЛ...\n"
      "Преобразует товарные накладные (УПД), заполненные в форме из двух листов\n"
      "(.xls, .xlsx), в XML-файлы обмена ФНС (форма 1115131, формат 5.03 или 5.01)\nи проверяет "
      "каждый записанный файл по схеме формата.\n"
      "Готовый XML-файл УПД (5.01 или 5.03, как бы он ни назывался) не преобразуется,\n"
      "а проверяется по схеме своего формата; с --pdf его печатная форма\n"
      "записывается в папку -o (ИМЯ.pdf). ПАПКА вместо ФАЙЛА — все её книги\n"
      "(.xls, .xlsx, .xlsm) и XML-файлы УПД, по порядку имён.\n"
      "\n"
      "Параметры:\n";
  for (const TOption& O : kOptions) {
    std::string Names = O.Short ? std::string(O.Short) + ", " + O.Long : std::string("    ") + O.Long;
    if (O.Argument) Names += std::string(" ") + O.Argument;
    // Columns count characters, not bytes: the value names are Cyrillic.
    const size_t Width = Utf8ToUtf16(Names).size();
    std::string Help = O.Help;
    for (size_t P = Help.find('\n'); P != std::string::npos; P = Help.find('\n', P + 1))
      Help.insert(P + 1, std::string(28, ' '));
    S += "  " + Names + std::string(Width < 25 ? 26 - Width : 1, ' ') + Help + "\n";
  }
  S +=
      "\n"
      "Строки журнала выполнения и пути записанных XML-файлов выводятся в стандартный\n"
      "вывод, предупреждения и ошибки — в стандартный поток ошибок. Если файлов\n"
      "несколько, строки каждого начинаются с заголовка «==> ФАЙЛ <==», а последняя\n"
      "строка подводит итог. Файлы преобразуются одновременно на всех ядрах (-j),\n"
      "а строки каждого выводятся вместе, в том порядке, в каком файлы указаны. Каждая конвертация дописывается в журнал событий:\n"
      "в папку Log рядом с программой, а у установленной программы — в\n"
      "$XDG_STATE_HOME/upd-converter/Log (по умолчанию ~/.local/state/upd-converter/Log).\n"
      "\n"
      "Конвертацию можно прервать: Ctrl+C (или сигналы TERM, HUP). Программа\n"
      "останавливает LibreOffice, удаляет свои временные файлы и не оставляет\n"
      "в папке недописанного XML-файла; следующие файлы не конвертируются.\n"
      "\n"
      "Код выхода: 0 — все файлы записаны и соответствуют схеме; 1 — хотя бы один файл\n"
      "не записан, не соответствует схеме (он всё равно записан, но оператор ЭДО\n"
      "его отклонит) или не проверен, потому что схема не найдена (без --no-schema);\n"
      "2 — ошибка в параметрах (в том числе папка -o и файл --password-file);\n"
      "130, 143, 129 — конвертация прервана (Ctrl+C, TERM, HUP: 128 + номер сигнала).\n";
  return S;
}

int UsageError(const std::string& AText) {
  std::fprintf(stderr, "upd-convert: %s\nСправка: upd-convert --help\n", AText.c_str());
  return 2;
}

std::string Quoted(const std::string& AText) { return "«" + Utf16ToUtf8(EscapeControls(Utf8ToUtf16(AText))) + "»"; }

// The option table as the command line is read by it.
std::vector<TCommandLineOption> CommandLineOptions() {
  std::vector<TCommandLineOption> V;
  for (const TOption& O : kOptions) V.push_back({O.Short ? O.Short[1] : '\0', O.Long + 2, O.Argument != nullptr});
  return V;
}

// Why a wrong option stops the program, naming it as the user wrote it.
std::string OptionProblem(const TArgument& AArg) {
  switch (AArg.Kind) {
    case TArgumentKind::Ambiguous: {
      std::string Names;
      for (size_t N = 0; N < AArg.Candidates.size(); ++N)
        Names += (N == 0 ? "" : N + 1 == AArg.Candidates.size() ? " или " : ", ") + Quoted(kOptions[AArg.Candidates[N]].Long);
      return "параметр " + Quoted(AArg.Text) + " неоднозначен: это может быть " + Names;
    }
    case TArgumentKind::MissingValue:
      return "параметру " + Quoted(AArg.Text) + " нужно значение: " + kOptions[AArg.Index].Argument;
    case TArgumentKind::UnwantedValue:
      return "параметр " + Quoted(AArg.Text) + " указывается без значения";
    default:
      return "неизвестный параметр " + Quoted(AArg.Text);
  }
}

// The longest first line a password file may have, line end not counted.
constexpr size_t kPasswordLineLimit = 1024;

// The first line of a regular file, without its line end, in APassword; else why not. Only a
// regular file is read, and no more of it than the line: a pipe that never ends or a device such
// as /dev/zero must not hold the program or fill its memory.
std::string ReadPasswordFile(const std::string& AFileName, std::string& APassword) {
  const TPathInfo Info = GetPathInfo(AFileName);
  if (Info.IsMissing()) return "файла с паролем " + Quoted(AFileName) + " нет";
  if (Info.Error != 0) return "файл с паролем " + Quoted(AFileName) + " недоступен: нет прав доступа";
  if (Info.IsFolder) return Quoted(AFileName) + " — это папка, а не файл с паролем";
  if (!Info.IsRegularFile) return Quoted(AFileName) + " — не обычный файл (канал или устройство); пароль читается только из файла";
  std::string Head;
  if (!ReadFileHead(AFileName, kPasswordLineLimit + 2, Head)) return "не удаётся прочитать файл с паролем " + Quoted(AFileName);
  size_t End = Head.find('\n');
  if (End == std::string::npos) End = Head.size();
  std::string Line = Head.substr(0, End);
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  if (Line.size() > kPasswordLineLimit)
    return "первая строка файла с паролем " + Quoted(AFileName) + " длиннее 1 КиБ: это не пароль";
  APassword = std::move(Line);
  return {};
}

// What became of one input, for the summary and the exit status.
// An exchange file given as input is checked, not converted: CheckedDone when it conforms.
enum class TFileOutcome : char {
  Done = 'D', WrittenWithProblems = 'W', NotWritten = 'N', CheckedDone = 'C', CheckedRejected = 'R'
};

// What every input's conversion shares.
struct TBatch {
  std::string OutputDir;
  TRunOptions Options;
  std::optional<std::string> Password;
  TDM* DM = nullptr;
  bool Several = false;
  bool Pdf = false;  // the printed form beside each written document
};

// Says how saving a printed form went: the places the paper cannot show as the document has them
// and a failure on standard error, the PDF's path on standard output. False when no PDF was
// written.
bool ReportPrintedForm(const std::string& AFailure, const std::string& APdfPath, const std::vector<std::string>& AWarnings,
                       std::FILE* AOut, std::FILE* AErr) {
  for (const std::string& W : AWarnings)
    std::fprintf(AErr, "upd-convert: Внимание: %s\n", Utf16ToUtf8(EscapeControls(Utf8ToUtf16(W))).c_str());
  if (!AFailure.empty()) {
    std::fprintf(AErr, "upd-convert: %s\n", AFailure.c_str());
    return false;
  }
  std::fprintf(AOut, "%s\n", Utf16ToUtf8(EscapeControls(Utf8ToUtf16(APdfPath))).c_str());
  return true;
}

// The printed form of a written document as NAME.pdf beside NAME.xml, marked as rejected when the
// schema check refused the file; its path goes to standard output after the XML's.
bool WritePrintedForm(const TRunResult& AResult, std::FILE* AOut, std::FILE* AErr) {
  std::string PdfPath;
  std::vector<std::string> Warnings;
  const std::string Failure = SavePrintedFormPdf(Utf16ToUtf8(AResult.OutputFile),
                                                 AResult.Outcome == TRunOutcome::Rejected, PdfPath, &Warnings);
  return ReportPrintedForm(Failure, PdfPath, Warnings, AOut, AErr);
}

// The printed form of an exchange file the run checked, as NAME.pdf in the output folder (the
// file itself may lie where nothing is to be written), marked as rejected when it failed the
// check.
bool WriteCheckedPrintedForm(const std::string& AOutputDir, const TRunResult& AResult, std::FILE* AOut, std::FILE* AErr) {
  const std::filesystem::path Input(Utf16ToUtf8(AResult.OutputFile));
  const std::string PdfPath = PdfPathFor((std::filesystem::path(AOutputDir) / Input.filename()).string());
  std::vector<std::string> Warnings;
  const std::string Failure =
      SavePrintedFormPdfAs(Input.string(), AResult.Outcome == TRunOutcome::Rejected, PdfPath, &Warnings);
  return ReportPrintedForm(Failure, PdfPath, Warnings, AOut, AErr);
}

// One input converted, its run log on AOut and its warnings on AErr, the written file's path last.
TFileOutcome ConvertOne(const TBatch& ABatch, const std::string& AFile, std::FILE* AOut, std::FILE* AErr,
                        bool AProgress) {
  TTerminalUI UI(Utf8ToUtf16(ABatch.OutputDir), AOut, AErr, AProgress);
  UI.SetInput(AFile, ABatch.Several);
  if (ABatch.Password) UI.SetPassword(Utf8ToUtf16(*ABatch.Password));
  TRunResult R;
  try {
    R = RunConversion(Utf8ToUtf16(AFile), UI, *ABatch.DM, ABatch.Options);
  } catch (const std::exception& E) {
    // Only a fault of the program gets here; every input the run could not convert has said why
    // in its run log, on standard error.
    UI.ShowUncaughtError(Utf8ToUtf16(E.what()));
  }
  if (R.InputChecked) {
    const bool Checked = R.Outcome == TRunOutcome::Done || R.Outcome == TRunOutcome::Rejected;
    const bool PdfFailed = ABatch.Pdf && Checked && !WriteCheckedPrintedForm(ABatch.OutputDir, R, AOut, AErr);
    std::fflush(AOut);
    if (R.Outcome == TRunOutcome::Done && !PdfFailed) return TFileOutcome::CheckedDone;
    return Checked ? TFileOutcome::CheckedRejected : TFileOutcome::NotWritten;
  }
  // A written file is named whatever its check found: it is there, and the lines above say
  // what it is worth.
  if (OutcomeWritten(R.Outcome)) std::fprintf(AOut, "%s\n", Utf16ToUtf8(EscapeControls(R.OutputFile)).c_str());
  const bool PdfFailed = ABatch.Pdf && OutcomeWritten(R.Outcome) && !WritePrintedForm(R, AOut, AErr);
  std::fflush(AOut);
  // A document without the printed form asked for is not done; the line above said why.
  if (R.Outcome == TRunOutcome::Done && !PdfFailed) return TFileOutcome::Done;
  return OutcomeWritten(R.Outcome) ? TFileOutcome::WrittenWithProblems : TFileOutcome::NotWritten;
}

// The folders one input's conversion moved files into, made durable where their syncs were put
// off, once for a group of inputs: ASynced holds the syncs already made for the group. A folder
// the disk failed to sync is said on AErr, and a file written into it is not counted as
// converted: it may be gone after a power failure.
TFileOutcome SettleFolderSyncs(const std::string& AFile, const std::vector<TFolderSyncNote>& ANotes, TFileOutcome AOutcome,
                               std::map<std::string, int>& ASynced, std::FILE* AErr) {
  for (const TFolderSyncNote& Note : ANotes) {
    int Error = Note.Error;
    if (Error == 0) {
      auto [It, First] = ASynced.try_emplace(Note.Folder, 0);
      if (First) It->second = SyncFolder(Note.Folder);
      Error = It->second;
    }
    if (Error == 0 || AOutcome == TFileOutcome::NotWritten) continue;
    std::fprintf(AErr,
                 "upd-convert: %s: XML-файл записан, но диск не подтвердил запись в папку %s: %s. После сбоя "
                 "питания файла может там не оказаться: проверьте диск и преобразуйте файл ещё раз\n",
                 Utf16ToUtf8(EscapeControls(Utf8ToUtf16(AFile))).c_str(), Quoted(Note.Folder).c_str(),
                 Utf16ToUtf8(SysErrorMessage(Error)).c_str());
    AOutcome = TFileOutcome::NotWritten;
  }
  return AOutcome;
}

// One input converted here, its folders synced before the next input's lines begin.
TFileOutcome ConvertHere(const TBatch& ABatch, const std::string& AFile, bool AProgress) {
  const TFileOutcome Outcome = ConvertOne(ABatch, AFile, stdout, stderr, AProgress);
  std::map<std::string, int> Synced;
  return SettleFolderSyncs(AFile, TakeFolderSyncNotes(), Outcome, Synced, stderr);
}

// A worker's answer for one input: its outcome, the folders whose syncs it put off (or that
// failed to sync), and what it said on its two streams.
std::string PackAnswer(TFileOutcome AOutcome, const std::vector<TFolderSyncNote>& ANotes, std::string ARecord) {
  std::string Bytes(1, static_cast<char>(AOutcome));
  auto PutNumber = [&Bytes](uint64_t AValue) { Bytes.append(reinterpret_cast<const char*>(&AValue), sizeof AValue); };
  PutNumber(ANotes.size());
  for (const TFolderSyncNote& Note : ANotes) {
    PutNumber(static_cast<uint64_t>(Note.Error));
    PutNumber(Note.Folder.size());
    Bytes += Note.Folder;
  }
  return Bytes + ARecord;
}

struct TAnswer {
  TFileOutcome Outcome = TFileOutcome::NotWritten;
  std::vector<TFolderSyncNote> Notes;
  std::string_view Record;
};

// False when the bytes are no whole answer.
bool UnpackAnswer(std::string_view ABytes, TAnswer& AAnswer) {
  if (ABytes.empty()) return false;
  AAnswer.Outcome = static_cast<TFileOutcome>(ABytes[0]);
  ABytes.remove_prefix(1);
  auto TakeNumber = [&ABytes](uint64_t& AValue) {
    if (ABytes.size() < sizeof AValue) return false;
    std::memcpy(&AValue, ABytes.data(), sizeof AValue);
    ABytes.remove_prefix(sizeof AValue);
    return true;
  };
  uint64_t Count = 0, Error = 0, Size = 0;
  if (!TakeNumber(Count)) return false;
  for (uint64_t N = 0; N < Count; ++N) {
    if (!TakeNumber(Error) || !TakeNumber(Size) || ABytes.size() < Size) return false;
    AAnswer.Notes.push_back({std::string(ABytes.substr(0, Size)), static_cast<int>(Error)});
    ABytes.remove_prefix(Size);
  }
  AAnswer.Record = ABytes;
  return true;
}

void PrintHeading(size_t AIndex, const std::string& AFile) {
  std::printf("%s==> %s <==\n", AIndex > 0 ? "\n" : "", Utf16ToUtf8(EscapeControls(Utf8ToUtf16(AFile))).c_str());
  std::fflush(stdout);
}

// An encrypted workbook whose password would be asked on the terminal: a worker has none, so it
// is converted here, in its turn.
bool NeedsTheTerminal(const TBatch& ABatch, const std::string& AFile, bool AInteractive) {
  if (ABatch.Password || !AInteractive) return false;
  try {
    return TXLSFile::GetFileProtectionMethod(Utf8ToUtf16(AFile)) == fpmPassword;
  } catch (const std::exception&) {
    return false;
  }
}

// Converts the inputs in AJobs worker processes at once. Each input's lines come out together
// under its heading, in the order the inputs were given, as if they had been converted one after
// the other; AOutcome counts each.
void ConvertInWorkers(const TBatch& ABatch, const std::vector<std::string>& AFiles, unsigned AJobs, bool AProgress,
                      const std::function<void(TFileOutcome)>& AOutcome) {
  const bool Interactive = IsTerminal(TStandardStream::Input);
  std::vector<size_t> InWorkers, Here;
  for (size_t N = 0; N < AFiles.size(); ++N)
    (NeedsTheTerminal(ABatch, AFiles[N], Interactive) ? Here : InWorkers).push_back(N);
  size_t NextHere = 0;
  // The inputs converted here that come before input ALimit.
  auto ConvertHereBefore = [&](size_t ALimit) {
    for (; NextHere < Here.size() && Here[NextHere] < ALimit; ++NextHere) {
      PrintHeading(Here[NextHere], AFiles[Here[NextHere]]);
      AOutcome(ConvertHere(ABatch, AFiles[Here[NextHere]], AProgress));
    }
  };
  // The folder syncs of a group of answers, made once for all of them before any is printed.
  std::map<std::string, int> Synced;
  RunInWorkers(
      InWorkers.size(), AJobs,
      [&](size_t AJob) {
        // Nothing of the file is printed before this process has synced its folder: the worker
        // leaves that sync to it and goes on with its next file meanwhile.
        PutOffFolderSyncs(true);
        TStreamRecord Record;
        const TFileOutcome Outcome = ConvertOne(ABatch, AFiles[InWorkers[AJob]], Record.Out(), Record.Err(), false);
        return PackAnswer(Outcome, TakeFolderSyncNotes(), Record.Take());
      },
      [&](size_t AJob, std::optional<std::string> AResult) {
        const size_t N = InWorkers[AJob];
        ConvertHereBefore(N);
        PrintHeading(N, AFiles[N]);
        TAnswer Answer;
        if (AResult && UnpackAnswer(*AResult, Answer)) {
          TStreamRecord::Replay(Answer.Record, stdout, stderr);
          AOutcome(SettleFolderSyncs(AFiles[N], Answer.Notes, Answer.Outcome, Synced, stderr));
          return;
        }
        if (InterruptRequested())
          std::fprintf(stderr, "upd-convert: %s: конвертация прервана; XML-файл не записан\n",
                       Utf16ToUtf8(EscapeControls(Utf8ToUtf16(AFiles[N]))).c_str());
        else
          std::fprintf(stderr, "upd-convert: %s: конвертация прервана: процесс, который её выполнял, завершился "
                               "аварийно; XML-файл не записан\n",
                       Utf16ToUtf8(EscapeControls(Utf8ToUtf16(AFiles[N]))).c_str());
        AOutcome(TFileOutcome::NotWritten);
      },
      [&] { Synced.clear(); });
  ConvertHereBefore(AFiles.size());
}


}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  InitFormatSettingsFromLocale();

  std::string OutputDir = ".";
  std::string Schema;
  bool SchemaOff = false;
  std::vector<std::string> Files;
  std::optional<std::string> Password;
  bool Pdf = false;
  TDocumentFormat Format = kDefaultDocumentFormat;
  unsigned Jobs = ProcessorCount();
  for (const TArgument& A : ReadCommandLine(argc, argv, CommandLineOptions())) {
    if (A.Kind == TArgumentKind::Operand) {
      Files.push_back(A.Text);
      continue;
    }
    if (A.Kind != TArgumentKind::Option) return UsageError(OptionProblem(A));
    const TOption* O = &kOptions[A.Index];
    const std::string& Value = A.Text;
    switch (O->Id) {
      case TOptionId::Help:
        std::fputs(HelpText().c_str(), stdout);
        return 0;
      case TOptionId::Version:
        std::puts("upd-convert " UPD_VERSION);
        return 0;
      case TOptionId::Output:
        OutputDir = Value;
        break;
      case TOptionId::Format:
        if (!FindDocumentFormat(Value, Format))
          return UsageError("неизвестный формат " + Quoted(Value) + ": укажите 5.01 или 5.03");
        break;
      case TOptionId::Schema:
        Schema = Value;
        break;
      case TOptionId::NoSchema:
        SchemaOff = true;
        break;
      case TOptionId::Strict:
        break;  // what it asked for is the rule now
      case TOptionId::Jobs: {
        const std::string& V = Value;
        const bool Digits = !V.empty() && V.size() <= 4 && V.find_first_not_of("0123456789") == std::string::npos;
        if (!Digits || std::stoi(V) < 1)
          return UsageError("число одновременных конвертаций " + Quoted(V) + " — не целое число от 1 до 9999");
        Jobs = static_cast<unsigned>(std::stoi(V));
        break;
      }
      case TOptionId::Pdf:
        Pdf = true;
        break;
      case TOptionId::PasswordFile: {
        std::string Text;
        if (const std::string Problem = ReadPasswordFile(Value, Text); !Problem.empty()) return UsageError(Problem);
        Password = std::move(Text);
        break;
      }
    }
  }
  // A folder stands for its workbooks and exchange files, as on a drop onto the window.
  for (size_t N = 0; N < Files.size();) {
    if (!IsFolder(Files[N])) {
      ++N;
      continue;
    }
    std::vector<std::string> Inside;
    for (const std::u16string& F : FolderInputs(Utf8ToUtf16(Files[N]))) Inside.push_back(Utf16ToUtf8(F));
    if (Inside.empty())
      std::fprintf(stderr, "upd-convert: в папке %s нет ни книг Excel (.xls, .xlsx, .xlsm), ни XML-файлов УПД\n",
                   Quoted(Files[N]).c_str());
    Files.erase(Files.begin() + static_cast<std::ptrdiff_t>(N));
    Files.insert(Files.begin() + static_cast<std::ptrdiff_t>(N), Inside.begin(), Inside.end());
    N += Inside.size();
  }
  if (Files.empty()) return UsageError("не указан ни один файл для конвертации");
  if (OutputDir.empty()) return UsageError("пустое имя папки для XML-файлов");
  if (!Schema.empty() && !CanRead(Schema))
    return UsageError("не удаётся прочитать схему " + Quoted(Schema));
  // A folder that cannot take the files is a wrong parameter like any other.
  if (const std::string Problem = OutputFolderProblem(OutputDir); !Problem.empty()) return UsageError(Problem);

  TRunOptions Options;
  Options.Format = Format;
  Options.SchemaOff = SchemaOff;
  if (!SchemaOff) {
    const std::string SchemaName = SchemaFileName(Format);
    Options.SchemaPath = Schema.empty() ? TSchemaCheck::FindDefaultSchema(SchemaName) : Schema;
    // Each run says it too, and ends unchecked (exit 1): this line says what to do about it.
    if (Options.SchemaPath.empty())
      std::fprintf(stderr, "upd-convert: схема формата %s (%s) не найдена: записанные файлы не будут проверены. "
                           "Установите программу заново, укажите схему (--schema XSD) или откажитесь от проверки "
                           "(--no-schema)\n",
                   DocumentFormatName(Format), SchemaName.c_str());
  }

  // From here a signal stops the conversion at its next step, with LibreOffice and the run's
  // temporary folder gone and no file half-written; the exit status then says so.
  InstallInterruptHandlers();
  // A lost line of the data module must not stop the preparation it tells of.
  TDM DM([](const std::u16string& AText) { TryWriteLog(AText); });
  const bool Progress = IsTerminal(TStandardStream::Error);
  const bool Several = Files.size() > 1;
  size_t Converted = 0, WrittenWithProblems = 0, Checked = 0, Conforming = 0;
  auto Count = [&](TFileOutcome AOutcome) {
    Converted += AOutcome == TFileOutcome::Done;
    WrittenWithProblems += AOutcome == TFileOutcome::WrittenWithProblems;
    Checked += AOutcome == TFileOutcome::CheckedDone || AOutcome == TFileOutcome::CheckedRejected;
    Conforming += AOutcome == TFileOutcome::CheckedDone;
  };
  const TBatch Batch{OutputDir, Options, Password, &DM, Several, Pdf};
  if (Several && Jobs > 1) {
    // Compiled here, once: every worker forked after it shares the schema and its rules. One that
    // does not load is said by each file's run, as without workers.
    if (!Options.SchemaOff && !Options.SchemaPath.empty()) {
      try {
        SharedSchema(Options.SchemaPath);
        SharedSchematron(Options.SchemaPath);
      } catch (const std::exception&) {
      }
    }
    ConvertInWorkers(Batch, Files, Jobs, Progress, Count);
  } else {
    for (size_t N = 0; N < Files.size(); ++N) {
      if (Several) PrintHeading(N, Files[N]);
      Count(ConvertHere(Batch, Files[N], Progress));
      // The files after it are not begun.
      if (InterruptRequested()) break;
    }
  }
  if (InterruptRequested()) {
    std::fprintf(stderr, "upd-convert: конвертация прервана сигналом; незаконченный файл не записан\n");
    return InterruptExitStatus();
  }
  if (Several) {
    std::printf("\n");
    // The exchange files checked are counted apart: nothing was converted of them.
    if (Checked < Files.size()) {
      std::printf("Преобразовано файлов: %zu из %zu.", Converted, Files.size() - Checked);
      if (WrittenWithProblems > 0) std::printf(" Записано, но не прошло проверку по схеме: %zu.", WrittenWithProblems);
      if (Checked > 0) std::printf(" ");
    }
    if (Checked > 0) std::printf("Проверено XML-файлов: %zu, соответствуют формату: %zu.", Checked, Conforming);
    std::printf("\n");
  }
  return Converted + Conforming == Files.size() ? 0 : 1;
}
