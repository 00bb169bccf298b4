#include "app/TerminalUI.h"

#include <filesystem>

#include "app/uMain.h"
#include "platform/CodePage.h"
#include "platform/Terminal.h"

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

void TTerminalUI::AppendWarningLine(const std::u16string& ALine) {
  EndProgressLine();
  FLog += ALine + u"\r\n";
  // The time stamp is for the run log; standard error speaks as programs on a terminal do.
  std::u16string Message = ALine;
  if (!Message.empty() && Message[0] == u'[')
    if (size_t P = Message.find(u"]: "); P != std::u16string::npos) Message.erase(0, P + 3);
  std::fprintf(FErr, "%s%s\n", FErrorPrefix.c_str(), Utf16ToUtf8(EscapeControls(Message)).c_str());
  std::fflush(FErr);
}

void TTerminalUI::SetInput(const std::string& AName, bool ASeveral) {
  const std::string Named =
      AName.empty() ? "upd-convert: " : "upd-convert: " + Utf16ToUtf8(EscapeControls(Utf8ToUtf16(AName))) + ": ";
  FMessagePrefix = Named;
  FErrorPrefix = ASeveral ? Named : "upd-convert: ";
}

std::u16string TTerminalUI::LogText() const { return FLog; }

bool TTerminalUI::ChooseOutputFolder(std::u16string& AFolder) {
  // The run log names the written file with its full path, as the window's folder choice gives it.
  std::error_code Failed;
  const std::filesystem::path Full = std::filesystem::absolute(Utf16ToUtf8(FOutputFolder), Failed);
  AFolder = Failed ? FOutputFolder : Utf8ToUtf16(Full.lexically_normal().string());
  if (AFolder.size() > 1 && AFolder.back() == u'/') AFolder.pop_back();
  return true;
}

void TTerminalUI::ShowMessage(const std::u16string& AText) {
  EndProgressLine();
  std::fprintf(FErr, "%sВнимание: %s\n", FMessagePrefix.c_str(), Utf16ToUtf8(EscapeControls(AText)).c_str());
}

void TTerminalUI::ShowUncaughtError(const std::u16string& AText) {
  EndProgressLine();
  std::fprintf(FErr, "%s%s\n", FErrorPrefix.c_str(), Utf16ToUtf8(EscapeControls(AText)).c_str());
}

void TTerminalUI::ReportProgress(double ARate) {
  if (!FShowProgress) return;
  int Percent = static_cast<int>(ARate * 100.0 + 0.5);
  if (!(Percent >= 0)) Percent = 0;
  if (Percent > 100) Percent = 100;
  if (Percent == FLastPercent && !FNewPhase) return;
  FLastPercent = Percent;
  FNewPhase = false;
  // The line is cleared first: a phase's name may be shorter than the last one's.
  std::fprintf(FErr, "\r\033[K%s%s: %3d%%", FErrorPrefix.c_str(), FPhase.c_str(), Percent);
  std::fflush(FErr);
}

void TTerminalUI::ReportStatus(const std::u16string& AText) {
  // "Проверка по схеме…" is shown as "проверка по схеме: 40%".
  std::u16string Phase = AText;
  if (!Phase.empty() && Phase.back() == u'\u2026') Phase.pop_back();
  if (!Phase.empty() && Phase[0] >= u'\u0410' && Phase[0] <= u'\u042F') Phase[0] = static_cast<char16_t>(Phase[0] + 0x20);
  FPhase = Utf16ToUtf8(EscapeControls(Phase));
  FNewPhase = true;
}

bool TTerminalUI::AskPassword(const std::u16string& AFileName, bool ARetry, std::u16string& APassword) {
  EndProgressLine();
  if (FHasPassword) {
    if (ARetry) return false;  // the same password would fail again
    APassword = FPassword;
    return true;
  }
  const std::string Name = Utf16ToUtf8(AFileName);
  if (!IsTerminal(TStandardStream::Input)) {
    std::fprintf(FErr, "%sфайл %s защищён паролем; укажите файл с паролем: --password-file ФАЙЛ\n",
                 FErrorPrefix.c_str(), Name.c_str());
    return false;
  }
  std::string Line;
  if (!ReadLineWithoutEcho(FErr, FErrorPrefix + (ARetry ? "пароль не подошёл; пароль к файлу " : "пароль к файлу ") +
                                Name + ": ",
                      Line))
    return false;
  APassword = Utf8ToUtf16(Line);
  return true;
}

}  // namespace upd
