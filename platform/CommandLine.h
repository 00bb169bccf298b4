#pragma once
// A program's command line read the GNU way: "--name=value" and "--name value", any unambiguous
// beginning of a long name, bundled short options ("-j4", "-oDIR"), "--" ending the options.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace upd {

// One option a program takes.
struct TCommandLineOption {
  char Short;        // 'o' for "-o", 0 when it has only a long name
  const char* Long;  // "output" for "--output"
  bool TakesValue;
};

enum class TArgumentKind {
  Option,         // Index names the option, Text holds its value when it takes one
  Operand,        // Text is the argument, a file name as a rule
  Unknown,        // Text: the option as written, without "=value"
  Ambiguous,      // Text: the beginning as written; Candidates: the options it may stand for
  MissingValue,   // Index, and Text: the option as written
  UnwantedValue,  // Index, and Text: the option as written, given "=value" though it takes none
};

struct TArgument {
  TArgumentKind Kind = TArgumentKind::Operand;
  size_t Index = 0;
  std::string Text;
  std::vector<size_t> Candidates;
};

// The arguments after the program's name in the order given, options and operands as they come
// (a file name may stand before an option); after "--" every argument is an operand. A wrong
// option ends the list, as its last entry: nothing after it is read. Prints nothing. Reads with
// the C library's getopt_long, whose state is the process's own: one caller at a time.
std::vector<TArgument> ReadCommandLine(int AArgc, char** AArgv, std::span<const TCommandLineOption> AOptions);

}  // namespace upd
