// The run frame: file checks, preparation, reading, the document stage and the clean-up that
// hands the run log to the event log, whatever happened.

#include <sys/stat.h>

#include <exception>

#include "app/uLog.h"
#include "app/uInput.h"
#include "app/uFormLayout.h"
#include "app/uMain.h"
#include "document/uXMLDeliveryNote.h"
#include "platform/CodePage.h"
#include "platform/ComShim.h"
#include "platform/SysUtils.h"
#include "prepare/uDM.h"
#include "reader/XLSFile.h"

namespace upd {

namespace {

bool FileExists(const std::u16string& AName) {
  // A name with a NUL in it would name a shorter one to the system: no file has it.
  if (AName.find(u'\0') != std::u16string::npos) return false;
  struct stat St;
  return ::stat(Utf16ToUtf8(AName).c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

// Runs the clean-up of a run on every way out, including a failure on its way to the top level.
class TRunCleanup {
 public:
  TRunCleanup(IRunUI& AUI, std::unique_ptr<TXMLDeliveryNote>& ANote, std::unique_ptr<TXLSFile>& AFile)
      : FUI(AUI), FNote(ANote), FFile(AFile) {}
  ~TRunCleanup() noexcept(false) {
    FNote.reset();
    FFile.reset();
    bool Unwinding = std::uncaught_exceptions() > 0;
    try {
      WriteLogWithTime(FUI.LogText(), false);
    } catch (const std::exception&) {
      // A run that already fails keeps its own failure; the event log one would hide it.
      if (!Unwinding) throw;
    }
    CoUninitialize();
    CoInitializeEx(TComApartment::MultiThreaded);
  }

 private:
  IRunUI& FUI;
  std::unique_ptr<TXMLDeliveryNote>& FNote;
  std::unique_ptr<TXLSFile>& FFile;
};

// 10 when the workbook needs a password; a file that cannot even be probed fails in the read.
int ProtectionMethod(const std::u16string& AName) {
  try {
    return TXLSFile::GetFileProtectionMethod(AName);
  } catch (const std::exception&) {
    return 0;
  }
}

bool IsPasswordFailure(const std::exception& E) {
  const std::string Text = E.what();
  return Text == kErrInvalidPassword || Text == kErrPasswordLength;
}

// Reads the workbook, asking for the password of an encrypted one, and once more when it was
// wrong. False, with a run log line naming the file, when no right password was given.
bool OpenWorkbook(TXLSFile& AFile, const std::u16string& AName, const std::u16string& AInput, IRunUI& AUI) {
  std::u16string Password;
  int Asked = 0;
  bool Refused = false;  // a password was given and did not open the file
  auto Ask = [&] { return Asked < 2 && AUI.AskPassword(AInput, Asked++ > 0, Password); };
  bool Given = ProtectionMethod(AName) != 10 || Ask();
  while (Given) {
    try {
      AFile.OpenProtectedFile(AName, Password);
      return true;
    } catch (const Exception& E) {
      if (!IsPasswordFailure(E)) throw;
      Refused = Asked > 0;
      Given = Ask();
    }
  }
  AddRunLog(AUI, (Refused ? u"Неверный пароль к файлу " : u"Файл защищён паролем, а пароль не введён: ") +
                     EscapeControls(AInput) + u". Файл не прочитан.");
  return false;
}

// Runs one step of reading the input; its failure is said in Russian naming the file, in the run
// log, and raised as EInputError with the reader's own failure nested inside.
template <typename TStep>
void ReadingStep(IRunUI& AUI, const std::u16string& AInput, TStep AStep) {
  try {
    AStep();
  } catch (const std::exception& E) {
    const std::u16string Text = ReadFailureText(E, AInput);
    AddRunLog(AUI, Text);
    std::throw_with_nested(EInputError(Utf16ToUtf8(Text)));
  }
}

}  // namespace

TRunResult RunConversion(const std::u16string& AFileFieldText, IRunUI& AUI, TDM& ADM, const TRunOptions& AOptions) {
  TRunResult Result;
  CoUninitialize();
  CoInitializeEx(TComApartment::SingleThreaded);
  // The name as given: blanks at its ends are part of a real name, not something to trim.
  const std::u16string Input = AFileFieldText;
  if (!FileExists(Input)) {
    AUI.ShowMessage(IsBlank(Input) ? u"Не выбран файл для конвертации!" : u"Указанный файл не существует!");
    return Result;
  }
  Result.Started = true;
  std::unique_ptr<TXMLDeliveryNote> Note;
  std::unique_ptr<TXLSFile> File = std::make_unique<TXLSFile>();
  // Declared before the clean-up, so that it goes after it: the copy it holds is read until then.
  TRunFolder RunFolder;
  TRunCleanup Cleanup(AUI, Note, File);
  // An input that cannot be read is said so in the run log and then raised for the error box.
  const TInputRoute Route = RouteInput(Input);
  if (Route.Way == TInputRoute::Refuse) {
    AddRunLog(AUI, Route.Refusal);
    throw EInputError(Utf16ToUtf8(Route.Refusal));
  }
  // Name is the file read: the input, or the .xls copy LibreOffice made of it.
  std::u16string Name = Input;
  auto Prepare = [&](TDM::TPrepareAs AAs) {
    AUI.ReportStatus(u"Подготовка файла в LibreOffice…");
    const std::u16string Failure = ADM.PrepareXLSFile(Name, RunFolder, AAs);
    if (!Failure.empty()) AddRunLog(AUI, u"Не могу подготовить файл: " + EscapeControls(Name) + u". Ошибка: " + Failure);
    return Failure.empty();
  };
  File->SetOnProgress([&AUI](double ARate) { AUI.ReportProgress(ARate); });
  bool Read = false;
  if (Route.Way == TInputRoute::ReadPackage) {
    // Our own reader first: no office suite to start. A package it refuses may still be one that
    // LibreOffice reads (a damage it repairs, an OpenDocument file), so that one is re-saved.
    AUI.ReportStatus(u"Чтение файла…");
    std::exception_ptr Refusal;
    std::u16string Refused;  // the reader's own words, which name the file
    ReadingStep(AUI, Input, [&] {
      try {
        File->OpenFile(Input);
        Read = true;
      } catch (const std::exception& E) {
        if (!PackageRefused(E)) throw;
        Refusal = std::current_exception();
        Refused = EscapeControls(Utf8ToUtf16(E.what()));
      }
    });
    if (Refusal) {
      AddRunLog(AUI, Refused + u" Пробую прочитать его через LibreOffice (сохранить копию как .xls).");
      try {
        if (!Prepare(TDM::TPrepareAs::Workbook)) return Result;
      } catch (const EOfficeUnavailable& E) {
        // Without LibreOffice the reader's refusal is what the user has to know and act on.
        AddRunLog(AUI, Utf8ToUtf16(E.what()));
        ReadingStep(AUI, Input, [&] { std::rethrow_exception(Refusal); });
      }
    }
  } else if (Route.Way == TInputRoute::PrepareCsv && !Prepare(TDM::TPrepareAs::Csv)) {
    return Result;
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
    AddRunLog(AUI, Text);
    throw EInputError(Utf16ToUtf8(Text));
  }
  AUI.ReportStatus(u"Формирование XML-файла…");
  Result = RunDocumentStage(*File->Workbook(), Note, AUI, ADM, AOptions);
  Result.Started = true;
  return Result;
}

}  // namespace upd
