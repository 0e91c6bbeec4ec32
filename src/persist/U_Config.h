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
