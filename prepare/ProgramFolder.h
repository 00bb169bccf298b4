#pragma once
// "Beside the program": the folder of the running executable. The event log lives there, as
// users of the program have always found it.

#include <string>

namespace upd {

// The folder of the program's executable file, ending in '/'.
std::u16string GetProgramFolder();

// Test programs are not the converter: they point "beside the program" at a folder of their own.
// An empty text goes back to the executable's real folder.
void SetProgramFolderForTesting(std::u16string aFolder);

// A folder path with '/' added when it does not already end in one.
std::u16string IncludeTrailingPathDelimiter(const std::u16string& aPath);

}  // namespace upd
