#pragma once
// The terminal a command-line run talks to.

#include <cstdio>
#include <string>

namespace upd {

enum class TStandardStream { Input, Output, Error };

// Whether the standard stream is a terminal (not a file or a pipe).
bool IsTerminal(TStandardStream AStream);

// One line from the terminal on standard input, not echoed; the prompt goes to APromptTo once the
// echo is off, so nothing typed after it appears, and a line end follows the input. An interrupt
// while the line is typed puts the echo back before the program stops. False at the end of input
// or when standard input is no terminal.
bool ReadLineWithoutEcho(std::FILE* APromptTo, const std::string& APrompt, std::string& ALine);

}  // namespace upd
