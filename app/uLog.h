#pragma once
// The event log: one text file per day, "Log/<year>-<month>-<day>.log" beside the program, in the
// ANSI code page (windows-1251), every line ended by CR LF. The file is opened, written and closed
// for each line, so other programs can read it at any time and a write after midnight goes to
// the new day's file.
//
// An installed program (ProgramIsInstalled: run from an install prefix's bin/) keeps the log in
// the user's state folder ($XDG_STATE_HOME, by default ~/.local/state, + "/upd-converter/Log"),
// never beside itself. A program run from its build tree or an unpacked folder keeps it beside
// itself, and when that folder cannot be created or written, quietly in the user's state folder
// instead; only when no place takes the line does the writer raise, and the caller warns.

#include <string>

#include "platform/SysUtils.h"

namespace upd {

// An input/output failure of the event log: no folder or file could be made or written.
// ErrorCode is the errno of the last failed step.
class EInOutError : public Exception {
 public:
  EInOutError(const std::string& aMessage, int aErrorCode) : Exception(aMessage), ErrorCode(aErrorCode) {}
  int ErrorCode;
};

// True means lines are written. True from start-up; nothing in the program sets it false.
extern bool LogEnabled;

// Today's log file, with its folder and the (possibly empty) file made sure to exist.
// Raises EInOutError when neither the folder beside the program nor the user's state folder
// can hold it.
std::u16string GetLogFileName();

// Appends aText and CR LF to today's file, when LogEnabled. Raises EInOutError on any failure.
void WriteLog(const std::u16string& aText);
// The same for the data module's lines, which must not stop the preparation they tell of: false
// when the line could not be written (the run's own entry then fails too, and the run warns).
bool TryWriteLog(const std::u16string& aText) noexcept;

// Appends "<short date> <long time>: " + aText and CR LF, when LogEnabled or aForce.
// The time is taken once the file is open. Line breaks inside aText are written as they are, so
// a run log of several CR LF-ended lines becomes one entry: the time stamp on its first line.
void WriteLogWithTime(const std::u16string& aText, bool aForce);

}  // namespace upd
