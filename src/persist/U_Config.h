// Configuration: Config.ini in the program directory, read into the
// records of core/U_Cfg at start and written back at exit, the program
// directory itself, and machine files.
#pragma once

#include <string>

#include "core/U_Cfg.h"

// Sets ProgramDir: P16_HOME when set, else the executable's directory when it
// is writable, else $XDG_DATA_HOME/p16/ (created on first use).
void SetProgramDir();
// Sets ProgramDir to the given directory (made absolute, trailing '/').
void SetProgramDir(const std::string& dir);

// The program directory is held by the first p16 that uses it: a lock file,
// ".p16-lock", in it. ClaimProgramDir takes it for this run (0), or, when
// another process holds it, gives that process's id (-1 when it cannot be
// told); such a run must not write the directory's settings and flash: it
// runs on a private copy (UsePrivateSettings) or ends. A directory this run
// may not write cannot be locked, and nothing is written there anyway (0).
long ClaimProgramDir();
// What a run is told when the program directory is held by another process.
std::string ProgramDirInUseText(long holder);
// Config.ini and the flash files are copied into a private temporary
// folder and read and written there from now on (SettingsDir): nothing of
// this run's settings and flash reaches the program directory. The folder
// is removed at exit. Everything else (macros, captures) stays in the
// program directory.
void UsePrivateSettings();
// Removes the private copy; SettingsDir is the program directory again.
void RemovePrivateSettings();

// Start-up and exit steps. Values outside their field take their defaults;
// lines of keys p16 does not know are kept and written back after its own.
// LoadConfig reports an unreadable file (or one over 1 MB) on standard error
// and keeps the defaults; SaveConfig then leaves that file as it is and
// raises an error, as it does for a file it cannot write.
void LoadConfig();
void SaveConfig();

// The machine configuration of a machine file (RESET with a file): the
// present configuration with the file's keys read over it. The file must be
// a key=value text of at most 1 MB naming at least one machine key; else an
// error names the file.
TCfgPCW ReadMachineFile(const std::string& file);
