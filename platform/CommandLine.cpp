#include "platform/CommandLine.h"

#include <getopt.h>

#include <cstring>

namespace upd {

namespace {

// A long option comes back from getopt_long as this plus its index: above any short option's letter.
constexpr int kLongBase = 256;

// The option's name as written in AArg, "--name=value" cut at the sign.
std::string NameAsWritten(const char* AArg) {
  const char* Sign = std::strchr(AArg, '=');
  return Sign ? std::string(AArg, Sign) : std::string(AArg);
}

}  // namespace

std::vector<TArgument> ReadCommandLine(int AArgc, char** AArgv, std::span<const TCommandLineOption> AOptions) {
  // "-": every argument in its place, whatever POSIXLY_CORRECT says, so an option after a file
  // name still counts and the order stays the user's. ":": a missing value comes back as ':',
  // told apart from an unknown option; getopt_long's own English messages are off as well.
  std::string ShortOptions = "-:";
  std::vector<option> LongOptions;
  for (size_t N = 0; N < AOptions.size(); ++N) {
    const TCommandLineOption& O = AOptions[N];
    if (O.Short) {
      ShortOptions += O.Short;
      if (O.TakesValue) ShortOptions += ':';
    }
    LongOptions.push_back({O.Long, O.TakesValue ? required_argument : no_argument, nullptr, kLongBase + static_cast<int>(N)});
  }
  LongOptions.push_back({nullptr, 0, nullptr, 0});
  auto ShortIndex = [&](int AChar) {
    for (size_t N = 0; N < AOptions.size(); ++N)
      if (AOptions[N].Short != 0 && AOptions[N].Short == AChar) return N;
    return AOptions.size();
  };

  std::vector<TArgument> Arguments;
  opterr = 0;
  optind = 0;  // glibc: start afresh, even if something read a command line before
  for (;;) {
    const int C = getopt_long(AArgc, AArgv, ShortOptions.c_str(), LongOptions.data(), nullptr);
    if (C == -1) break;
    TArgument A;
    if (C == 1) {
      A.Kind = TArgumentKind::Operand;
      A.Text = optarg;
    } else if (C >= kLongBase) {
      A.Kind = TArgumentKind::Option;
      A.Index = static_cast<size_t>(C - kLongBase);
      if (optarg) A.Text = optarg;
    } else if (C == ':') {
      A.Kind = TArgumentKind::MissingValue;
      if (optopt >= kLongBase) {
        A.Index = static_cast<size_t>(optopt - kLongBase);
        A.Text = NameAsWritten(AArgv[optind - 1]);
      } else {
        A.Index = ShortIndex(optopt);
        A.Text = std::string("-") + static_cast<char>(optopt);
      }
    } else if (C == '?' && optopt >= kLongBase) {
      A.Kind = TArgumentKind::UnwantedValue;
      A.Index = static_cast<size_t>(optopt - kLongBase);
      A.Text = NameAsWritten(AArgv[optind - 1]);
    } else if (C == '?' && optopt != 0) {
      A.Kind = TArgumentKind::Unknown;
      A.Text = std::string("-") + static_cast<char>(optopt);
    } else if (C == '?') {
      // A long name getopt_long did not take: unknown, or the beginning of more than one.
      A.Text = NameAsWritten(AArgv[optind - 1]);
      const std::string Begin = A.Text.size() > 2 ? A.Text.substr(2) : std::string();
      for (size_t N = 0; N < AOptions.size(); ++N)
        if (std::strncmp(AOptions[N].Long, Begin.c_str(), Begin.size()) == 0) A.Candidates.push_back(N);
      // "--=value" begins every name and names none.
      A.Kind = A.Candidates.size() > 1 && !Begin.empty() ? TArgumentKind::Ambiguous : TArgumentKind::Unknown;
      if (A.Kind == TArgumentKind::Unknown) A.Candidates.clear();
      if (Begin.empty()) A.Text = AArgv[optind - 1];
    } else {
      A.Kind = TArgumentKind::Option;
      A.Index = ShortIndex(C);
      if (optarg) A.Text = optarg;
    }
    const bool Wrong = A.Kind != TArgumentKind::Option && A.Kind != TArgumentKind::Operand;
    Arguments.push_back(std::move(A));
    if (Wrong) return Arguments;
  }
  // After "--": the rest as they stand.
  for (int N = optind; N < AArgc; ++N) Arguments.push_back({TArgumentKind::Operand, 0, AArgv[N], {}});
  return Arguments;
}

}  // namespace upd
