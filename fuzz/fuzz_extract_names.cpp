// Taking files out of a disc image (--extract-disc) with names from
// anywhere: the input gives the 11-byte names of the entries of a main
// folder and of one folder below it. Whatever they are, nothing is written
// outside the target folder, and every file that is taken out has a name
// the name check passes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/U_Utilidades.h"
#include "persist/U_FatDisc.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// The names of the main folder's entries in the blank disc built below.
constexpr std::size_t RootEntries = 4, SubEntries = 2;

std::vector<uint8_t> Disc(const uint8_t* data, size_t size) {
  FatDisc::TVolume v = FatDisc::TVolume::Blank();
  v.AddFolder("D0", 0);
  v.AddFile("F1", {'1'}, 0);
  v.AddFolder("D2", 0);
  v.AddFile("F3", {'3'}, 0);
  v.AddFile("D0/G0", {'4'}, 0);
  v.AddFolder("D0/E1", 0);
  std::vector<uint8_t> s = v.Sectors();
  // entries of the main folder (sector 19), then of D0 (its first cluster,
  // after "." and "..")
  std::vector<uint8_t*> names;
  for (std::size_t i = 0; i < RootEntries; i++) names.push_back(s.data() + 19 * 512 + 32 * i);
  const std::size_t d0 = (33 + (s[19 * 512 + 26] | s[19 * 512 + 27] << 8) - 2) * 512;
  for (std::size_t i = 0; i < SubEntries; i++) names.push_back(s.data() + d0 + 32 * (2 + i));
  for (std::size_t i = 0; i < names.size() && i * 11 < size; i++)
    std::memcpy(names[i], data + i * 11, std::min<std::size_t>(11, size - i * 11));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // the name check alone: a name it passes stays in the folder
  const std::string name(reinterpret_cast<const char*>(data), size);
  if (FatDisc::UnsafeName(name).empty()) {
    const fs::path rel = (fs::path("out") / name).lexically_normal();
    if (rel.empty() || *rel.begin() != "out" || rel == "out") __builtin_trap();
  }
  static const TScratchDir dir("p16fuzz");
  const fs::path root(dir.Path());
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root, ec)) fs::remove_all(e.path(), ec);
  fs::create_directories(root / "box/out", ec);
  const std::vector<uint8_t> image = Disc(data, size);
  const std::string file = (root / "disc.img").string();
  WriteFileAtomic(file, image.data(), image.size());
  const fs::path out = fs::canonical(root / "box/out");
  try {
    const FatDisc::TExtraction got = FatDisc::ExtractDisc(file, out.string());
    for (const FatDisc::TFile& f : got.Written) {
      if (!f.Refused.empty()) __builtin_trap();
      const fs::path rel = fs::weakly_canonical(out / f.Path).lexically_relative(out);
      if (rel.empty() || *rel.begin() == "..") __builtin_trap();
    }
  } catch (const std::runtime_error&) {
  }
  // nothing beside the target folder: "box" holds "out" alone, and the
  // scratch folder the image and "box"
  for (const auto& e : fs::directory_iterator(root / "box", ec))
    if (e.path().filename() != "out") __builtin_trap();
  for (const auto& e : fs::directory_iterator(root, ec))
    if (e.path().filename() != "box" && e.path().filename() != "disc.img") __builtin_trap();
  return 0;
}
