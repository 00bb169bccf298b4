#pragma once
// "Beside the program": the folder of the running executable. The event log lives there, as
// users of the program have always found it.

#include <string>

namespace upd {

// The folder of the program's executable file, ending in '/'.
std::u16string GetProgramFolder();

// Whether the program runs from an install prefix (/usr/bin, /usr/local/bin, a `cmake --install`
// prefix): its folder is named "bin" and beside that folder stands the program's data folder
// "share/upd-converter", which only an installation makes. Such a folder belongs to the system or
// to whoever installed the program, so nothing of a user's runs is kept there. A program run from
// its build tree or from an unpacked folder is not installed.
bool ProgramIsInstalled();

// Test programs are not the converter: they point "beside the program" at a folder of their own.
// An empty text goes back to the executable's real folder.
void SetProgramFolderForTesting(std::u16string aFolder);

// A folder path with '/' added when it does not already end in one.
std::u16string IncludeTrailingPathDelimiter(const std::u16string& aPath);

}  // namespace upd
