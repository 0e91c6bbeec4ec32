// Audio output: the frame's sound buffer and the hand-over to the host's
// sound device, which paces the machine to real time.
//
// Sound is 16-bit signed stereo at 44,100 Hz, interleaved left, right. The
// machine's producers (beeper, sound expansion) add their samples into
// AudioBuffer through SamplePosTable; at every frame end the buffer goes to
// the device, and the hand-over waits while seven buffers are queued.
#pragma once

#include <cstdint>

constexpr int AudioRate = 44100;
constexpr int AudioBufferBytes = 40960;  // one buffer: enough for the slowest speed
constexpr int AudioBufferCount = 8;
constexpr int SamplePosTableSize = 300000;

extern int16_t* AudioBuffer;     // the buffer being filled
extern int32_t SamplesPerFrame;  // stereo samples per frame
extern int32_t FrameBytes;       // SamplesPerFrame * 4
extern int32_t ClearBytes;       // FrameBytes rounded up to 128
// T-state -> index of the left sample in AudioBuffer, in 16-bit units.
extern uint32_t SamplePosTable[SamplePosTableSize];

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

void AudioPrepare();   // after every speed change, with the emulation stopped
void AudioFrameEnd();  // at every frame end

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
