#include "devices/U_Dktronics.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "core/U_RunState.h"
#include "core/U_Utilidades.h"
#include "devices/U_Paralelo.h"
#include "machine/U_Sound.h"
#include "core/U_InputRecords.h"
#include "core/U_Cfg.h"
#include "core/U_Lista.h"

TSonabox Sonabox;
uint16_t AyConverterTable[256];

const uint16_t AyLevelsNormal[16] = {0,    139,  202,  295,  436,  646,  899,  1470,
                                     1732, 2784, 3890, 4882, 6161, 7737, 9199, 10922};
const uint16_t AyLevelsLinear[16] = {0,    728,  1456, 2184, 2912, 3640, 4368,  5096,
                                     5825, 6553, 7281, 8009, 8737, 9465, 10193, 10922};

namespace {

constexpr uint8_t Masks[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                               0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
constexpr uint32_t ChipStepsPerSecond = 125000;

// Envelope shape bits.
constexpr uint8_t EnvHold = 1, EnvAlternate = 2, EnvAttack = 4;

bool Fitted() { return CfgPCW.Extra & 1; }

// One step of the noise shift register: shift right, bit 0 fed back into
// bits 16 and 13.
constexpr uint32_t NoiseStep(uint32_t x) { return (x & 1 ? x ^ 0x24000 : x) >> 1; }

// The noise counter reached its period: the shift register moves on.
inline void NoiseWrap(TSonabox& s) {
  if ((s.NoiseShift + 1) & 2) s.NoiseOut = !s.NoiseOut;
  s.NoiseShift = NoiseStep(s.NoiseShift);
  s.NoiseCounter = 0;
}

// The shift register eight steps on from a value with only its low eight
// bits set. A step is linear, and in eight steps only the low eight bits
// reach bit 0, so eight steps of any value are
// (value >> 8) ^ Noise8[value & 0xFF].
constexpr auto Noise8 = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t b = 0; b < 256; b++) {
    uint32_t x = b;
    for (int i = 0; i < 8; i++) x = NoiseStep(x);
    t[b] = x;
  }
  return t;
}();

// k noise wraps at once, exactly as k NoiseWraps. The output toggles at each
// wrap where bits 0 and 1 differ; bit 1 is the next wrap's bit 0, so the
// toggles sum to bit 0 before the first wrap against bit 0 after the last.
void NoiseWraps(TSonabox& s, uint32_t k) {
  uint32_t x = s.NoiseShift;
  const uint32_t before = x & 1;
  for (; k >= 8; k -= 8) x = (x >> 8) ^ Noise8[x & 0xFF];
  for (; k > 0; k--) x = NoiseStep(x);
  if ((x & 1) != before) s.NoiseOut = !s.NoiseOut;
  s.NoiseShift = x;
  s.NoiseCounter = 0;
}

// The envelope counter reached its period: the envelope takes its next step.
inline void EnvelopeWrap(TSonabox& s) {
  s.EnvStep = (s.EnvStep + 1) & 15;
  if (s.EnvStep != 0) {
    s.EnvLevel = static_cast<uint8_t>(s.EnvShape & EnvAttack ? s.EnvLevel + 1 : s.EnvLevel - 1);
  } else if (s.EnvShape & EnvHold) {
    s.EnvRunning = false;
    if (s.EnvShape & EnvAlternate) s.EnvLevel ^= 15;
  } else if (s.EnvShape & EnvAlternate) {
    s.EnvShape ^= EnvAttack;
  } else {
    s.EnvLevel ^= 15;
  }
  s.EnvCounter = 0;
}

// One step of the chip: tones, noise, envelope.
inline void ChipStep(TSonabox& s) {
  for (int c = 0; c < 3; c++) {
    if (++s.ToneCounter[c] >= s.TonePeriod[c]) {
      s.ToneOut[c] = !s.ToneOut[c];
      s.ToneCounter[c] = 0;
    }
  }
  if (++s.NoiseCounter >= s.NoisePeriod) NoiseWrap(s);
  if (s.EnvRunning && ++s.EnvCounter >= s.EnvPeriod) EnvelopeWrap(s);
}

inline uint16_t ChannelValue(const TSonabox& s, int c) {
  bool sounds = (s.ToneOut[c] || s.ToneOff[c]) && (s.NoiseOut || s.NoiseOff[c]);
  if (!sounds) return 0;
  return s.LevelTable[(s.UseEnvelope[c] ? s.EnvLevel : s.Level[c]) & 15];
}

// Steps until a counter counting to period wraps: 1 when it is already at or
// past it (a period lowered under the count), never 0.
inline uint32_t StepsToWrap(uint32_t counter, uint32_t period) {
  return counter + 1 >= period ? 1 : period - counter;
}

// n chip steps at once, exactly as n ChipSteps: the tones in closed form, the
// noise and the envelope event by event (both far rarer than steps).
void ChipSteps(TSonabox& s, uint32_t n) {
  if (n == 0) return;
  for (int c = 0; c < 3; c++) {
    const uint32_t first = StepsToWrap(s.ToneCounter[c], s.TonePeriod[c]);
    if (n < first) {
      s.ToneCounter[c] += n;
      continue;
    }
    const uint32_t period = s.TonePeriod[c] ? s.TonePeriod[c] : 1;
    const uint32_t toggles = 1 + (n - first) / period;
    s.ToneCounter[c] = (n - first) % period;
    if (toggles & 1) s.ToneOut[c] = !s.ToneOut[c];
  }
  const uint32_t first = StepsToWrap(s.NoiseCounter, s.NoisePeriod);
  if (n < first) {
    s.NoiseCounter += n;
  } else {
    const uint32_t period = s.NoisePeriod ? s.NoisePeriod : 1;
    NoiseWraps(s, 1 + (n - first) / period);
    s.NoiseCounter = (n - first) % period;
  }
  for (uint32_t left = n; s.EnvRunning;) {
    const uint32_t next = StepsToWrap(s.EnvCounter, s.EnvPeriod);
    if (left < next) {
      s.EnvCounter += left;
      break;
    }
    left -= next;
    EnvelopeWrap(s);
  }
}

// Brings the chip and its samples up to the present T-state.
void Generate() {
  TSonabox& s = Sonabox;
  int32_t t = TStates < 0 ? 0 : (TStates >= SamplePosTableSize ? SamplePosTableSize - 1 : TStates);
  uint32_t target = SamplePosTable[t];
  if (target > AudioBufferBytes / 2) target = AudioBufferBytes / 2;
  if (s.Position >= target) return;
  if (FastShortcuts()) {
    // nothing is heard: the chip only moves on, all its steps at once
    const uint64_t phase = s.Phase + static_cast<uint64_t>(ChipStepsPerSecond) * ((target - s.Position + 1) / 2);
    ChipSteps(s, static_cast<uint32_t>(phase / AudioRate));
    s.Phase = static_cast<uint32_t>(phase % AudioRate);
    s.Position = target;
    return;
  }
  int16_t* out = AudioBuffer;
  for (uint32_t pos = s.Position; pos < target; pos += 2) {
    s.Phase += ChipStepsPerSecond;
    while (s.Phase >= AudioRate) {
      s.Phase -= AudioRate;
      ChipStep(s);
    }
    int a = ChannelValue(s, 0), b = ChannelValue(s, 1), c = ChannelValue(s, 2);
    int converter = (s.Reg[7] & 0x80) ? AyConverterTable[s.Reg[15]] : 0;
    out[pos] = static_cast<int16_t>(static_cast<uint16_t>(out[pos] + converter - (2 * a + b)));
    out[pos + 1] = static_cast<int16_t>(static_cast<uint16_t>(out[pos + 1] + converter - (2 * c + b)));
  }
  s.Position = target;
}

// The generator state that follows register r.
void Derive(int r) {
  TSonabox& s = Sonabox;
  uint8_t v = s.Reg[r];
  switch (r) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
      int c = r / 2;
      s.TonePeriod[c] = s.Reg[c * 2] | s.Reg[c * 2 + 1] << 8;
      break;
    }
    case 6:
      s.NoisePeriod = v;
      break;
    case 7:
      for (int c = 0; c < 3; c++) {
        s.ToneOff[c] = v >> c & 1;
        s.NoiseOff[c] = v >> (c + 3) & 1;
      }
      break;
    case 8:
    case 9:
    case 10:
      s.Level[r - 8] = v & 0x0F;
      s.UseEnvelope[r - 8] = v & 0x10;
      break;
    case 11:
    case 12:
      s.EnvPeriod = (s.Reg[11] | s.Reg[12] << 8) * 2u;
      break;
    case 13:
      s.EnvShape = v < 4 ? 9 : (v < 8 ? 15 : v);
      s.EnvCounter = 0;
      s.EnvStep = 0;
      s.EnvRunning = true;
      s.EnvLevel = (s.EnvShape & EnvAttack) ? 0 : 15;
      break;
    default:
      break;
  }
}

void Store(int r, uint8_t v) {
  Sonabox.Reg[r] = v & Masks[r];
  Derive(r);
}

std::string AyKey(int r) { return IndexedKey("AY_Reg", r); }

// A strictly read key that must hold a byte.
uint8_t ReadByteKey(const TLista& list, const std::string& key) {
  return static_cast<uint8_t>(ReadIntRange(list, key, 0, 255));
}

}  // namespace

// ---------------------------------------------------------------- registers

uint8_t AyReadRegister() {
  const TSonabox& s = Sonabox;
  if (s.Index < 14) return s.Reg[s.Index];
  if (s.Index == 14) return (s.Reg[7] & 0x40) ? s.Reg[14] : s.Joystick;
  if (s.Index == 15) return (s.Reg[7] & 0x80) ? s.Reg[15] : 0;
  return 0xFF;
}

void AyWriteRegister(uint8_t v) {
  int r = Sonabox.Index;
  if (r > 15) return;
  Generate();  // every change takes effect at its own T-state
  Store(r, v);
}

// ---------------------------------------------------------------- the bus

void AyBusUpdate() {
  if (!Fitted()) return;
  TSonabox& s = Sonabox;
  uint8_t ctl = Parallel.Control;
  if (!(ctl & 0x04)) {  // reset line
    for (int r = 0; r < 16; r++) {
      s.Index = static_cast<uint8_t>(r);
      AyWriteRegister(r < 14 ? 0x00 : 0xFF);
    }
    s.Index = 0;
    s.Phase = 0;
    s.NoiseShift = 1;
    s.PrevControl = 0;
    s.Joystick = 0xFF;
  }
  bool falling = (s.PrevControl & 1) && !(ctl & 1);
  s.PrevControl = ctl;
  if (!falling) return;
  switch (ctl & 0x0A) {
    case 0x00:
      s.Index = Parallel.Data;
      break;
    case 0x02:
      AyWriteRegister(Parallel.Data);
      break;
    case 0x08:
      Parallel.Input = 0xFF;
      break;
    default:
      Parallel.Input = AyReadRegister();
      break;
  }
}

// ---------------------------------------------------------------- hooks

void AyInit() {
  for (int i = 0; i < 256; i++) AyConverterTable[i] = static_cast<uint16_t>(i * 32767 / 255);
  std::memset(&Sonabox, 0, sizeof Sonabox);
  Sonabox.NoiseShift = 1;
  Sonabox.Joystick = 0xFF;
  AyApplyLevels();
}

void AyApplyLevels() {
  std::memcpy(Sonabox.LevelTable, CfgEMU.AY == 0 ? AyLevelsNormal : AyLevelsLinear,
              sizeof Sonabox.LevelTable);
}

void AyFrameStart() {
  Sonabox.Position = 0;
  const uint8_t* j = JoyState;  // up, down, right, left, fire 1, fire 2
  uint8_t active = (j[3] ? 0x04 : 0) | (j[2] ? 0x08 : 0) | (j[1] ? 0x10 : 0) | (j[0] ? 0x20 : 0) |
                   (j[4] ? 0x40 : 0) | (j[5] ? 0x80 : 0);
  Sonabox.Joystick = static_cast<uint8_t>(~active);
}

void AyFrameEnd() { Generate(); }

void AyInfo(TInfoList& list) {
  list.emplace_back("AY_Idx", Format8(Sonabox.Index));
  for (int r = 0; r < 16; r++) list.emplace_back(IndexedKey("Ay_", r), Format8(Sonabox.Reg[r]));
}

// ---------------------------------------------------------------- snapshot

void AySaveState(TLista& list) {
  if (!Fitted()) return;
  WriteInt(list, "AY_Reg", Sonabox.Index);
  for (int r = 0; r < 16; r++) WriteInt(list, AyKey(r), Sonabox.Reg[r]);
}

void AyCheckState(const TLista& list, uint8_t extra) {
  if (!(extra & 1)) return;
  ReadByteKey(list, "AY_Reg");
  for (int r = 0; r < 16; r++) ReadByteKey(list, AyKey(r));
}

void AyLoadState(const TLista& list) {
  if (!Fitted()) return;
  uint8_t regs[16];
  uint8_t index = ReadByteKey(list, "AY_Reg");
  for (int r = 0; r < 16; r++) regs[r] = ReadByteKey(list, AyKey(r));
  // Everything read: the registers are stored as a write stores them, so the
  // generator follows them and the envelope restarts. Nothing is generated
  // here: the frame's sound up to the loaded moment comes from the loaded
  // registers, and a trial load leaves the sound buffer as it was.
  for (int r = 0; r < 16; r++) Store(r, regs[r]);
  Sonabox.Index = index;
}
