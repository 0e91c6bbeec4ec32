// BOOT: the firmware starts a program from the disc in drive A, and says
// why when it cannot.
#include <cstring>
#include <fstream>

#include "FirmwareMachine.h"
#include "devices/U_Unidad.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// LD A,5Ah; LD (E300h),A; LD HL,text; CALL 0083h (print); CALL 0086h (new
// line); RET; text.
std::vector<uint8_t> HelloProgram() {
  // The 15 code bytes put the text at offset 0Fh, so the E01Fh loaded into HL names it only when
  // the program sits at E010h.
  std::vector<uint8_t> p = {0x3E, 0x5A, 0x32, 0x00, 0xE3, 0x21, 0x1F, 0xE0,
                            0xCD, 0x83, 0x00, 0xCD, 0x86, 0x00, 0xC9};
  for (char c : std::string("Hello from the boot disc")) p.push_back(static_cast<uint8_t>(c));
  p.push_back(0);
  return p;
}

// An extended image of one track whose only sector is 0/0/2: no boot sector.
void WriteDiscWithoutSector1(const std::string& file) {
  // The 256-byte disc header, one 256-byte track header and one 512-byte sector give 1024 bytes.
  std::vector<uint8_t> img(256 + 256 + 512, 0);
  std::memcpy(img.data(), "EXTENDED CPC DSK File\r\nDisk-Info\r\n", 34);
  img[48] = 1;  // tracks
  img[49] = 1;  // sides
  // 3 × 256 = 768, the track header plus its one sector.
  img[52] = 3;  // track block of 768 bytes
  uint8_t* t = &img[256];
  std::memcpy(t, "Track-Info\r\n", 12);
  t[18] = 2;  // 500 kbit/s
  t[19] = 2;  // MFM
  t[20] = 2;
  t[21] = 1;  // one sector
  t[22] = 0x4E;
  t[23] = 0xE5;
  // Track 0, side 0, sector 2, size code 2 (512 bytes), both status bytes clear, then the stored
  // length 0200h low byte first.
  const uint8_t id[8] = {0, 0, 2, 2, 0, 0, 0x00, 0x02};
  std::memcpy(t + 24, id, 8);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(img.data()), static_cast<std::streamsize>(img.size()));
}

class Boot : public FirmwareTest {
 protected:
  std::string Screen;
  // Each call powers on afresh, so a loop can boot several images in turn; an empty name leaves
  // the drive empty.
  void BootFrom(const std::string& image) {
    PowerOnWith(1048576, true);
    if (!image.empty()) InsertDisc(0, image);
    ASSERT_TRUE(RunToPrompt(Fw::FramesPerSecond));
    // Skips the test rather than failing it when the byte at C012h is not FAh.
    if (RAM[0xC012] != 0xFA) GTEST_SKIP() << "the keyboard does not answer";
    Command("boot", 10 * Fw::FramesPerSecond);
    Screen = ScreenText();
  }
  void TearDown() override {
    EjectDisc(0);
    FirmwareTest::TearDown();
  }
};

class BootImage : public Boot, public ::testing::WithParamInterface<bool> {};

// The parameter goes to WriteRawDisc as its density flag; the instantiation names true "High" and
// false "Double".
TEST_P(BootImage, RunsTheProgramOfABootDisc) {
  std::string image = ProgramDir + "boot.img";
  WriteRawDisc(image, BootSector(HelloProgram()), GetParam());
  BootFrom(image);
  EXPECT_TRUE(Contains(Screen,
                       "Running the boot program.\nHello from the boot disc\n"
                       "The boot program has ended.\n>"))
      << Screen;
  // 5Ah at E300h shows that the program's own first stores ran, not just its printing.
  EXPECT_EQ(RAM[0xE300], 0x5A);
}

INSTANTIATE_TEST_SUITE_P(Density, BootImage, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "High" : "Double"; });

TEST_F(Boot, ReportsWhatIsWrong) {
  std::string bad = ProgramDir + "bad.img";
  std::vector<uint8_t> sector = BootSector(HelloProgram());
  // Flipping one bit of byte 100 keeps the sector readable but breaks its check.
  sector[100] ^= 1;  // the check byte no longer fits
  WriteRawDisc(bad, sector);
  std::string plain = ProgramDir + "plain.img";
  WriteRawDisc(plain, std::vector<uint8_t>(512, 0));
  std::string nosector = ProgramDir + "nosector.dsk";
  WriteDiscWithoutSector1(nosector);
  const std::pair<std::string, const char*> cases[] = {
      {"", "There is no disc in drive A"},
      {bad, "The disc in drive A is not a p16 boot disc"},
      {plain, "The disc in drive A is not a p16 boot disc"},
      {nosector, "The boot sector of drive A cannot be read (status 40 84 00)"},
  };
  // Every failure must also leave the drive motor off.
  for (const auto& [image, message] : cases) {
    BootFrom(image);
    EXPECT_TRUE(Contains(Screen, message)) << image << "\n" << Screen;
    EXPECT_FALSE(DriveMotor);
    EjectDisc(0);
  }
}

TEST_F(Boot, ReportsAMissingDrive) {
  // Drive A is configured away before power-on, so no image is inserted.
  CfgPCW.Drv_A = 0;
  BootFrom("");
  EXPECT_TRUE(Contains(Screen, "There is no drive A")) << Screen;
}

}  // namespace
