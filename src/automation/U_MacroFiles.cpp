/*
 * Lists the folder and keeps names ending in ".txt" of any case, sorted with case ignored. Each
 * name becomes a TMacroFile only when a ".png" of the same stem exists and the ".txt" path is not
 * a folder. Its text is read with a cap; a text that is too large or cannot be read goes into
 * problems and is skipped. A leading UTF-8 byte-order mark is stripped.
 */
#include "automation/U_MacroFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/U_Utilidades.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<TMacroFile> ReadMacroFolder(const std::string& folder, std::vector<std::string>& problems) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened, or a failed step, sets ec and ends the listing quietly with
  // the names gathered so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Requiring more than 4 characters skips a file named just ".txt", which would leave an empty
    // stem.
    if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".txt") names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = Lower(a), lb = Lower(b);
    // "a.txt" and "A.txt" are equal once lowered, so the exact comparison breaks the tie and keeps
    // the order fixed.
    return la != lb ? la < lb : a < b;
  });
  const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::vector<TMacroFile> macros;
  for (const std::string& name : names) {
    TMacroFile m;
    m.Name = name;
    m.Picture = dir + name.substr(0, name.size() - 4) + ".png";
    if (!FileExists(m.Picture)) continue;  // no picture (or not a file): no button
    const std::string file = dir + name;
    // a folder of that name is no macro, and nothing to say
    if (DirectoryExists(file)) continue;
    try {
      // Reading one byte past the limit separates an allowed file of exactly 1048576 bytes from a
      // too-large one, which comes back as 1048577 bytes.
      std::vector<uint8_t> bytes = ReadFileTo(file, static_cast<long long>(MaxMacroBytes) + 1);
      if (bytes.size() > MaxMacroBytes)
        throw std::runtime_error("The macro \"" + file + "\" is larger than 1 MB");
      m.Text.assign(bytes.begin(), bytes.end());
    } catch (const std::exception& e) {
      problems.push_back(e.what());
      continue;
    }
    // A text shorter than 3 bytes cannot match the mark, so nothing is erased.
    if (m.Text.compare(0, 3, "\xEF\xBB\xBF") == 0) m.Text.erase(0, 3);
    macros.push_back(std::move(m));
  }
  return macros;
}
