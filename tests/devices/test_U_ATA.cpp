// Hard-disc images: raw geometry, identify data, HDF headers, and sector I/O
// on the open file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "devices/U_ATA.h"
#include "support/TestMachine.h"
#include "test_U_ATA_Files.h"

namespace {

// Little-endian 16-bit word number w of an identify or header buffer: byte 2w is the low byte.
uint16_t Word(const uint8_t* d, int w) { return static_cast<uint16_t>(d[w * 2] | d[w * 2 + 1] << 8); }

// Builds an HDF header of dataOffset bytes. It holds the signature, a halved flag at byte 8, and
// the little-endian data offset at bytes 9 and 10. The identify block starts at byte 22.
std::vector<uint8_t> HdfHeader(uint16_t dataOffset, bool halved, uint16_t heads, uint16_t sectors) {
  std::vector<uint8_t> h(dataOffset, 0);
  std::memcpy(h.data(), "RS-IDE", 6);
  h[7] = 0x11;
  h[8] = halved ? 1 : 0;
  h[9] = static_cast<uint8_t>(dataOffset);
  h[10] = static_cast<uint8_t>(dataOffset >> 8);
  // Heads (identify word 3) and sectors (word 6) are written only when the header reaches byte 35,
  // which they occupy last.
  if (dataOffset >= 22 + 14) {
    h[22 + 6] = static_cast<uint8_t>(heads);
    h[22 + 7] = static_cast<uint8_t>(heads >> 8);
    h[22 + 12] = static_cast<uint8_t>(sectors);
    h[22 + 13] = static_cast<uint8_t>(sectors >> 8);
  }
  return h;
}

// Each test gets a fresh temporary directory. TearDown closes the disc so that no open image
// carries into the next test.
class HardDiscTest : public ::testing::Test {
 protected:
  void SetUp() override { Dir = MakeTempDir(); }
  void TearDown() override { HardDiscClose(); }
  std::string Dir;
};

}  // namespace

TEST(RawGeometry, FollowsTheVhdCalculation) {
  struct {
    uint32_t total;
    TGeometry want;
  } cases[] = {
      {40960, {602, 4, 17}},         // 20 MiB
      {4194304, {4161, 16, 63}},     // 2 GiB
      {278528, {561, 16, 31}},       // too many heads for 17: 31 sectors
      {0, {0, 4, 17}},               // empty file
      {66059279, {65534, 16, 63}},   // the last total of the second rule
      {66059280, {16191, 16, 255}},  // 65535 x 16 x 63: 255 sectors
      {RawMaxSectors, {65535, 16, 255}},
  };
  for (const auto& c : cases) {
    TGeometry g = RawGeometry(c.total);
    EXPECT_EQ(g.Cylinders, c.want.Cylinders) << c.total;
    EXPECT_EQ(g.Heads, c.want.Heads) << c.total;
    EXPECT_EQ(g.Sectors, c.want.Sectors) << c.total;
  }
}

// The total 0x12345 is stored low word first: 0x2345, then 0x0001. 74565 / (5 x 17) = 877.2 gives
// 877 cylinders.
TEST(RawIdentify, HoldsGeometryModelAndTotal) {
  uint8_t id[512];
  BuildRawIdentify(0x12345, id);  // 74565 sectors: 17 sectors, 5 heads, 877 cylinders
  EXPECT_EQ(Word(id, 1), 877);
  EXPECT_EQ(Word(id, 3), 5);
  EXPECT_EQ(Word(id, 6), 17);
  EXPECT_EQ(Word(id, 54), 877);
  EXPECT_EQ(Word(id, 55), 5);
  EXPECT_EQ(Word(id, 56), 17);
  EXPECT_EQ(Word(id, 57), 0x2345);
  EXPECT_EQ(Word(id, 58), 0x0001);
  EXPECT_EQ(Word(id, 60), 0x2345);
  EXPECT_EQ(Word(id, 61), 0x0001);
  // ATA string order: the first character of each pair in the high byte
  EXPECT_EQ(Word(id, 27), 'Q' << 8 | 'e');
  EXPECT_EQ(Word(id, 30), 'n' << 8 | 'o');
  for (int w = 31; w <= 46; w++) EXPECT_EQ(Word(id, w), 0) << w;
  int nonzero = 0;
  for (int w = 0; w < 256; w++) nonzero += Word(id, w) != 0;
  // The 14 non-zero words are the 10 geometry and total words plus words 27 to 30 of the model
  // text.
  EXPECT_EQ(nonzero, 14);
}

// The trailing 100 bytes do not make a sector, so the total is 40960. A raw image has no header,
// and its data start at offset 0.
TEST(ImageHeader, RawImageTakesItsTotalFromTheSize) {
  uint8_t start[16] = {};
  TImageHeader h;
  ReadImageHeader(start, sizeof start, 40960ull * 512 + 100, h);
  EXPECT_FALSE(h.Hdf);
  EXPECT_FALSE(h.Halved);
  EXPECT_EQ(h.DataOffset, 0u);
  EXPECT_EQ(h.Heads, 4);
  EXPECT_EQ(h.Sectors, 17);
  EXPECT_EQ(Word(h.Identify, 60), 40960);
  // a size beyond 267382800 sectors counts as that many
  ReadImageHeader(start, sizeof start, (uint64_t{RawMaxSectors} + 5000) * 512, h);
  // Words 60 and 61 together give the 32-bit total, which is capped at RawMaxSectors.
  EXPECT_EQ(Word(h.Identify, 60) | Word(h.Identify, 61) << 16, RawMaxSectors);
}

TEST(ImageHeader, HdfIdentifyDataAndGeometry) {
  std::vector<uint8_t> hdr = HdfHeader(534, true, 7, 33);
  // Only bytes from 20 on are changed, so the heads and sectors fields at identify bytes 6, 7, 12
  // and 13 keep their values.
  for (int i = 0; i < 512; i++) hdr[22 + i] = static_cast<uint8_t>(hdr[22 + i] | (i >= 20 ? i : 0));
  TImageHeader h;
  ReadImageHeader(hdr.data(), hdr.size(), 1 << 20, h);
  EXPECT_TRUE(h.Hdf);
  EXPECT_TRUE(h.Halved);
  EXPECT_EQ(h.DataOffset, 534u);
  EXPECT_EQ(h.Heads, 7);
  EXPECT_EQ(h.Sectors, 33);
  EXPECT_EQ(0, std::memcmp(h.Identify, hdr.data() + 22, 512));

  // identify data stop at the data offset; the rest reads zero
  hdr = HdfHeader(22 + 40, false, 2, 9);
  // The 0xAA bytes lie after the data offset of 62, so none of them may appear in the identify
  // data.
  hdr.resize(600, 0xAA);  // sector data: not identify data
  ReadImageHeader(hdr.data(), hdr.size(), hdr.size(), h);
  EXPECT_FALSE(h.Halved);
  EXPECT_EQ(h.Heads, 2);
  EXPECT_EQ(h.Sectors, 9);
  for (int i = 40; i < 512; i++) ASSERT_EQ(h.Identify[i], 0) << i;

  // a file that ends before its data offset
  hdr = HdfHeader(300, false, 3, 4);
  // The file ends at byte 40, before its offset of 300. The heads at bytes 28 and 29 still come
  // through, and identify byte 18, which would be file byte 40, reads 0.
  hdr.resize(40);
  ReadImageHeader(hdr.data(), hdr.size(), hdr.size(), h);
  EXPECT_EQ(h.Heads, 3);
  EXPECT_EQ(h.Identify[18], 0);
}

// Offsets 0, 21, 535 and 0xFFFF are each refused with the offset in the message, whereas 22 + 40
// and 534 are accepted above.
TEST(ImageHeader, RefusesDataOffsetsOutsideTheHeaderAndShortHeaders) {
  TImageHeader h;
  for (uint16_t offset : {0, 21, 535, 0xFFFF}) {
    std::vector<uint8_t> hdr = HdfHeader(22, false, 0, 0);
    hdr[9] = static_cast<uint8_t>(offset);
    hdr[10] = static_cast<uint8_t>(offset >> 8);
    try {
      ReadImageHeader(hdr.data(), hdr.size(), hdr.size(), h);
      ADD_FAILURE() << "offset " << offset << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(std::to_string(offset)), std::string::npos) << e.what();
    }
  }
  // This header ends at byte 9, before byte 10, the high byte of the data offset.
  const uint8_t cut[] = {'R', 'S', '-', 'I', 'D', 'E', 0, 0, 0, 22};
  EXPECT_THROW(ReadImageHeader(cut, sizeof cut, sizeof cut, h), std::runtime_error);
}

TEST_F(HardDiscTest, RawSectorsReadWriteAndExtendTheFile) {
  std::string file = Dir + "disc.raw";
  std::vector<uint8_t> data(3 * 512);
  // Adding i / 512 makes each sector's pattern differ from the others.
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 + i / 512);
  data.resize(data.size() + 100, 0x5A);  // a partial fourth sector
  WriteFile(file, data);
  HardDiscOpen(file);
  ASSERT_TRUE(HardDiscIsOpen());
  EXPECT_FALSE(HardDisc.ReadOnly);

  uint8_t buf[512];
  ASSERT_TRUE(HardDiscRead(1, buf));
  EXPECT_EQ(0, std::memcmp(buf, data.data() + 512, 512));
  // the partial sector: the missing bytes read as zeros
  std::memset(buf, 0xEE, sizeof buf);
  ASSERT_TRUE(HardDiscRead(3, buf));
  EXPECT_EQ(buf[99], 0x5A);
  EXPECT_EQ(buf[100], 0);
  EXPECT_EQ(buf[511], 0);
  // far beyond the end: zeros
  std::memset(buf, 0xEE, sizeof buf);
  ASSERT_TRUE(HardDiscRead(0xFFFFFFFF, buf));
  EXPECT_EQ(buf[0], 0);

  for (int i = 0; i < 512; i++) buf[i] = static_cast<uint8_t>(255 - i);
  ASSERT_TRUE(HardDiscWrite(5, buf));
  // a stray sector number (CHS sector 0 wraps to 0xFFFFFFFF) does not grow the file by terabytes
  EXPECT_FALSE(HardDiscWrite(0xFFFFFFFF, buf));
  EXPECT_FALSE(HardDiscWrite(RawMaxSectors, buf));
  HardDiscClose();
  std::vector<uint8_t> after = ReadAll(file);
  // Writing sector 5 grows the file from 3 sectors plus 100 bytes to 6 whole sectors.
  ASSERT_EQ(after.size(), 6u * 512);
  EXPECT_EQ(0, std::memcmp(after.data(), data.data(), 3 * 512));
  EXPECT_EQ(0, std::memcmp(after.data() + 5 * 512, buf, 512));
}

// A halved image stores only the low byte of each sector word: 256 file bytes per 512-byte sector.
// Reading sector 1 gives file bytes 257 onward, truncated, at the even positions and zero at the
// odd ones.
TEST_F(HardDiscTest, HalvedHdfSectorsKeepTheLowBytes) {
  std::string file = Dir + "disc.hdf";
  std::vector<uint8_t> img = HdfHeader(22 + 512, true, 1, 1);
  size_t base = img.size();
  img.resize(base + 2 * 256);
  for (int i = 0; i < 512; i++) img[base + i] = static_cast<uint8_t>(i + 1);
  WriteFile(file, img);
  HardDiscOpen(file);

  uint8_t buf[512];
  ASSERT_TRUE(HardDiscRead(1, buf));
  for (int i = 0; i < 256; i++) {
    ASSERT_EQ(buf[2 * i], static_cast<uint8_t>(256 + i + 1)) << i;
    ASSERT_EQ(buf[2 * i + 1], 0) << i;
  }
  // The odd positions keep these fill values. They must not reach the file, since only the even
  // bytes are stored.
  for (int i = 0; i < 512; i++) buf[i] = static_cast<uint8_t>(i < 256 ? 0x10 + i : 0xFF);
  for (int i = 0; i < 256; i++) buf[2 * i] = static_cast<uint8_t>(0xC0 ^ i);
  ASSERT_TRUE(HardDiscWrite(0, buf));
  HardDiscClose();
  std::vector<uint8_t> after = ReadAll(file);
  ASSERT_EQ(after.size(), img.size());
  EXPECT_EQ(0, std::memcmp(after.data(), img.data(), base));  // header untouched
  for (int i = 0; i < 256; i++) ASSERT_EQ(after[base + i], static_cast<uint8_t>(0xC0 ^ i)) << i;
  // Sector 1's 256 bytes in the file must stay as they were.
  EXPECT_EQ(0, std::memcmp(after.data() + base + 256, img.data() + base + 256, 256));
}

// Another descriptor holds an exclusive flock, so the image opens read-only. After that descriptor
// is closed, the next open gets write access.
TEST_F(HardDiscTest, AnImageHeldForWritingElsewhereOpensReadOnly) {
  std::string file = Dir + "held.raw";
  WriteFile(file, std::vector<uint8_t>(1024, 1));
  int other = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  HardDiscOpen(file);
  EXPECT_TRUE(HardDisc.ReadOnly);
  ::close(other);
  // once it is free again, the next open takes it for writing
  HardDiscOpen(file);
  EXPECT_FALSE(HardDisc.ReadOnly);
}

TEST_F(HardDiscTest, AFileWithoutWritePermissionOpensReadOnly) {
  // File permissions do not stop root, so this test cannot be made to fail for root.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  std::string file = Dir + "ro.raw";
  WriteFile(file, std::vector<uint8_t>(1024, 1));
  ::chmod(file.c_str(), 0444);
  HardDiscOpen(file);
  EXPECT_TRUE(HardDisc.ReadOnly);
}

// An HDF whose offset is 20, a missing file and a directory each throw with the path in the
// message, and leave the disc closed.
TEST_F(HardDiscTest, UnusableFilesAreRefusedNamingTheFile) {
  std::string bad = Dir + "bad.hdf";
  std::vector<uint8_t> hdr = HdfHeader(22, false, 0, 0);
  hdr[9] = 20;
  WriteFile(bad, hdr);
  for (const std::string& file : {bad, Dir + "missing.raw", Dir}) {
    try {
      HardDiscOpen(file);
      ADD_FAILURE() << file << " opened";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
    EXPECT_FALSE(HardDiscIsOpen());
  }
  // The refused image must not be written to.
  EXPECT_EQ(ReadAll(bad), hdr);  // untouched
}
