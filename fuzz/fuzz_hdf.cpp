// Hard-disc image headers: any bytes give an image that opens with its data
// offset inside the header, or a clear error; never a crash or a read
// outside the buffers. The bytes are also opened as a file and a sector read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "devices/U_ATA.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TImageHeader h;
  try {
    ReadImageHeader(data, size, size, h);
    if (h.Hdf && (h.DataOffset < HdfIdentifyOffset || h.DataOffset > HdfMaxDataOffset)) __builtin_trap();
    if (!h.Hdf && (h.DataOffset != 0 || h.Halved)) __builtin_trap();
    if (h.Heads != (h.Identify[6] | h.Identify[7] << 8)) __builtin_trap();
  } catch (const std::runtime_error&) {
  }

  int fd = memfd_create("fuzz_hdf", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
      HardDiscOpen(path);
      uint8_t sector[AtaSectorBytes];
      uint32_t n = size >= 4 ? static_cast<uint32_t>(data[size - 1] | data[size - 2] << 8) : 0;
      HardDiscRead(n, sector);
      HardDiscRead(0xFFFFFFFF, sector);
    } catch (const std::runtime_error&) {
    }
    HardDiscClose();
  }
  close(fd);
  return 0;
}
