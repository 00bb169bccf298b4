// The run frame: file checks, preparation, reading, the document stage and the clean-up that
// hands the run log to the event log, whatever happened.

#include <sys/stat.h>

#include <exception>

#include "app/uLog.h"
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

// The inputs the data module has LibreOffice re-save as ".xls" (the rest are read as they are).
bool GoesThroughOffice(const std::u16string& AName) {
  const size_t Dot = AName.find_last_of(u"./");
  const std::u16string Ext = Dot == std::u16string::npos || AName[Dot] != u'.' ? u"" : AName.substr(Dot);
  return Ext == u".xlsx" || Ext == u".csv";
}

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
  AddRunLog(AUI, (Refused ? u"Неверный пароль к файлу " : u"Файл защищён паролем, а пароль не введён: ") + AInput +
                     u". Файл не прочитан.");
  return false;
}

}  // namespace

TRunResult RunConversion(const std::u16string& AFileFieldText, IRunUI& AUI, TDM& ADM, const TRunOptions& AOptions) {
  TRunResult Result;
  CoUninitialize();
  CoInitializeEx(TComApartment::SingleThreaded);
  std::u16string Name = Trim(AFileFieldText);
  if (Name.empty()) {
    AUI.ShowMessage(u"Не выбран файл для конвертации!");
    return Result;
  }
  if (!FileExists(Name)) {
    AUI.ShowMessage(u"Указанный файл не существует!");
    return Result;
  }
  Result.Started = true;
  std::unique_ptr<TXMLDeliveryNote> Note;
  std::unique_ptr<TXLSFile> File = std::make_unique<TXLSFile>();
  TRunCleanup Cleanup(AUI, Note, File);
  const std::u16string Input = Name;
  if (GoesThroughOffice(Name)) AUI.ReportStatus(u"Подготовка файла в LibreOffice…");
  std::u16string Prepared = ADM.PrepareXLSFile(Name);
  if (!Prepared.empty()) {
    AddRunLog(AUI, u"Не могу подготовить файл: " + Name + u". " + u"Ошибка: " + Prepared);
    return Result;
  }
  File->SetOnProgress([&AUI](double ARate) { AUI.ReportProgress(ARate); });
  AUI.ReportStatus(u"Чтение файла…");
  if (!OpenWorkbook(*File, Name, Input, AUI)) return Result;
  AUI.ReportStatus(u"Формирование XML-файла…");
  Result = RunDocumentStage(*File->Workbook(), Note, AUI, ADM, AOptions);
  Result.Started = true;
  return Result;
}

}  // namespace upd
