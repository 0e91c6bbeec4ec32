#include "persist/U_Config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "U_Version.h"
#include "core/U_Utilidades.h"
#include "persist/U_Lista.h"

TCfgPCW CfgPCW;
TCfgEMU CfgEMU;
std::string ProgramDir;
int32_t ProgramVersion = P16VersionNumber;

// ---------------------------------------------------------------- GUID text

bool TGUID::IsNull() const { return *this == TGUID{}; }

std::string GUIDToText(const TGUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%.8X-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X}", g.D1, g.D2, g.D3,
                g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
  return buf;
}

bool TextToGUID(const std::string& text, TGUID& g) {
  // {8-4-4-4-12}
  if (text.size() != 38 || text[0] != '{' || text[37] != '}') return false;
  uint8_t nibbles[32];
  int n = 0;
  for (int i = 1; i < 37; i++) {
    char c = text[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
      continue;
    }
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    nibbles[n++] = static_cast<uint8_t>(d);
  }
  auto take = [&](int at, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; i++) v = v * 16 + nibbles[at + i];
    return v;
  };
  g.D1 = take(0, 8);
  g.D2 = static_cast<uint16_t>(take(8, 4));
  g.D3 = static_cast<uint16_t>(take(12, 4));
  for (int i = 0; i < 8; i++) g.D4[i] = static_cast<uint8_t>(take(16 + 2 * i, 2));
  return true;
}

// ---------------------------------------------------------------- records

namespace {
uint8_t ReadByte(const TLista& l, const char* key, int def) {
  return static_cast<uint8_t>(ReadIntDef(l, key, def));
}
bool ReadBool(const TLista& l, const char* key, bool def) { return ReadIntDef(l, key, def) != 0; }
// RAM and flash come in 1 MB and 2 MB; anything else is taken as 1 MB.
int32_t ReadSize(const TLista& l, const char* key) {
  int32_t v = ReadIntDef(l, key, 1048576);
  return (v == 1048576 || v == 2097152) ? v : 1048576;
}
}  // namespace

void TCfgPCW::ReadFrom(const TLista& l) {
  Memory = ReadSize(l, "Memory");
  Flash = ReadSize(l, "Flash");
  Drv_A = ReadByte(l, "Drv_A", 1);
  Drv_B = ReadByte(l, "Drv_B", 0);
  Extra = ReadByte(l, "Extra", 0);
  File_IDE = l.Value("File_IDE");
  if (!File_IDE.empty() && !FileExists(File_IDE)) File_IDE.clear();
}

void TCfgPCW::WriteTo(TLista& l) const {
  WriteInt(l, "Memory", Memory);
  WriteInt(l, "Flash", Flash);
  WriteInt(l, "Drv_A", Drv_A);
  WriteInt(l, "Drv_B", Drv_B);
  WriteInt(l, "Extra", Extra);
  l.SetString("File_IDE", File_IDE);
}

void TCfgEMU::ReadFrom(const TLista& l) {
  Volume = static_cast<uint32_t>(ReadIntDef(l, "Volume", 15));
  Mouse = static_cast<uint32_t>(ReadIntDef(l, "Mouse", 0));
  Dark = static_cast<uint32_t>(ReadIntDef(l, "Dark", 2));
  Scans = ReadByte(l, "Scans", 0);
  Border = ReadByte(l, "Border", 1);
  Snd_FDs = ReadBool(l, "Snd_FDs", false);
  Filter = ReadBool(l, "Filter", true);
  AY = ReadByte(l, "AY", 1);
  Indicator = ReadByte(l, "Indicator", 0);
  VMono = ReadBool(l, "VMono", false);
  Prot_A = ReadBool(l, "Prot_A", false);
  Prot_B = ReadBool(l, "Prot_B", false);
  Sync_A = ReadBool(l, "Sync_A", false);
  Sync_B = ReadBool(l, "Sync_B", false);
  Scaling = ReadByte(l, "Scaling", 0);
  Aspect = ReadBool(l, "Aspect", false);
  Fast_Floppy = ReadBool(l, "Fast_Floppy", true);
  Fast_Boot = ReadBool(l, "Fast_Boot", true);
  Mount = ReadBool(l, "Mount", false);
  Hide = ReadBool(l, "Hide", true);
  Mount_Dir = l.Value("Mount_Dir");
  Locale = l.Value("Locale");
  if (!TextToGUID(l.Value("Joy_ID"), Joy_ID)) Joy_ID = TGUID{};
  // Last: a mapped folder that is gone takes the mapping with it.
  if (!DirectoryExists(Mount_Dir)) {
    Mount_Dir = ProgramDir;
    CfgPCW.Extra &= static_cast<uint8_t>(~2);
    Mount = false;
  }
}

void TCfgEMU::WriteTo(TLista& l) const {
  WriteInt(l, "Volume", Volume);
  WriteInt(l, "Mouse", Mouse);
  WriteInt(l, "Dark", Dark);
  WriteInt(l, "Scans", Scans);
  WriteInt(l, "Border", Border);
  WriteInt(l, "Snd_FDs", Snd_FDs);
  WriteInt(l, "Filter", Filter);
  WriteInt(l, "AY", AY);
  WriteInt(l, "Indicator", Indicator);
  WriteInt(l, "VMono", VMono);
  WriteInt(l, "Prot_A", Prot_A);
  WriteInt(l, "Prot_B", Prot_B);
  WriteInt(l, "Sync_A", Sync_A);
  WriteInt(l, "Sync_B", Sync_B);
  WriteInt(l, "Scaling", Scaling);
  WriteInt(l, "Aspect", Aspect);
  WriteInt(l, "Fast_Floppy", Fast_Floppy);
  WriteInt(l, "Fast_Boot", Fast_Boot);
  WriteInt(l, "Mount", Mount);
  WriteInt(l, "Hide", Hide);
  l.SetString("Mount_Dir", Mount_Dir);
  l.SetString("Locale", Locale);
  l.SetValue("Joy_ID", GUIDToText(Joy_ID));
}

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

// ---------------------------------------------------------------- load and save

void LoadConfig() {
  if (ProgramDir.empty()) SetProgramDir();
  ProgramVersion = P16VersionNumber;
  TLista list;
  std::string file = ProgramDir + "Config.ini";
  if (FileExists(file)) {
    try {
      list.LoadFromFile(file);
    } catch (const std::exception& e) {
      std::cerr << "p16: " << e.what() << "; using the default settings\n";
      list.Clear();
    }
  }
  CfgPCW = TCfgPCW{};
  CfgEMU = TCfgEMU{};
  CfgPCW.ReadFrom(list);
  CfgEMU.ReadFrom(list);
}

void SaveConfig() {
  TLista list;
  CfgPCW.WriteTo(list);
  CfgEMU.WriteTo(list);
  list.SaveToFile(ProgramDir + "Config.ini");
}
