// Input recording and playback: the port reads.
//
// The machine is deterministic but for what the processor reads from its
// ports. A recording keeps every byte the processor reads from any port, one
// byte per read, in order; a playback feeds the same bytes back. The action
// file around them (a snapshot of the starting state and the bytes) is
// persist/U_Actions'.
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/U_GUI.h"
#include "core/U_RunState.h"
#include "machine/U_MemIO.h"

namespace {

constexpr int TransferSize = 16384;

int Mode = 0;
uint8_t Transfer[TransferSize];
int Position = 0;
int Unread = 0;

// Recording: the bytes collected so far, and what ends the recording.
std::vector<uint8_t> Recorded;
TRecordingEnd Finish;

// Playback: all the bytes and how far they have been fed.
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
      // the recording is over: the window closes it (else the machine does),
      // and the machine stops
      GUI->PlaybackEnded();
      if (Mode == 2) StopActions();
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

void RecordPortReads(TRecordingEnd finish) {
  Finish = std::move(finish);
  Recorded.clear();
  Position = 0;
  SetActionMode(1);
  GUI->RecordingStateChanged();
}

void PlayPortReads(std::vector<uint8_t> bytes) {
  Playback = std::move(bytes);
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
    TRecordingEnd finish = std::move(Finish);
    Finish = nullptr;
    if (finish) error = finish(std::move(Recorded));
    Recorded.clear();
  } else {
    Playback.clear();
    Playback.shrink_to_fit();
  }
  GUI->RecordingStateChanged();
  return error;
}
