// Digests for golden results: 64-bit FNV-1a over bytes or whole pixels,
// carried on from a previous digest, and its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

constexpr uint64_t DigestStart = 0xCBF29CE484222325ull;

inline uint64_t Digest(const void* data, size_t bytes, uint64_t h = DigestStart) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < bytes; i++) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

inline uint64_t DigestPixels(const uint32_t* pixels, size_t n, uint64_t h = DigestStart) {
  for (size_t i = 0; i < n; i++) h = (h ^ pixels[i]) * 0x100000001B3ull;
  return h;
}

inline std::string DigestText(uint64_t v) {
  char s[17];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
  return s;
}

// The golden digests are kept in tests/firmware/golden-digests.txt, one
// "name digest" a line. GoldenDigest(name, actual) gives the kept digest to
// compare with; with P16_GOLDEN_UPDATE=1 in the environment it writes the
// actual one into the file instead (scripts/golden.sh), under a lock, as test
// programs may run at the same time.
inline std::string GoldenDigest(const std::string& name, const std::string& actual) {
  const char* file = P16_GOLDEN_FILE;
  const char* update = std::getenv("P16_GOLDEN_UPDATE");
  const bool write = update && std::string(update) == "1";
  const int fd = ::open(file, write ? O_RDWR : O_RDONLY);
  if (fd < 0) return "no file " + std::string(file);
  ::flock(fd, write ? LOCK_EX : LOCK_SH);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  std::string kept = "no digest named " + name, out, line;
  bool found = false;
  for (std::istringstream lines(text.str()); std::getline(lines, line);) {
    if (line.rfind(name + " ", 0) == 0) {
      kept = line.substr(name.size() + 1);
      found = true;
      if (write) line = name + " " + actual;
    }
    out += line + "\n";
  }
  if (write) {
    if (!found) out += name + " " + actual + "\n";
    std::ofstream(file, std::ios::trunc) << out;
    kept = actual;
  }
  ::close(fd);
  return kept;
}

// Checks a digest against the kept one, naming it.
#define EXPECT_GOLDEN(name, actual)                                     \
  do {                                                                  \
    const std::string golden_actual_ = (actual);                        \
    EXPECT_EQ(golden_actual_, GoldenDigest(name, golden_actual_)) << name; \
  } while (0)
