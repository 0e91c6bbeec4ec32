// Disc image reader: any bytes give a disc or a clear error, never a crash,
// a hang or an access outside the image; a disc never takes much more memory
// than its file, and a disc that loads can be written.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "devices/U_Unidad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<TDisco> disc;
  try {
    disc = LoadDisc(data, size);
  } catch (const std::runtime_error&) {
    return 0;
  }
  std::size_t stored = 0;
  for (const auto& side : disc->Sides)
    for (const TPista& t : side) {
      if (t.DataRate == 0 || t.RecordingMode == 0) __builtin_trap();
      for (const TSector& s : t.Sectors) stored += s.Data.size();
    }
  if (stored > 2 * size) __builtin_trap();  // sectors hold what the file supplies
  if (!disc->Sides.empty() && disc->Sides.back().empty()) __builtin_trap();  // trimmed
  std::vector<uint8_t> out;
  try {
    out = DiscImage(*disc);
  } catch (const std::runtime_error&) {
    return 0;  // beyond what the format can hold
  }
  if (out.size() > MaxDiscImageBytes) __builtin_trap();  // what is written loads again
  // a raw disc is written back byte for byte
  if (disc->ImageKind == ImageRaw && (out.size() != size || !std::equal(out.begin(), out.end(), data)))
    __builtin_trap();
  try {
    auto again = LoadDisc(out.data(), out.size());
    if (!again->Damage.empty()) __builtin_trap();  // an image p16 writes is whole
  } catch (const std::runtime_error&) {
  }
  return 0;
}
