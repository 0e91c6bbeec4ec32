/*
 * Serves numbered texts from a mutex-guarded table that starts as a copy of the built-in English
 * list. Mensaje copies an entry while holding the lock, so a caller keeps its text even if the
 * table is replaced afterwards.
 */
#include "core/U_Mensajes.h"

#include <mutex>

namespace {

const std::vector<std::string> English = {
    "Cannot open audio",
    "Snapshot from a newer version",
    "Value",
    "Address",
    "Length",
    "None",
    "Folder to map into M: drive",
    "No",
    "Yes",
    "Missing parameter after \"%s\"",
    "Incorrect parameter after \"%s\"",
    "Command expected \"%s\"",
    "Missing file/folder \"%s\"",
    "Number out of range \"%s\"",
    "String unclosed \"%s\"",
    "Cannot create sink",
    "Cannot create video stream",
    "Cannot create audio stream",
    "No matches",
};

std::mutex TableLock;
std::vector<std::string> Table = English;

}  // namespace

std::string Mensaje(int n) {
  std::lock_guard<std::mutex> lock(TableLock);
  return n >= 0 && n < static_cast<int>(Table.size()) ? Table[n] : std::string();
}

std::string Mensaje(int n, const std::string& argument) {
  std::string text = Mensaje(n);
  std::size_t at = text.find("%s");
  // Only the first "%s" is replaced, and the inserted argument is not scanned again; a text
  // without one is returned unchanged.
  if (at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

const std::vector<std::string>& EnglishMessages() { return English; }

void SetMessageTable(const std::vector<std::string>& texts) {
  // The new table is built before the lock is taken, so readers wait only for the final move.
  std::vector<std::string> table = English;
  for (std::size_t i = 0; i < texts.size() && i < table.size(); i++) table[i] = texts[i];
  std::lock_guard<std::mutex> lock(TableLock);
  Table = std::move(table);
}
