// Helpers for the disc tests: disc images built in memory, time advanced by
// serving the event queue (no processor involved), and the controller
// driven through its ports.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/U_PCW.h"
#include "devices/U_FDC.h"
#include "devices/U_Unidad.h"
#include "host/U_Audio.h"
#include "machine/U_MemIO.h"
#include "support/TestMachine.h"

namespace disctest {

// ---------------------------------------------------------------- images

struct ImgSector {
  uint8_t C, H, R, N;
  std::vector<uint8_t> Data;
  uint8_t ST1 = 0, ST2 = 0;
};

struct ImgTrack {
  int Track, Side;
  std::vector<ImgSector> Sectors;
  uint8_t DataRate = 0, RecordingMode = 0, SlotN = 2;  // SlotN: standard images only
};

inline std::vector<uint8_t> Pattern(std::size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (std::size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return v;
}

// Sectors R = 1..n of 128 << size bytes on (cylinder, side), patterned data.
inline ImgTrack PcTrack(int cyl, int side, int n, uint8_t sizeN = 2) {
  ImgTrack t{cyl, side, {}};
  for (int r = 1; r <= n; r++)
    t.Sectors.push_back({static_cast<uint8_t>(cyl), static_cast<uint8_t>(side), static_cast<uint8_t>(r), sizeN,
                         Pattern(std::size_t{128} << sizeN, static_cast<uint8_t>(cyl * 31 + side * 17 + r))});
  return t;
}

inline std::vector<uint8_t> TrackBlock(const ImgTrack& t, bool extended) {
  std::vector<uint8_t> b(256, 0);
  std::memcpy(b.data(), "Track-Info\r\n", 12);
  b[16] = static_cast<uint8_t>(t.Track);
  b[17] = static_cast<uint8_t>(t.Side);
  b[18] = t.DataRate;
  b[19] = t.RecordingMode;
  b[20] = t.SlotN;
  b[21] = static_cast<uint8_t>(t.Sectors.size());
  b[22] = 0x4E;
  b[23] = 0xE5;
  for (std::size_t i = 0; i < t.Sectors.size(); i++) {
    const ImgSector& s = t.Sectors[i];
    uint8_t* info = b.data() + 24 + 8 * i;
    info[0] = s.C, info[1] = s.H, info[2] = s.R, info[3] = s.N, info[4] = s.ST1, info[5] = s.ST2;
    info[6] = static_cast<uint8_t>(s.Data.size()), info[7] = static_cast<uint8_t>(s.Data.size() >> 8);
  }
  std::size_t slot = t.SlotN >= 6 ? 6144 : std::size_t{128} << t.SlotN;
  for (const ImgSector& s : t.Sectors) {
    std::vector<uint8_t> d = s.Data;
    if (!extended) d.resize(slot, 0);
    b.insert(b.end(), d.begin(), d.end());
  }
  b.resize((b.size() + 255) / 256 * 256, 0);
  return b;
}

inline std::vector<uint8_t> DiscBlock(bool extended, int tracks, int sides, uint16_t trackBytes = 0) {
  std::vector<uint8_t> b(256, 0);
  const char* text = extended ? "EXTENDED CPC DSK File\r\nDisk-Info\r\n" : "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
  std::memcpy(b.data(), text, 34);
  std::memcpy(b.data() + 34, "p16 tests", 9);
  b[48] = static_cast<uint8_t>(tracks);
  b[49] = static_cast<uint8_t>(sides);
  b[50] = static_cast<uint8_t>(trackBytes), b[51] = static_cast<uint8_t>(trackBytes >> 8);
  return b;
}

// An extended image of the blocks in the order given; the track size table
// names each block's size.
inline std::vector<uint8_t> Extended(int tracks, int sides, const std::vector<ImgTrack>& blocks) {
  std::vector<uint8_t> img = DiscBlock(true, tracks, sides);
  for (const ImgTrack& t : blocks) {
    auto b = TrackBlock(t, true);
    std::size_t k = static_cast<std::size_t>(t.Track * sides + t.Side);
    if (t.Side < sides && k < 204) img[52 + k] = static_cast<uint8_t>(b.size() / 256);
    img.insert(img.end(), b.begin(), b.end());
  }
  return img;
}

inline std::vector<uint8_t> Standard(int tracks, int sides, const std::vector<ImgTrack>& blocks) {
  std::vector<uint8_t> body;
  for (const ImgTrack& t : blocks) {
    auto b = TrackBlock(t, false);
    body.insert(body.end(), b.begin(), b.end());
  }
  uint16_t blockBytes = blocks.empty() ? 0 : static_cast<uint16_t>(body.size() / blocks.size());
  std::vector<uint8_t> img = DiscBlock(false, tracks, sides, blockBytes);
  img.resize(256 + body.size());
  std::copy(body.begin(), body.end(), img.begin() + 256);
  return img;
}

// A raw image of 2 x 80 tracks of n sectors (9 or 18) with patterned data.
inline std::vector<uint8_t> Raw(int n) {
  std::vector<uint8_t> img;
  for (int c = 0; c < 80; c++)
    for (int h = 0; h < 2; h++)
      for (int r = 1; r <= n; r++) {
        auto d = Pattern(512, static_cast<uint8_t>(c * 31 + h * 17 + r));
        img.insert(img.end(), d.begin(), d.end());
      }
  return img;
}

inline std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = ProgramDir + name;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------- time

// Advances the clock by n T-states, serving every event that falls due on
// the way (frame ends included).
inline void Advance(int64_t n) {
  for (;;) {
    int64_t gap = static_cast<int64_t>(EventQueue.Entries[0].Due) - TStates;
    if (gap > n) {
      TStates += static_cast<int32_t>(n);
      return;
    }
    if (gap > 0) {
      TStates += static_cast<int32_t>(gap);
      n -= gap;
    }
    ServiceHeadEvent();
  }
}

constexpr int64_t Ms = 16000;

// ---------------------------------------------------------------- the controller

inline uint8_t Msr() { return ReadPort(0x1C); }
inline void Send(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) WritePort(0x1D, b);
}
inline std::vector<uint8_t> Results() {
  std::vector<uint8_t> r;
  while (Fdc.Phase == TFdcFase::Result) r.push_back(ReadPort(0x1D));
  return r;
}
// Waits (at most limit T-states) for the request bit or the result phase.
inline bool WaitRequest(int64_t limit = 20 * Ms) {
  for (int64_t t = 0; t < limit; t += 16) {
    if ((Msr() & 0x80) || Fdc.Phase != TFdcFase::Execution) return true;
    Advance(16);
  }
  return false;
}
// Reads every data byte of the execution phase, taking each as soon as it
// is offered; counts the rises of the interrupt line.
inline std::vector<uint8_t> ReadTransfer(int* rises = nullptr) {
  std::vector<uint8_t> data;
  while (Fdc.Phase == TFdcFase::Execution) {
    if (!WaitRequest()) break;
    if (Fdc.Phase != TFdcFase::Execution) break;
    if (rises && FdcInterruptLine()) ++*rises;
    data.push_back(ReadPort(0x1D));
  }
  return data;
}
inline void WriteTransfer(const std::vector<uint8_t>& data) {
  for (uint8_t b : data) {
    if (!WaitRequest() || Fdc.Phase != TFdcFase::Execution) return;
    WritePort(0x1D, b);
  }
  WaitRequest(40 * Ms);
}

// A machine with drives A and B fitted.
class DiscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareMachine();
    CfgPCW.Drv_B = 1;
    // The controller outlives power-ons: a motor bit left set by an earlier
    // test would make the reset switch the motor off a second time, and the
    // first poll would then have nothing to report.
    Fdc.DOR = 0;
    PowerOn();
    AudioPrepare();
  }
  // Motor on (with interrupts enabled) and 200 ms for the drives to become
  // ready; the reset's ready reports are taken.
  void SpinUp() {
    WritePort(0x1A, 0x1C);
    Advance(200 * Ms + 16);
    while (Fdc.Interrupts & FDC_INT_ATTENTION) {
      Send({0x08});
      Results();
    }
  }
  void InsertImage(int drive, const std::vector<uint8_t>& bytes, const std::string& name = "disc.dsk") {
    InsertDisc(drive, WriteFile(name, bytes));
  }
};

}  // namespace disctest
