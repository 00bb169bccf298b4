// The run frame: file checks, preparation, reading, the document stage and the clean-up that
// hands the run log to the event log, whatever happened.

#include <exception>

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

// Hands the whole run log to the event log as one entry. A log that cannot be written anywhere
// never undoes what the run did: the run log says so as a warning (the window's memo, standard
// error) and the result keeps why.
void WriteRunToEventLog(IRunUI& AUI, TRunResult& AResult) {
  try {
    WriteLogWithTime(AUI.LogText(), false);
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

// Reads the workbook, asking for the password of an encrypted one, and once more when it was
// wrong. False, with a run log line naming the file, when no right password was given.
bool OpenWorkbook(TXLSFile& AFile, const std::u16string& AName, const std::u16string& AInput, IRunUI& AUI) {
  std::u16string Password;
  int Asked = 0;
  bool Refused = false;  // a password was given and did not open the file
  auto Ask = [&] { return Asked < 2 && AUI.AskPassword(AInput, Asked++ > 0, Password); };
  bool Given = ProtectionMethod(AName) != fpmPassword || Ask();
  while (Given) {
    try {
      AFile.OpenProtectedFile(AName, Password);
      return true;
    } catch (const EPasswordError&) {
      Refused = Asked > 0;
      Given = Ask();
    }
  }
  AddRunWarning(AUI, (Refused ? u"Неверный пароль к файлу " : u"Файл защищён паролем, а пароль не введён: ") +
                     EscapeControls(AInput) + u". Файл не прочитан.");
  return false;
}

// Runs one step of reading the input; its failure is said in Russian naming the file, in the run
// log, and raised as EInputError with the reader's own failure nested inside.
template <typename TStep>
void ReadingStep(IRunUI& AUI, const std::u16string& AInput, TStep AStep) {
  try {
    AStep();
  } catch (const EInterrupted&) {
    throw;
  } catch (const std::exception& E) {
    const std::u16string Text = ReadFailureText(E, AInput);
    AddRunWarning(AUI, Text);
    std::throw_with_nested(EInputError(Utf16ToUtf8(Text)));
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
  Result.Started = true;
  Result.Outcome = TRunOutcome::Failed;
  std::unique_ptr<TDeliveryNoteBuilder> Note;
  std::unique_ptr<TXLSFile> File = std::make_unique<TXLSFile>();
  // Declared before the clean-up, so that it goes after it: the copy it holds is read until then.
  TRunFolder RunFolder;
  TRunCleanup Cleanup(Note, File);
  // An input that cannot be read is said so in the run log and then raised for the error box.
  const TInputRoute Route = RouteInput(Input);
  if (Route.Way == TInputRoute::Refuse) {
    AddRunWarning(AUI, Route.Refusal);
    throw EInputError(Utf16ToUtf8(Route.Refusal));
  }
  // A CSV text holds one sheet and the form needs two: preparing it could only end at the missing
  // goods sheet, after LibreOffice's seconds.
  if (Route.Way == TInputRoute::PrepareCsv) {
    const std::u16string Text = u"Файл " + QuotedValue(Input) + u" — это CSV, а в CSV помещается только один лист; "
                                u"форме товарной накладной нужны два (сведения и товары). Сохраните книгу в формате "
                                u".xls или .xlsx и конвертируйте её.";
    AddRunWarning(AUI, Text);
    throw EInputError(Utf16ToUtf8(Text));
  }
  // Name is the file read: the input, or the .xls copy LibreOffice made of a package our reader
  // refused.
  std::u16string Name = Input;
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
      AddRunLog(AUI, u"Не могу подготовить файл: " + EscapeControls(Input) +
                         u". Ошибка: подготовка через LibreOffice не удалась (подробности — в журнале событий).");
      throw;
    }
    // The user's file, never the temporary copy it was to become: that one is gone with the run.
    if (!Failure.empty()) AddRunWarning(AUI, u"Не могу подготовить файл: " + EscapeControls(Input) + u". Ошибка: " + Failure);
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
    ReadingStep(AUI, Input, [&] {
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
    if (Refusal) {
      AddRunLog(AUI, Refused + u" Пробую прочитать его через LibreOffice (сохранить копию как .xls).");
      try {
        if (!Prepare()) return Result;
      } catch (const EOfficeUnavailable& E) {
        // Without LibreOffice the reader's refusal is what the user has to know and act on.
        AddRunLog(AUI, Utf8ToUtf16(E.what()));
        ReadingStep(AUI, Input, [&] { std::rethrow_exception(Refusal); });
      }
    }
  }
  if (!Read) {
    AUI.ReportStatus(u"Чтение файла…");
    ReadingStep(AUI, Input, [&] { Read = OpenWorkbook(*File, Name, Input, AUI); });
    if (!Read) return Result;
  }
  // A form sheet cut at the model's bounds would lose goods without a word; other sheets may be.
  ReadingStep(AUI, Input, [&] {
    for (int Sheet : {kHeaderSheet, kGoodsSheet}) File->CheckSheetComplete(Sheet);
  });
  if (File->Workbook()->Sheets()->Count() == 0) {
    const std::u16string Text = u"В книге " + QuotedValue(Input) + u" нет ни одного листа.";
    AddRunWarning(AUI, Text);
    throw EInputError(Utf16ToUtf8(Text));
  }
  CheckInterrupt();
  // What the read passed over on the two sheets of the form.
  for (const TReadDiagnostic& D : File->Diagnostics())
    if (D.Sheet == 0 || D.Sheet == 1) AddRunLog(AUI, DiagnosticText(D));
  // The document stage announces its own phases: checks, building, writing, schema check.
  Result = RunDocumentStage(*File->Workbook(), Note, AUI, ADM, AOptions);
  Result.Started = true;
  return Result;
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
    Result.Started = true;
    Result.Outcome = TRunOutcome::Interrupted;
  } catch (...) {
    // The failure goes on to the top level once the run's story is in the event log.
    TRunResult Failed;
    WriteRunToEventLog(AUI, Failed);
    CoUninitialize();
    CoInitializeEx(TComApartment::MultiThreaded);
    throw;
  }
  // A name the checks refused ends the run at once: no entry, and the apartment stays.
  if (!Result.Started) return Result;
  WriteRunToEventLog(AUI, Result);
  CoUninitialize();
  CoInitializeEx(TComApartment::MultiThreaded);
  return Result;
}

}  // namespace upd
