// Audio output: the hand-over of the frame's sound (machine/U_Sound) to the
// host's sound device, which paces the machine to real time.
//
// At every frame end the buffer goes to the device, and the hand-over waits
// while seven buffers are queued. The machine fills one of the ring's
// buffers at a time: AudioBuffer points into the ring.
#pragma once

#include <cstdint>

#include "machine/U_Sound.h"

constexpr int AudioBufferCount = 8;

// The host's side: queue one buffer of bytes; the device calls
// AudioBufferDone once for every buffer it has finished. Reset drops every
// queued buffer, calling AudioBufferDone for each. Without a device the
// buffers are "played" at once (no pacing).
struct TAudioDevice {
  void (*Submit)(const int16_t* samples, int bytes);
  void (*Reset)();
};
void SetAudioDevice(const TAudioDevice* device);  // nullptr: no device
const TAudioDevice* GetAudioDevice();             // the device in use (never null)
void AudioBufferDone();

// The host's sound device (U_Audio_SDL.cpp, in the host library). AudioOpen
// opens the named SDL audio driver (nullptr: SDL's choice, which honours
// SDL_AUDIODRIVER) and makes it the device; it raises an error whose text
// begins with "Cannot open audio" when there is none. The dummy driver is
// paced to real time by the host's clock. AudioClose returns every queued
// buffer and closes the device.
void AudioOpen(const char* driver = nullptr);
void AudioClose();

// The queued buffers dropped and the ring started again from its first
// buffer, cleared: after every speed change, with the emulation stopped.
void AudioReset();
// AudioReset and the machine's sample tables (SoundPrepare): at start.
void AudioPrepare();
// At every frame end: the frame's sound through the low-pass filter (when the
// "Filter" option is on) to the sound keeper (below) and, outside fast mode,
// to the device; AudioBuffer on to the next buffer of the ring, cleared.
void AudioFrameEnd();
// The frame's sound through the filter, once a frame (AudioFrameEnd does it
// unless done): the video recorder takes the sound as it is played.
void AudioFilterFrame();

// The sound keeper (the headless runner's --sound): given every frame's
// sound as played, SamplesPerFrame pairs (bytes of them) at the frame end on
// the emulation thread, in fast mode too, before the device is waited for.
// nullptr: none.
void SetSoundKeeper(void (*keep)(const int16_t* samples, int bytes));

// The device volume from the "Volume" option (0-15): a software gain of
// Volume / 15 applied as the device plays. AudioDeviceVolume gives it in the
// form of a two-channel device volume, Volume x 0x11111111.
void AudioSetVolume();
uint32_t AudioDeviceVolume();
// Copies bytes of samples from src to dst with the present gain.
void AudioApplyGain(int16_t* dst, const int16_t* src, int bytes);

// The low-pass filter over one buffer of sample pairs (state carried across calls).
void AudioFilter(int16_t* samples, int pairs);
void AudioFilterReset();
