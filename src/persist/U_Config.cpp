#include "persist/U_Config.h"

#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "U_Version.h"
#include "core/U_Utilidades.h"
#include "core/U_Lista.h"

namespace {
// Every key the two records read and write, and Persistence, which is
// never stored. Any other line of Config.ini is kept as it stands.
const char* const KnownKeys[] = {"Memory", "Flash", "Drv_A", "Drv_B", "Extra", "File_IDE", "Volume", "Mouse",
                                 "Dark", "Scans", "Border", "Snd_FDs", "Filter", "AY", "Indicator", "VMono",
                                 "Prot_A", "Prot_B", "Sync_A", "Sync_B", "Scaling", "Aspect", "Fast_Floppy",
                                 "Fast_Boot", "Mount", "Hide", "Mount_Dir", "Locale", "Joy_ID", "Persistence"};
const char* const MachineKeys[] = {"Memory", "Flash", "Drv_A", "Drv_B", "Extra", "File_IDE"};

// The lines of the file read at start that are not p16's keys (a newer
// p16's settings), written back after p16's own.
std::vector<std::string> OtherLines;
// Config.ini exists but could not be read at start: it is not written over.
std::string UnreadableConfig;

// Whether the line's key (the text before its first equals sign) is one of
// the keys, in any case.
bool IsKnownKey(const std::string& line, const char* const* keys, std::size_t count) {
  std::size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  for (std::size_t i = 0; i < count; i++)
    if (strncasecmp(line.c_str(), keys[i], eq) == 0 && keys[i][eq] == '\0') return true;
  return false;
}

// A settings text of at most 1 MB: no settings file comes near it.
constexpr long long MaxSettingsFile = 1 << 20;

TLista ReadSettingsFile(const std::string& file, const std::string& what) {
  std::vector<uint8_t> data = ReadFileTo(file, MaxSettingsFile + 1);
  if (static_cast<long long>(data.size()) > MaxSettingsFile)
    throw std::runtime_error("The " + what + " \"" + file + "\" is larger than 1 MB");
  TLista list;
  list.LoadFromText(std::string(data.begin(), data.end()));
  return list;
}
}  // namespace

// ---------------------------------------------------------------- program directory

namespace {

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// mkdir -p
bool MakePath(const std::string& dir) {
  std::string path;
  for (std::size_t i = 0; i < dir.size(); i++) {
    path += dir[i];
    if ((dir[i] == '/' || i + 1 == dir.size()) && path != "/") {
      if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return DirectoryExists(dir);
}

std::string ExecutableDir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

void SetProgramDir(const std::string& dir) {
  std::string d = dir;
  if (!d.empty() && d[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) d = WithSlash(cwd) + d;
  }
  d = WithSlash(d);
  if (!MakePath(d)) std::cerr << "p16: cannot create the folder \"" << d << "\"\n";
  ProgramDir = d;
}

void SetProgramDir() {
  if (const char* home = std::getenv("P16_HOME"); home && *home) {
    SetProgramDir(home);
    return;
  }
  std::string exe = ExecutableDir();
  if (!exe.empty() && ::access(exe.c_str(), W_OK) == 0) {
    ProgramDir = exe;
    return;
  }
  std::string data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/')
    data = xdg;
  else if (const char* h = std::getenv("HOME"); h && *h)
    data = std::string(h) + "/.local/share";
  else
    data = "/tmp";
  SetProgramDir(WithSlash(data) + "p16");
}

// ---------------------------------------------------------------- the lock of the program directory

namespace {

TFileLock ProgramDirLock;

const char LockFileName[] = ".p16-lock";

// The process id a lock file names (its holder writes it there).
long PidInFile(const std::string& file) {
  try {
    std::vector<uint8_t> text = ReadFileTo(file, 32);
    return std::strtol(std::string(text.begin(), text.end()).c_str(), nullptr, 10);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

void RemovePrivateSettings() {
  if (PrivateSettingsDir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(PrivateSettingsDir, ec);
  PrivateSettingsDir.clear();
}

long ClaimProgramDir() {
  ProgramDirLock.Release();
  const std::string file = ProgramDir + LockFileName;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  // another user's lock file still takes a lock (it only cannot name us)
  if (fd < 0 && errno == EACCES) fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return 0;  // a directory this run cannot write: nothing of it is written
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return 0;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    long holder = held ? LockHolder(fd) : 0;
    ::close(fd);
    if (!held) return 0;  // a file system without locks
    if (holder <= 0) holder = PidInFile(file);
    return holder > 0 ? holder : -1;
  }
  // the holder's process id, for people looking at the folder
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  ProgramDirLock.Adopt(fd);
  return 0;
}

std::string ProgramDirInUseText(long holder) {
  return "The program directory \"" + ProgramDir + "\" is in use by " + ProcessText(holder) +
         ": this run keeps its settings and flash in a private copy, which is not kept when it ends.";
}

void UsePrivateSettings() {
  RemovePrivateSettings();
  std::string pattern = (std::filesystem::temp_directory_path() / "p16-private-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw FolderError(pattern, errno);
  const std::string dir = pattern + "/";
  // Config.ini and the flash files as they are now, each read no further
  // than the start-up reads it (one byte beyond, so that a file too long is
  // still found too long)
  const std::pair<const char*, long long> files[] = {
      {"Config.ini", MaxSettingsFile + 1}, {"1024.bin", 1048576 + 1}, {"2048.bin", 2097152 + 1}};
  for (const auto& [name, limit] : files) {
    const std::string from = ProgramDir + name;
    if (!FileExists(from)) continue;
    try {
      std::vector<uint8_t> data = ReadFileTo(from, limit);
      WriteFileAtomic(dir + name, data.data(), data.size());
    } catch (const std::exception& e) {
      std::cerr << "p16: " << e.what() << "\n";
    }
  }
  PrivateSettingsDir = dir;
  static bool registered = false;
  if (!registered) std::atexit(RemovePrivateSettings);
  registered = true;
}

// ---------------------------------------------------------------- load and save

void LoadConfig() {
  if (ProgramDir.empty()) SetProgramDir();
  ProgramVersion = P16VersionNumber;
  // what an earlier run that was killed while it wrote a file left behind
  RemoveStaleTemporaries(ProgramDir);
  TLista list;
  OtherLines.clear();
  UnreadableConfig.clear();
  std::string file = SettingsDir() + "Config.ini";
  if (FileExists(file)) {
    try {
      list = ReadSettingsFile(file, "settings file");
    } catch (const std::exception& e) {
      std::cerr << "p16: " << e.what() << "; using the default settings, and the file is left as it is\n";
      list.Clear();
      UnreadableConfig = file;
    }
  }
  for (const std::string& line : list.Text())
    if (!line.empty() && !IsKnownKey(line, KnownKeys, std::size(KnownKeys))) OtherLines.push_back(line);
  CfgPCW = TCfgPCW{};
  CfgEMU = TCfgEMU{};
  CfgPCW.ReadFrom(list);
  CfgEMU.ReadFrom(list);
}

void SaveConfig() {
  std::string file = SettingsDir() + "Config.ini";
  if (!UnreadableConfig.empty() && UnreadableConfig == file)
    throw std::runtime_error("The settings were not saved: \"" + file +
                             "\" could not be read at start and is left as it is");
  TLista list;
  CfgPCW.WriteTo(list);
  CfgEMU.WriteTo(list);
  std::string text = list.SaveToText();
  for (const std::string& line : OtherLines) text += line + "\r\n";
  WriteFileAtomic(file, text.data(), text.size());
}

TCfgPCW ReadMachineFile(const std::string& file) {
  TLista list = ReadSettingsFile(file, "machine file");
  // key=value text lines, at least one of them a machine key: a disc image
  // or any other file is refused
  bool known = false;
  for (const std::string& line : list.Text()) {
    for (unsigned char c : line)
      if (c < 0x20 && c != '\t')
        throw std::runtime_error("The machine file \"" + file + "\" is not a text of key=value lines");
    known = known || IsKnownKey(line, MachineKeys, std::size(MachineKeys));
  }
  if (!known)
    throw std::runtime_error("The machine file \"" + file +
                             "\" names none of Memory, Flash, Drv_A, Drv_B, Extra and File_IDE");
  TCfgPCW config = CfgPCW;
  config.ReadFrom(list);
  return config;
}
