// The configuration records every module reads: the machine configuration
// (TCfgPCW), the emulator preferences (TCfgEMU), the program directory and
// the program version, with the records' key=value form (the keys of
// Config.ini and of a snapshot's stored configuration). Reading and writing
// Config.ini itself is persist/U_Config's.
#pragma once

#include <cstdint>
#include <string>

class TLista;

// A GUID in the layout of its registry text {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  bool IsNull() const;
  bool operator==(const TGUID&) const = default;
};
std::string GUIDToText(const TGUID& g);
bool TextToGUID(const std::string& text, TGUID& g);  // false when not a GUID

// What hardware the emulated machine has. Fields in declared order.
struct TCfgPCW {
  std::string File_IDE;      // hard-disc image; empty = none
  int32_t Memory = 1048576;  // RAM bytes: 1048576 or 2097152
  int32_t Flash = 1048576;   // flash bytes: 1048576 or 2097152
  uint8_t Extra = 0;         // bit 0 the sound and joystick expansion, bit 1 LocoLink
  uint8_t Drv_A = 1;         // 0 none, 1 "MF2HD"
  uint8_t Drv_B = 0;

  void ReadFrom(const TLista& list);
  void WriteTo(TLista& list) const;
};

// How the emulator shows, sounds and behaves. Fields in declared order.
struct TCfgEMU {
  TGUID Joy_ID;              // host game controller; all zero = none
  std::string Mount_Dir;     // with a trailing delimiter
  std::string Locale;        // empty = "Automatic"
  uint32_t Volume = 15;      // 0-15
  int32_t Persistence = 0;   // 0-3, never stored
  uint32_t Mouse = 0;        // sensitivity step 0-4
  uint32_t Dark = 2;         // 0 light, 1 dark, 2 follow the desktop
  uint8_t Scans = 0;         // "CRT effect"
  uint8_t Border = 1;
  uint8_t AY = 1;            // 0 "Normal", 1 "Linear"
  uint8_t Indicator = 0;     // 0 "Motor", 1 "Execution"
  uint8_t Scaling = 0;       // 0 plain, 1 smooth
  bool Prot_A = false, Prot_B = false;  // indexed by drive number
  bool Sync_A = false, Sync_B = false;  // indexed by drive number
  bool Snd_FDs = false;
  bool Filter = true;
  bool Mount = false;
  bool Aspect = false;
  bool Fast_Floppy = true;
  bool Fast_Boot = true;
  bool VMono = false;
  bool Hide = true;

  bool& Prot(int drive) { return drive == 0 ? Prot_A : Prot_B; }
  bool& Sync(int drive) { return drive == 0 ? Sync_A : Sync_B; }

  void ReadFrom(const TLista& list);
  void WriteTo(TLista& list) const;
};

extern TCfgPCW CfgPCW;
extern TCfgEMU CfgEMU;

// The program directory, with a trailing '/' (persist/U_Config's SetProgramDir).
extern std::string ProgramDir;
// Where Config.ini and the flash files are read and written: the program
// directory, or a private copy of them (with a trailing '/') for a run whose
// program directory another p16 holds (persist/U_Config).
extern std::string PrivateSettingsDir;
inline const std::string& SettingsDir() { return PrivateSettingsDir.empty() ? ProgramDir : PrivateSettingsDir; }
// major x 256 + minor x 16 + release of the program's version.
extern int32_t ProgramVersion;
