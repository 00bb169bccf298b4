#pragma once
// Files of the tests: a fresh folder of a test's own, and whole files read and written.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace upd::test {

// A fresh, empty folder under the temporary folder (or under AParent), removed with everything in it
// when the object goes.
class TTempFolder {
 public:
  explicit TTempFolder(const std::filesystem::path& AParent = {});
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::u16string U16() const;
  // The path of AName inside.
  std::string File(const std::string& AName) const;
  std::u16string File16(const std::string& AName) const;
  // Writes ABytes to a file named AName inside; returns its path.
  std::filesystem::path Write(const std::string& AName, std::string_view ABytes) const;
  // What the folder holds, temporary files included, in name order: the names, or the paths.
  std::vector<std::string> Entries() const;
  std::vector<std::filesystem::path> Files() const;

 private:
  std::filesystem::path FPath;
};

// The whole file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& APath);
// Writes ABytes as the whole file; throws when that fails.
void WriteBytes(const std::filesystem::path& APath, std::string_view ABytes);

std::u16string U16(const std::filesystem::path& APath);

}  // namespace upd::test
