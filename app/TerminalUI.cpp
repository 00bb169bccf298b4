#include "app/TerminalUI.h"

#include "app/uMain.h"
#include "platform/CodePage.h"

namespace upd {

TTerminalUI::TTerminalUI(std::u16string AOutputFolder, std::FILE* AOut, std::FILE* AErr, bool AShowProgress)
    : FOutputFolder(std::move(AOutputFolder)), FOut(AOut), FErr(AErr), FShowProgress(AShowProgress) {}

TTerminalUI::~TTerminalUI() { EndProgressLine(); }

void TTerminalUI::EndProgressLine() {
  if (FLastPercent >= 0) {
    std::fputs("\r\033[K", FErr);
    std::fflush(FErr);
    FLastPercent = -1;
  }
}

void TTerminalUI::AppendLogLine(const std::u16string& ALine) {
  EndProgressLine();
  FLog += ALine + u"\r\n";
  // Nothing from a cell or a file name may steer the terminal.
  std::fprintf(FOut, "%s\n", Utf16ToUtf8(EscapeControls(ALine)).c_str());
  std::fflush(FOut);
}

std::u16string TTerminalUI::LogText() const { return FLog; }

bool TTerminalUI::ChooseOutputFolder(std::u16string& AFolder) {
  AFolder = FOutputFolder;
  return true;
}

void TTerminalUI::ShowMessage(const std::u16string& AText) {
  EndProgressLine();
  std::fprintf(FErr, "%sВнимание: %s\n", FErrorPrefix.c_str(), Utf16ToUtf8(EscapeControls(AText)).c_str());
}

void TTerminalUI::ShowUncaughtError(const std::u16string& AText) {
  EndProgressLine();
  std::fprintf(FErr, "%s%s\n", FErrorPrefix.c_str(), Utf16ToUtf8(EscapeControls(AText)).c_str());
}

void TTerminalUI::ReportProgress(double ARate) {
  if (!FShowProgress) return;
  int Percent = static_cast<int>(ARate * 100.0 + 0.5);
  if (Percent < 0) Percent = 0;
  if (Percent > 100) Percent = 100;
  if (Percent == FLastPercent) return;
  FLastPercent = Percent;
  std::fprintf(FErr, "\r%sчтение: %3d%%", FErrorPrefix.c_str(), Percent);
  std::fflush(FErr);
}

}  // namespace upd
