#include "core/U_Mensajes.h"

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

std::vector<std::string> Table = English;

}  // namespace

const std::string& Mensaje(int n) {
  static const std::string empty;
  return n >= 0 && n < static_cast<int>(Table.size()) ? Table[n] : empty;
}

std::string Mensaje(int n, const std::string& argument) {
  std::string text = Mensaje(n);
  std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

void SetMessageTable(const std::vector<std::string>& texts) {
  Table = texts.size() == English.size() ? texts : English;
}
