// Input recording and playback (.a16 action files).
//
// The machine is deterministic but for what the processor reads from its
// ports. A recording is a snapshot taken at its start plus every byte the
// processor reads from any port ("Actions.bin", one byte per read, in order);
// playing it back restores the snapshot and feeds the same bytes back.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "machine/U_MemIO.h"
#include "persist/U_Snap.h"
#include "persist/U_Zip.h"
#include "core/U_Utilidades.h"

namespace {

constexpr int TransferSize = 16384;
// A recording holds one byte per port read; this bound keeps a damaged or
// hostile file from asking for unbounded memory (about 40 hours of a busy
// program's reads).
constexpr uint64_t MaxActions = uint64_t(1) << 32;

int Mode = 0;
uint8_t Transfer[TransferSize];
int Position = 0;
int Unread = 0;

// Recording: the snapshot members and the bytes collected so far.
std::string RecordFile;
TMembers RecordSnapshot;
std::vector<uint8_t> Recorded;

// Playback: the whole "Actions.bin" and how far it has been fed.
std::vector<uint8_t> Playback;
std::size_t PlaybackPos = 0;

uint8_t RecordReadPort(uint16_t port) {
  uint8_t v = DirectReadPort(port);
  Transfer[Position++] = v;
  if (Position == TransferSize) {
    Recorded.insert(Recorded.end(), Transfer, Transfer + TransferSize);
    Position = 0;
  }
  return v;
}

uint8_t PlayReadPort(uint16_t port) {
  // the device sees the read and has all its side effects, as when recording
  uint8_t v = DirectReadPort(port);
  if (Unread == 0) {
    std::size_t n = std::min<std::size_t>(TransferSize, Playback.size() - PlaybackPos);
    std::memcpy(Transfer, Playback.data() + PlaybackPos, n);
    PlaybackPos += n;
    Unread = static_cast<int>(n);
    Position = 0;
    if (n == 0) {
      // the recording is over: the window closes it, the machine stops
      GUI->PlaybackEnded();
      Running = false;
      return v;
    }
  }
  Unread--;
  return Transfer[Position++];
}

}  // namespace

void SetActionMode(int mode) {
  if (mode == Mode) return;
  Mode = mode;
  ReadPortHandler = mode == 1 ? RecordReadPort : mode == 2 ? PlayReadPort : DirectReadPort;
}

int ActionMode() { return Mode; }

void StartRecording(const std::string& file) {
  TMembers snapshot = CollectSnapshot(false);
  WriteArchive(file, snapshot);  // the starting state is on disc at once
  RecordFile = file;
  RecordSnapshot = std::move(snapshot);
  Recorded.clear();
  Position = 0;
  SetActionMode(1);
  GUI->RecordingStateChanged();
}

void StartPlayback(const std::string& file) {
  TZipReader zip(file);  // the members are read one by one, each checked
  LoadSnapshotFrom(zip, file);
  Playback = zip.Read("Actions.bin", MaxActions);
  PlaybackPos = 0;
  Unread = 0;
  Position = 0;
  SetActionMode(2);
  GUI->RecordingStateChanged();
}

std::string StopActions() {
  if (Mode == 0) return {};
  int was = Mode;
  SetActionMode(0);
  std::string error;
  if (was == 1) {
    Recorded.insert(Recorded.end(), Transfer, Transfer + Position);
    Position = 0;
    TMembers members = std::move(RecordSnapshot);
    members.emplace_back("Actions.bin", std::move(Recorded));
    try {
      WriteArchive(RecordFile, members);
    } catch (const std::exception& e) {
      error = e.what();
    }
    RecordSnapshot.clear();
    Recorded.clear();
  } else {
    Playback.clear();
    Playback.shrink_to_fit();
  }
  GUI->RecordingStateChanged();
  return error;
}
