/*
 * Answers where the program lives. A folder set for testing wins; otherwise the executable's
 * folder is worked out on first need and kept for the life of the process.
 */
#include "prepare/ProgramFolder.h"

#include <filesystem>
#include <string>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace upd {

namespace {

std::u16string& OverrideFolder() {
  static std::u16string Folder;
  return Folder;
}

std::u16string ExecutableFolder() {
  const std::string Buf = ExecutablePath();
  if (Buf.empty()) return u"./";  // the system does not say: the working folder is the best guess left
  size_t Slash = Buf.rfind('/');
  if (Slash == std::string::npos) return u"./";
  // The slash is kept: "/opt/app/prog" gives "/opt/app/".
  return Utf8ToUtf16(std::string_view(Buf).substr(0, Slash + 1));
}

}  // namespace

std::u16string GetProgramFolder() {
  if (!OverrideFolder().empty()) return OverrideFolder();
  static const std::u16string Folder = ExecutableFolder();
  return Folder;
}

bool ProgramIsInstalled() {
  namespace fs = std::filesystem;
  // For "/usr/bin/" this gives "/usr/bin"; with the slash left on, filename() would be empty and
  // never equal "bin".
  fs::path Folder = fs::path(Utf16ToUtf8(GetProgramFolder())).parent_path();  // without the last '/'
  std::error_code Ec;
  return Folder.filename() == "bin" && fs::is_directory(Folder.parent_path() / "share" / "upd-converter", Ec);
}

void SetProgramFolderForTesting(std::u16string aFolder) {
  // Empty text must bypass the delimiter call, which would turn it into "/", an override of its
  // own.
  OverrideFolder() = aFolder.empty() ? std::u16string() : IncludeTrailingPathDelimiter(aFolder);
}

std::u16string IncludeTrailingPathDelimiter(const std::u16string& aPath) {
  if (!aPath.empty() && aPath.back() == u'/') return aPath;
  return aPath + u'/';
}

}  // namespace upd
