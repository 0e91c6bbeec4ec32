// The IDE interface driven through its ports, on generated raw and HDF images.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "devices/U_ATA.h"
#include "devices/U_Ide.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"
#include "test_U_ATA_Files.h"

namespace {

// Register ports as the tests use them: Command is written to start a command and read back as the
// status register, and LatchPort carries the high byte of each 16-bit data word.
constexpr uint16_t Data = 0x08, Features = 0x09, Count = 0x0A, SectorReg = 0x0B, CylLow = 0x0C,
                   CylHigh = 0x0D, DevHead = 0x0E, Command = 0x0F, LatchPort = 0x11;

uint8_t In(uint16_t port) { return ReadPort(port); }
void Out(uint16_t port, uint8_t v) { WritePort(port, v); }

// Byte i of sector s, for example Pattern(5, 0) = 185 and Pattern(5, 256) = 186; the i >> 8 term
// makes the two halves of a sector differ.
uint8_t Pattern(uint32_t sector, int i) { return static_cast<uint8_t>(sector * 37 + i * 3 + (i >> 8)); }

// Builds the expected bytes of sectors first .. first + count - 1; a raw image from RawImage holds
// Sectors(0, n), so any read can be compared straight against this.
std::vector<uint8_t> Sectors(uint32_t first, uint32_t count) {
  std::vector<uint8_t> v;
  for (uint32_t s = first; s < first + count; s++)
    for (int i = 0; i < 512; i++) v.push_back(Pattern(s, i));
  return v;
}

// Header of 534 bytes: the signature at 0, the halved flag at 8, the little-endian data offset at
// 9-10, and 512 bytes of identify data from 22. Heads go into identify word 3 and sectors per
// track into word 6, which the CHS test reads back. The body follows at offset 534.
std::vector<uint8_t> Hdf(uint16_t heads, uint16_t sectors, bool halved, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> img(534, 0);
  std::memcpy(img.data(), "RS-IDE", 6);
  img[8] = halved ? 1 : 0;
  img[9] = 534 & 0xFF;
  img[10] = 534 >> 8;
  img[22 + 6] = static_cast<uint8_t>(heads);
  img[22 + 12] = static_cast<uint8_t>(sectors);
  img.resize(534 + body.size());
  std::copy(body.begin(), body.end(), img.begin() + 534);
  return img;
}

// Counts the hard-disc LED invalidations.
struct TLedCounter : TGUI {
  int HardDisc = 0;
  // Adds 1 only when the invalidated LED is the hard-disc one; other LEDs add 0.
  void InvalidateLed(TLed led) override { HardDisc += led == TLed::HardDisc; }
};

class IdeTest : public ::testing::Test {
 protected:
  void SetUp() override { PrepareMachine(); }
  // The GUI is detached because TLedCounter and TErrorGUI objects live on a test's stack and would
  // dangle in later tests.
  void TearDown() override {
    SetGUI(nullptr);
    IdeDone();
  }
  // The image name is taken from the configuration when the machine powers on; an empty name means
  // no image.
  void PowerOnWith(const std::string& file) {
    CfgPCW.File_IDE = file;
    PowerOn();
  }
  // Each call overwrites the same disc.raw with sectors 0 .. sectors - 1 of patterned data.
  std::string RawImage(uint32_t sectors) {
    std::string file = ProgramDir + "disc.raw";
    WriteFile(file, Sectors(0, sectors));
    return file;
  }
  // LBA mode, with address bits 0-7 in SectorReg, 8-15 in CylLow, 16-23 in CylHigh and 24-27 in
  // DevHead beside the 0x40 LBA bit. For example, LBA 1000 = 0x3E8 gives SectorReg 0xE8, CylLow
  // 0x03, CylHigh 0 and DevHead 0x40. Device bit 0x10 stays clear, so device 0 is selected.
  static void SelectLba(uint32_t lba, uint8_t count) {
    Out(SectorReg, static_cast<uint8_t>(lba));
    Out(CylLow, static_cast<uint8_t>(lba >> 8));
    Out(CylHigh, static_cast<uint8_t>(lba >> 16));
    Out(DevHead, static_cast<uint8_t>(0x40 | (lba >> 24 & 0x0F)));
    Out(Count, count);
  }
  // 16-bit transfers: the data port, then the latch, for every word.
  static std::vector<uint8_t> ReadWords(int words) {
    std::vector<uint8_t> v;
    for (int i = 0; i < words; i++) {
      v.push_back(In(Data));
      v.push_back(In(LatchPort));
    }
    return v;
  }
  static void WriteWords(const std::vector<uint8_t>& bytes) {
    // The latch must be loaded with the high byte before the data-port write; a trailing odd byte
    // is never sent.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      Out(LatchPort, bytes[i + 1]);
      Out(Data, bytes[i]);
    }
  }
};

// Word w of data read by ReadWords, with the data-port byte as the low byte and the latch byte as
// the high byte.
uint16_t Word(const std::vector<uint8_t>& d, int w) {
  return static_cast<uint16_t>(d[w * 2] | d[w * 2 + 1] << 8);
}

}  // namespace

TEST_F(IdeTest, WithoutAnImageEveryRegisterReadsFF) {
  // Both an empty name and a file that does not exist must leave the interface absent, so every
  // port floats to 0xFF.
  for (const std::string& file : {std::string(), ProgramDir + "gone.hdf"}) {
    PowerOnWith(file);
    EXPECT_EQ(IdeOpenError(), "");  // a missing file is no disc, silently
    for (uint16_t p : {Data, Features, Count, SectorReg, CylLow, CylHigh, DevHead, Command, LatchPort}) {
      Out(p, 0x12);
      EXPECT_EQ(In(p), 0xFF) << p;
      EXPECT_EQ(In(static_cast<uint16_t>(0x5500 | p)), 0xFF) << p;  // only the low byte is decoded
    }
  }
}

TEST_F(IdeTest, ResetLeavesReadyRegistersClear) {
  PowerOnWith(RawImage(4));
  EXPECT_EQ(IdeOpenError(), "");
  // 0x50 is the standard ATA ready plus seek-complete status; 0x58 adds the data-request bit and
  // 0x51 the error bit.
  EXPECT_EQ(In(Command), 0x50);
  EXPECT_EQ(In(Features), 0x00);
  for (uint16_t p : {Count, SectorReg, CylLow, CylHigh, DevHead}) {
    EXPECT_EQ(In(p), 0) << p;
    // Each register keeps any value written, for example Count (0x0A) reads back 0x1E.
    Out(p, static_cast<uint8_t>(p * 3));
    EXPECT_EQ(In(p), p * 3) << p;
  }
  IdeReset();
  EXPECT_EQ(In(CylHigh), 0);
  // the data register reads back what was written when no read runs
  Out(Data, 0x9C);
  EXPECT_EQ(In(Data), 0x9C);
}

TEST_F(IdeTest, IdentifyOfA20MiBRawImage) {
  std::string file = ProgramDir + "20m.raw";
  WriteFile(file, {});
  // A 20 MiB file is 40960 sectors, which words 60-61 report as the LBA capacity. The geometry of
  // 602 cylinders, 4 heads and 17 sectors gives 40936 sectors, which fits inside that.
  ASSERT_EQ(::truncate(file.c_str(), 20 << 20), 0);
  PowerOnWith(file);
  Out(Command, 0xEC);
  EXPECT_EQ(In(Count), 1);
  EXPECT_EQ(In(Command), 0x58);
  std::vector<uint8_t> id = ReadWords(256);
  EXPECT_EQ(In(Count), 0);
  EXPECT_EQ(In(Command), 0x50);
  EXPECT_EQ(Word(id, 1), 602);
  EXPECT_EQ(Word(id, 3), 4);
  EXPECT_EQ(Word(id, 6), 17);
  // Identify strings hold their first character in the high byte of each word.
  EXPECT_EQ(Word(id, 27), 'Q' << 8 | 'e');
  EXPECT_EQ(Word(id, 28), 'l' << 8 | 'v');
  EXPECT_EQ(Word(id, 29), 'a' << 8 | 'r');
  EXPECT_EQ(Word(id, 30), 'n' << 8 | 'o');
  EXPECT_EQ(Word(id, 60), 40960);
  EXPECT_EQ(Word(id, 61), 0);
  // the file is not touched by reading
  EXPECT_EQ(std::filesystem::file_size(file), 20u << 20);
}

TEST_F(IdeTest, TwoSectorReadIn16BitMode) {
  PowerOnWith(RawImage(10));
  SelectLba(5, 2);
  Out(Command, 0x20);
  std::vector<uint8_t> got;
  for (int i = 0; i < 512; i++) {
    // 0x08 is the data-request bit, which must stay set until the last of the 512 words of the two
    // sectors.
    ASSERT_EQ(In(Command) & 0x08, 0x08) << "data request dropped early at word " << i;
    got.push_back(In(Data));
    got.push_back(In(LatchPort));
  }
  EXPECT_EQ(got, Sectors(5, 2));
  EXPECT_EQ(In(Command), 0x50);
  EXPECT_EQ(In(Count), 0);
  EXPECT_EQ(In(SectorReg), 5);  // the address registers do not advance
  EXPECT_FALSE(IdeActive());
}

TEST_F(IdeTest, EightBitTransfersMoveOneByteAPort) {
  std::string file = RawImage(4);
  PowerOnWith(file);
  // Set Features (0xEF) with features 0x01 switches to 8-bit transfers, where one data-port read
  // or write moves one byte.
  Out(Features, 0x01);
  Out(Command, 0xEF);
  SelectLba(2, 1);
  Out(Command, 0x20);
  std::vector<uint8_t> got;
  for (int i = 0; i < 512; i++) got.push_back(In(Data));
  EXPECT_EQ(got, Sectors(2, 1));
  EXPECT_EQ(In(Command), 0x50);

  SelectLba(3, 1);
  Out(Command, 0x30);
  for (int i = 0; i < 512; i++) Out(Data, static_cast<uint8_t>(i ^ 0x5A));
  EXPECT_EQ(In(Command), 0x50);
  std::vector<uint8_t> after = ReadAll(file);
  // Sector 3 starts at byte 3 * 512 of the raw file.
  for (int i = 0; i < 512; i++) ASSERT_EQ(after[3 * 512 + i], static_cast<uint8_t>(i ^ 0x5A)) << i;

  // 0x81 returns to 16-bit transfers: a sector is 256 words again
  Out(Features, 0x81);
  Out(Command, 0xEF);
  SelectLba(1, 1);
  Out(Command, 0x20);
  EXPECT_EQ(ReadWords(256), Sectors(1, 1));
  EXPECT_EQ(In(Command), 0x50);
}

TEST_F(IdeTest, WrittenSectorsSurviveAPowerOn) {
  std::string file = RawImage(16);
  PowerOnWith(file);
  std::vector<uint8_t> mine(1024);
  for (size_t i = 0; i < mine.size(); i++) mine[i] = static_cast<uint8_t>(i * 11 + 1);
  SelectLba(9, 2);
  // After a write command the status must already show a data request (0x58) before any word is
  // sent.
  Out(Command, 0x30);
  EXPECT_EQ(In(Command), 0x58);
  WriteWords(mine);
  EXPECT_EQ(In(Command), 0x50);
  EXPECT_EQ(In(Count), 0);

  PowerOn();  // the image is closed and opened again
  SelectLba(8, 4);
  Out(Command, 0x20);
  std::vector<uint8_t> want = Sectors(8, 1);
  // Expected data: sector 8 as generated, the two sectors written to LBA 9 and 10, then sector 11
  // as generated.
  want.insert(want.end(), mine.begin(), mine.end());
  std::vector<uint8_t> tail = Sectors(11, 1);
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(ReadWords(1024), want);
  EXPECT_EQ(ReadAll(file).size(), 16u * 512);
}

TEST_F(IdeTest, ChsAddressingUsesTheHdfGeometry) {
  // 4 heads, 17 sectors: cylinder 2, head 3, sector 5 is sector ((2*4)+3)*17+4 = 191
  std::string file = ProgramDir + "chs.hdf";
  WriteFile(file, Hdf(4, 17, false, Sectors(0, 200)));
  PowerOnWith(file);
  Out(SectorReg, 5);
  Out(CylLow, 2);
  Out(CylHigh, 0);
  // 0x03 without the 0x40 bit selects CHS addressing with head 3.
  Out(DevHead, 0x03);
  Out(Count, 1);
  Out(Command, 0x20);
  EXPECT_EQ(ReadWords(256), Sectors(191, 1));
  // IDENTIFY returns the stored identify data
  Out(Command, 0xEC);
  std::vector<uint8_t> id = ReadWords(256);
  EXPECT_EQ(Word(id, 3), 4);
  EXPECT_EQ(Word(id, 6), 17);
}

TEST_F(IdeTest, HalvedHdfTransfersWordsWithZeroHighBytes) {
  std::string file = ProgramDir + "half.hdf";
  // A halved image stores only the low byte of each word, so each of these three sectors takes 256
  // bytes of the file.
  std::vector<uint8_t> body(3 * 256);
  for (size_t i = 0; i < body.size(); i++) body[i] = static_cast<uint8_t>(i + 7);
  WriteFile(file, Hdf(1, 1, true, body));
  PowerOnWith(file);
  SelectLba(1, 1);
  Out(Command, 0x20);
  std::vector<uint8_t> got = ReadWords(256);
  for (int i = 0; i < 256; i++) {
    ASSERT_EQ(got[2 * i], body[256 + i]) << i;
    ASSERT_EQ(got[2 * i + 1], 0) << i;
  }
  SelectLba(2, 1);
  Out(Command, 0x30);
  std::vector<uint8_t> words(512, 0xEE);
  // The 0xEE high bytes must be dropped; only the low bytes reach the file at 534 + 2 * 256.
  for (int i = 0; i < 256; i++) words[2 * i] = static_cast<uint8_t>(0xA0 ^ i);
  WriteWords(words);
  std::vector<uint8_t> after = ReadAll(file);
  ASSERT_EQ(after.size(), 534u + 3 * 256);
  for (int i = 0; i < 256; i++) ASSERT_EQ(after[534 + 512 + i], static_cast<uint8_t>(0xA0 ^ i)) << i;
  // Sectors 0 and 1 must be untouched by the write.
  EXPECT_EQ(0, std::memcmp(after.data() + 534, body.data(), 512));
}

TEST_F(IdeTest, ReadingBeyondTheEndGivesZeros) {
  PowerOnWith(RawImage(4));
  // LBA 1000 lies far past the 4-sector image.
  SelectLba(1000, 1);
  Out(Command, 0x20);
  EXPECT_EQ(ReadWords(256), std::vector<uint8_t>(512, 0));
  EXPECT_EQ(In(Command), 0x50);
}

TEST_F(IdeTest, AStrayChsSectorZeroIsNotWritten) {
  std::string file = RawImage(4);
  PowerOnWith(file);
  Out(SectorReg, 0);  // CHS sectors count from 1: this is sector -1
  Out(Count, 1);
  Out(Command, 0x30);
  WriteWords(std::vector<uint8_t>(512, 0x11));
  // The error register value 4 is the ATA abort bit; the file must keep its original contents.
  EXPECT_EQ(In(Command), 0x51);
  EXPECT_EQ(In(Features), 4);
  EXPECT_EQ(ReadAll(file), Sectors(0, 4));
}

TEST_F(IdeTest, CommandsAcceptedAndRefused) {
  PowerOnWith(RawImage(4));
  // Each case gives a command code, the status after it and the error register. For 0x90 the error
  // register reads 1 while the status error bit stays clear.
  struct {
    uint8_t code;
    uint8_t status;
    uint8_t error;
  } cases[] = {
      {0x00, 0x50, 0}, {0x10, 0x50, 0}, {0x1F, 0x50, 0}, {0x40, 0x50, 0}, {0x50, 0x50, 0}, {0x70, 0x50, 0},
      {0x91, 0x50, 0}, {0x90, 0x50, 1}, {0xEF, 0x50, 0}, {0x01, 0x51, 4}, {0x0F, 0x51, 4}, {0x60, 0x51, 4},
      {0x8F, 0x51, 4}, {0xA0, 0x51, 4}, {0xC8, 0x51, 4}, {0xDF, 0x51, 4}, {0xE0, 0x51, 4}, {0xE7, 0x51, 4},
      {0xED, 0x51, 4}, {0xF0, 0x51, 4}, {0xFF, 0x51, 4},
  };
  for (const auto& c : cases) {
    // A refused command stays visible until reset (see the next test), so each case starts from a
    // reset.
    IdeReset();
    Out(Command, c.code);
    EXPECT_EQ(In(Command), c.status) << std::hex << int(c.code);
    EXPECT_EQ(In(Features), c.error) << std::hex << int(c.code);
  }
}

TEST_F(IdeTest, ARefusedCommandStaysVisibleUntilReset) {
  PowerOnWith(RawImage(4));
  Out(Command, 0xC8);
  EXPECT_EQ(In(Command), 0x51);
  SelectLba(1, 1);
  Out(Command, 0x20);
  // The read still runs: 0x59 is the data request on top of the error status left by the refused
  // 0xC8.
  EXPECT_EQ(In(Command), 0x59);
  EXPECT_EQ(ReadWords(256), Sectors(1, 1));
  EXPECT_EQ(In(Command), 0x51);
  EXPECT_EQ(In(Features), 4);
  IdeReset();
  EXPECT_EQ(In(Command), 0x50);
  EXPECT_EQ(In(Features), 0);
}

TEST_F(IdeTest, DeviceOneIsAbsent) {
  PowerOnWith(RawImage(4));
  // 0x10 selects device 1, which is absent; its status reads 0x20, and it neither runs nor refuses
  // commands.
  Out(DevHead, 0x10);
  EXPECT_EQ(In(Command), 0x20);
  Out(Command, 0xEC);  // ignored
  Out(Command, 0xC8);  // ignored, not refused
  Out(DevHead, 0x00);
  EXPECT_EQ(In(Command), 0x50);
  // Count 0 shows that the 0xEC written while device 1 was selected started no identify on device
  // 0.
  EXPECT_EQ(In(Count), 0);
}

TEST_F(IdeTest, AReadOnlyImageRefusesWriteSectors) {
  std::string file = RawImage(4);
  int other = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  // An exclusive lock held on another descriptor at power-on makes the image open for reading
  // only. The lock is released right after, yet writes stay refused.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);  // another program writes it
  PowerOnWith(file);
  ::close(other);
  EXPECT_EQ(IdeOpenError(), "");
  SelectLba(0, 1);
  Out(Command, 0x30);
  EXPECT_EQ(In(Command), 0x51);
  EXPECT_EQ(In(Features), 4);
  WriteWords(std::vector<uint8_t>(512, 0xFF));
  EXPECT_EQ(ReadAll(file), Sectors(0, 4));
  // reading still works
  Out(Command, 0x20);
  EXPECT_EQ(ReadWords(256), Sectors(0, 1));
}

TEST_F(IdeTest, AnUnusableImageIsReportedAndLeavesNoDisc) {
  std::string bad = ProgramDir + "bad.hdf";
  std::vector<uint8_t> img = Hdf(1, 1, false, Sectors(0, 1));
  // Bytes 9-10 give 0x0217 = 535, which is past the 534-byte header.
  img[9] = 0x17;
  img[10] = 0x02;  // data offset 535
  WriteFile(bad, img);
  PowerOnWith(bad);
  EXPECT_NE(IdeOpenError().find(bad), std::string::npos) << IdeOpenError();
  EXPECT_NE(IdeOpenError().find("535"), std::string::npos) << IdeOpenError();
  // The interface reads as absent, and the image file is left unchanged.
  EXPECT_EQ(In(Command), 0xFF);
  EXPECT_EQ(ReadAll(bad), img);
  // the rest of the machine is powered on and reset all the same
  EXPECT_EQ(TStates, 0);
  EXPECT_GT(EventQueue.Count, 0);
  // a good image at the next power-on clears the report
  PowerOnWith(RawImage(2));
  EXPECT_EQ(IdeOpenError(), "");
  EXPECT_EQ(In(Command), 0x50);
}

TEST_F(IdeTest, LatchIsClearedByOtherRegisterReads) {
  PowerOnWith(RawImage(4));
  Out(LatchPort, 0x77);
  // Repeated latch reads keep the value; the read of Count then clears it to 0.
  EXPECT_EQ(In(LatchPort), 0x77);
  EXPECT_EQ(In(LatchPort), 0x77);
  In(Count);
  EXPECT_EQ(In(LatchPort), 0x00);
  // but not by the status read of the absent device 1
  Out(LatchPort, 0x66);
  Out(DevHead, 0x10);
  In(Command);
  EXPECT_EQ(In(LatchPort), 0x66);
}

TEST_F(IdeTest, DiscLedFollowsTheTransfer) {
  TLedCounter leds;
  PowerOnWith(RawImage(4));
  SetGUI(&leds);
  SelectLba(0, 1);
  Out(Command, 0x20);
  EXPECT_TRUE(IdeActive());
  // The LED is invalidated once when the transfer starts and once when it ends.
  EXPECT_EQ(leds.HardDisc, 1);
  ReadWords(256);
  EXPECT_FALSE(IdeActive());
  EXPECT_EQ(leds.HardDisc, 2);
  // a reset abandons a transfer
  Out(Command, 0x30);
  EXPECT_TRUE(IdeActive());
  IdeReset();
  EXPECT_FALSE(IdeActive());
}

TEST_F(IdeTest, DebuggerEntries) {
  PowerOnWith(RawImage(4));
  Out(Count, 0x2A);
  Out(DevHead, 0xE0);
  Out(Command, 0xC8);
  TInfoList list;
  IdeInfo(list);
  // One entry per register, IDE_00 to IDE_07 for ports 0x08 to 0x0F, each with its value in hex;
  // entry 7 shows the 0x51 status left by the refused 0xC8.
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[0].first, "IDE_00");
  EXPECT_EQ(list[2], (std::pair<std::string, std::string>("IDE_02", "2A")));
  EXPECT_EQ(list[6], (std::pair<std::string, std::string>("IDE_06", "E0")));
  EXPECT_EQ(list[7], (std::pair<std::string, std::string>("IDE_07", "51")));
}

namespace {

struct TErrorGUI : TGUI {
  std::vector<std::string> Errors;
  // Keeps every error text posted, so a test can count how many reports each power-on produced.
  void PostError(const std::string& text) override { Errors.push_back(text); }
};

TEST(IdePowerOn, AnImageThatCannotBeOpenedIsReportedThroughTheWindow) {
  PrepareMachine();
  TErrorGUI gui;
  SetGUI(&gui);
  std::string file = ProgramDir + "bad.hdf";
  std::vector<uint8_t> header(600, 0);
  std::memcpy(header.data(), "RS-IDE\x1A", 7);
  header[9] = 0x00;  // data offset 0x7F00: outside 22..534
  header[10] = 0x7F;
  WriteFileAtomic(file, header.data(), header.size());
  CfgPCW.File_IDE = file;
  PowerOn();
  ASSERT_EQ(gui.Errors.size(), 1u);
  EXPECT_NE(gui.Errors[0].find("bad.hdf"), std::string::npos) << gui.Errors[0];
  CfgPCW.File_IDE.clear();
  PowerOn();
  // A power-on without an image must post no new error.
  EXPECT_EQ(gui.Errors.size(), 1u);
  SetGUI(nullptr);
}

}  // namespace
