#include "host/U_Audio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <semaphore>

#include "core/U_Emulacion.h"
#include "core/U_Cfg.h"

namespace {

alignas(64) int16_t Ring[AudioBufferCount][AudioBufferBytes / 2];
int Filling = 0;
// One unit per buffer that may be handed to the device: at most seven are
// queued, the eighth is the one being filled.
std::counting_semaphore<AudioBufferCount - 1> FreeBuffers(AudioBufferCount - 1);
uint16_t FilterPrev[2] = {0x8000, 0x8000};  // previous outputs, offset binary

void NoDeviceSubmit(const int16_t*, int) { AudioBufferDone(); }
void NoDeviceReset() {}
const TAudioDevice NoDevice = {NoDeviceSubmit, NoDeviceReset};
const TAudioDevice* Device = &NoDevice;
std::atomic<uint32_t> Volume{15};
bool FrameFiltered = false;  // AudioBuffer has been through the filter
void (*Keeper)(const int16_t*, int) = nullptr;

}  // namespace


void SetAudioDevice(const TAudioDevice* device) { Device = device ? device : &NoDevice; }
const TAudioDevice* GetAudioDevice() { return Device; }

void AudioBufferDone() { FreeBuffers.release(); }

void AudioReset() {
  Device->Reset();
  Filling = 0;
  AudioBuffer = Ring[0];
  std::memset(AudioBuffer, 0, ClearBytes);
  FrameFiltered = false;
}

void AudioPrepare() {
  AudioReset();
  SoundPrepare();
}

void AudioSetVolume() { Volume = std::min<uint32_t>(CfgEMU.Volume, 15); }

uint32_t AudioDeviceVolume() { return Volume.load() * 0x11111111u; }

void AudioApplyGain(int16_t* dst, const int16_t* src, int bytes) {
  const int v = static_cast<int>(Volume.load(std::memory_order_relaxed));
  if (v == 15) {
    std::memcpy(dst, src, bytes);
    return;
  }
  for (int i = 0; i < bytes / 2; i++) dst[i] = static_cast<int16_t>(src[i] * v / 15);
}

void AudioFilterReset() { FilterPrev[0] = FilterPrev[1] = 0x8000; }

void AudioFilter(int16_t* s, int pairs) {
  for (int i = 0; i < pairs * 2; i++) {
    uint16_t in = static_cast<uint16_t>(s[i]) ^ 0x8000;
    uint16_t& prev = FilterPrev[i & 1];
    prev = static_cast<uint16_t>((prev + in + 1) >> 1);
    s[i] = static_cast<int16_t>(prev ^ 0x8000);
  }
}

void AudioFilterFrame() {
  if (FrameFiltered) return;
  FrameFiltered = true;
  if (CfgEMU.Filter) AudioFilter(AudioBuffer, SamplesPerFrame);
}

void SetSoundKeeper(void (*keep)(const int16_t*, int)) { Keeper = keep; }

void AudioFrameEnd() {
  const bool fast = FastMode.load(std::memory_order_relaxed);
  if (!fast || Keeper) AudioFilterFrame();
  if (Keeper) Keeper(AudioBuffer, FrameBytes);
  if (!fast) {
    // Here the machine waits for the sound device. A device that has stopped
    // taking buffers must not keep a stop waiting: once the emulation thread
    // is asked to end, the frame's sound is dropped.
    bool free = true;
    while (!FreeBuffers.try_acquire_for(std::chrono::milliseconds(250)))
      if (!Running.load() && EmulationActive()) {
        free = false;
        break;
      }
    if (free) {
      Device->Submit(AudioBuffer, FrameBytes);
      Filling = (Filling + 1) % AudioBufferCount;
      AudioBuffer = Ring[Filling];
    }
  }
  std::memset(AudioBuffer, 0, ClearBytes);
  FrameFiltered = false;
}
