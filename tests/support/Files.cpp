/*
 * Gives tests a folder that lives as long as its object, and reads and writes whole files as
 * bytes. Paths are also offered as UTF-16, converted from their narrow form as UTF-8. Failures to
 * create or write throw, while failures to remove or read are silent.
 */
#include "support/Files.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/CodePage.h"

namespace upd::test {

namespace fs = std::filesystem;

TTempFolder::TTempFolder(const fs::path& AParent) {
  // mkdtemp replaces the X's in place, so it needs a writable buffer, which afterwards holds the
  // real path.
  std::string Template = ((AParent.empty() ? fs::temp_directory_path() : AParent) / "upd-test-XXXXXX").string();
  if (!mkdtemp(Template.data())) throw std::runtime_error("cannot create a temporary folder from " + Template);
  FPath = Template;
}

TTempFolder::~TTempFolder() {
  // The overload with an error code does not throw on a failed removal, which would end the
  // program from a destructor.
  std::error_code Ignored;
  fs::remove_all(FPath, Ignored);
}

std::u16string TTempFolder::U16() const { return test::U16(FPath); }

std::string TTempFolder::File(const std::string& AName) const { return (FPath / AName).string(); }

std::u16string TTempFolder::File16(const std::string& AName) const { return Utf8ToUtf16(File(AName)); }

fs::path TTempFolder::Write(const std::string& AName, std::string_view ABytes) const {
  fs::path P = FPath / AName;
  WriteBytes(P, ABytes);
  return P;
}

std::vector<std::string> TTempFolder::Entries() const {
  std::vector<std::string> Names;
  for (const fs::path& P : Files()) Names.push_back(P.filename().string());
  return Names;
}

std::vector<fs::path> TTempFolder::Files() const {
  std::vector<fs::path> Out;
  for (const auto& E : fs::directory_iterator(FPath)) Out.push_back(E.path());
  // directory_iterator gives no fixed order; sorting makes listings comparable.
  std::sort(Out.begin(), Out.end());
  return Out;
}

std::string ReadBytes(const fs::path& APath) {
  std::ifstream In(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& APath, std::string_view ABytes) {
  std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
  Out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
  // Closing flushes, so a late write error is seen by the check below.
  Out.close();
  if (!Out) throw std::runtime_error("cannot write " + APath.string());
}

std::u16string U16(const fs::path& APath) { return Utf8ToUtf16(APath.string()); }

}  // namespace upd::test
