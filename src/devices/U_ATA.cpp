#include "devices/U_ATA.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/U_Utilidades.h"

THardDisc HardDisc;

namespace {

constexpr char HdfSignature[] = "RS-IDE";
constexpr std::size_t HdfSignatureBytes = 6;
constexpr std::size_t HdfFlags = 8;
constexpr std::size_t HdfDataOffset = 9;

void PutWord(uint8_t* data, int word, uint32_t value) {
  data[word * 2] = static_cast<uint8_t>(value);
  data[word * 2 + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetWord(const uint8_t* data, int word) {
  return static_cast<uint16_t>(data[word * 2] | data[word * 2 + 1] << 8);
}

// Bytes of a sector as stored in the file.
uint32_t StoredSectorBytes() { return HardDisc.Header.Halved ? AtaSectorBytes / 2 : AtaSectorBytes; }

uint64_t SectorPosition(uint32_t sector) {
  return HardDisc.Header.DataOffset + static_cast<uint64_t>(sector) * StoredSectorBytes();
}

// Reads up to count bytes at pos; the number read (short at the end of the
// file), or -1 with errno set.
ssize_t ReadAt(int fd, uint8_t* data, std::size_t count, uint64_t pos) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, data + done, count - done, static_cast<off_t>(pos + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteAt(int fd, const uint8_t* data, std::size_t count, uint64_t pos) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd, data + done, count - done, static_cast<off_t>(pos + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Opens without blocking on a FIFO or a device; only regular files are taken.
int OpenImage(const std::string& file, int access) {
  return ::open(file.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

}  // namespace

// ---------------------------------------------------------------- geometry

TGeometry RawGeometry(uint32_t t) {
  if (t >= 65535u * 16 * 63) return {t / (16 * 255), 16, 255};
  uint32_t sectors = 17;
  uint32_t c = t / sectors;
  uint32_t heads = std::max<uint32_t>(4, (c + 1023) / 1024);
  if (c >= heads * 1024 || heads > 16) {
    sectors = 31;
    heads = 16;
    c = t / sectors;
    if (c >= heads * 1024) {
      sectors = 63;
      c = t / sectors;
    }
  }
  return {c / heads, heads, sectors};
}

void BuildRawIdentify(uint32_t t, uint8_t identify[AtaSectorBytes]) {
  TGeometry g = RawGeometry(t);
  std::memset(identify, 0, AtaSectorBytes);
  PutWord(identify, 1, g.Cylinders);
  PutWord(identify, 3, g.Heads);
  PutWord(identify, 6, g.Sectors);
  // The model number, words 27-46: two characters a word, the first in the
  // high byte; the rest of the field is zero.
  static const char Model[] = "Qelvarno";
  for (std::size_t i = 0; i + 1 < sizeof Model; i++)
    identify[27 * 2 + (i ^ 1)] = static_cast<uint8_t>(Model[i]);
  PutWord(identify, 54, g.Cylinders);
  PutWord(identify, 55, g.Heads);
  PutWord(identify, 56, g.Sectors);
  PutWord(identify, 57, t & 0xFFFF);
  PutWord(identify, 58, t >> 16);
  PutWord(identify, 60, t & 0xFFFF);
  PutWord(identify, 61, t >> 16);
}

void ReadImageHeader(const uint8_t* start, std::size_t size, uint64_t fileSize, TImageHeader& h) {
  h = TImageHeader{};
  h.Hdf = size >= HdfSignatureBytes && std::memcmp(start, HdfSignature, HdfSignatureBytes) == 0;
  if (!h.Hdf) {
    uint32_t t = static_cast<uint32_t>(std::min<uint64_t>(fileSize / AtaSectorBytes, RawMaxSectors));
    BuildRawIdentify(t, h.Identify);
  } else {
    if (size < HdfDataOffset + 2) throw std::runtime_error("the HDF header is cut short");
    h.Halved = start[HdfFlags] & 1;
    h.DataOffset = start[HdfDataOffset] | start[HdfDataOffset + 1] << 8;
    if (h.DataOffset < HdfIdentifyOffset || h.DataOffset > HdfMaxDataOffset)
      throw std::runtime_error("the HDF data offset " + std::to_string(h.DataOffset) + " is outside " +
                               std::to_string(HdfIdentifyOffset) + "-" + std::to_string(HdfMaxDataOffset));
    // the identify data stand between the header and the sector data; a file
    // that ends sooner gives zeros for the rest
    std::size_t end = std::min<std::size_t>(h.DataOffset, size);
    if (end > HdfIdentifyOffset) std::memcpy(h.Identify, start + HdfIdentifyOffset, end - HdfIdentifyOffset);
  }
  h.Heads = GetWord(h.Identify, 3);
  h.Sectors = GetWord(h.Identify, 6);
}

// ---------------------------------------------------------------- the open image

THardDisc OpenHardDiscFile(const std::string& file) {
  bool readOnly = false;
  int fd = OpenImage(file, O_RDWR);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)) {
    readOnly = true;
    fd = OpenImage(file, O_RDONLY);
  }
  if (fd < 0) throw FileError("Cannot open the hard-disc image", file, errno);
  THardDisc disc;
  try {
    struct stat st;
    if (::fstat(fd, &st) != 0) throw FileError("Cannot read the hard-disc image", file, errno);
    if (!S_ISREG(st.st_mode))
      throw std::runtime_error("The hard-disc image \"" + file + "\" is not a regular file");
    // Another program writing the image at the same time would corrupt it:
    // while one holds it for writing, this one only reads.
    if (!readOnly && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) throw FileError("Cannot lock the hard-disc image", file, errno);
      const long holder = LockHolder(fd);
      disc.HeldBy = holder > 0 ? holder : -1;
      ::close(fd);
      fd = -1;
      readOnly = true;
      fd = OpenImage(file, O_RDONLY);
      if (fd < 0) throw FileError("Cannot open the hard-disc image", file, errno);
    }
    uint8_t start[ImageHeaderBytes];
    ssize_t got = ReadAt(fd, start, sizeof start, 0);
    if (got < 0) throw FileError("Cannot read the hard-disc image", file, errno);
    try {
      ReadImageHeader(start, static_cast<std::size_t>(got), static_cast<uint64_t>(st.st_size), disc.Header);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error("The hard-disc image \"" + file + "\" cannot be used: " + e.what());
    }
  } catch (...) {
    if (fd >= 0) ::close(fd);
    throw;
  }
  disc.Fd = fd;
  disc.FileName = file;
  disc.ReadOnly = readOnly;
  return disc;
}

void HardDiscOpen(const std::string& file) {
  HardDiscClose();
  HardDisc = OpenHardDiscFile(file);
}

void HardDiscInstall(THardDisc&& disc) {
  HardDiscClose();
  HardDisc = disc;
  disc.Fd = -1;
}

void HardDiscDiscard(THardDisc& disc) {
  if (disc.Fd >= 0) ::close(disc.Fd);
  disc.Fd = -1;
}

bool SameHardDiscFile(const std::string& file) {
  struct stat a, b;
  return HardDisc.Fd >= 0 && ::fstat(HardDisc.Fd, &a) == 0 && ::stat(file.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void HardDiscClose() {
  if (HardDisc.Fd >= 0) {
    // what the machine wrote reaches the disc before the image is let go
    if (HardDisc.Written) ::fdatasync(HardDisc.Fd);
    ::close(HardDisc.Fd);  // also releases the lock
  }
  HardDisc.Written = false;
  HardDisc.Fd = -1;
  HardDisc.FileName.clear();
  HardDisc.ReadOnly = false;
  HardDisc.HeldBy = 0;
}

bool HardDiscRead(uint32_t sector, uint8_t* buffer) {
  uint32_t stored = StoredSectorBytes();
  uint8_t data[AtaSectorBytes];
  ssize_t got = ReadAt(HardDisc.Fd, data, stored, SectorPosition(sector));
  bool ok = got >= 0;
  std::size_t n = ok ? static_cast<std::size_t>(got) : 0;
  std::memset(data + n, 0, stored - n);
  if (HardDisc.Header.Halved) {
    for (uint32_t i = 0; i < stored; i++) {
      buffer[i * 2] = data[i];
      buffer[i * 2 + 1] = 0;
    }
  } else {
    std::memcpy(buffer, data, AtaSectorBytes);
  }
  return ok;
}

bool HardDiscWrite(uint32_t sector, const uint8_t* buffer) {
  // No disc is larger: such a sector number is a stray one (CHS sector 0
  // wraps to 0xFFFFFFFF), and writing it would grow the file by terabytes.
  if (sector >= RawMaxSectors) return false;
  uint8_t data[AtaSectorBytes];
  uint32_t stored = StoredSectorBytes();
  if (HardDisc.Header.Halved) {
    for (uint32_t i = 0; i < stored; i++) data[i] = buffer[i * 2];
  } else {
    std::memcpy(data, buffer, AtaSectorBytes);
  }
  if (!WriteAt(HardDisc.Fd, data, stored, SectorPosition(sector))) return false;
  HardDisc.Written = true;
  return true;
}
