#pragma once
// The folder the XML files go to, checked before any input is read: a mistyped or read-only
// folder is said at once, in the window as on the command line, and costs no conversion.

#include <string>

namespace upd {

// Why the folder cannot take the XML files, in Russian and naming it (UTF-8); empty when it can.
std::string OutputFolderProblem(const std::string& AFolder);

}  // namespace upd
