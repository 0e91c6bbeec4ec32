// The frame's sound: the buffer the machine's sound producers (the beeper,
// the sound expansion) add their samples into, and the table that places a
// T-state in it.
//
// Sound is 16-bit signed stereo at 44,100 Hz, interleaved left, right. At
// every frame end the board hands the buffer to the host (the audio output,
// through the host bridge), which may put another buffer in its place, and
// then clears the buffer for the next frame.
#pragma once

#include <cstdint>

constexpr int AudioRate = 44100;
constexpr int AudioBufferBytes = 40960;  // one buffer: enough for the slowest speed
constexpr int SamplePosTableSize = 300000;

extern int16_t* AudioBuffer;     // the buffer being filled
extern int32_t SamplesPerFrame;  // stereo samples per frame
extern int32_t FrameBytes;       // SamplesPerFrame * 4
extern int32_t ClearBytes;       // FrameBytes rounded up to 128
// T-state -> index of the left sample in AudioBuffer, in 16-bit units.
extern uint32_t SamplePosTable[SamplePosTableSize];

// The sample tables for the present speed (SpeedNumerator / SpeedDenominator)
// and FrameTStates, and AudioBuffer cleared. With the emulation stopped.
void SoundPrepare();
// AudioBuffer cleared for the next frame (the board, after the frame's sound
// has gone to the host).
void SoundClear();
