// A whole conversion of untrusted bytes: the workbook (an .xls, or an .xlsx package when the
// input is a zip) is read through TXLSFile and, when it opens and its form sheets are whole, the
// document stage writes its XML file (format 5.01 or 5.03) into a folder of this process, which is removed
// after every input. The user interface is a quiet one that answers the folder question.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "app/RunUI.h"
#include "app/uFormLayout.h"
#include "app/uMain.h"
#include "document/uDeliveryNoteBuilder.h"
#include "platform/CodePage.h"
#include "reader/XLSFile.h"
#include "workbook/XLSWorkbook.h"

namespace fs = std::filesystem;
using namespace upd;

namespace {

class TQuietUI : public IRunUI {
 public:
  explicit TQuietUI(std::u16string AFolder) : FFolder(std::move(AFolder)) {}
  void AppendLogLine(const std::u16string& ALine) override { FLog += ALine + u"\r\n"; }
  std::u16string LogText() const override { return FLog; }
  bool ChooseOutputFolder(std::u16string& AFolder) override {
    AFolder = FFolder;
    return true;
  }
  void ShowMessage(const std::u16string&) override {}
  void ShowUncaughtError(const std::u16string&) override {}

 private:
  std::u16string FFolder, FLog;
};

// The folder the document stage writes into: made for each input and removed with what was
// written after it (libFuzzer ends its process without running static destructors).
class TOutputFolder {
 public:
  TOutputFolder() : FPath(fs::temp_directory_path() / ("upd-fuzz-conversion-" + std::to_string(getpid()))) {
    fs::create_directories(FPath);
  }
  ~TOutputFolder() {
    std::error_code Ec;
    fs::remove_all(FPath, Ec);
  }
  const fs::path& Path() const { return FPath; }

 private:
  fs::path FPath;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  std::unique_ptr<TMemoryStream> In;
  try {
    // A zip package goes to the .xlsx reader as it is, as the run reads one; anything else
    // becomes an .xls workbook's records.
    if (ClassifySpreadsheetBytes(std::string_view(reinterpret_cast<const char*>(AData), ASize)) == skZip)
      In = std::make_unique<TMemoryStream>(std::span<const uint8_t>(AData, ASize));
    else
      In = fuzz::WorkbookInput(AData, ASize);
  } catch (const Exception&) {
    return 0;
  }
  if (!In) return 0;
  TXLSFile File;
  try {
    File.OpenStream(*In);
    // The run refuses a form sheet cut at the model's bounds, as it does here.
    for (int Sheet : {kHeaderSheet, kGoodsSheet}) File.CheckSheetComplete(Sheet);
  } catch (const Exception&) {
    return 0;  // a documented reading failure: the run frame reports it
  }
  TOutputFolder Folder;
  TQuietUI UI(Utf8ToUtf16(Folder.Path().string()));
  std::unique_ptr<TDeliveryNoteBuilder> Note;
  TRunOptions Options;
  Options.SchemaOff = true;  // the written file's check is the schema check's own business
  // Both builders, by the length of the input, which every mutation that adds or drops a byte
  // turns over.
  Options.Format = ASize % 2 ? df503 : df501;
  try {
    RunDocumentStage(*File.Workbook(), Note, UI, Options);
  } catch (const Exception&) {
    // The stage reports what a form can cause in its run log; a failure that still gets here
    // is one of the program's own documented ones, not a crash.
  }
  Note.reset();
  return 0;
}
