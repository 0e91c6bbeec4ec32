// The message table: texts used by several modules, replaced as a whole when
// the interface is shown in another language.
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

// The text of a message in the current language.
const std::string& Mensaje(int n);
// The text with its "%s" replaced by the argument.
std::string Mensaje(int n, const std::string& argument);
// Replaces the table (MsgCount texts); an empty list restores English.
void SetMessageTable(const std::vector<std::string>& texts);
