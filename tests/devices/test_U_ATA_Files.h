// Whole-file helpers for the tests of hard-disc images.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The temporary stream is destroyed at the end of the statement, so the file is closed and
// complete before the next line reads or opens it.
inline void WriteFile(const std::string& file, const std::vector<uint8_t>& data) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
inline std::vector<uint8_t> ReadAll(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}
