// The host's sound device through SDL2.
//
// SDL pulls sound with a callback; the frame buffers handed over by
// AudioFrameEnd wait in a queue of at most seven until the callback has
// copied them out, and every buffer copied out in full releases the
// free-buffer semaphore (AudioBufferDone). Since the device takes exactly
// 44,100 samples a second, that release is what paces the machine.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/U_Mensajes.h"
#include "host/U_Audio.h"

namespace {

SDL_AudioDeviceID Dev = 0;

// Buffers handed to the device and not yet played out. The emulation thread
// adds at Tail, the callback takes from Head; at most seven are queued.
struct TQueued {
  const int16_t* Samples;
  int Bytes;
};
TQueued Queue[AudioBufferCount];
std::atomic<unsigned> Head{0}, Tail{0};
int Played = 0;  // bytes of the head buffer already played (callback only)

// SDL's dummy driver only approximates real time (it sleeps whole
// milliseconds between callbacks), so for it the callback itself keeps to
// the host's clock: it never runs ahead of 176,400 bytes a second since the
// start. After a stall of over a second the schedule starts afresh instead
// of racing to catch up.
bool PacedByClock = false;
using TClock = std::chrono::steady_clock;
TClock::time_point PaceStart;
int64_t PacedBytes = 0;

void PaceToClock(int len) {
  const TClock::time_point now = TClock::now();
  if (PacedBytes == 0) PaceStart = now;
  auto due = PaceStart + std::chrono::microseconds(PacedBytes * 1000000 / (AudioRate * 4));
  if (now > due + std::chrono::seconds(1)) {
    PaceStart = now;
    PacedBytes = 0;
  } else if (now < due) {
    std::this_thread::sleep_until(due);
  }
  PacedBytes += len;
}

void Callback(void*, Uint8* stream, int len) {
  if (PacedByClock) PaceToClock(len);
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  while (len > 0) {
    const unsigned h = Head.load(std::memory_order_relaxed);
    if (h == Tail.load(std::memory_order_acquire)) {
      std::memset(out, 0, len);  // nothing queued: silence
      return;
    }
    const TQueued& q = Queue[h % AudioBufferCount];
    const int n = std::min(len, q.Bytes - Played);
    AudioApplyGain(out, q.Samples + Played / 2, n);
    out += n / 2;
    len -= n;
    Played += n;
    if (Played == q.Bytes) {
      Played = 0;
      Head.store(h + 1, std::memory_order_release);
      AudioBufferDone();
    }
  }
}

void Submit(const int16_t* samples, int bytes) {
  const unsigned t = Tail.load(std::memory_order_relaxed);
  Queue[t % AudioBufferCount] = {samples, bytes};
  Tail.store(t + 1, std::memory_order_release);
}

// Every queued buffer comes back (and frees its place in the ring).
void Reset() {
  if (Dev) SDL_LockAudioDevice(Dev);
  for (unsigned h = Head.load(); h != Tail.load(); h++) AudioBufferDone();
  Head.store(Tail.load());
  Played = 0;
  if (Dev) SDL_UnlockAudioDevice(Dev);
}

const TAudioDevice SdlDevice = {Submit, Reset};

}  // namespace

void AudioOpen(const char* driver) {
  if (Dev) return;
  if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
  const int init = SDL_InitSubSystem(SDL_INIT_AUDIO);
  if (driver) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  if (init != 0) throw std::runtime_error(Mensaje(MsgCannotOpenAudio) + ": " + SDL_GetError());
  const char* name = SDL_GetCurrentAudioDriver();
  PacedByClock = name && std::strcmp(name, "dummy") == 0;
  SDL_AudioSpec want{}, have{};
  want.freq = AudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  // Seven frames at the fastest speed (77 samples each) must fill one
  // device buffer, or the fastest speeds would wait on the device.
  want.samples = PacedByClock ? 256 : 512;
  want.callback = Callback;
  Head = Tail = 0;
  Played = 0;
  PacedBytes = 0;
  Dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!Dev) {
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw std::runtime_error(Mensaje(MsgCannotOpenAudio) + ": " + why);
  }
  SetAudioDevice(&SdlDevice);
  SDL_PauseAudioDevice(Dev, 0);
}

void AudioClose() {
  if (!Dev) return;
  Reset();
  SDL_CloseAudioDevice(Dev);
  Dev = 0;
  SetAudioDevice(nullptr);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
