// Digests for golden results: 64-bit FNV-1a over bytes or whole pixels,
// carried on from a previous digest, and its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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
