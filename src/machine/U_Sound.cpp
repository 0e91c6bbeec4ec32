// The frame's sound buffer and the T-state to sample table.
#include "machine/U_Sound.h"

#include <cstring>

#include "core/U_Clock.h"
#include "core/U_RunState.h"

namespace {
// The frame's buffer until the host's audio output hands the machine one of
// its own.
alignas(64) int16_t OwnBuffer[AudioBufferBytes / 2];
}  // namespace

int16_t* AudioBuffer = OwnBuffer;
int32_t SamplesPerFrame = 771;
int32_t FrameBytes = 771 * 4;
int32_t ClearBytes = 3200;
uint32_t SamplePosTable[SamplePosTableSize];

void SoundPrepare() {
  SamplesPerFrame = static_cast<int32_t>(static_cast<int64_t>(FrameTStates) * AudioRate * SpeedDenominator /
                                         (static_cast<int64_t>(SpeedNumerator) * 16000000));
  FrameBytes = SamplesPerFrame * 4;
  ClearBytes = (FrameBytes + 127) & ~127;
  for (int t = 0; t < SamplePosTableSize; t++) {
    int64_t c = t < FrameTStates ? t : FrameTStates;
    SamplePosTable[t] = static_cast<uint32_t>(c * SamplesPerFrame / FrameTStates * 2);
  }
  SoundClear();
}

void SoundClear() { std::memset(AudioBuffer, 0, ClearBytes); }
