#pragma once
// The run's user interface on a terminal: run log lines to standard output; warnings, failures,
// message boxes and uncaught failures to standard error; the output folder from the command line.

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
  // On standard error without the time stamp, after the prefix ("upd-convert: FILE: ").
  void AppendWarningLine(const std::u16string& ALine) override;
  std::u16string LogText() const override;
  bool ChooseOutputFolder(std::u16string& AFolder) override;
  void ShowMessage(const std::u16string& AText) override;
  void ShowUncaughtError(const std::u16string& AText) override;
  // "phase: NN%" on standard error, the phase being the status last reported, one line rewritten
  // in place; only when the progress is shown at all.
  void ReportProgress(double ARate) override;
  void ReportStatus(const std::u16string& AText) override;
  // The password given once (--password-file) or, without one, asked on the terminal with the
  // typing not shown; nothing when standard input is no terminal.
  bool AskPassword(const std::u16string& AFileName, bool ARetry, std::u16string& APassword) override;
  void SetPassword(std::u16string APassword) {
    FPassword = std::move(APassword);
    FHasPassword = true;
  }

  // The input of this run. Message boxes name it ("upd-convert: FILE: Внимание: …"); with several
  // inputs (ASeveral) so does every line on standard error.
  void SetInput(const std::string& AName, bool ASeveral);

 private:
  void EndProgressLine();
  std::u16string FOutputFolder;
  std::u16string FLog;
  std::FILE* FOut;
  std::FILE* FErr;
  bool FShowProgress;
  int FLastPercent = -1;
  std::string FPhase = "чтение";
  bool FNewPhase = false;
  std::string FErrorPrefix = "upd-convert: ";
  std::string FMessagePrefix = "upd-convert: ";
  std::u16string FPassword;
  bool FHasPassword = false;
};

}  // namespace upd
