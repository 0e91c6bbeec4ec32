// Action files (.a16): a recording of the machine's input. A ZIP archive
// holding a snapshot of the machine at the start of the recording (without
// its discs) and "Actions.bin", every byte the processor read from a port
// from then on, in order (machine/U_MemIO's input recording).
#pragma once

#include <string>

// Saves a snapshot into the file at once and records every port read from
// now on; the file is completed when the recording ends (StopActions, or a
// reset of the machine).
void StartRecording(const std::string& file);
// Loads the file's snapshot and feeds its recorded port reads back. The file
// is read and checked whole first; a bad one changes nothing, and so does
// one whose flash the user chose not to take (GUI->ReplaceFlash).
void StartPlayback(const std::string& file);
