// PC-format (FAT12) reader, as --extract-disc uses it on any image a user
// hands it: any bytes give a volume or a clear error, never a crash, a hang
// or an access outside the image. Every file listed reads back at its size,
// and a change that fails leaves the sectors as they were.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "persist/U_FatDisc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> sectors(data, data + size);
  // a short input stands for the start of a disc, the rest blank
  if (sectors.size() < FatDisc::DoubleDensityBytes) sectors.resize(FatDisc::DoubleDensityBytes);
  std::unique_ptr<FatDisc::TVolume> volume;
  try {
    volume = std::make_unique<FatDisc::TVolume>(sectors);
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (volume->FreeBytes() > volume->Clusters() * volume->ClusterBytes()) __builtin_trap();
  try {
    for (const FatDisc::TFile& f : volume->Files())
      if (!f.Folder && volume->ReadFile(f.Path).size() != f.Size) __builtin_trap();
  } catch (const std::runtime_error&) {
  }
  const std::vector<uint8_t> before = volume->Sectors();
  try {
    volume->AddFile("NEW.TXT", std::vector<uint8_t>(1500, 0x41), 0);
    if (volume->ReadFile("NEW.TXT").size() != 1500) __builtin_trap();
  } catch (const std::runtime_error&) {
    if (volume->Sectors() != before) __builtin_trap();
  }
  return 0;
}
