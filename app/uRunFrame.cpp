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
  std::u16string Prepared = ADM.PrepareXLSFile(Name);
  if (!Prepared.empty()) {
    AddRunLog(AUI, u"Не могу подготовить файл: " + Name + u". " + u"Ошибка: " + Prepared);
    return Result;
  }
  File->SetOnProgress([&AUI](double ARate) { AUI.ReportProgress(ARate); });
  try {
    File->OpenFile(Name);
  } catch (const EXLSReadError& E) {
    // The sheet whose data is cut short goes to the run log too; the failure itself still ends
    // the run at the top level.
    AddRunLog(AUI, Utf8ToUtf16(E.what()));
    throw;
  }
  // What the read passed over on the two sheets of the form.
  for (const TReadDiagnostic& D : File->Diagnostics())
    if (D.Sheet == 0 || D.Sheet == 1) AddRunLog(AUI, DiagnosticText(D));
  Result = RunDocumentStage(*File->Workbook(), Note, AUI, ADM, AOptions);
  Result.Started = true;
  return Result;
}

}  // namespace upd
