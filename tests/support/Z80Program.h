// Small Z80 programs for tests, assembled by hand.
#pragma once

#include <cstdint>
#include <vector>

// OUT (port),value
inline void Out(std::vector<uint8_t>& p, uint8_t port, uint8_t value) {
  p.insert(p.end(), {0x3E, value, 0xD3, port});
}

// A register of the sound expansion over the parallel port: select, then
// write, each on a falling strobe.
inline void AySet(std::vector<uint8_t>& p, uint8_t r, uint8_t v) {
  Out(p, 0x38, r);
  Out(p, 0x3A, 0x05);
  Out(p, 0x3A, 0x04);
  Out(p, 0x38, v);
  Out(p, 0x3A, 0x07);
  Out(p, 0x3A, 0x06);
}

// Resets the sound expansion and starts a tone of the given period on
// channel A alone, at full level; ends with HALT.
inline std::vector<uint8_t> AyToneProgram(uint16_t period) {
  std::vector<uint8_t> p;
  Out(p, 0x3A, 0x00);  // reset the chip
  Out(p, 0x3A, 0x04);
  AySet(p, 0, static_cast<uint8_t>(period));
  AySet(p, 1, static_cast<uint8_t>(period >> 8));
  AySet(p, 7, 0x3E);  // tone A only
  AySet(p, 8, 0x0F);
  p.push_back(0x76);  // HALT (interrupts are off: it stays there)
  return p;
}

// The frequency of the rising edges around the middle of a channel's two
// levels, in Hz at 44,100 samples per second; 0 when there are fewer than
// 100 edges.
inline double ToneFrequency(const std::vector<int>& samples) {
  if (samples.empty()) return 0;
  int lo = samples[0], hi = samples[0];
  for (int s : samples) {
    lo = s < lo ? s : lo;
    hi = s > hi ? s : hi;
  }
  int middle = (lo + hi) / 2;
  std::vector<size_t> edges;
  for (size_t i = 1; i < samples.size(); i++)
    if (samples[i - 1] < middle && samples[i] >= middle) edges.push_back(i);
  if (edges.size() < 100) return 0;
  double samplesPerCycle = static_cast<double>(edges.back() - edges.front()) / (edges.size() - 1);
  return 44100.0 / samplesPerCycle;
}
