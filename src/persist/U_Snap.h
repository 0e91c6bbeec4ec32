// Snapshots (.p16): the whole machine in one ZIP archive.
//
// Members, in order: "Config.ini" (Version and the machine configuration),
// "Memory.bin", "Flash.bin", "Internal.ini" (frame counters, event queue,
// gate array, disc controller, serial ports, processor), "External.ini" (the
// sound expansion) and, when saved with discs, "A.dsk"/"B.dsk".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TZipReader;

// The members of a snapshot, in the order they are written.
using TMembers = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

TMembers CollectSnapshot(bool withDiscs);
// Writes members as one archive, replacing the file atomically.
void WriteArchive(const std::string& file, const TMembers& members);

// Saves the machine; the file is replaced only when the whole archive has
// been written. Errors name the file and the reason.
void SaveSnapshot(const std::string& file, bool withDiscs);

// Loads a snapshot. The file is read and checked whole first (members,
// sizes, version, every strictly read key, the queue's event names); a bad
// file leaves the machine, its discs and its configuration untouched and
// raises an error naming the file and what is wrong.
// A snapshot whose flash differs from the machine's is loaded only when the
// bridge agrees (GUI->ReplaceFlash): false when the user cancelled, and
// nothing changed.
bool LoadSnapshot(const std::string& file);
bool LoadSnapshotFrom(const TZipReader& zip, const std::string& file);
