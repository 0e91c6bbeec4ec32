#include "core/U_Utilidades.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/U_Cfg.h"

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

int OpenRegularFile(const std::string& file) {
  // opened without waiting (a FIFO would wait for a writer), then refused
  // unless it is a regular file
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw FileError("Cannot open", file, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error("Cannot read \"" + file + "\": not a regular file");
  }
  return fd;
}

std::vector<uint8_t> ReadFileTo(const std::string& file, long long count) {
  const int fd = OpenRegularFile(file);
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  int err = 0;
  // Whole buffers are asked for (some files of /proc take no other reads),
  // and no more is kept than was asked for.
  while (count < 0 || static_cast<long long>(data.size()) < count) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (got == 0) break;
    std::size_t keep = static_cast<std::size_t>(got);
    if (count >= 0) keep = static_cast<std::size_t>(std::min<long long>(got, count - static_cast<long long>(data.size())));
    data.insert(data.end(), buf, buf + keep);
  }
  ::close(fd);
  if (err) throw FileError("Cannot read", file, err);
  return data;
}

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%.2X", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// ---------------------------------------------------------------- locks

TFileLock& TFileLock::operator=(TFileLock&& other) noexcept {
  if (this != &other) {
    Release();
    Fd = other.Fd;
    other.Fd = -1;
  }
  return *this;
}

TFileLock::TResult TFileLock::Take(const std::string& file, long& holder) {
  Release();
  holder = 0;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Unsupported;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    Fd = fd;
    return Taken;
  }
  const bool held = errno == EWOULDBLOCK;
  if (held) holder = LockHolder(fd);
  ::close(fd);
  return held ? Held : Unsupported;
}

void TFileLock::Adopt(int fd) {
  Release();
  Fd = fd;
}

void TFileLock::Release() {
  if (Fd >= 0) ::close(Fd);  // closing the descriptor lets the lock go
  Fd = -1;
}

long LockHolder(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  // lines such as "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a
  // process waiting for a lock stands on a line with "->"
  // (a layered file system may name another device: then the inode alone)
  char inodeText[32];
  std::snprintf(inodeText, sizeof inodeText, ":%llu", static_cast<unsigned long long>(st.st_ino));
  const std::string inode = inodeText;
  std::ifstream locks("/proc/locks");
  std::string line;
  long byInode = 0;
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos) continue;
    std::istringstream words(line);
    std::string number, kind, mode, access, device;
    long pid = 0;
    if (!(words >> number >> kind >> mode >> access >> pid >> device) || pid <= 0) continue;
    if (device == id) return pid;
    if (device.size() > inode.size() && device.compare(device.size() - inode.size(), inode.size(), inode) == 0)
      byInode = pid;
  }
  return byInode;
}

std::string ProcessText(long pid) {
  if (pid <= 0) return "another process";
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  if (name.empty()) return "process " + std::to_string(pid);
  return Printable(name) + " (process " + std::to_string(pid) + ")";
}

namespace {

// p16's temporary files: ".p16tmp-<process>-<n>" in the target's folder.
// Earlier versions named them "<file>.p16tmp-XXXXXX".
const char TempPrefix[] = ".p16tmp-";
constexpr std::size_t TempPrefixLength = sizeof TempPrefix - 1;
const char OldTempMark[] = ".p16tmp-";

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a name stands for: symbolic links are followed to the end, so
// that a link keeps pointing where it did and its target gets the content.
std::string FinalTarget(const std::string& file) {
  std::string path = file;
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return path;
    std::string target(buf.data(), static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
  }
  throw FileError("Cannot write", file, ELOOP);
}

mode_t ProcessUmask() {
  static const mode_t mask = [] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

bool WriteAll(int fd, const void* data, std::size_t count, int& err) {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = ::write(fd, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string NewTempName(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  return folder + "/" + TempPrefix + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

void CheckReplaceable(const std::string& file) {
  const std::string target = FinalTarget(file);
  struct stat old;
  if (::stat(target.c_str(), &old) != 0) return;
  if (!S_ISREG(old.st_mode)) throw std::runtime_error("Cannot write \"" + file + "\": it is not a regular file");
  // a file nobody may write is the user's choice, not replaced
  if ((old.st_mode & 0222) == 0 || (::access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS)))
    throw std::runtime_error("Cannot write \"" + file + "\": the file is read-only");
}

TFileReplacement::TFileReplacement(const std::string& file) : File(file) {
  CheckReplaceable(file);
  Target = FinalTarget(file);
  Folder = FolderOf(Target);
  // what a run killed between the link and the rename left beside it
  RemoveStaleTemporaries(Folder);
  // The new file takes the old one's permissions (and owner, where that may
  // be given).
  struct stat old;
  Exists = ::stat(Target.c_str(), &old) == 0;
  Mode = Exists ? (old.st_mode & 07777) : (0666 & ~ProcessUmask());
  Owner = Exists ? old.st_uid : ::geteuid();
  Group = Exists ? old.st_gid : ::getegid();

  // The content goes to a file without a name where the system allows it,
  // so that a crash or a kill leaves nothing behind; it gets a name of its
  // own only when it is whole, and that name is renamed over the target.
  Descriptor = ::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  Anonymous = Descriptor >= 0;
  if (!Anonymous) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) throw FolderError(Target, errno);
    for (int tries = 0; Descriptor < 0 && tries < 100; tries++) {
      Temp = NewTempName(Folder);
      Descriptor = ::open(Temp.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
      if (Descriptor < 0 && errno != EEXIST) break;
    }
    if (Descriptor < 0) {
      Temp.clear();
      throw FolderError(Target, errno);
    }
  }
}

TFileReplacement::~TFileReplacement() { Abandon(); }

void TFileReplacement::Abandon() {
  if (Descriptor >= 0) ::close(Descriptor);
  Descriptor = -1;
  if (!Temp.empty()) ::unlink(Temp.c_str());
  Temp.clear();
}

void TFileReplacement::Commit(int err, TFileLock* lockNew) {
  if (Descriptor < 0) throw FileError("Cannot write", File, EBADF);
  if (!err && ::fsync(Descriptor) != 0) err = errno;
  if (!err && ::fchmod(Descriptor, Mode) != 0) err = errno;
  if (!err && Exists && (Owner != ::geteuid() || Group != ::getegid()))
    (void)!::fchown(Descriptor, Owner, Group);  // only where the system allows it
  // the new file is locked before anyone can open it by its name
  if (!err && lockNew && ::flock(Descriptor, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK && errno != EOPNOTSUPP &&
      errno != EINVAL)
    err = errno;
  if (!err && Anonymous) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", Descriptor);
    for (int tries = 0; tries < 100; tries++) {
      Temp = NewTempName(Folder);
      if (::linkat(AT_FDCWD, self, AT_FDCWD, Temp.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      err = errno;
      Temp.clear();
      if (err != EEXIST) break;
    }
    if (!Temp.empty()) err = 0;
  }
  // with lockNew the descriptor stays open: it holds the new file's lock
  if (!lockNew && ::close(Descriptor) != 0 && !err) err = errno;
  const int kept = lockNew ? Descriptor : -1;
  if (!lockNew) Descriptor = -1;
  if (!err && ::rename(Temp.c_str(), Target.c_str()) != 0) err = errno;
  if (err) {
    Abandon();
    throw FileError("Cannot write", File, err);
  }
  Temp.clear();
  if (lockNew) {
    Descriptor = -1;
    lockNew->Adopt(kept);
  }
  // the rename itself reaches the disc
  int dir = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void WriteFileAtomic(const std::string& file, const void* data, std::size_t count, TFileLock* lockNew) {
  TFileReplacement out(file);
  int err = 0;
  WriteAll(out.Fd(), data, count, err);
  out.Commit(err, lockNew);
}

void RemoveStaleTemporaries(const std::string& folder) {
  std::error_code ec;
  const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    bool stale = false;
    if (name.compare(0, TempPrefixLength, TempPrefix) == 0) {
      // ".p16tmp-<process>-<n>": stale when that process has ended
      long pid = std::strtol(name.c_str() + TempPrefixLength, nullptr, 10);
      stale = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    } else if (std::size_t mark = name.rfind(OldTempMark);
               mark != std::string::npos && mark > 0 && name.size() == mark + TempPrefixLength + 6) {
      // an earlier version's "<file>.p16tmp-XXXXXX", left more than an hour ago
      std::error_code e;
      stale = entry.last_write_time(e) < longAgo && !e;
    }
    std::error_code e;
    if (stale && entry.is_regular_file(e)) std::filesystem::remove(entry.path(), e);
  }
}
