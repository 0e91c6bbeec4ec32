// Small helpers shared by the machine and the shell, free of any host library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Debugger information entries of the devices: (caption, formatted value).
using TInfoList = std::vector<std::pair<std::string, std::string>>;

// The text read as a hexadecimal integer of at most 32 bits (values above
// 0x7FFFFFFF come back negative, as the two's complement). An empty text gives
// 0x7FFFFFFF; anything else that is not hexadecimal raises an error
// "'$text' is not a valid integer value".
int32_t HexValue(const std::string& text);

// Number of trailing zero bits of n, at most 32 (20 for 1048576).
int TrailingZeros(uint32_t n);

// ProgramDir + prefix + "_nnn." + extension for the first nnn from 000 that
// names no existing file; empty when 000 to 999 all exist.
std::string UniqueName(const std::string& prefix, const std::string& extension);

// Bit n (0-255) of a 256-bit set.
inline bool BitTest(unsigned n, const uint8_t* set) { return (set[(n >> 3) & 31] >> (n & 7)) & 1; }

template <typename T>
constexpr T IfThen(bool condition, T a, T b) { return condition ? a : b; }

// The debugger's number formats: "%.2x", "%.4x", "%.8x" (upper-case digits)
// in hexadecimal, "%.3d", "%.5d", "%.10d" in decimal.
void SetNumberBase(bool hexadecimal);
bool NumberBaseHex();
std::string Format8(uint32_t value);
std::string Format16(uint32_t value);
std::string Format32(uint32_t value);

// Opens a file for reading without waiting (a FIFO would wait for a
// writer, a terminal for a line) and refuses anything but a regular file.
// Raises an error naming the file and the reason; the caller closes the
// descriptor.
int OpenRegularFile(const std::string& file);

// Reads a whole file (count < 0) or its first count bytes. Raises an error
// naming the file and the system's reason when it cannot be read; only a
// regular file is read. A reader of a file the user names passes the
// largest size it accepts plus one and refuses a longer result, whatever
// the file's size claims (a file of /proc says 0 and never ends).
std::vector<uint8_t> ReadFileTo(const std::string& file, long long count = -1);

// The text with its control characters shown as \xNN, so that a message
// quoting it arrives whole (a NUL would end it).
std::string Printable(const std::string& text);

// An exclusive lock (flock) on a file, held as long as the object lives or
// until Release. Two p16 processes never write one file: the first takes its
// lock, the second finds it held and is told by whom.
class TFileLock {
 public:
  enum TResult { Taken, Held, Unsupported };
  TFileLock() = default;
  ~TFileLock() { Release(); }
  TFileLock(TFileLock&& other) noexcept : Fd(other.Fd) { other.Fd = -1; }
  TFileLock& operator=(TFileLock&& other) noexcept;
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Takes the lock without waiting. Held: another process (or another open
  // file description of this one) has it; holder is its process id, or 0
  // when it cannot be told. Unsupported: the file cannot be opened or its
  // file system keeps no locks; nothing is held.
  TResult Take(const std::string& file, long& holder);
  // Takes over a descriptor whose file this process has locked already.
  void Adopt(int fd);
  void Release();
  bool IsHeld() const { return Fd >= 0; }
  int Descriptor() const { return Fd; }

 private:
  int Fd = -1;
};

// The process that holds a lock on the file open as fd (from /proc/locks),
// or 0 when none can be found.
long LockHolder(int fd);
// A process for a message: "p16-headless (process 1234)", or "process 1234"
// when its name cannot be read, or "another process" for 0.
std::string ProcessText(long pid);

// Replaces a file safely: the bytes go to a temporary file in the same
// folder, which is flushed and renamed over the target. On failure the old
// file is left as it was and the error names the file and the reason.
// A symbolic link keeps pointing where it did and its target gets the new
// content; an existing file keeps its permissions, and one nobody may write
// is refused as read-only rather than renamed over. The temporary file has
// no name until it is whole (where the file system allows it), so a crash
// or a kill leaves nothing behind; any name it had is short, so the target
// may have a name as long as the system allows.
// Temporaries of p16's own naming that a killed run left in the target's
// folder are removed first (see RemoveStaleTemporaries). With lockNew, the
// new file is locked before it takes the name, and the lock handed over:
// the file stays locked for its holder across the replacement.
void WriteFileAtomic(const std::string& file, const void* data, std::size_t count, TFileLock* lockNew = nullptr);
// Raises the error WriteFileAtomic would raise before writing anything: the
// name (or the file a link leads to) is not a regular file (a folder, a FIFO,
// a device), or it is a file nobody may write. A file that is not there yet
// passes.
void CheckReplaceable(const std::string& file);

// A file replaced safely by content written over time (a recording, a sound
// file): the promises of WriteFileAtomic. The constructor checks the target
// (CheckReplaceable) and opens the temporary file beside the file a link
// leads to, for reading and writing (a failure names the folder, FolderError);
// Fd takes the content; Commit flushes it, gives it the old file's
// permissions and renames it over the target, raising "Cannot write" with
// err (a write's failure the caller met) or the reason of its own failure;
// with lockNew, as WriteFileAtomic's. Temporaries a killed run left in the
// folder are removed when the replacement begins.
// Abandon, and the destructor of an uncommitted replacement, remove the
// temporary file and leave the target as it was.
class TFileReplacement {
 public:
  explicit TFileReplacement(const std::string& file);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;
  int Fd() const { return Descriptor; }
  void Commit(int err = 0, TFileLock* lockNew = nullptr);
  void Abandon();

 private:
  std::string File, Target, Folder, Temp;
  int Descriptor = -1;
  bool Anonymous = false, Exists = false;
  unsigned Mode = 0, Owner = 0, Group = 0;
};

// Removes the temporary files of p16 runs that ended before they could
// rename them (a crash, a kill) from a folder: those of processes that no
// longer run, and those of earlier versions left more than an hour ago.
void RemoveStaleTemporaries(const std::string& folder);
inline void WriteFileFrom(const void* data, const std::string& file, std::size_t count) {
  WriteFileAtomic(file, data, count);
}

// The error raised for a file operation: "<what> \"<file>\": <system reason>".
std::runtime_error FileError(const std::string& what, const std::string& file, int err);
// The error raised when no file can be made beside the file to be written
// (a folder the user may not write, a full disc): it names the folder, and
// the file it was for.
std::runtime_error FolderError(const std::string& file, int err);

bool FileExists(const std::string& file);
bool DirectoryExists(const std::string& dir);
