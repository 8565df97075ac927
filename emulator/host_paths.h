// Host folder helpers: the home folder, the default card folder, "~" expansion
// and replacing a file safely.
#pragma once
#include <string>

#include "emulator/board_layer.h"  // EmuHomeFolder, EmuReplaceFile

// The home folder followed by "/Velka/SD"; empty without a home folder.
std::string EmuDefaultCardFolder();
// "~" or "~/..." gets the home folder in place of the "~"; trailing separators
// are then removed.
std::string EmuExpandHome(const std::string& path);
// Removes trailing '/' and '\' while the path is longer than one character;
// keeps a three-character drive root such as "C:/".
std::string EmuStripTrailingSeparators(const std::string& path);
// 0 for an empty or missing path; otherwise the file-type bits of the path with
// bit 0 set when it is a folder.
unsigned EmuStatFolder(const std::string& path);
// EmuReplaceFile and EmuSyncParentFolder: board_layer.h (the card drive uses them).
