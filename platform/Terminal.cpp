/*
 * Reads a line with the echo off. GSavedTerminal links the reader to the signal handler: it is
 * filled before the handler is installed, so an interrupt finds valid settings to put back.
 */
#include "platform/Terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace upd {

namespace {

// The terminal's settings while a line is typed without echo, for the interrupt to put back.
struct termios GSavedTerminal;

void RestoreTerminalAndStop(int ASignal) {
  tcsetattr(STDIN_FILENO, TCSANOW, &GSavedTerminal);
  // The signal is blocked while its handler runs, so the raised one takes its default action on
  // return and the process ends by that signal.
  signal(ASignal, SIG_DFL);
  raise(ASignal);
}

}  // namespace

bool IsTerminal(TStandardStream AStream) {
  switch (AStream) {
    case TStandardStream::Input: return isatty(STDIN_FILENO) != 0;
    case TStandardStream::Output: return isatty(STDOUT_FILENO) != 0;
    case TStandardStream::Error: return isatty(STDERR_FILENO) != 0;
  }
  return false;
}

bool ReadLineWithoutEcho(std::FILE* APromptTo, const std::string& APrompt, std::string& ALine) {
  if (tcgetattr(STDIN_FILENO, &GSavedTerminal) != 0) return false;
  struct termios Hidden = GSavedTerminal;
  Hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  struct sigaction Restore {}, OldInt {}, OldTerm {};
  Restore.sa_handler = RestoreTerminalAndStop;
  sigaction(SIGINT, &Restore, &OldInt);
  sigaction(SIGTERM, &Restore, &OldTerm);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &Hidden);
  std::fputs(APrompt.c_str(), APromptTo);
  std::fflush(APromptTo);
  char C = 0;
  ssize_t N = 0;
  while ((N = read(STDIN_FILENO, &C, 1)) == 1 && C != '\n') ALine += C;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &GSavedTerminal);
  sigaction(SIGINT, &OldInt, nullptr);
  sigaction(SIGTERM, &OldTerm, nullptr);
  std::fputs("\n", APromptTo);
  // N is 1 only when a line end stopped the loop, so an empty line succeeds; "ab" cut off by the
  // end of input does too.
  return N == 1 || !ALine.empty();
}

}  // namespace upd
