// The message table: texts used by several modules, replaced as a whole when
// the interface is shown in another language. English until a language is
// applied. The table may be read from any thread (the command interpreter,
// the emulation thread) while the window replaces it.
#pragma once

#include <string>
#include <vector>

enum TMensaje : int {
  MsgCannotOpenAudio = 0,
  MsgNewerSnapshot = 1,
  MsgValue = 2,
  MsgAddress = 3,
  MsgLength = 4,
  MsgNone = 5,
  MsgMountFolder = 6,
  MsgNo = 7,
  MsgYes = 8,
  MsgMissingParameter = 9,
  MsgIncorrectParameter = 10,
  MsgCommandExpected = 11,
  MsgMissingFile = 12,
  MsgNumberOutOfRange = 13,
  MsgStringUnclosed = 14,
  MsgCannotCreateSink = 15,
  MsgCannotCreateVideo = 16,
  MsgCannotCreateAudio = 17,
  MsgNoMatches = 18,
  MsgCount = 19
};

// The text of a message in the current language (empty for a number outside
// the table).
std::string Mensaje(int n);
// The text with its first "%s" replaced by the argument.
std::string Mensaje(int n, const std::string& argument);
// The built-in English texts, in the table's order.
const std::vector<std::string>& EnglishMessages();
// Replaces the table: entry i takes texts[i]; entries beyond the list, and
// the texts beyond MsgCount, are the English ones and ignored. An empty list
// restores English.
void SetMessageTable(const std::vector<std::string>& texts);
