#pragma once
// The run's user interface on a terminal: run log lines to standard output, message boxes and
// uncaught failures to standard error, the output folder from the command line.

#include <cstdio>
#include <string>

#include "app/RunUI.h"

namespace upd {

class TTerminalUI : public IRunUI {
 public:
  TTerminalUI(std::u16string AOutputFolder, std::FILE* AOut = stdout, std::FILE* AErr = stderr,
              bool AShowProgress = false);
  ~TTerminalUI() override;
  void AppendLogLine(const std::u16string& ALine) override;
  std::u16string LogText() const override;
  bool ChooseOutputFolder(std::u16string& AFolder) override;
  void ShowMessage(const std::u16string& AText) override;
  void ShowUncaughtError(const std::u16string& AText) override;
  void ReportProgress(double ARate) override;
  // The password given once (--password-file) or, without one, asked on the terminal with the
  // typing not shown; nothing when standard input is no terminal.
  bool AskPassword(const std::u16string& AFileName, bool ARetry, std::u16string& APassword) override;
  void SetPassword(std::u16string APassword) {
    FPassword = std::move(APassword);
    FHasPassword = true;
  }

  // Prefix of the lines on standard error ("upd-convert: FILE: ").
  void SetErrorPrefix(const std::string& APrefix) { FErrorPrefix = APrefix; }
  void ClearLog() { FLog.clear(); }

 private:
  void EndProgressLine();
  std::u16string FOutputFolder;
  std::u16string FLog;
  std::FILE* FOut;
  std::FILE* FErr;
  bool FShowProgress;
  int FLastPercent = -1;
  std::string FErrorPrefix;
  std::u16string FPassword;
  bool FHasPassword = false;
};

}  // namespace upd
