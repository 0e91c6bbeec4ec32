// The Macros folder: every "*.txt" text in it with a picture of the same
// name becomes a button of the main window's macro bar.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A macro of the folder: its text (without a UTF-8 byte-order mark) and the
// picture beside it.
struct TMacroFile {
  std::string Name;  // the file's name, "Boot.txt"
  std::string Text;
  std::string Picture;  // the folder + "Boot.png"
};

// The largest macro text read: as large as a machine file.
constexpr std::size_t MaxMacroBytes = 1 << 20;

// The macros of a folder, in the order of their names (case ignored): every
// "*.txt" (of any case) that has a "*.png" of the same name beside it. The
// folder is read at start-up, so nothing in it may hold the start: a text
// is opened without waiting and read only when it is a regular file of at
// most MaxMacroBytes, and a picture must be a regular file too (a FIFO
// would wait for a writer, a link to /dev/zero never end). A text that
// cannot be used is left out and said in problems.
std::vector<TMacroFile> ReadMacroFolder(const std::string& folder, std::vector<std::string>& problems);
