// The configuration records, their GUID text and their key=value form.
#include "core/U_Cfg.h"

#include <cstdio>

#include "U_Version.h"
#include "core/U_Lista.h"
#include "core/U_Utilidades.h"

// These records hold their declared defaults until a ReadFrom call overwrites them from a key
// list.
TCfgPCW CfgPCW;
TCfgEMU CfgEMU;
std::string ProgramDir;
std::string PrivateSettingsDir;
int32_t ProgramVersion = P16VersionNumber;

// ---------------------------------------------------------------- GUID text

bool TGUID::IsNull() const { return *this == TGUID{}; }

// The 38 characters of the text and its terminating NUL fit in the 40-byte buffer; each field is
// zero-padded to a fixed width in uppercase hex, so D1 = 0x1A is written as 0000001A.
std::string GUIDToText(const TGUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%.8X-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X}", g.D1, g.D2, g.D3,
                g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
  return buf;
}

// The text must be exactly 38 characters with braces at both ends and dashes at positions 9, 14,
// 19 and 24; the other 32 characters must be hex digits of either case.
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
  // Folds count digits, most significant first, into one value: the digits 1 and A give 0x1A,
  // which is 26.
  auto take = [&](int at, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; i++) v = v * 16 + nibbles[at + i];
    return v;
  };
  // g is written only here, after every character has passed, so a rejected text leaves g as it
  // was.
  g.D1 = take(0, 8);
  g.D2 = static_cast<uint16_t>(take(8, 4));
  g.D3 = static_cast<uint16_t>(take(12, 4));
  // The last two groups (4 and 12 digits) are read as one run of 16 digits, two digits per byte,
  // giving D4[0] to D4[7].
  for (int i = 0; i < 8; i++) g.D4[i] = static_cast<uint8_t>(take(16 + 2 * i, 2));
  return true;
}

// ---------------------------------------------------------------- records

namespace {
// A value outside its field (a negative drive type, a volume of -7) takes the
// key's default, as a missing one does.
int32_t ReadField(const TLista& l, const char* key, int32_t def, int32_t lo, int32_t hi) {
  // With Volume read as -7 and a range of 0 to 15, the default 15 is returned.
  int32_t v = ReadIntDef(l, key, def);
  return v < lo || v > hi ? def : v;
}
uint8_t ReadFlag(const TLista& l, const char* key, int def) {  // 0 or 1
  return static_cast<uint8_t>(ReadField(l, key, def, 0, 1));
}
// Any nonzero number is taken as true, with no range check.
bool ReadBool(const TLista& l, const char* key, bool def) { return ReadIntDef(l, key, def) != 0; }
// RAM and flash come in 1 MB and 2 MB; anything else is taken as 1 MB.
int32_t ReadSize(const TLista& l, const char* key) {
  int32_t v = ReadIntDef(l, key, 1048576);
  // For example, a stored 3145728 reads as 1048576.
  return (v == 1048576 || v == 2097152) ? v : 1048576;
}

}  // namespace

void TCfgPCW::ReadFrom(const TLista& l) {
  Memory = ReadSize(l, "Memory");
  Flash = ReadSize(l, "Flash");
  Drv_A = ReadFlag(l, "Drv_A", 1);
  Drv_B = ReadFlag(l, "Drv_B", 0);
  Extra = static_cast<uint8_t>(ReadField(l, "Extra", 0, 0, 255));
  File_IDE = l.Value("File_IDE");
  // A stored image path whose file no longer exists is dropped, so the machine starts with no hard
  // disc.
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
  Volume = static_cast<uint32_t>(ReadField(l, "Volume", 15, 0, 15));
  Mouse = static_cast<uint32_t>(ReadField(l, "Mouse", 0, 0, 4));
  Dark = static_cast<uint32_t>(ReadField(l, "Dark", 2, 0, 2));
  Scans = ReadFlag(l, "Scans", 0);
  Border = ReadFlag(l, "Border", 1);
  Snd_FDs = ReadBool(l, "Snd_FDs", false);
  Filter = ReadBool(l, "Filter", true);
  AY = ReadFlag(l, "AY", 1);
  Indicator = ReadFlag(l, "Indicator", 0);
  VMono = ReadBool(l, "VMono", false);
  Prot_A = ReadBool(l, "Prot_A", false);
  Prot_B = ReadBool(l, "Prot_B", false);
  Sync_A = ReadBool(l, "Sync_A", false);
  Sync_B = ReadBool(l, "Sync_B", false);
  Scaling = ReadFlag(l, "Scaling", 0);
  Aspect = ReadBool(l, "Aspect", false);
  Fast_Floppy = ReadBool(l, "Fast_Floppy", true);
  Fast_Boot = ReadBool(l, "Fast_Boot", true);
  Mount = ReadBool(l, "Mount", false);
  Hide = ReadBool(l, "Hide", true);
  Mount_Dir = l.Value("Mount_Dir");
  Locale = l.Value("Locale");
  // A Joy_ID that does not parse as a GUID, or is absent, leaves the null GUID.
  if (!TextToGUID(l.Value("Joy_ID"), Joy_ID)) Joy_ID = TGUID{};
  // Last: a mapped folder that is gone takes the mapping with it.
  if (!DirectoryExists(Mount_Dir)) {
    Mount_Dir = ProgramDir;
    // This clears bit 1 of the global CfgPCW.Extra. The change is kept only if CfgPCW.ReadFrom ran
    // before this call and does not run again after it.
    CfgPCW.Extra &= static_cast<uint8_t>(~2);
    Mount = false;
  }
}

// Writes the keys that ReadFrom reads, except Persistence, which is never stored.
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
  // The null GUID is written as its all-zero text too, so the key is always present.
  l.SetValue("Joy_ID", GUIDToText(Joy_ID));
}

