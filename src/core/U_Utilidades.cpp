#include "core/U_Utilidades.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "persist/U_Config.h"

int32_t HexValue(const std::string& text) {
  if (text.empty()) return 0x7FFFFFFF;
  uint64_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else throw std::invalid_argument("'$" + text + "' is not a valid integer value");
    v = v * 16 + d;
    if (v > 0xFFFFFFFFull) throw std::invalid_argument("'$" + text + "' is not a valid integer value");
  }
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

int TrailingZeros(uint32_t n) {
  if (n == 0) return 32;
  int k = 0;
  while (!(n & 1)) {
    n >>= 1;
    k++;
  }
  return k;
}

std::string UniqueName(const std::string& prefix, const std::string& extension) {
  for (int i = 0; i <= 999; i++) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "_%.3d.", i);
    std::string name = ProgramDir + prefix + tail + extension;
    if (!FileExists(name)) return name;
  }
  return {};
}

namespace {
bool HexBase = true;

std::string Fmt(const char* fmt, uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}
}  // namespace

void SetNumberBase(bool hexadecimal) { HexBase = hexadecimal; }
bool NumberBaseHex() { return HexBase; }
std::string Format8(uint32_t v) { return HexBase ? Fmt("%.2X", v & 0xFF) : Fmt("%.3u", v & 0xFF); }
std::string Format16(uint32_t v) { return HexBase ? Fmt("%.4X", v & 0xFFFF) : Fmt("%.5u", v & 0xFFFF); }
std::string Format32(uint32_t v) { return HexBase ? Fmt("%.8X", v) : Fmt("%.10u", v); }

std::runtime_error FileError(const std::string& what, const std::string& file, int err) {
  return std::runtime_error(what + " \"" + file + "\": " + std::strerror(err));
}

std::runtime_error FolderError(const std::string& file, int err) {
  std::string dir = file.substr(0, file.find_last_of('/') + 1);
  if (dir.empty()) dir = "./";
  return std::runtime_error("Cannot create a file in the folder \"" + dir + "\" for \"" + file +
                            "\": " + std::strerror(err));
}

bool FileExists(const std::string& file) {
  struct stat st;
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& dir) {
  struct stat st;
  return !dir.empty() && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<uint8_t> ReadFileTo(const std::string& file, long long count) {
  // opened without waiting (a FIFO would wait for a writer), then refused
  // unless it is a regular file
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw FileError("Cannot open", file, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error("Cannot read \"" + file + "\": not a regular file");
  }
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    const int err = errno;
    ::close(fd);
    throw FileError("Cannot open", file, err);
  }
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  while (count < 0 || static_cast<long long>(data.size()) < count) {
    size_t want = sizeof buf;
    if (count >= 0) want = std::min<long long>(want, count - static_cast<long long>(data.size()));
    size_t got = std::fread(buf, 1, want, f);
    data.insert(data.end(), buf, buf + got);
    if (got < want) break;
  }
  bool failed = std::ferror(f);
  int err = errno;
  std::fclose(f);
  if (failed) throw FileError("Cannot read", file, err);
  return data;
}

void WriteFileAtomic(const std::string& file, const void* data, std::size_t count) {
  std::string tmp = file + ".p16tmp-XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) throw FolderError(file, errno);
  const char* p = static_cast<const char*>(data);
  std::size_t left = count;
  int err = 0;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (!err && ::fsync(fd) != 0) err = errno;
  // a new file gets the usual permissions, an existing one keeps its own
  struct stat st;
  static const mode_t processUmask = [] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  mode_t mode = (::stat(file.c_str(), &st) == 0) ? (st.st_mode & 07777) : (0666 & ~processUmask);
  if (!err && ::fchmod(fd, mode) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(name.data(), file.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(name.data());
    throw FileError("Cannot write", file, err);
  }
}
