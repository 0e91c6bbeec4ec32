// Running p16-headless from the tests (found through P16_HEADLESS), with its
// standard output and standard error kept apart.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestMachine.h"

struct THeadlessResult {
  int Status = -1;
  std::string Out, Err;
};

inline std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<uint8_t> Bytes(const std::string& file) {
  std::string s = Slurp(file);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Runs p16-headless with the arguments (a shell fragment of plain words).
inline THeadlessResult Headless(const std::string& args) {
  const char* exe = std::getenv("P16_HEADLESS");
  if (!exe || !*exe) ADD_FAILURE() << "P16_HEADLESS is not set";
  const std::string dir = MakeTempDir();
  // a run that hangs is ended (and fails its test) after two minutes
  const std::string cmd =
      "timeout -k 10 120 " + std::string(exe ? exe : "false") + " " + args + " >" + dir + "out 2>" + dir + "err";
  int raw = std::system(cmd.c_str());
  THeadlessResult r;
  r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.Out = Slurp(dir + "out");
  r.Err = Slurp(dir + "err");
  return r;
}
