// The disc controller driven through its ports, time advanced by the event
// queue alone.
#include <gtest/gtest.h>

#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "devices/U_FDC.h"
#include "devices/U_Unidad.h"
#include "core/U_Cfg.h"
#include "machine/U_GA.h"
#include "core/U_Lista.h"
#include "persist/U_Snap.h"
#include "test_U_FDC_Helper.h"

namespace {

using namespace disctest;

class FdcTest : public DiscTest {
 protected:
  void SetUp() override {
    DiscTest::SetUp();
    raw = Raw(9);
    InsertImage(0, raw, "a.img");
    SpinUp();
    WritePort(0x1F, 2);  // 250 kbit/s: the double-density raw image
  }
  // The 512 bytes of sector r of (cylinder, head) in the raw image.
  std::vector<uint8_t> RawSector(int c, int h, int r) const {
    auto at = raw.begin() + ((c * 2 + h) * 9 + (r - 1)) * 512;
    return std::vector<uint8_t>(at, at + 512);
  }
  std::vector<uint8_t> raw;
};

TEST_F(DiscTest, AfterResetStatusIsIdleAndThePollReportsEachFittedDriveOnce) {
  EXPECT_EQ(Msr(), 0x80);
  EXPECT_EQ(ReadPort(0x1F), 0x7F);
  WritePort(0x1A, 0x08);  // interrupts on; no reset, no motor
  EXPECT_FALSE(FdcInterruptLine());
  Advance(1);  // the first poll runs at once
  EXPECT_TRUE(FdcInterruptLine());
  Send({0x08});
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0xC8, 0}));  // drive 0 not ready (motor off)
  EXPECT_FALSE(FdcInterruptLine());
  EXPECT_EQ(Msr(), 0x80);
  Advance(0xFA0000);
  Send({0x08});
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0xC9, 0}));  // drive 1, one poll later
  // drive 0 selected with the motor bit: not ready, so 0xFF
  WritePort(0x1A, 0x18);
  EXPECT_EQ(ReadPort(0x1F), 0xFF);
}

TEST_F(DiscTest, SenseInterruptStatusWithoutAttentionIsInvalid) {
  Advance(1);
  Send({0x08});
  Results();  // the poll's report, ST0 = 0xC8
  Send({0x08});
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0x80 | (0xC8 & 0x3F)}));
  EXPECT_EQ(Msr(), 0x80);
}

TEST_F(FdcTest, SeekStepsAtTheSpecifiedRateAndReportsThroughSenseInterrupt) {
  Send({0x03, 0xDF, 0x02});  // SPECIFY: SRT 0x0D, 6 ms per step
  EXPECT_EQ(Msr(), 0x80);
  Send({0x0F, 0x00, 0x05});  // SEEK drive 0 to cylinder 5
  EXPECT_EQ(Msr(), 0x81);
  int64_t elapsed = 0;
  while (Msr() & 0x01) {
    Advance(100);
    elapsed += 100;
    ASSERT_LT(elapsed, 100 * Ms);
  }
  // the first step after 3-4 ms, then 4 steps of 6 ms
  EXPECT_GT(elapsed, 3 * Ms + 24 * Ms);
  EXPECT_LE(elapsed, 4 * Ms + 24 * Ms + 100);
  EXPECT_TRUE(Fdc.Interrupts & FDC_INT_ATTENTION);
  EXPECT_TRUE(FdcInterruptLine());
  Send({0x08});
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0x20, 5}));
  EXPECT_EQ(Drives[0].Cylinder, 5);
  EXPECT_EQ(ReadPort(0x1F), 0x7F);
}

TEST_F(FdcTest, CommandsOtherThanSeeksAreRefusedWhileADriveSeeks) {
  Send({0x0F, 0x00, 40});
  Advance(5 * Ms);
  Send({0x4A, 0x00});  // READ ID
  EXPECT_EQ(Results().size(), 1u);
  Send({0x0F, 0x00, 2});  // a new target for the same drive
  Advance(200 * Ms);
  EXPECT_EQ(Msr(), 0x80);
  EXPECT_EQ(Fdc.Seeking, 0);
  Send({0x08});
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0x20, 2}));
  Send({0x4A, 0x00});
  Advance(5 * Ms);
  EXPECT_EQ(Results().size(), 7u);  // accepted again
}

TEST_F(FdcTest, ReadDataOfAWholeTrackWithAnInterruptPerByte) {
  Send({0x46, 0x00, 0, 0, 1, 2, 9, 0x2A, 0xFF});
  EXPECT_EQ(Msr() & 0xF0, 0x50);
  int rises = 0;
  std::vector<uint8_t> data = ReadTransfer(&rises);
  ASSERT_EQ(data.size(), 9u * 512);
  EXPECT_EQ(rises, 9 * 512);
  for (int r = 1; r <= 9; r++)
    EXPECT_TRUE(std::equal(data.begin() + (r - 1) * 512, data.begin() + r * 512, RawSector(0, 0, r).begin()))
        << "sector " << r;
  EXPECT_TRUE(Fdc.Interrupts & FDC_INT_RESULT);
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0x00, 0x00, 0x00, 1, 0, 1, 2}));
  EXPECT_EQ(Msr(), 0x80);
  EXPECT_FALSE(FdcInterruptLine());
}

TEST_F(FdcTest, SectorSearchFailures) {
  struct Case {
    const char* name;
    uint8_t rate, first, r, n;
    uint8_t st0, st1;
  } cases[] = {
      {"R missing", 2, 0x46, 10, 2, 0x40, 0x84},
      {"only N differs", 2, 0x46, 3, 3, 0x40, 0x04},
      {"wrong data rate", 0, 0x46, 1, 2, 0x40, 0x84},
      {"FM on an MFM track", 2, 0x06, 1, 2, 0x40, 0x84},
  };
  for (const Case& c : cases) {
    WritePort(0x1F, c.rate);
    Send({c.first, 0x00, 0, 0, c.r, c.n, 9, 0x2A, 0xFF});
    Advance(5 * Ms);
    auto res = Results();
    ASSERT_EQ(res.size(), 7u) << c.name;
    EXPECT_EQ(res[0], c.st0) << c.name;
    EXPECT_EQ(res[1], c.st1) << c.name;
  }
}

TEST_F(FdcTest, AByteNotTakenInTimeIsAnOverrun) {
  Send({0x46, 0x00, 0, 0, 1, 2, 9, 0x2A, 0xFF});
  ASSERT_TRUE(WaitRequest());
  ReadPort(0x1D);
  Advance(2 * 512 + 1);  // the second byte is offered and left
  auto res = Results();
  ASSERT_EQ(res.size(), 7u);
  EXPECT_EQ(res[0], 0x40);
  EXPECT_EQ(res[1], 0x10);
  EXPECT_EQ(res[5], 1);
}

TEST_F(FdcTest, ProtectedDriveRefusesWriteAndFormatAtOnce) {
  CfgEMU.Prot_A = true;
  ApplyDriveOptions();
  Send({0x45, 0x04, 0, 1, 1, 2, 9, 0x2A, 0xFF});
  EXPECT_EQ(Fdc.Phase, TFdcFase::Result);
  auto res = Results();
  EXPECT_EQ(res[0], 0x84);
  EXPECT_EQ(res[1], 0x02);
  Send({0x4D, 0x00, 2, 9, 0x54, 0xE5});
  res = Results();
  EXPECT_EQ(res[0], 0x80);
  EXPECT_EQ(res[1], 0x02);
  EXPECT_FALSE(Drives[0].Disc->Modified);
}

TEST_F(FdcTest, NotReadyDriveRefusesTheCommandAtOnce) {
  Send({0x46, 0x01, 0, 0, 1, 2, 9, 0x2A, 0xFF});  // drive 1 has no disc
  EXPECT_EQ(Results()[0], 0x89);
  WritePort(0x1A, 0x0C);  // motor off: drive 0 not ready
  Send({0x46, 0x00, 0, 0, 1, 2, 9, 0x2A, 0xFF});
  EXPECT_EQ(Results()[0], 0x88);
  Send({0x04, 0x00});  // SENSE DRIVE STATUS: two-sided, not ready
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0x08}));
  Send({0x04, 0x02});  // drive 2 is not fitted
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0x02}));
}

TEST_F(FdcTest, WriteDataReplacesTheSectorAndReadsBack) {
  auto data = Pattern(512, 0x99);
  Send({0x45, 0x04, 0, 1, 5, 2, 5, 0x2A, 0xFF});
  WriteTransfer(data);
  auto res = Results();
  EXPECT_EQ(res, (std::vector<uint8_t>{0x04, 0, 0, 1, 1, 1, 2}));
  EXPECT_TRUE(Drives[0].Disc->Modified);
  Send({0x46, 0x04, 0, 1, 5, 2, 5, 0x2A, 0xFF});
  EXPECT_EQ(ReadTransfer(), data);
  Results();
  Send({0x46, 0x04, 0, 1, 4, 2, 4, 0x2A, 0xFF});
  EXPECT_EQ(ReadTransfer(), RawSector(0, 1, 4));
}

TEST_F(FdcTest, FormatTrackReplacesTheTrack) {
  Send({0x4D, 0x00, 2, 9, 0x54, 0xE5});
  for (int r = 1; r <= 9; r++) WriteTransfer({0, 0, static_cast<uint8_t>(r), 2});
  auto res = Results();
  EXPECT_EQ(res, (std::vector<uint8_t>{0x00, 0x80, 0x00, 0, 0, 9, 2}));
  const TPista& t = Drives[0].Disc->Sides[0][0];
  ASSERT_EQ(t.Sectors.size(), 9u);
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(t.Sectors[i].R, i + 1);
    EXPECT_EQ(t.Sectors[i].Data, std::vector<uint8_t>(512, 0xE5));
  }
  EXPECT_EQ(t.DataRate, 1);
  EXPECT_EQ(t.RecordingMode, 2);
  EXPECT_EQ(t.Gap3, 0x54);
  EXPECT_TRUE(Drives[0].Disc->Modified);
  // N above 7 is refused as an invalid command
  Send({0x4D, 0x00, 8, 9, 0x54, 0xE5});
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0x80}));
}

TEST_F(FdcTest, FormatGrowsANewDisc) {
  NewDisc(0, ProgramDir + "new.dsk");
  SpinUp();
  WritePort(0x1F, 0);  // 500 kbit/s
  Send({0x0F, 0x04, 3});
  Advance(200 * Ms);
  Send({0x08});
  Results();
  Send({0x4D, 0x04, 2, 18, 0x54, 0x00});
  for (int r = 1; r <= 18; r++) WriteTransfer({3, 1, static_cast<uint8_t>(r), 2});
  EXPECT_EQ(Results()[1], 0x80);
  TDisco& d = *Drives[0].Disc;
  ASSERT_EQ(d.Sides.size(), 2u);
  EXPECT_EQ(d.Sides[1].size(), 4u);
  EXPECT_EQ(d.Sides[1][3].DataRate, 2);
  Send({0x46, 0x04, 3, 1, 18, 2, 18, 0x2A, 0xFF});
  EXPECT_EQ(ReadTransfer(), std::vector<uint8_t>(512, 0));
}

// A formatted track holds what one turn of the disc holds: the controller
// asks for identities until the sectors asked for are done or the index
// hole would come before the next sector is whole (200 ms a turn; gap 4a,
// sync, index mark and gap 1 first, 62 bytes of marks and gaps a sector in
// MFM, 33 in FM, and gap 3), and never more than the 29 sectors an image's
// track describes.
TEST_F(FdcTest, AFormatEndsWhenTheIndexHoleComesRound) {
  const struct {
    uint8_t Rate, Command, N, Sectors, Gap;
    std::size_t Formatted;
  } cases[] = {
      {0, 0x4D, 2, 30, 0x54, 18},   // 500 kbit/s MFM: 146 + 18 x 658 <= 12,500
      {2, 0x4D, 2, 30, 0x54, 9},    // 250 kbit/s MFM: 6,250
      {2, 0x0D, 2, 30, 0x54, 4},    // FM: 3,125, 33 + 512 + 84 a sector
      {2, 0x4D, 7, 255, 0xFF, 0},   // a sector of 16 KB does not fit at all
      {3, 0x4D, 7, 255, 0xFF, 1},   // at 1 Mbit/s one does
      {3, 0x4D, 0, 255, 0x00, 29},  // the most an image's track describes
      {0, 0x4D, 2, 9, 0x54, 9},     // what is asked for, when it fits
  };
  for (const auto& c : cases) {
    WritePort(0x1F, c.Rate);
    Send({c.Command, 0x00, c.N, c.Sectors, c.Gap, 0xE5});
    std::size_t asked = 0;
    while (Fdc.Phase == TFdcFase::Execution && asked < 300) {
      WriteTransfer({0, 0, static_cast<uint8_t>(asked + 1), c.N});
      asked++;
    }
    auto res = Results();
    ASSERT_EQ(res.size(), 7u);
    EXPECT_EQ(res[0], 0x00) << int(c.N) << " " << c.Formatted;
    EXPECT_EQ(res[1], 0x80);
    const TPista& t = Drives[0].Disc->Sides[0][0];
    EXPECT_EQ(t.Sectors.size(), c.Formatted) << "rate " << int(c.Rate) << ", N " << int(c.N);
    if (c.Formatted) {
      EXPECT_EQ(res[5], c.Formatted);  // R of the last identity
    }
  }
}

// A disc the machine formats can always be saved in a snapshot: the head
// reaches the drive's last cylinder and no further (a format beyond it
// ends with an equipment check), and the largest tracks there fit an image.
TEST_F(FdcTest, ADiscTheMachineFormatsCanAlwaysBeSaved) {
  NewDisc(0, ProgramDir + "big.dsk");
  SpinUp();
  WritePort(0x1F, 3);  // 1 Mbit/s: the longest track
  Send({0x03, 0xF0, 0x02});  // 2 ms a step
  for (uint8_t cylinder : {82, 83, 200}) {
    Send({0x0F, 0x04, cylinder});
    Advance(500 * Ms);
    Send({0x08});
    Results();
    Send({0x4D, 0x04, 6, 255, 0x00, 0xE5});
    while (Fdc.Phase == TFdcFase::Execution) WriteTransfer({cylinder, 1, 1, 6});
    auto res = Results();
    EXPECT_EQ(res[0], cylinder < 83 ? 0x04 : 0x54) << int(cylinder);
  }
  const TDisco& disc = *Drives[0].Disc;
  ASSERT_EQ(disc.Sides.size(), 2u);
  EXPECT_EQ(disc.Sides[1].size(), 83u);
  EXPECT_EQ(disc.Sides[1][82].Sectors.size(), 3u);  // 3 x (62 + 8,192) of 25,000 - 146
  std::vector<uint8_t> image = DiscImage(disc);
  auto back = LoadDisc(image.data(), image.size());
  EXPECT_EQ(back->Sides[1][82].Sectors.size(), 3u);
  std::string file = ProgramDir + "formatted.p16";
  EXPECT_NO_THROW(SaveSnapshot(file, true));
}

TEST_F(FdcTest, TerminalCountEndsTheTransferAtOnce) {
  Send({0x46, 0x00, 0, 0, 1, 2, 9, 0x2A, 0xFF});
  for (int i = 0; i < 100; i++) {
    ASSERT_TRUE(WaitRequest());
    ReadPort(0x1D);
  }
  FdcTerminalCount(true);
  EXPECT_EQ(Fdc.Phase, TFdcFase::Result);
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0x00, 0, 0, 0, 0, 1, 2}));
  Advance(10 * Ms);  // no byte timer left behind
  EXPECT_EQ(Msr(), 0x80);
  // a write sector cut short is not stored
  FdcTerminalCount(false);
  Send({0x45, 0x00, 0, 0, 2, 2, 2, 0x2A, 0xFF});
  WriteTransfer(std::vector<uint8_t>(100, 0x11));
  FdcTerminalCount(true);
  Results();
  EXPECT_EQ(Drives[0].Disc->Sides[0][0].Sectors[1].Data, RawSector(0, 0, 2));
}

TEST_F(FdcTest, DiscRemovedDuringExecutionEndsTheCommand) {
  Send({0x46, 0x00, 0, 0, 1, 2, 9, 0x2A, 0xFF});
  ASSERT_TRUE(WaitRequest());
  EjectDisc(0);
  auto res = Results();
  ASSERT_EQ(res.size(), 7u);
  EXPECT_EQ(res[0] & 0xC0, 0xC0);
  WritePort(0x1A, 0x1C);  // drive 0 with the motor
  // the drive keeps its ready state while the motor runs; the latch tells
  EXPECT_TRUE(Drives[0].Ready);
  EXPECT_EQ(ReadPort(0x1F), 0xFF);
  Send({0x46, 0x00, 0, 0, 1, 2, 9, 0x2A, 0xFF});
  Advance(5 * Ms);
  EXPECT_EQ(Results()[1], 0x84);
}

TEST_F(FdcTest, ReadIdWalksTheTrack) {
  std::vector<int> rs;
  for (int i = 0; i < 10; i++) {
    Send({0x4A, 0x00});
    EXPECT_EQ(Msr() & 0x20, 0x20);
    Advance(5 * Ms);
    auto res = Results();
    ASSERT_EQ(res.size(), 7u);
    rs.push_back(res[5]);
  }
  EXPECT_EQ(rs, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 1, 2}));
  Drives[0].Cylinder = 90;  // beyond the image
  Send({0x4A, 0x00});
  Advance(5 * Ms);
  auto res = Results();
  EXPECT_EQ(res[0], 0x40);
  EXPECT_EQ(res[1], 0x05);
}

// Multi-track commands on an ordinary double-sided disc: after the last
// sector of side 0 the command goes on with side 1, whose sectors carry
// H = 1; the result names the next sector (side 0 of the next cylinder).
TEST_F(FdcTest, MultiTrackReadsAndWritesBothSidesOfACylinder) {
  // the whole of cylinder 0: 9 sectors of side 0, then 9 of side 1
  Send({0xC6, 0x00, 0, 0, 1, 2, 9, 0x2A, 0xFF});
  auto data = ReadTransfer();
  ASSERT_EQ(data.size(), 18u * 512);
  for (int h = 0; h < 2; h++)
    for (int r = 1; r <= 9; r++)
      EXPECT_TRUE(std::equal(data.begin() + ((h * 9) + r - 1) * 512, data.begin() + ((h * 9) + r) * 512,
                             RawSector(0, h, r).begin()))
          << "side " << h << " sector " << r;
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0x00, 0, 0, 1, 0, 1, 2}));

  // a 4-sector read across the sides, from sector 8 of side 0
  Send({0xC6, 0x00, 0, 0, 8, 2, 9, 0x2A, 0xFF});
  std::vector<uint8_t> four;
  for (int i = 0; i < 4 * 512; i++) {
    ASSERT_TRUE(WaitRequest());
    ASSERT_EQ(Fdc.Phase, TFdcFase::Execution) << "byte " << i;
    four.push_back(ReadPort(0x1D));
  }
  FdcTerminalCount(true);
  FdcTerminalCount(false);
  EXPECT_TRUE(std::equal(four.begin() + 1024, four.begin() + 1536, RawSector(0, 1, 1).begin()));
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0x00, 0, 0, 0, 1, 3, 2}));

  // a multi-track write of sector 9 of side 0 and sector 1 of side 1
  auto written = Pattern(1024, 0x5A);
  Send({0xC5, 0x00, 0, 0, 9, 2, 9, 0x2A, 0xFF});
  for (std::size_t i = 0; i < written.size(); i++) {
    ASSERT_TRUE(WaitRequest());
    ASSERT_EQ(Fdc.Phase, TFdcFase::Execution) << "byte " << i;
    WritePort(0x1D, written[i]);
  }
  FdcTerminalCount(true);
  FdcTerminalCount(false);
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0x00, 0, 0, 0, 1, 2, 2}));
  const TDisco& d = *Drives[0].Disc;
  EXPECT_TRUE(std::equal(written.begin(), written.begin() + 512, d.Sides[0][0].Sectors[8].Data.begin()));
  EXPECT_TRUE(std::equal(written.begin() + 512, written.end(), d.Sides[1][0].Sectors[0].Data.begin()));

  // started on side 1, the command ends with its last sector
  Send({0xC6, 0x04, 0, 1, 8, 2, 9, 0x2A, 0xFF});
  EXPECT_EQ(ReadTransfer().size(), 2u * 512);
  EXPECT_EQ(Results(), (std::vector<uint8_t>{0x04, 0, 0, 1, 0, 1, 2}));
}

// Every way a command ends takes its data request with it: the interrupt
// line falls once the result has been read.
TEST_F(FdcTest, TheDataRequestEndsWithTheCommand) {
  struct Case {
    const char* name;
    void (*end)();
    uint8_t st0;
  } cases[] = {
      {"overrun", [] { Advance(2 * 512 + 1); }, 0x40},
      {"terminal count", [] { FdcTerminalCount(true); }, 0x00},
      {"disc taken out", [] { EjectDisc(0); }, 0xC0},
  };
  std::vector<uint8_t> image = raw;
  for (const Case& c : cases) {
    if (!Drives[0].Disc) {
      InsertImage(0, image, "a.img");
      Advance(200 * Ms + 16);
    }
    FdcTerminalCount(false);
    Send({0x46, 0x00, 0, 0, 1, 2, 9, 0x2A, 0xFF});
    ASSERT_TRUE(WaitRequest()) << c.name;
    ReadPort(0x1D);
    ASSERT_TRUE(WaitRequest()) << c.name;  // the second byte is offered
    ASSERT_TRUE(Fdc.Interrupts & FDC_INT_DATA) << c.name;
    c.end();
    auto res = Results();
    ASSERT_EQ(res.size(), 7u) << c.name;
    EXPECT_EQ(res[0] & 0xC0, c.st0 & 0xC0) << c.name;
    EXPECT_EQ(Fdc.Interrupts, 0) << c.name;
    EXPECT_FALSE(FdcInterruptLine()) << c.name;
    Advance(5 * Ms);
    EXPECT_FALSE(FdcInterruptLine()) << c.name;
  }
}

// The disc counts as changed only when a sector's content did: a write that
// finds no sector, or writes what the sector holds, changes nothing.
TEST_F(FdcTest, OnlyAChangedSectorMarksTheDiscChanged) {
  TDisco& d = *Drives[0].Disc;
  Send({0x45, 0x00, 0, 0, 12, 2, 12, 0x2A, 0xFF});  // no sector 12
  Advance(5 * Ms);
  EXPECT_EQ(Results()[1], 0x84);
  EXPECT_FALSE(d.Modified);
  Send({0x45, 0x00, 0, 0, 3, 2, 3, 0x2A, 0xFF});
  WriteTransfer(RawSector(0, 0, 3));
  EXPECT_EQ(Results()[0], 0x00);
  EXPECT_FALSE(d.Modified);
  auto other = RawSector(0, 0, 3);
  other[511] ^= 1;
  Send({0x45, 0x00, 0, 0, 3, 2, 3, 0x2A, 0xFF});
  WriteTransfer(other);
  EXPECT_EQ(Results()[0], 0x00);
  EXPECT_TRUE(d.Modified);
}

TEST_F(FdcTest, ScansCompareTheProcessorsBytes) {
  auto disc = RawSector(0, 0, 1);
  struct Case {
    const char* name;
    uint8_t code;
    int delta;
    uint8_t st2;
  } cases[] = {
      {"equal, equal data", 0x51, 0, 0x08},   {"equal, other data", 0x51, 1, 0x04},
      {"low, larger bytes", 0x59, 1, 0x00},   {"low, smaller bytes", 0x59, -1, 0x04},
      {"high, smaller bytes", 0x5D, -1, 0x00}, {"high, larger bytes", 0x5D, 1, 0x04},
  };
  for (const Case& c : cases) {
    Send({c.code, 0x00, 0, 0, 1, 2, 1, 0x2A, 0xFF});
    std::vector<uint8_t> mine = disc;  // bytes that become 0xFF match anything
    for (auto& b : mine) b = static_cast<uint8_t>(b + c.delta);
    WriteTransfer(mine);
    auto res = Results();
    ASSERT_EQ(res.size(), 7u) << c.name;
    EXPECT_EQ(res[2], c.st2) << c.name;
  }
}

TEST_F(FdcTest, ReadTrackReadsTheSectorsInStoredOrder) {
  ImgTrack t = PcTrack(0, 0, 3);
  std::swap(t.Sectors[0], t.Sectors[2]);  // stored order R = 3, 2, 1
  InsertImage(0, Extended(1, 1, {t}), "rt.dsk");
  SpinUp();
  Send({0x42, 0x00, 0, 0, 1, 2, 3, 0x2A, 0xFF});
  auto data = ReadTransfer();
  ASSERT_EQ(data.size(), 3u * 512);
  for (int i = 0; i < 3; i++)
    EXPECT_TRUE(std::equal(data.begin() + i * 512, data.begin() + (i + 1) * 512, t.Sectors[i].Data.begin()));
  auto res = Results();
  EXPECT_EQ(res[0], 0x00);
  EXPECT_EQ(res[1], 0x04);  // identities other than R = 1, 2, 3 in turn
}

TEST_F(FdcTest, WeakSectorGivesItsCopiesInTurn) {
  ImgTrack t = PcTrack(0, 0, 1);
  std::vector<uint8_t> copies;
  for (int k = 0; k < 3; k++) {
    auto c = std::vector<uint8_t>(512, static_cast<uint8_t>(0xA0 + k));
    copies.insert(copies.end(), c.begin(), c.end());
  }
  t.Sectors[0].Data = copies;
  InsertImage(0, Extended(1, 1, {t}), "weak.dsk");
  SpinUp();
  std::vector<uint8_t> firsts;
  for (int i = 0; i < 4; i++) {
    Send({0x46, 0x00, 0, 0, 1, 2, 1, 0x2A, 0xFF});
    auto d = ReadTransfer();
    ASSERT_EQ(d.size(), 512u);
    firsts.push_back(d[0]);
    Results();
  }
  uint8_t k0 = firsts[0];
  EXPECT_EQ(firsts, (std::vector<uint8_t>{k0, static_cast<uint8_t>(0xA0 + (k0 - 0xA0 + 1) % 3),
                                           static_cast<uint8_t>(0xA0 + (k0 - 0xA0 + 2) % 3), k0}));
  // written, the sector holds one copy: what was written
  Send({0x45, 0x00, 0, 0, 1, 2, 1, 0x2A, 0xFF});
  WriteTransfer(std::vector<uint8_t>(512, 0x5A));
  Results();
  EXPECT_EQ(Drives[0].Disc->Sides[0][0].Sectors[0].Data, std::vector<uint8_t>(512, 0x5A));
}

TEST_F(FdcTest, ShortSectorsAndZeroLengthTransfersNeverReadPastTheData) {
  ImgTrack t = PcTrack(0, 0, 2);
  t.Sectors[0].Data.resize(100);  // stored shorter than 512
  t.Sectors[1].N = 0;
  t.Sectors[1].Data = Pattern(128, 3);
  InsertImage(0, Extended(1, 1, {t}), "short.dsk");
  SpinUp();
  Send({0x46, 0x00, 0, 0, 1, 2, 1, 0x2A, 0xFF});
  auto d = ReadTransfer();
  ASSERT_EQ(d.size(), 512u);
  EXPECT_TRUE(std::equal(d.begin(), d.begin() + 100, t.Sectors[0].Data.begin()));
  EXPECT_EQ(d[100], 0);
  Results();
  // N = 0: DTL bytes; DTL = 0 moves nothing
  Send({0x46, 0x00, 0, 0, 2, 0, 2, 0x2A, 40});
  EXPECT_EQ(ReadTransfer().size(), 40u);
  Results();
  Send({0x46, 0x00, 0, 0, 2, 0, 2, 0x2A, 0});
  EXPECT_EQ(ReadTransfer().size(), 0u);
  EXPECT_EQ(Results()[0], 0x00);
}

TEST_F(FdcTest, TheGateArrayRoutesTheInterruptToNmiOrInt) {
  WritePort(0xF8, 0x02);  // disc interrupt to NMI
  Z80.NMIr = false;
  Send({0x46, 0x00, 0, 0, 1, 2, 1, 0x2A, 0xFF});
  int nmis = 0;
  while (Fdc.Phase == TFdcFase::Execution) {
    ASSERT_TRUE(WaitRequest());
    if (Fdc.Phase != TFdcFase::Execution) break;
    EXPECT_TRUE(GA.InterruptStatus & IRQ_Fdc);
    nmis += Z80.NMIr;
    Z80.NMIr = false;  // accepted
    ReadPort(0x1D);
    if (Fdc.Phase == TFdcFase::Execution) {
      EXPECT_FALSE(GA.InterruptStatus & IRQ_Fdc);
    }
  }
  EXPECT_EQ(nmis, 512);
  GA.InterruptStatus &= IRQ_Fdc;  // the timer's and the others' requests aside
  UpdateInterruptLines();
  EXPECT_FALSE(Z80.INTr);
  WritePort(0xF8, 0x03);  // to INT: the pending result holds the line
  EXPECT_TRUE(Z80.INTr);
  Results();
  EXPECT_FALSE(Z80.INTr);
  // terminal count from the gate array ends a transfer
  WritePort(0xF8, 0x06);
  Send({0x46, 0x00, 0, 0, 1, 2, 9, 0x2A, 0xFF});
  ASSERT_TRUE(WaitRequest());
  ReadPort(0x1D);
  WritePort(0xF8, 0x05);
  EXPECT_EQ(Fdc.Phase, TFdcFase::Result);
  EXPECT_TRUE(GA.InterruptStatus & IRQ_Fdc);
}

TEST_F(FdcTest, InterruptLineFollowsTheEnableBit) {
  WritePort(0x1A, 0x14);  // interrupts off (no reset: bit 2 stays set)
  Send({0x46, 0x00, 0, 0, 1, 2, 1, 0x2A, 0xFF});
  int rises = 0;
  EXPECT_EQ(ReadTransfer(&rises).size(), 512u);
  EXPECT_EQ(rises, 0);
  EXPECT_TRUE(Fdc.Interrupts & FDC_INT_RESULT);
  EXPECT_FALSE(FdcInterruptLine());
}

TEST_F(FdcTest, DebuggerEntriesAndSnapshotKeys) {
  Send({0x0F, 0x00, 7});
  Advance(300 * Ms);
  TInfoList info;
  FdcInfo(info);
  ASSERT_EQ(info.size(), 5u);
  EXPECT_EQ(info[0].first, "FDC_Main");
  EXPECT_EQ(info[4].first, "FDC_St3");
  EXPECT_EQ(info[4].second, Format8(FdcST3(0x00)));
  TLista list;
  FdcSaveState(list);
  EXPECT_EQ(list.Value("FDC_Motor"), "1");
  EXPECT_EQ(list.Value("FDC_Trk00"), "7");
  EXPECT_EQ(list.Value("FDC_Trk01"), "0");
  PowerOn();
  FdcLoadState(list);
  EXPECT_TRUE(DriveMotor);
  EXPECT_EQ(Drives[0].Cylinder, 7);
  EXPECT_FALSE(Drives[0].Ready);
  for (const char* bad : {"", "x", "-1", "256"}) {
    TLista b = list;
    b.SetValue("FDC_Trk01", bad);
    EXPECT_THROW(FdcLoadState(b), std::runtime_error) << bad;
  }
  TLista missing;
  EXPECT_THROW(FdcLoadState(missing), std::runtime_error);
  EXPECT_EQ(Drives[0].Cylinder, 7);  // a failed load changes nothing
}

// A snapshot taken while the motor runs loads with the drives turning: the
// program goes on reading without switching the motor on again, and its
// usual writes of the digital output register keep or stop the motor.
TEST_F(FdcTest, ASnapshotTakenWithTheMotorOnLoadsWithTheDrivesTurning) {
  std::string file = ProgramDir + "motor.p16";
  SaveSnapshot(file, true);
  LoadSnapshot(file);
  EXPECT_TRUE(DriveMotor);
  EXPECT_TRUE(Drives[0].Ready);
  EXPECT_FALSE(Drives[1].Ready);  // no disc
  Advance(2000 * Ms);  // the poll finds no ready change to report
  EXPECT_FALSE(Fdc.Interrupts & FDC_INT_ATTENTION);
  WritePort(0x1F, 2);
  WritePort(0x1A, 0x1C);  // interrupts on, the motor as it runs
  EXPECT_TRUE(Drives[0].Ready);
  Send({0x46, 0x00, 0, 0, 1, 2, 1, 0x2A, 0xFF});
  EXPECT_EQ(ReadTransfer(), RawSector(0, 0, 1));
  EXPECT_EQ(Results()[0], 0x00);
  WritePort(0x1A, 0x0C);
  EXPECT_FALSE(DriveMotor);
  EXPECT_FALSE(Drives[0].Ready);

  // saved while the drive was still spinning up: ready when the spin-up ends
  WritePort(0x1A, 0x1C);
  Advance(100 * Ms);
  SaveSnapshot(file, true);
  LoadSnapshot(file);
  EXPECT_TRUE(DriveMotor);
  EXPECT_FALSE(Drives[0].Ready);
  Advance(100 * Ms + 16);
  EXPECT_TRUE(Drives[0].Ready);

  // saved with the motor off: it stays off
  WritePort(0x1A, 0x0C);
  SaveSnapshot(file, true);
  LoadSnapshot(file);
  EXPECT_FALSE(DriveMotor);
  Advance(300 * Ms);
  EXPECT_FALSE(Drives[0].Ready);
}

}  // namespace
