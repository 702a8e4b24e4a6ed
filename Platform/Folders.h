#pragma once
// The user's known folders, found the same way by every backend.

#include <iosfwd>
#include <string>

namespace Folders {

// The documents folder: $VELLATONE_DOCUMENTS when set, else XDG_DOCUMENTS_DIR from user-dirs.dirs, else
// ~/Documents when it exists, else the home folder. Empty when none can be found. No trailing '/'.
std::string Documents();

// The roaming application-data folder: $XDG_CONFIG_HOME, else ~/.config. Empty without a home folder.
std::string ApplicationData();

// The folder that holds the running executable; empty when /proc/self/exe cannot be read.
std::string ProgramFolder();

// The data folder: "VellatoneV3" beside the executable when that folder exists, else "VellatoneV3" in the
// documents folder (which need not exist yet). Empty when neither can be formed.
std::string DataFolder();

// The user's home folder: $HOME, else the password database. Empty when unknown.
std::string Home();

// The documents folder that the lines of a user-dirs.dirs file name: the first XDG_DOCUMENTS_DIR line
// whose quoted value is absolute or starts with "$HOME/" (replaced by home, never empty then). Empty
// when no line qualifies. No trailing '/'.
std::string DocumentsFromUserDirsLines(std::istream& lines, const std::string& home);

} // namespace Folders
