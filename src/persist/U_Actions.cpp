// Action files: a snapshot and the recorded port reads in one ZIP archive.
#include "persist/U_Actions.h"

#include <stdexcept>
#include <utility>

#include "machine/U_MemIO.h"
#include "persist/U_Snap.h"
#include "persist/U_Zip.h"

namespace {
// A recording holds one byte per port read; this bound keeps a damaged or
// hostile file from asking for unbounded memory (about 40 hours of a busy
// program's reads).
constexpr uint64_t MaxActions = uint64_t(1) << 32;
}  // namespace

void StartRecording(const std::string& file) {
  TMembers snapshot = CollectSnapshot(false);
  WriteArchive(file, snapshot);  // the starting state is on disc at once
  RecordPortReads([file, snapshot = std::move(snapshot)](std::vector<uint8_t>&& recorded) mutable {
    TMembers members = std::move(snapshot);
    members.emplace_back("Actions.bin", std::move(recorded));
    try {
      WriteArchive(file, members);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  });
}

void StartPlayback(const std::string& file) {
  TZipReader zip(file);  // the members are read one by one, each checked
  if (!LoadSnapshotFrom(zip, file)) return;  // the user kept the machine's flash
  PlayPortReads(zip.Read("Actions.bin", MaxActions));
}
