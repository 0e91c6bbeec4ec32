// Shared helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/U_Utilidades.h"
#include "persist/U_Config.h"
#include "support/TestMachine.h"

namespace {

TEST(Utilidades, HexValue) {
  EXPECT_EQ(HexValue("1F"), 0x1F);
  EXPECT_EQ(HexValue("0000001f"), 0x1F);
  EXPECT_EQ(HexValue(""), 0x7FFFFFFF);
  EXPECT_EQ(HexValue("FFFFFFFF"), -1);
  for (const char* bad : {"G", "1 2", "-1", "100000000", "$1"}) EXPECT_THROW(HexValue(bad), std::invalid_argument) << bad;
}

TEST(Utilidades, TrailingZeros) {
  EXPECT_EQ(TrailingZeros(1048576), 20);
  EXPECT_EQ(TrailingZeros(2097152), 21);
  EXPECT_EQ(TrailingZeros(0), 32);
}

TEST(Utilidades, NumberFormats) {
  SetNumberBase(true);
  EXPECT_EQ(Format8(0xAB), "AB");
  EXPECT_EQ(Format16(0x1A), "001A");
  EXPECT_EQ(Format32(0xDEADBEEF), "DEADBEEF");
  SetNumberBase(false);
  EXPECT_EQ(Format8(7), "007");
  EXPECT_EQ(Format16(65535), "65535");
  EXPECT_EQ(Format32(1), "0000000001");
  SetNumberBase(true);
}

TEST(Utilidades, UniqueNameTakesTheFirstFreeNumber) {
  SetProgramDir(MakeTempDir());
  EXPECT_EQ(UniqueName("SCR", "png"), ProgramDir + "SCR_000.png");
  for (int i = 0; i < 5; i++) std::ofstream(UniqueName("SCR", "png")) << "x";
  EXPECT_EQ(UniqueName("SCR", "png"), ProgramDir + "SCR_005.png");
}

TEST(Utilidades, AtomicWriteReplacesOrLeavesTheOldFile) {
  std::string dir = MakeTempDir();
  std::string file = dir + "data.bin";
  WriteFileAtomic(file, "old", 3);
  WriteFileAtomic(file, "newer", 5);
  EXPECT_EQ(ReadFileTo(file).size(), 5u);
  EXPECT_THROW(WriteFileAtomic(dir + "missing/data.bin", "x", 1), std::runtime_error);
  try {
    ReadFileTo(dir + "nothing.bin");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("nothing.bin"), std::string::npos);
  }
  // no temporary file is left behind
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

}  // namespace
