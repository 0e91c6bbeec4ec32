// PC-format discs on the host: p16's own FAT12 writer and reader, checked
// against mtools in both directions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "core/U_Utilidades.h"
#include "persist/U_FatDisc.h"
#include "support/FatCheck.h"
#include "support/HostTools.h"
#include "support/TestMachine.h"

namespace {

using FatDisc::TVolume;

// Byte i is i * 7 + seed + i / 512, kept to 8 bits; 512 * 7 is a multiple of 256, so the i >> 9
// term makes each 512-byte sector start one higher than the last (seed, then seed + 1) and a
// sector misplaced on the disc shows up as different bytes.
std::vector<uint8_t> Pattern(std::size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (std::size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 9));
  return v;
}

void Save(const std::string& file, const std::vector<uint8_t>& data) {
  WriteFileAtomic(file, data.data(), data.size());
}

// Reads in binary mode so no line endings are translated; a file that cannot be opened gives an
// empty string.
std::string Slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// mtools output arrives as a string, so byte vectors are turned into strings to compare.
std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The bytes of a file on an image, as mtools reads them.
std::string MtoolsRead(const std::string& image, const std::string& path) {
  // The target "-" sends the file's bytes to the tool's output, which RunTool returns in Out.
  TToolResult r = RunTool("mcopy -n -i " + image + " '::" + path + "' -");
  EXPECT_EQ(r.Status, 0) << r.Out;
  return r.Out;
}

TEST(FatDisc, ABlankDiscIsOneMtoolsReadsAsEmpty) {
  REQUIRE_MTOOLS();
  const std::string dir = MakeTempDir();
  for (bool hd : {true, false}) {
    TVolume v = TVolume::Blank(hd);
    // 1474560 bytes is 2880 sectors of 512 and 737280 is 1440; the free space is 2847 clusters of
    // 512 bytes or 713 of 1024.
    EXPECT_EQ(v.Sectors().size(), hd ? 1474560u : 737280u);
    EXPECT_EQ(v.FreeBytes(), hd ? 2847u * 512 : 713u * 1024);
    EXPECT_TRUE(v.Files().empty());
    Save(dir + "blank.img", v.Sectors());
    TToolResult r = RunTool("mdir -i " + dir + "blank.img ::");
    EXPECT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find("No files"), std::string::npos) << r.Out;
    // Spaces are dropped from the whole output so the free count matches "bytes free" however mdir
    // groups its digits.
    std::string digits;
    for (char c : r.Out)
      if (c != ' ') digits += c;
    EXPECT_NE(digits.find(std::to_string(v.FreeBytes()) + "bytesfree"), std::string::npos) << r.Out;
  }
}

TEST(FatDisc, FilesAndFoldersWrittenHereReadTheSameWithMtools) {
  REQUIRE_MTOOLS();
  const std::string dir = MakeTempDir();
  std::filesystem::create_directories(dir + "in/games/old");
  Save(dir + "in/readme.txt", std::vector<uint8_t>{'h', 'i', '\r', '\n'});
  Save(dir + "in/EMPTY", {});
  // One file of exactly one sector and one a byte longer, which needs a second cluster.
  Save(dir + "in/sector.bin", Pattern(512, 1));
  Save(dir + "in/sector1.bin", Pattern(513, 2));
  Save(dir + "in/games/big.dat", Pattern(100000, 3));
  Save(dir + "in/games/old/x.com", Pattern(3000, 4));
  FatDisc::MakeDisc(dir + "in", dir + "disc.img");
  const std::string img = dir + "disc.img";

  TToolResult list = RunTool("mdir -/ -b -i " + img + " ::");
  ASSERT_EQ(list.Status, 0) << list.Out;
  for (const char* path : {"::/README.TXT", "::/EMPTY", "::/SECTOR.BIN", "::/SECTOR1.BIN", "::/GAMES/BIG.DAT",
                           "::/GAMES/OLD/X.COM"})
    EXPECT_NE(list.Out.find(path), std::string::npos) << path << "\n" << list.Out;
  EXPECT_EQ(MtoolsRead(img, "README.TXT"), "hi\r\n");
  EXPECT_EQ(MtoolsRead(img, "EMPTY"), "");
  EXPECT_EQ(MtoolsRead(img, "SECTOR1.BIN"), Text(Pattern(513, 2)));
  EXPECT_EQ(MtoolsRead(img, "GAMES/BIG.DAT"), Text(Pattern(100000, 3)));
  EXPECT_EQ(MtoolsRead(img, "GAMES/OLD/X.COM"), Text(Pattern(3000, 4)));
  TToolResult check = RunTool("mdir -i " + img + " ::/GAMES/OLD");
  // The short name is shown padded to 8 characters, with the extension apart.
  EXPECT_NE(check.Out.find("X        COM"), std::string::npos) << check.Out;
}

TEST(FatDisc, FilesMtoolsWroteReadTheSameHere) {
  REQUIRE_MTOOLS();
  const std::string dir = MakeTempDir();
  const std::string img = dir + "m.img";
  for (bool hd : {true, false}) {
    // mformat makes a fresh image of the named size each pass, so the 1440 KB and 720 KB formats
    // are each read with their own layout.
    ASSERT_EQ(RunTool("mformat -C -i " + img + (hd ? " -f 1440 ::" : " -f 720 ::")).Status, 0);
    Save(dir + "a.txt", Pattern(70000, 5));
    Save(dir + "b.txt", Pattern(10, 6));
    ASSERT_EQ(RunTool("mmd -i " + img + " ::/SUB").Status, 0);
    ASSERT_EQ(RunTool("mcopy -i " + img + " " + dir + "a.txt ::/SUB/A.TXT").Status, 0);
    ASSERT_EQ(RunTool("mcopy -i " + img + " " + dir + "b.txt ::/B.TXT").Status, 0);
    ASSERT_EQ(RunTool("mdel -i " + img + " ::/B.TXT").Status, 0);  // a deleted entry is skipped
    ASSERT_EQ(RunTool("mcopy -i " + img + " " + dir + "b.txt ::/C.TXT").Status, 0);
    // The volume is built from the raw bytes of the image mtools wrote.
    TVolume v(ReadFileTo(img));
    std::vector<std::string> paths;
    for (const FatDisc::TFile& f : v.Files()) paths.push_back(f.Path + (f.Folder ? "/" : ""));
    // A folder comes before its contents, and the deleted B.TXT does not appear.
    EXPECT_EQ(paths, (std::vector<std::string>{"SUB/", "SUB/A.TXT", "C.TXT"}));
    // Lookups ignore case: "sub/a.txt" finds SUB/A.TXT.
    EXPECT_EQ(v.ReadFile("sub/a.txt"), Pattern(70000, 5));
    EXPECT_EQ(v.ReadFile("C.TXT"), Pattern(10, 6));
    EXPECT_THROW(v.ReadFile("B.TXT"), std::runtime_error);
  }
}

TEST(FatDisc, ADiscFilledToItsLastClusterAndNoFurther) {
  REQUIRE_MTOOLS();
  const std::string dir = MakeTempDir();
  TVolume v = TVolume::Blank();
  const uint32_t free = v.FreeBytes();
  v.AddFile("SMALL.TXT", Pattern(100, 7), 0);
  const std::vector<uint8_t> all = Pattern(free - 512, 8);
  // The 100-byte file takes one 512-byte cluster, so free - 512 bytes fill every remaining cluster
  // exactly, leaving no partial cluster.
  v.AddFile("ALL.BIN", all, 0);
  EXPECT_EQ(v.FreeBytes(), 0u);
  const std::vector<uint8_t> before = v.Sectors();
  try {
    v.AddFile("ONE.MOR", Pattern(1, 9), 0);
    FAIL() << "a file was added to a full disc";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("the disc is full"), std::string::npos) << e.what();
  }
  // The refused addition leaves the image byte for byte as it was.
  EXPECT_EQ(v.Sectors(), before);
  Save(dir + "full.img", v.Sectors());
  TToolResult r = RunTool("mdir -i " + dir + "full.img ::");
  EXPECT_NE(r.Out.find(" 0 bytes free"), std::string::npos) << r.Out;
  EXPECT_EQ(MtoolsRead(dir + "full.img", "ALL.BIN"), Text(all));
  // the last cluster holds the file's last bytes
  const std::vector<uint8_t>& s = v.Sectors();
  // The file's last 512 bytes sit in the disc's final sector, so the allocation reached the very
  // last cluster.
  EXPECT_EQ(std::vector<uint8_t>(s.end() - 512, s.end()), std::vector<uint8_t>(all.end() - 512, all.end()));
}

TEST(FatDisc, TheMainFolderHoldsAFixedNumberOfEntries) {
  TVolume v = TVolume::Blank();
  auto name = [](const char* prefix, int i) { return std::string(prefix).append(std::to_string(i)); };
  // The main folder holds 224 entries; the 225th is refused instead of grown.
  for (int i = 0; i < 224; i++) v.AddFile(name("F", i), {}, 0);
  EXPECT_THROW(v.AddFile("F224", {}, 0), std::runtime_error);
  v = TVolume::Blank();
  v.AddFolder("SUB", 0);
  // Forty entries plus the folder's own two take 42 * 32 = 1344 bytes, more than one 512-byte
  // cluster, so the subfolder has to grow.
  for (int i = 0; i < 40; i++) v.AddFile(name("SUB/F", i), {1}, 0);  // a folder grows
  EXPECT_EQ(v.Files().size(), 41u);
  EXPECT_EQ(v.ReadFile("SUB/F39"), std::vector<uint8_t>{1});
  // A name already present and a parent folder that does not exist are both refused.
  EXPECT_THROW(v.AddFile("SUB/F0", {}, 0), std::runtime_error);
  EXPECT_THROW(v.AddFile("NONE/F0", {}, 0), std::runtime_error);
}

TEST(FatDisc, DiscsThatAreNotFat12OrWhoseFatIsDamagedAreRefused) {
  const std::vector<uint8_t> good = TVolume::Blank().Sectors();
  struct TCase {
    const char* What;
    std::size_t At;
    uint8_t Value;
    const char* Message;
  } cases[] = {
      {"sector size", 12, 0x01, "not a PC-format (FAT12) disc"},
      {"no FATs", 16, 0, "not a PC-format (FAT12) disc"},
      {"media", 21, 0x12, "not a PC-format (FAT12) disc"},
      {"first FAT entry", 512, 0xF8, "damaged"},
      {"a cluster pointing past the disc", 512 + 3, 0xFF, "damaged"},
  };
  // The first FAT starts at byte 512 and takes 9 sectors, so the second copy starts at sector 10.
  const std::size_t secondFat = 10 * 512;
  for (const TCase& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.At] = c.Value;
    // In FAT12, cluster 2's entry is byte 3 plus the low nibble of byte 4: 0xFF and 0x0E give
    // 0xEFF, beyond the disc's clusters.
    if (std::strcmp(c.What, "a cluster pointing past the disc") == 0)
      bad[512 + 4] = 0x0E;  // cluster 2 -> 0xEFF
    // a damaged FAT is refused when its second copy is damaged too
    if (c.At >= 512) std::copy(bad.begin() + 512, bad.begin() + 512 + 9 * 512, bad.begin() + secondFat);
    try {
      TVolume v(bad);
      ADD_FAILURE() << c.What << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.What << ": " << e.what();
    }
  }
  // An image of the right size but with no boot sector data is refused.
  EXPECT_THROW(TVolume(std::vector<uint8_t>(1474560, 0)), std::runtime_error);
  // a chain running in a circle
  TVolume v = TVolume::Blank();
  v.AddFile("A", Pattern(1024, 1), 0);
  std::vector<uint8_t> loop = v.Sectors();
  // With the file's two clusters at 2 and 3, cluster 3's entry is the high nibble of byte 4 and
  // all of byte 5: 0x20 and 0x00 give 2, so the chain runs 2, 3, 2.
  loop[512 + 4] = 0x20;  // cluster 3 -> 2
  loop[512 + 5] = 0x00;
  // Opening the image succeeds; only following the file's chain throws.
  TVolume looped(loop);
  EXPECT_THROW(looped.ReadFile("A"), std::runtime_error);
}

TEST(FatDisc, HostNamesBecomeShortNamesOrAreRefused) {
  // Host names become upper-case 8.3 names; longer parts, a second dot, a leading dot, spaces,
  // '+', an empty name and non-ASCII letters are refused.
  EXPECT_EQ(FatDisc::ShortName("readme.txt"), "README.TXT");
  EXPECT_EQ(FatDisc::ShortName("Zork1"), "ZORK1");
  EXPECT_EQ(FatDisc::ShortName("a_b-c~1.$$$"), "A_B-C~1.$$$");
  for (const char* bad :
       {"toolongname.txt", "a.text", "a.b.c", ".profile", "sp ace", "plus+.txt", "", "é.txt"})
    EXPECT_THROW(FatDisc::ShortName(bad), std::runtime_error) << bad;
}

TEST(FatDisc, AFolderWithANameThatDoesNotFitWritesNoImage) {
  const std::string dir = MakeTempDir();
  std::filesystem::create_directories(dir + "in");
  Save(dir + "in/good.txt", {1});
  Save(dir + "in/much-too-long.txt", {1});
  Save(dir + "out.img", {7});
  EXPECT_THROW(FatDisc::MakeDisc(dir + "in", dir + "out.img"), std::runtime_error);
  // The failed build leaves the existing image with its single byte.
  EXPECT_EQ(Slurp(dir + "out.img"), "\x07");
  std::filesystem::remove(dir + "in/much-too-long.txt");
  // On a host that tells case apart these are two files, but both become GOOD.TXT on the disc.
  Save(dir + "in/GOOD.TXT", {2});  // two host names, one name on the disc
  EXPECT_THROW(FatDisc::MakeDisc(dir + "in", dir + "out.img"), std::runtime_error);
  EXPECT_THROW(FatDisc::MakeDisc(dir + "none", dir + "out.img"), std::runtime_error);
}

TEST(FatDisc, FilesTakenOutOfADiscKeepTheirContentAndRefuseToOverwrite) {
  const std::string dir = MakeTempDir();
  std::filesystem::create_directories(dir + "in/sub");
  Save(dir + "in/a.txt", Pattern(1234, 1));
  Save(dir + "in/sub/b.bin", Pattern(40000, 2));
  FatDisc::MakeDisc(dir + "in", dir + "disc.img");
  FatDisc::TExtraction got = FatDisc::ExtractDisc(dir + "disc.img", dir + "out");
  // Three written: the folder SUB and its two files.
  EXPECT_EQ(got.Written.size(), 3u);
  EXPECT_TRUE(got.Skipped.empty());
  EXPECT_TRUE(got.Note.empty());
  EXPECT_EQ(Slurp(dir + "out/A.TXT"), Text(Pattern(1234, 1)));
  EXPECT_EQ(Slurp(dir + "out/SUB/B.BIN"), Text(Pattern(40000, 2)));
  Save(dir + "out/SUB/B.BIN", {9});
  std::filesystem::remove(dir + "out/A.TXT");
  // B.BIN already exists, so the whole extraction is refused before writing, and the removed A.TXT
  // does not come back.
  EXPECT_THROW(FatDisc::ExtractDisc(dir + "disc.img", dir + "out"), std::runtime_error);
  EXPECT_FALSE(FileExists(dir + "out/A.TXT"));  // nothing written
  EXPECT_EQ(Slurp(dir + "out/SUB/B.BIN"), "\x09");
}

// A disc whose first FAT is damaged is read through its second copy, as the
// machine's firmware reads it, and the reader says so; a change writes both
// copies equal again.
TEST(FatDisc, ADamagedFirstFatIsReadThroughTheSecond) {
  TVolume v = TVolume::Blank();
  v.AddFile("A.TXT", Pattern(3000, 4), 0);
  std::vector<uint8_t> s = v.Sectors();
  const std::size_t fat1 = 512, fat2 = 10 * 512;
  // 0xF8 no longer matches the media byte, and cluster 2's entry becomes 0xE34, past the disc.
  s[fat1] = 0xF8;        // the first entry no longer names the media
  s[fat1 + 3] = 0x34;    // and cluster 2 points nowhere
  s[fat1 + 4] = 0x0E;
  TVolume read(s);
  EXPECT_NE(read.FirstFatNote().find("second copy"), std::string::npos) << read.FirstFatNote();
  EXPECT_EQ(read.ReadFile("A.TXT"), Pattern(3000, 4));
  read.AddFile("B.TXT", Pattern(100, 5), 0);
  const std::vector<uint8_t>& now = read.Sectors();
  // After a change the second FAT copy equals the first again.
  EXPECT_TRUE(std::equal(now.begin() + fat1, now.begin() + fat1 + 9 * 512, now.begin() + fat2));
  EXPECT_TRUE(TVolume(now).FirstFatNote().empty());
  EXPECT_TRUE(v.FirstFatNote().empty());
}

// The 11 bytes of a root directory entry's name, written over.
void RenameEntry(std::vector<uint8_t>& sectors, int entry, const std::string& name11) {
  ASSERT_EQ(name11.size(), 11u);
  // The root folder starts at sector 19 (boot sector plus two 9-sector FATs), with 32 bytes per
  // entry and the name in the first 11.
  std::memcpy(sectors.data() + 19 * 512 + 32 * entry, name11.data(), 11);
}

// Disc images come from anywhere: a name read from a disc never leads out of
// the folder the files are taken to, neither by itself nor through a link
// found there. Such files are skipped, each with a message.
TEST(FatDisc, NamesThatWouldLeaveTheFolderAreNotTakenOut) {
  const std::string dir = MakeTempDir();
  TVolume v = TVolume::Blank();
  v.AddFolder("X", 0);                      // entry 0
  v.AddFile("ESCAPE", Pattern(10, 1), 0);   // 1: "X/../../.PWN" once renamed
  v.AddFile("BACK", Pattern(10, 2), 0);     // 2: "A\B"
  v.AddFile("CTRL", Pattern(10, 3), 0);     // 3: a control character
  v.AddFolder("LINK", 0);                   // 4: a link to elsewhere in the target
  v.AddFile("LINK/IN.TXT", Pattern(10, 4), 0);
  v.AddFile("GOOD.TXT", Pattern(10, 5), 0);
  std::vector<uint8_t> s = v.Sectors();
  // 8 name bytes "X/../../" and extension "PWN" read as X/../../.PWN, which from out/X would reach
  // dir + ".PWN".
  RenameEntry(s, 1, "X/../../PWN");
  RenameEntry(s, 2, "A\\B        ");
  RenameEntry(s, 3, std::string("C\x01") + "         ");
  Save(dir + "evil.img", s);
  std::filesystem::create_directories(dir + "out");
  std::filesystem::create_directories(dir + "elsewhere");
  // The link is made before extracting, so writing LINK/IN.TXT would land in "elsewhere".
  std::filesystem::create_directory_symlink(dir + "elsewhere", dir + "out/LINK");
  FatDisc::TExtraction got = FatDisc::ExtractDisc(dir + "evil.img", dir + "out");
  EXPECT_EQ(Slurp(dir + "out/GOOD.TXT"), Text(Pattern(10, 5)));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "out/X"));
  EXPECT_FALSE(std::filesystem::exists(dir + ".PWN"));
  EXPECT_FALSE(std::filesystem::exists(dir + "elsewhere/IN.TXT"));
  EXPECT_EQ(std::filesystem::directory_iterator(dir + "elsewhere"), std::filesystem::directory_iterator());
  std::string said;
  for (const std::string& m : got.Skipped) said += m + "\n";
  // Five skipped: the three renamed files, the folder LINK and the file inside it.
  EXPECT_EQ(got.Skipped.size(), 5u) << said;  // the folder LINK too
  // The control character appears escaped in the message.
  for (const char* part : {"X/../../.PWN", "A\\B", "C\\x01", "LINK/IN.TXT"})
    EXPECT_NE(said.find(part), std::string::npos) << part << " in " << said;
  for (const FatDisc::TFile& f : got.Written) EXPECT_TRUE(f.Refused.empty()) << f.Path;
}

TEST(FatDisc, UnsafeNames) {
  // UnsafeName returns a reason for a refused name and an empty string for an accepted one; a 0xE5
  // first byte and ".PROFILE" are accepted here.
  for (const char* bad : {"", ".", "..", "..X", "../A", "A/B", "/ETC", "A\\B", "A\x01B", "A\x7F"})
    EXPECT_NE(FatDisc::UnsafeName(bad), "") << bad;
  for (const char* good : {"README.TXT", "A", ".PROFILE", "A..B", "$$$.SUB", "\xE5X.TXT"})
    EXPECT_EQ(FatDisc::UnsafeName(good), "") << good;
}

}  // namespace

// The tests' own consistency check (support/FatCheck.h), which the firmware
// tests trust: sound discs pass, each kind of damage is found.
TEST(FatDisc, TheConsistencyCheckPassesSoundDiscsAndFindsDamage) {
  TVolume v = TVolume::Blank();
  v.AddFolder("SUB", 0);
  v.AddFile("SUB/A.TXT", Pattern(600, 1), 0);
  v.AddFile("B.TXT", Pattern(10, 2), 0);
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(v.Sectors())), "");
  EXPECT_EQ(FatCheck::Text(FatCheck::Problems(TVolume::Blank(false).Sectors())), "");
  const std::size_t fat1 = 512, fat2 = 10 * 512, root = 19 * 512;
  struct TCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* found;
  };
  // Each case damages one copy of the sound image and expects the matching message.
  const TCase cases[] = {
      {"FAT copies differ", [&](std::vector<uint8_t>& s) { s[fat2 + 100] = 0x12; }, "FAT copy 2 differs"},
      {"a lost cluster", [&](std::vector<uint8_t>& s) { s[fat1 + 300] = s[fat2 + 300] = 0xFF; },
       "1 clusters marked used"},
      {"an entry behind the end", [&](std::vector<uint8_t>& s) { s[root] = 0; }, "B       TXT: entry behind"},
      {"a size the chain does not hold", [&](std::vector<uint8_t>& s) { s[root + 32 + 29] = 0x10; },
       "B       TXT: 4106 bytes in 1 clusters"},
      {"a name a PC cannot read", [&](std::vector<uint8_t>& s) { s[root + 32 + 1] = ':'; },
       "not a valid name"},
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> s = v.Sectors();
    c.damage(s);
    EXPECT_NE(FatCheck::Text(FatCheck::Problems(s)).find(c.found), std::string::npos)
        << c.what << ":\n"
        << FatCheck::Text(FatCheck::Problems(s));
  }
}
