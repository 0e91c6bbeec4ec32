// Running host programs from tests: mtools, to check the PC-format discs
// that p16 writes against an independent implementation.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

struct TToolResult {
  int Status = -1;
  std::string Out;  // standard output and standard error together
};

// Runs a shell command line; its output is collected.
inline TToolResult RunTool(const std::string& command) {
  TToolResult r;
  std::FILE* p = ::popen(("MTOOLS_SKIP_CHECK=1 " + command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.Out.append(buf.data(), n);
  const int raw = ::pclose(p);
  r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Runs p16-headless (the tests find it through P16_HEADLESS) with the
// arguments.
inline TToolResult RunHeadless(const std::string& args) {
  const char* exe = std::getenv("P16_HEADLESS");
  if (!exe || !*exe) return {-1, "P16_HEADLESS is not set"};
  return RunTool(std::string(exe) + " " + args);
}

// mtools is installed by scripts/setup.sh; without it the checks that need
// it skip themselves.
inline bool HaveMtools() {
  return RunTool("command -v mdir >/dev/null && command -v mcopy >/dev/null").Status == 0;
}

#define REQUIRE_MTOOLS() \
  if (!HaveMtools()) GTEST_SKIP() << "mtools is not installed (scripts/setup.sh installs it)"
