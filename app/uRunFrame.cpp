// The run frame: file checks, preparation, reading, the document stage and the clean-up that
// hands the run log to the event log, whatever happened.

#include <exception>

#include "app/uExchangeFile.h"
#include "app/uLog.h"
#include "app/uInput.h"
#include "app/uFormLayout.h"
#include "app/uMain.h"
#include "document/uDeliveryNoteBuilder.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/ComShim.h"
#include "platform/Process.h"
#include "platform/SysUtils.h"
#include "prepare/uDM.h"
#include "reader/XLSFile.h"

namespace upd {

namespace {

// Why the name cannot be converted, for the message box; empty when it names a regular file
// (links followed) that may be read now.
std::u16string InputProblem(const std::u16string& AName) {
  const std::u16string Missing = IsBlank(AName) ? u"Не выбран файл для конвертации!" : u"Указанный файл не существует!";
  // A name with a NUL in it would name a shorter one to the system: no file has it.
  if (AName.find(u'\0') != std::u16string::npos) return Missing;
  const std::string Path = Utf16ToUtf8(AName);
  const TPathInfo Info = GetPathInfo(Path);
  const std::u16string Shown = QuotedValue(EscapeControls(AName));
  if (Info.IsMissing() || AName.empty()) return Missing;
  if (Info.Error != 0) return u"Файл " + Shown + u" недоступен: нет прав на папку, в которой он лежит.";
  if (Info.IsFolder) return Shown + u" — это папка, а не файл. Выберите файл с накладной.";
  if (!Info.IsRegularFile)
    return Shown + u" — это не обычный файл (канал, устройство или сокет), его нельзя конвертировать. Выберите файл "
                   u"с накладной.";
  if (!CanRead(Path)) return u"Нет прав на чтение файла " + Shown + u".";
  if (IsLockedForWriting(Path))
    return u"Файл " + Shown + u" сейчас записывает другая программа. Дождитесь, пока она закончит, и повторите.";
  return {};
}

// Frees what a run made on every way out, including a failure on its way to the top level: the
// document builder before the workbook.
class TRunCleanup {
 public:
  TRunCleanup(std::unique_ptr<TDeliveryNoteBuilder>& ANote, std::unique_ptr<TXLSFile>& AFile)
      : FNote(ANote), FFile(AFile) {}
  ~TRunCleanup() {
    FNote.reset();
    FFile.reset();
  }

 private:
  std::unique_ptr<TDeliveryNoteBuilder>& FNote;
  std::unique_ptr<TXLSFile>& FFile;
};

// Hands the whole run log to the event log as one entry, with AFault after it when a fault of the
// program ended the run (the run log itself never saw that one). A log that cannot be written
// anywhere never undoes what the run did: the run log says so as a warning (the window's memo,
// standard error) and the result keeps why.
void WriteRunToEventLog(IRunUI& AUI, TRunResult& AResult, const std::u16string& AFault = {}) {
  try {
    WriteLogWithTime(AFault.empty() ? AUI.LogText() : AUI.LogText() + RunLogLine(AFault) + u"\r\n", false);
  } catch (const std::exception& E) {
    AResult.EventLogFailure = Utf8ToUtf16(E.what());
    AddRunWarning(AUI, u"Журнал событий недоступен, эта конвертация в него не записана: " +
                           EscapeControls(AResult.EventLogFailure));
  }
}

// fpmPassword when the workbook needs a password; a file that cannot even be probed fails in the
// read.
int ProtectionMethod(const std::u16string& AName) {
  try {
    return TXLSFile::GetFileProtectionMethod(AName);
  } catch (const std::exception&) {
    return fpmNone;
  }
}

// A run that ends because its input cannot become a document: the run log's last line says why,
// and the result carries the same text and what was raised behind it.
TRunResult Failed(IRunUI& AUI, const std::u16string& AText, std::exception_ptr ACause = nullptr) {
  AddRunWarning(AUI, AText);
  TRunResult Result;
  Result.Outcome = TRunOutcome::Failed;
  Result.Failure = AText;
  Result.Cause = std::move(ACause);
  return Result;
}

// Reads the workbook, asking for the password of an encrypted one, and once more when it was
// wrong. False, with the run's failure naming the file in AResult, when no right password was
// given.
bool OpenWorkbook(TXLSFile& AFile, const std::u16string& AName, const std::u16string& AInput, IRunUI& AUI,
                  TRunResult& AResult) {
  std::u16string Password;
  int Asked = 0;
  bool Refused = false;  // a password was given and did not open the file
  std::exception_ptr Refusal;
  auto Ask = [&] { return Asked < 2 && AUI.AskPassword(AInput, Asked++ > 0, Password); };
  bool Given = ProtectionMethod(AName) != fpmPassword || Ask();
  while (Given) {
    try {
      AFile.OpenProtectedFile(AName, Password);
      return true;
    } catch (const EPasswordError&) {
      Refusal = std::current_exception();
      Refused = Asked > 0;
      Given = Ask();
    }
  }
  AResult = Failed(AUI,
                   (Refused ? u"Неверный пароль к файлу " : u"Файл защищён паролем, а пароль не введён: ") +
                       EscapeControls(AInput) + u". Файл не прочитан.",
                   Refusal);
  return false;
}

// Runs one step of reading the input. False when it failed: AResult is then the run's failure,
// said in Russian naming the file, with the reader's own failure as its cause.
template <typename TStep>
bool ReadingStep(IRunUI& AUI, const std::u16string& AInput, TRunResult& AResult, TStep AStep) {
  try {
    AStep();
    return true;
  } catch (const EInterrupted&) {
    throw;
  } catch (const std::exception& E) {
    AResult = Failed(AUI, ReadFailureText(E, AInput), std::current_exception());
    return false;
  }
}

// The run from its file checks to the document stage. What it made is freed on the way out; the
// event log entry and the apartment are RunConversion's.
TRunResult ConvertFile(const std::u16string& AFileFieldText, IRunUI& AUI, TDM& ADM, const TRunOptions& AOptions) {
  TRunResult Result;
  // The name as given: blanks at its ends are part of a real name, not something to trim.
  const std::u16string Input = AFileFieldText;
  if (const std::u16string Problem = InputProblem(Input); !Problem.empty()) {
    AUI.ShowMessage(Problem);
    return Result;
  }
  std::unique_ptr<TDeliveryNoteBuilder> Note;
  std::unique_ptr<TXLSFile> File = std::make_unique<TXLSFile>();
  // Declared before the clean-up, so that it goes after it: the copy it holds is read until then.
  TRunFolder RunFolder;
  TRunCleanup Cleanup(Note, File);
  const TInputRoute Route = RouteInput(Input);
  if (Route.Way == TInputRoute::Refuse) return Failed(AUI, Route.Refusal);
  // An exchange file is checked as it is: there is nothing to convert.
  if (Route.Way == TInputRoute::CheckExchange) return CheckExchangeFile(Input, AUI, AOptions);
  // A CSV text holds one sheet and the form needs two: preparing it could only end at the missing
  // goods sheet, after LibreOffice's seconds.
  if (Route.Way == TInputRoute::PrepareCsv)
    return Failed(AUI, u"Файл " + QuotedValue(Input) + u" — это CSV, а в CSV помещается только один лист; "
                       u"форме товарной накладной нужны два (сведения и товары). Сохраните книгу в формате "
                       u".xls или .xlsx и конвертируйте её.");
  // Name is the file read: the input, or the .xls copy LibreOffice made of a package our reader
  // refused.
  std::u16string Name = Input;
  // True when the copy was made; else Result says why not.
  auto Prepare = [&] {
    AUI.ReportStatus(u"Подготовка файла в LibreOffice…");
    std::u16string Failure;
    try {
      Failure = ADM.PrepareXLSFile(Name, RunFolder, TDM::TPrepareAs::Workbook);
    } catch (const EOfficeUnavailable&) {
      throw;  // the caller says what that means for this input
    } catch (const EInterrupted&) {
      throw;
    } catch (const std::exception& E) {
      // The run's story still ends with why, in Russian; the failure's own text (a system's,
      // English) goes to the event log beside it.
      TryWriteLog(u"Подготовка файла " + Input + u": " + Utf8ToUtf16(E.what()));
      Result = Failed(AUI,
                      u"Не могу подготовить файл: " + EscapeControls(Input) +
                          u". Ошибка: подготовка через LibreOffice не удалась (подробности — в журнале событий).",
                      std::current_exception());
      return false;
    }
    // The user's file, never the temporary copy it was to become: that one is gone with the run.
    if (!Failure.empty()) Result = Failed(AUI, u"Не могу подготовить файл: " + EscapeControls(Input) + u". Ошибка: " + Failure);
    return Failure.empty();
  };
  // The reader reports its progress often: a request to stop is answered there too.
  File->SetOnProgress([&AUI](double ARate) {
    CheckInterrupt();
    AUI.ReportProgress(ARate);
  });
  bool Read = false;
  if (Route.Way == TInputRoute::ReadPackage) {
    // Our own reader first: no office suite to start. Only a package of a kind it does not read (an
    // OpenDocument file under a workbook's name) is re-saved by LibreOffice; a damaged one is not.
    AUI.ReportStatus(u"Чтение файла…");
    std::exception_ptr Refusal;
    std::u16string Refused;  // the reader's own words, which name the file
    const bool Whole = ReadingStep(AUI, Input, Result, [&] {
      try {
        File->OpenFile(Input);
        Read = true;
      } catch (const EInterrupted&) {
        throw;
      } catch (const std::exception& E) {
        if (!PackageRefused(E)) throw;
        Refusal = std::current_exception();
        Refused = EscapeControls(Utf8ToUtf16(E.what()));
      }
    });
    if (!Whole) return Result;
    if (Refusal) {
      AddRunLog(AUI, Refused + u" Пробую прочитать его через LibreOffice (сохранить копию как .xls).");
      try {
        if (!Prepare()) return Result;
      } catch (const EOfficeUnavailable& E) {
        // Without LibreOffice the reader's refusal is what the user has to know and act on.
        AddRunLog(AUI, Utf8ToUtf16(E.what()));
        ReadingStep(AUI, Input, Result, [&] { std::rethrow_exception(Refusal); });
        return Result;
      }
    }
  }
  if (!Read) {
    AUI.ReportStatus(u"Чтение файла…");
    if (!ReadingStep(AUI, Input, Result, [&] { Read = OpenWorkbook(*File, Name, Input, AUI, Result); }) || !Read)
      return Result;
  }
  // A form sheet cut at the model's bounds would lose goods without a word; other sheets may be.
  if (!ReadingStep(AUI, Input, Result, [&] {
        for (int Sheet : {kHeaderSheet, kGoodsSheet}) File->CheckSheetComplete(Sheet);
      }))
    return Result;
  if (File->Workbook()->Sheets()->Count() == 0)
    return Failed(AUI, u"В книге " + QuotedValue(Input) + u" нет ни одного листа.");
  CheckInterrupt();
  // What the read passed over on the two sheets of the form.
  for (const TReadDiagnostic& D : File->Diagnostics())
    if (D.Sheet == 0 || D.Sheet == 1) AddRunLog(AUI, DiagnosticText(D));
  // The document stage announces its own phases: checks, building, writing, schema check.
  TRunOptions StageOptions = AOptions;
  StageOptions.ReleaseWorkbook = true;  // the file's workbook ends with this run
  return RunDocumentStage(*File->Workbook(), Note, AUI, StageOptions);
}

// The text of a fault of the program, for the event log.
std::u16string FaultText(const std::exception_ptr& AFault) {
  try {
    std::rethrow_exception(AFault);
  } catch (const std::exception& E) {
    return u"Сбой программы, конвертация не завершена: " + Utf8ToUtf16(E.what());
  } catch (...) {
    return u"Сбой программы, конвертация не завершена: непредвиденная ошибка.";
  }
}

}  // namespace

TRunResult RunConversion(const std::u16string& AFileFieldText, IRunUI& AUI, TDM& ADM, const TRunOptions& AOptions) {
  CoUninitialize();
  CoInitializeEx(TComApartment::SingleThreaded);
  TRunResult Result;
  try {
    Result = ConvertFile(AFileFieldText, AUI, ADM, AOptions);
  } catch (const EInterrupted& E) {
    // What the run made is gone with it (LibreOffice and its folder, a written file); the event
    // log keeps that it was stopped.
    AddRunWarning(AUI, Utf8ToUtf16(E.what()));
    Result = TRunResult{};
    Result.Outcome = TRunOutcome::Interrupted;
  } catch (...) {
    // A fault of the program goes on to the top level once the run's story, and the fault, are in
    // the event log.
    TRunResult Faulted;
    WriteRunToEventLog(AUI, Faulted, FaultText(std::current_exception()));
    CoUninitialize();
    CoInitializeEx(TComApartment::MultiThreaded);
    throw;
  }
  // A name the checks refused ends the run at once: no entry, and the apartment stays.
  if (Result.Outcome == TRunOutcome::NotStarted) return Result;
  WriteRunToEventLog(AUI, Result);
  CoUninitialize();
  CoInitializeEx(TComApartment::MultiThreaded);
  return Result;
}

}  // namespace upd
