#pragma once
// What the conversion needs from a user interface. The window implements it with Qt widgets,
// upd-convert with the terminal, and the tests with a recording fake; the conversion logic never
// touches a widget.

#include <string>

namespace upd {

class IRunUI {
 public:
  virtual ~IRunUI() = default;
  // Appends one line to the run log (the memo of the window).
  virtual void AppendLogLine(const std::u16string& ALine) = 0;
  // A run log line that warns or tells of a failure. It belongs to the run log like any other
  // line (the window's memo, the event log); the terminal shows it on standard error, the other
  // lines on standard output. The default appends it as any other line.
  virtual void AppendWarningLine(const std::u16string& ALine) { AppendLogLine(ALine); }
  // The whole run log as the event log receives it: every line followed by CR LF.
  virtual std::u16string LogText() const = 0;
  // Asks for the output folder; false when the user cancels.
  virtual bool ChooseOutputFolder(std::u16string& AFolder) = 0;
  // An information box with the caption "Внимание".
  virtual void ShowMessage(const std::u16string& AText) = 0;
  // A failure nothing in the run caught: the top-level error box of the program.
  virtual void ShowUncaughtError(const std::u16string& AText) = 0;
  // Reading progress from 0 to 1; the default ignores it.
  virtual void ReportProgress(double /*ARate*/) {}
  // What the run is doing now ("Чтение файла…"), for a status line; the default ignores it.
  virtual void ReportStatus(const std::u16string& /*AText*/) {}
  // Asks for the password of an encrypted workbook; ARetry is true when the last one given was
  // wrong. False when the user gives none. The password is the user's secret: no log sees it.
  virtual bool AskPassword(const std::u16string& /*AFileName*/, bool /*ARetry*/, std::u16string& /*APassword*/) {
    return false;
  }
};

}  // namespace upd
