// Disc images (reading, writing, write-back) and the drives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "devices/U_Unidad.h"
#include "core/U_Cfg.h"
#include "devices/U_ATA.h"
#include "devices/U_Ide.h"
#include "test_U_FDC_Helper.h"

namespace {

using namespace disctest;

std::unique_ptr<TDisco> Load(const std::vector<uint8_t>& img) { return LoadDisc(img.data(), img.size()); }

std::string LoadError(const std::vector<uint8_t>& img) {
  try {
    Load(img);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

std::size_t TrackCount(const std::vector<uint8_t>& img) { return img[48]; }

// ---------------------------------------------------------------- reading

TEST(DiscImage, RawImagesBySize) {
  struct Case {
    int n;
    uint8_t rate;
  } cases[] = {{9, 1}, {18, 2}};
  for (const Case& c : cases) {
    auto img = Raw(c.n);
    auto d = Load(img);
    EXPECT_EQ(d->ImageKind, 0);
    ASSERT_EQ(d->Sides.size(), 2u);
    ASSERT_EQ(d->Sides[1].size(), 80u);
    const TPista& t = d->Sides[1][79];
    ASSERT_EQ(t.Sectors.size(), static_cast<std::size_t>(c.n));
    EXPECT_EQ(t.DataRate, c.rate);
    EXPECT_EQ(t.RecordingMode, 2);
    EXPECT_EQ(t.Gap3, 108);
    const TSector& s = t.Sectors.back();
    EXPECT_EQ(s.C, 79);
    EXPECT_EQ(s.H, 1);
    EXPECT_EQ(s.R, c.n);
    EXPECT_EQ(s.N, 2);
    EXPECT_TRUE(std::equal(s.Data.begin(), s.Data.end(), img.end() - 512));
    EXPECT_EQ(DiscImage(*d), img);  // written back raw, byte for byte
  }
  for (std::size_t size : {std::size_t{737281}, std::size_t{737280 - 512}, std::size_t{0}, std::size_t{3}}) {
    std::vector<uint8_t> img(size, 0);
    EXPECT_NE(LoadError(img).find("not a disc image"), std::string::npos) << size;
  }
}

TEST(DiscImage, StandardImageSlotsStopAt6144Bytes) {
  ImgTrack t0 = PcTrack(0, 0, 2, 6), t1 = PcTrack(1, 0, 2, 6);
  for (ImgTrack* t : {&t0, &t1}) {
    t->SlotN = 6;
    for (auto& s : t->Sectors) s.Data.resize(6144);
  }
  auto img = Standard(2, 1, {t0, t1});
  ASSERT_EQ(img.size(), 256u + 2 * (256 + 2 * 6144));  // one block size for both tracks
  auto d = Load(img);
  ASSERT_EQ(d->Sides[0].size(), 2u);
  EXPECT_EQ(d->Sides[0][0].Sectors[1].Data, t0.Sectors[1].Data);
  EXPECT_EQ(d->Sides[0][1].Sectors[0].Data, t1.Sectors[0].Data);
  EXPECT_EQ(d->Sides[0][0].DataRate, 1);  // 2 sectors: 2 / 14 + 1
  EXPECT_EQ(d->Sides[0][0].RecordingMode, 2);
}

TEST(DiscImage, ExtendedImageKeepsEveryCopyOfAWeakSector) {
  ImgTrack t = PcTrack(0, 0, 2);
  t.Sectors[0].Data = Pattern(3 * 512, 5);
  t.DataRate = 2;
  t.RecordingMode = 1;
  auto d = Load(Extended(1, 1, {t}));
  EXPECT_EQ(d->Sides[0][0].Sectors[0].Size(), 1536);
  EXPECT_EQ(d->Sides[0][0].Sectors[0].Data, t.Sectors[0].Data);
  EXPECT_EQ(d->Sides[0][0].Sectors[1].Data, t.Sectors[1].Data);
  EXPECT_EQ(d->Sides[0][0].DataRate, 2);
  EXPECT_EQ(d->Sides[0][0].RecordingMode, 1);
}

TEST(DiscImage, TrailingEmptyTracksAreTrimmedAndTheWrittenHeaderShrinks) {
  std::vector<ImgTrack> blocks = {PcTrack(0, 0, 9), PcTrack(1, 0, 9)};
  for (int c = 2; c < 6; c++) blocks.push_back({c, 0, {}});
  auto img = Extended(6, 1, blocks);
  // the last block ends exactly at the end of the file: make it carry one
  // byte more so that all four empty blocks are read
  img.push_back(0);
  auto d = Load(img);
  EXPECT_EQ(d->Sides[0].size(), 2u);
  auto out = DiscImage(*d);
  EXPECT_EQ(TrackCount(out), 2u);
  EXPECT_EQ(out[52], (256 + 9 * 512) / 256);
  EXPECT_EQ(out[53], (256 + 9 * 512) / 256);
  EXPECT_EQ(out[54], 0);
}

TEST(DiscImage, GarbageBetweenTracksIsSkipped) {
  ImgTrack a = PcTrack(0, 0, 3), b = PcTrack(1, 0, 3), c = PcTrack(2, 0, 3);
  a.Sectors[2].Data.resize(300);  // data that do not end on a block boundary
  auto img = Extended(3, 1, {a});
  std::vector<uint8_t> garbage(256, 0x47);
  img.insert(img.end(), garbage.begin(), garbage.end());
  for (const ImgTrack* t : {&b, &c}) {
    auto blk = TrackBlock(*t, true);
    img.insert(img.end(), blk.begin(), blk.end());
  }
  auto d = Load(img);
  ASSERT_EQ(d->Sides[0].size(), 3u);
  EXPECT_EQ(d->Sides[0][0].Sectors[2].Data, a.Sectors[2].Data);
  EXPECT_EQ(d->Sides[0][1].Sectors[1].Data, b.Sectors[1].Data);
  EXPECT_EQ(d->Sides[0][2].Sectors[2].Data, c.Sectors[2].Data);
}

TEST(DiscImage, BadImagesAreRefused) {
  auto good = Extended(2, 2, {PcTrack(0, 0, 9), PcTrack(0, 1, 9), PcTrack(1, 0, 9)});
  struct Case {
    const char* name;
    std::size_t offset;  // byte changed, or the new size
    int value;           // -1: truncate at offset
    const char* error;
  } cases[] = {
      {"track beyond the header's count", 256 + 16, 2, "names track 2 of side 0"},
      {"side beyond the header's count", 256 + 17, 2, "side 2"},
      {"more sectors than a block holds", 256 + 21, 30, "lists 30 sectors"},
      {"header cut short", 100, -1, "cut short"},
  };
  for (const Case& c : cases) {
    auto img = good;
    if (c.value < 0)
      img.resize(c.offset);
    else
      img[c.offset] = static_cast<uint8_t>(c.value);
    EXPECT_NE(LoadError(img).find(c.error), std::string::npos) << c.name << ": " << LoadError(img);
  }
  std::vector<uint8_t> huge(MaxDiscImageBytes + 1, 0);
  EXPECT_NE(LoadError(huge).find("too large"), std::string::npos);
}

// A copy cut short loads with what it holds and says how much is missing.
TEST(DiscImage, ACopyCutShortLoadsWhatItHoldsAndSaysWhatIsMissing) {
  auto good = Extended(2, 2, {PcTrack(0, 0, 9), PcTrack(0, 1, 9), PcTrack(1, 0, 9)});
  auto standard = Standard(2, 1, {PcTrack(0, 0, 9), PcTrack(1, 0, 9)});
  EXPECT_EQ(Load(good)->Damage, "");
  EXPECT_EQ(Load(standard)->Damage, "");
  struct Case {
    const char* name;
    const std::vector<uint8_t>& image;
    std::size_t cut;  // bytes taken off the end
    std::size_t tracks;  // tracks of side 0 left
  } cases[] = {
      {"inside the last sector's data", good, 1000, 2},
      {"all but the header (an empty disc)", good, good.size() - 256, 0},
      {"inside a track information block", good, good.size() - 356, 0},
      {"standard image inside its last track", standard, 1000, 2},
  };
  for (const Case& c : cases) {
    auto img = c.image;
    img.resize(img.size() - c.cut);
    auto d = Load(img);
    EXPECT_EQ(d->Damage, "the file is cut short, " + std::to_string(c.cut) + " bytes are missing") << c.name;
    EXPECT_EQ(d->Sides.empty() ? 0 : d->Sides[0].size(), c.tracks) << c.name;
  }
  // the sectors the file ends in are short: they read zeros after their data
  auto img = good;
  img.resize(good.size() - 1000);
  auto d = Load(img);
  const auto& sectors = d->Sides[0][1].Sectors;
  EXPECT_EQ(sectors[8].Data.size(), 0u);
  EXPECT_EQ(sectors[7].Data.size(), 24u);
  EXPECT_EQ(sectors[6].Data.size(), 512u);
}

// The sector sizes an image names never make its disc much larger than the
// file: a sector holds at most what the file supplies for it.
TEST(DiscImage, MemoryForADiscStaysNearItsFilesSize) {
  auto stored = [](const TDisco& d) {
    std::size_t n = 0;
    for (const auto& side : d.Sides)
      for (const TPista& t : side)
        for (const TSector& s : t.Sectors) n += s.Data.size();
    return n;
  };
  // a standard image whose sectors claim 6144 bytes in slots of 128
  ImgTrack t{0, 0, {}};
  for (int r = 1; r <= 29; r++) t.Sectors.push_back({0, 0, static_cast<uint8_t>(r), 6, Pattern(128, 1)});
  t.SlotN = 0;
  std::vector<ImgTrack> tracks;
  for (int c = 0; c < 40; c++) {
    t.Track = c;
    tracks.push_back(t);
  }
  auto standard = Standard(40, 1, tracks);
  auto d = Load(standard);
  EXPECT_LE(stored(*d), standard.size());
  EXPECT_EQ(d->Sides[0][3].Sectors[2].Data, Pattern(128, 1));
  // an extended image whose sectors claim 65535 bytes each, cut short
  ImgTrack e{0, 0, {}};
  for (int r = 1; r <= 29; r++) e.Sectors.push_back({0, 0, static_cast<uint8_t>(r), 7, Pattern(300, 2)});
  auto extended = DiscBlock(true, 1, 1);
  auto blk = TrackBlock(e, true);
  for (int i = 0; i < 29; i++) blk[24 + 8 * i + 6] = blk[24 + 8 * i + 7] = 0xFF;
  extended.insert(extended.end(), blk.begin(), blk.end());
  d = Load(extended);
  EXPECT_LE(stored(*d), extended.size());
  EXPECT_NE(d->Damage, "");
  // a sector that names no data at all
  ImgTrack z = PcTrack(0, 0, 3);
  z.Sectors[1].Data.clear();
  d = Load(Extended(1, 1, {z}));
  EXPECT_TRUE(d->Sides[0][0].Sectors[1].Data.empty());
  EXPECT_EQ(d->Sides[0][0].Sectors[2].Data, z.Sectors[2].Data);
}

TEST(DiscImage, StreamsAndFilesGiveTheSameDisc) {
  auto img = Extended(1, 1, {PcTrack(0, 0, 4)});
  std::istringstream in(std::string(img.begin(), img.end()));
  auto a = LoadDisc(in);
  std::ostringstream out;
  SaveDisc(*a, out);
  std::string s = out.str();
  auto b = Load(std::vector<uint8_t>(s.begin(), s.end()));
  EXPECT_EQ(b->Sides[0][0].Sectors[3].Data, a->Sides[0][0].Sectors[3].Data);
  EXPECT_TRUE(a->FileName.empty());
}

TEST(DiscImage, LoadErrorsNameTheFileAndTheReason) {
  PrepareMachine();
  std::string path = WriteFile("odd.img", std::vector<uint8_t>(1000, 0));
  try {
    LoadDiscFile(path);
    FAIL();
  } catch (const std::runtime_error& e) {
    std::string m = e.what();
    EXPECT_NE(m.find(path), std::string::npos) << m;
    EXPECT_NE(m.find("1000 bytes"), std::string::npos) << m;
  }
  for (std::string name : {ProgramDir + "missing.dsk", ProgramDir}) {  // a folder is no image either
    try {
      LoadDiscFile(name);
      FAIL() << name;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

// ---------------------------------------------------------------- writing

TEST(DiscImage, ExtendedWriterLayout) {
  TDisco d;
  d.Sides.resize(2);
  d.Sides[0].resize(2);
  d.Sides[1].resize(1);
  d.Sides[0][1].Sectors.push_back({1, 0, 1, 2, 0x20, 0x40, Pattern(512, 1)});
  d.Sides[0][1].Sectors.push_back({1, 0, 2, 3, 0, 0, Pattern(100, 2)});
  d.Sides[0][1].DataRate = 2;
  auto out = DiscImage(d);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 34), "EXTENDED CPC DSK File\r\nDisk-Info\r\n");
  EXPECT_EQ(std::string(out.begin() + 34, out.begin() + 48), "Brenmarquistol");
  EXPECT_EQ(out[48], 2);
  EXPECT_EQ(out[49], 2);
  EXPECT_EQ(out[50], 0);
  // entries: t0s0, t0s1, t1s0, t1s1 (side 1 has no track 1)
  EXPECT_EQ(out[52], 1);
  EXPECT_EQ(out[53], 1);
  EXPECT_EQ(out[54], (256 + 612 + 255) / 256);
  EXPECT_EQ(out[55], 0);
  const uint8_t* blk = out.data() + 256 + 2 * 256;
  EXPECT_EQ(std::string(blk, blk + 12), "Track-Info\r\n");
  EXPECT_EQ(blk[16], 1);
  EXPECT_EQ(blk[17], 0);
  EXPECT_EQ(blk[18], 2);
  EXPECT_EQ(blk[20], 3);  // the largest N
  EXPECT_EQ(blk[21], 2);
  EXPECT_EQ(blk[24 + 4], 0x20);
  EXPECT_EQ(blk[32 + 6] | blk[32 + 7] << 8, 100);
  EXPECT_EQ(out.size(), 256u + 512 + 1024);
  auto back = Load(out);
  EXPECT_EQ(back->Sides[0][1].Sectors[1].Data, d.Sides[0][1].Sectors[1].Data);
  EXPECT_EQ(NewDiscImage().size(), 256u);
  EXPECT_EQ(NewDiscImage()[48], 0);
}

// The search for the next track block goes back to the block boundary below
// the end of the sector data; a sector holding a copy of a track information
// block there (a disc image kept on a disc, a text starting "Track") must not
// be taken for the next track when the image is read back.
TEST(DiscImage, ATrackBlockInsideSectorDataIsNotTakenForTheNextTrack) {
  TDisco d;
  d.Sides.resize(1);
  d.Sides[0].resize(2);
  // 256 + 128 bytes of data: the data end half way into a block, and the
  // second sector starts on the block boundary below that end
  const std::vector<uint8_t> copy = TrackBlock(PcTrack(0, 0, 0), true);
  d.Sides[0][0].Sectors.push_back({0, 0, 1, 1, 0, 0, Pattern(256, 1)});
  d.Sides[0][0].Sectors.push_back({0, 0, 2, 0, 0, 0, std::vector<uint8_t>(copy.begin(), copy.begin() + 128)});
  d.Sides[0][1].Sectors.push_back({1, 0, 1, 2, 0, 0, Pattern(512, 2)});
  for (auto& t : d.Sides[0]) t.DataRate = t.RecordingMode = 2;
  auto back = Load(DiscImage(d));
  EXPECT_EQ(back->Damage, "");
  ASSERT_EQ(back->Sides.size(), 1u);
  ASSERT_EQ(back->Sides[0].size(), 2u);
  for (int t = 0; t < 2; t++) {
    ASSERT_EQ(back->Sides[0][t].Sectors.size(), d.Sides[0][t].Sectors.size()) << "track " << t;
    for (std::size_t i = 0; i < d.Sides[0][t].Sectors.size(); i++)
      EXPECT_EQ(back->Sides[0][t].Sectors[i].Data, d.Sides[0][t].Sectors[i].Data) << "track " << t;
  }
}

TEST(DiscImage, WritersRefuseWhatTheirFormatCannotHold) {
  TDisco big;
  big.Sides.assign(2, std::vector<TPista>(103));
  big.Sides[1][102].Sectors.push_back({102, 1, 1, 2, 0, 0, Pattern(512, 1)});
  EXPECT_THROW(DiscImage(big), std::runtime_error);  // 206 track entries
  TDisco crowded;
  crowded.Sides.assign(1, std::vector<TPista>(1));
  crowded.Sides[0][0].Sectors.resize(30);
  EXPECT_THROW(DiscImage(crowded), std::runtime_error);
}

// A raw image stores sectors 1 to n of 512 bytes on each of 2 x 80 tracks,
// in the order of their numbers whatever order a track was formatted in; a
// disc of another layout is refused for its file and stored extended in a
// snapshot.
TEST(DiscImage, RawImagesHoldSectorsByNumber) {
  auto img = Raw(9);
  auto d = Load(img);
  std::vector<TSector>& t = d->Sides[1][5].Sectors;
  const uint8_t order[9] = {1, 6, 2, 7, 3, 8, 4, 9, 5};
  std::vector<TSector> interleaved;
  for (uint8_t r : order) interleaved.push_back(t[r - 1]);
  t = interleaved;
  EXPECT_EQ(DiscFileImage(*d), img);
  EXPECT_EQ(DiscImage(*d), img);

  struct Case {
    const char* name;
    void (*change)(TDisco&);
  } cases[] = {
      {"formatted beyond cylinder 79",
       [](TDisco& x) {
         x.Sides[0].emplace_back();
         x.Sides[0].back().Sectors = x.Sides[0][0].Sectors;
       }},
      {"a sector number twice", [](TDisco& x) { x.Sides[0][3].Sectors[4].R = 5 + 1; }},
      {"sectors numbered from 0", [](TDisco& x) { for (auto& s : x.Sides[1][2].Sectors) s.R--; }},
      {"sectors of 1024 bytes",
       [](TDisco& x) {
         for (auto& s : x.Sides[0][7].Sectors) s.N = 3, s.Data.resize(1024);
       }},
      {"a track with 8 sectors", [](TDisco& x) { x.Sides[1][79].Sectors.pop_back(); }},
  };
  for (const Case& c : cases) {
    auto x = Load(img);
    c.change(*x);
    try {
      DiscFileImage(*x);
      ADD_FAILURE() << c.name;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("raw image stores sectors 1 to 9"), std::string::npos) << e.what();
    }
    auto snap = DiscImage(*x);
    EXPECT_EQ(std::string(snap.begin(), snap.begin() + 8), "EXTENDED") << c.name;
  }
}

// A standard image is written back standard when that format holds the
// disc, else extended.
TEST(DiscImage, StandardImagesStayStandardWhenTheyCan) {
  auto img = Standard(2, 2, {PcTrack(0, 0, 9), PcTrack(0, 1, 9), PcTrack(1, 0, 9), PcTrack(1, 1, 9)});
  auto d = Load(img);
  EXPECT_EQ(d->ImageKind, ImageStandard);
  d->Sides[1][1].Sectors[4].Data.assign(512, 0x42);
  auto out = DiscFileImage(*d);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "MV -");
  EXPECT_EQ(out.size(), img.size());
  auto back = Load(out);
  EXPECT_EQ(back->Damage, "");
  EXPECT_EQ(back->ImageKind, ImageStandard);
  for (int s = 0; s < 2; s++)
    for (int t = 0; t < 2; t++)
      for (int r = 0; r < 9; r++) {
        EXPECT_EQ(back->Sides[s][t].Sectors[r].Data, d->Sides[s][t].Sectors[r].Data);
        EXPECT_EQ(back->Sides[s][t].Sectors[r].R, d->Sides[s][t].Sectors[r].R);
      }
  // a weak sector (several copies) has no place in a standard image
  d->Sides[0][1].Sectors[0].Data = Pattern(1024, 3);
  out = DiscFileImage(*d);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 8), "EXTENDED");
  EXPECT_EQ(Load(out)->Sides[0][1].Sectors[0].Data, Pattern(1024, 3));
}

// A copy-protected disc may end with a track of ID-only sectors (declared
// size 0): its track block is the information block alone and ends exactly
// at the end of the file. It counts, read and written back.
TEST(DiscImage, ALastTrackOfIdOnlySectorsIsKept) {
  ImgTrack idOnly{1, 0, {}};
  for (uint8_t r = 1; r <= 5; r++) idOnly.Sectors.push_back({1, 0, r, 2, {}});
  auto img = Extended(2, 1, {PcTrack(0, 0, 9), idOnly});
  ASSERT_EQ(img.size() % 256, 0u);
  auto disc = Load(img);
  ASSERT_EQ(disc->Sides[0].size(), 2u);
  ASSERT_EQ(disc->Sides[0][1].Sectors.size(), 5u);
  EXPECT_EQ(disc->Sides[0][1].Sectors[4].R, 5);
  EXPECT_TRUE(disc->Sides[0][1].Sectors[4].Data.empty());
  EXPECT_TRUE(disc->Damage.empty());
  auto again = Load(DiscImage(*disc));
  ASSERT_EQ(again->Sides[0].size(), 2u);
  EXPECT_EQ(again->Sides[0][1].Sectors.size(), 5u);
}

// The largest disc p16 can write loads again.
TEST(DiscImage, TheLargestImageWrittenLoadsAgain) {
  TDisco big;
  big.Sides.assign(2, std::vector<TPista>(102));
  for (auto& side : big.Sides)
    for (TPista& t : side) t.Sectors.assign(10, TSector{0, 0, 1, 6, 0, 0, std::vector<uint8_t>(6500, 0xE5)});
  auto out = DiscImage(big);
  EXPECT_GT(out.size(), 2u << 20);
  EXPECT_LE(out.size(), MaxDiscImageBytes);
  EXPECT_EQ(Load(out)->Sides[1][101].Sectors[9].Data.size(), 6500u);
}

// ---------------------------------------------------------------- drives

class DriveTest : public DiscTest {};

TEST_F(DriveTest, WriteBackFollowsDumpAndKeepsTheImagesFormat) {
  auto img = Standard(1, 1, {PcTrack(0, 0, 9)});
  for (bool dump : {false, true}) {
    std::string path = WriteFile(dump ? "on.dsk" : "off.dsk", img);
    CfgEMU.Sync_A = dump;
    InsertDisc(0, path);
    Drives[0].Disc->Sides[0][0].Sectors[0].Data.assign(512, 0x77);
    Drives[0].Disc->Modified = true;
    EjectDisc(0);
    EXPECT_FALSE(Drives[0].Disc);
    auto now = ReadFile(path);
    if (!dump) {
      EXPECT_EQ(now, img);
    } else {
      EXPECT_EQ(std::string(now.begin(), now.begin() + 4), "MV -");
      EXPECT_EQ(std::string(now.begin() + 34, now.begin() + 48), "Brenmarquistol");
      EXPECT_EQ(Load(now)->Sides[0][0].Sectors[0].Data, std::vector<uint8_t>(512, 0x77));
    }
  }
  // without changes nothing is written
  std::string path = WriteFile("same.dsk", img);
  InsertDisc(0, path);
  EjectDisc(0);
  EXPECT_EQ(ReadFile(path), img);
}

TEST_F(DriveTest, InsertingTheSameFileDoesNothingAnotherEjectsFirst) {
  CfgEMU.Sync_A = true;
  std::string a = WriteFile("a.dsk", Extended(1, 1, {PcTrack(0, 0, 9)}));
  std::string b = WriteFile("b.dsk", Extended(1, 1, {PcTrack(0, 0, 2)}));
  InsertDisc(0, a);
  TDisco* first = Drives[0].Disc.get();
  first->Sides[0][0].Sectors[0].Data.assign(512, 0x31);
  first->Modified = true;
  InsertDisc(0, a);
  EXPECT_EQ(Drives[0].Disc.get(), first);
  std::filesystem::create_symlink(a, ProgramDir + "a-link.dsk");
  InsertDisc(0, ProgramDir + "a-link.dsk");  // the same file by another name
  EXPECT_EQ(Drives[0].Disc.get(), first);
  InsertDisc(0, b);
  EXPECT_EQ(Drives[0].Disc->FileName, b);
  EXPECT_EQ(Load(ReadFile(a))->Sides[0][0].Sectors[0].Data, std::vector<uint8_t>(512, 0x31));
}

// A file that is not a disc image leaves the disc that is in the drive
// there, changes and all (with Dump off they live only in memory).
TEST_F(DriveTest, AFailedInsertKeepsTheDiscInTheDrive) {
  InsertImage(0, Extended(1, 1, {PcTrack(0, 0, 9)}), "a.dsk");
  TDisco* disc = Drives[0].Disc.get();
  disc->Sides[0][0].Sectors[0].Data.assign(512, 0x31);
  disc->Modified = true;
  for (std::string bad : {WriteFile("bad.img", std::vector<uint8_t>(10, 1)), ProgramDir + "missing.dsk"}) {
    EXPECT_THROW(InsertDisc(0, bad), std::runtime_error) << bad;
    ASSERT_EQ(Drives[0].Disc.get(), disc) << bad;
    EXPECT_TRUE(disc->Modified);
  }
  // a disc that cannot be written back stays, and the new one is not taken
  CfgEMU.Sync_A = true;
  ApplyDriveOptions();
  disc->FileName = ProgramDir + "gone/a.dsk";
  EXPECT_THROW(InsertDisc(0, WriteFile("b.dsk", Extended(1, 1, {PcTrack(0, 0, 2)}))), std::runtime_error);
  EXPECT_EQ(Drives[0].Disc.get(), disc);
  CfgEMU.Sync_A = false;
  ApplyDriveOptions();
  EjectDisc(0);
}

// One file in both drives would have two copies written back over each
// other: the second drive refuses it, however the file is named.
TEST_F(DriveTest, AFileInOneDriveIsRefusedByTheOther) {
  CfgEMU.Sync_A = CfgEMU.Sync_B = true;
  auto img = Extended(1, 1, {PcTrack(0, 0, 9)});
  std::string path = WriteFile("both.dsk", img);
  std::filesystem::create_symlink(path, ProgramDir + "link.dsk");
  InsertDisc(0, path);
  for (std::string name : {path, ProgramDir + "link.dsk", ProgramDir + "./both.dsk"}) {
    try {
      InsertDisc(1, name);
      ADD_FAILURE() << name;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("already in drive A"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Drives[1].Disc) << name;
    EXPECT_THROW(NewDisc(1, name), std::runtime_error) << name;
  }
  EXPECT_EQ(ReadFile(path), img);  // New did not replace it
  EjectDisc(0);
  InsertDisc(1, ProgramDir + "link.dsk");
  EXPECT_TRUE(Drives[1].Disc);
}

// An image file that may not be written goes in write-protected: the
// machine's writes are refused, and the file is never replaced.
TEST_F(DriveTest, AReadOnlyFileIsInsertedWriteProtected) {
  CfgEMU.Sync_A = true;
  auto img = Extended(1, 1, {PcTrack(0, 0, 9)});
  std::string path = WriteFile("ro.dsk", img);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  InsertDisc(0, path);
  EXPECT_TRUE(Drives[0].Disc->ReadOnlyFile);
  EXPECT_TRUE(Drives[0].Protected);
  EXPECT_EQ(FdcST3(0x00) & 0x40, 0x40);
  ApplyDriveOptions();  // "RO" off in the settings does not lift it
  EXPECT_TRUE(Drives[0].Protected);
  SpinUp();
  WritePort(0x1F, 0);
  Send({0x45, 0x00, 0, 0, 1, 2, 1, 0x2A, 0xFF});
  EXPECT_EQ(Results()[1], 0x02);
  EjectDisc(0);
  EXPECT_EQ(ReadFile(path), img);
  EXPECT_FALSE(Drives[0].Protected);  // the drive's own setting again
  InsertImage(0, img, "rw.dsk");
  EXPECT_FALSE(Drives[0].Protected);
}

// The bridge's error report, kept for the test.
struct TErrorsGUI : TGUI {
  std::vector<std::string> Errors;
  void PostError(const std::string& text) override { Errors.push_back(text); }
};

// A copy cut short goes in with what it holds, and the user is told.
TEST_F(DriveTest, ADamagedImageGoesInAndTheUserIsTold) {
  TErrorsGUI gui;
  SetGUI(&gui);
  auto img = Extended(2, 1, {PcTrack(0, 0, 9), PcTrack(1, 0, 9)});
  img.resize(img.size() - 700);
  std::string path = WriteFile("cut.dsk", img);
  InsertDisc(0, path);
  InsertImage(1, Extended(1, 1, {PcTrack(0, 0, 9)}), "whole.dsk");
  SetGUI(nullptr);
  ASSERT_TRUE(Drives[0].Disc);
  ASSERT_EQ(gui.Errors.size(), 1u);
  EXPECT_NE(gui.Errors[0].find(path), std::string::npos) << gui.Errors[0];
  EXPECT_NE(gui.Errors[0].find("damaged"), std::string::npos) << gui.Errors[0];
  EXPECT_NE(gui.Errors[0].find("700 bytes are missing"), std::string::npos) << gui.Errors[0];
}

// A raw disc formatted with interleaved sector numbers is written back with
// each track's sectors in the order of their numbers, and reads back the
// same; a layout a raw image cannot hold is refused, the disc kept.
TEST_F(DriveTest, RawWriteBackOfInterleavedSectors) {
  CfgEMU.Sync_A = true;
  std::string path = WriteFile("inter.img", Raw(9));
  InsertDisc(0, path);
  SpinUp();
  WritePort(0x1F, 2);  // 250 kbit/s
  Send({0x0F, 0x00, 2});  // cylinder 2
  Advance(100 * Ms);
  Send({0x08});
  Results();
  const uint8_t order[9] = {1, 6, 2, 7, 3, 8, 4, 9, 5};
  Send({0x4D, 0x04, 2, 9, 0x54, 0xE5});
  for (uint8_t r : order) WriteTransfer({2, 1, r, 2});
  ASSERT_EQ(Results()[1], 0x80);
  std::vector<std::vector<uint8_t>> written;
  for (uint8_t r = 1; r <= 9; r++) {
    written.push_back(Pattern(512, static_cast<uint8_t>(0x40 + r)));
    Send({0x45, 0x04, 2, 1, r, 2, r, 0x2A, 0xFF});
    WriteTransfer(written.back());
    ASSERT_EQ(Results()[0], 0x04);
  }
  EjectDisc(0);
  auto file = ReadFile(path);
  ASSERT_EQ(file.size(), 737280u);
  for (int r = 1; r <= 9; r++) {
    std::size_t at = ((2 * 2 + 1) * 9 + (r - 1)) * 512;
    EXPECT_TRUE(std::equal(written[r - 1].begin(), written[r - 1].end(), file.begin() + at)) << "sector " << r;
  }
  // read back through the controller
  InsertDisc(0, path);
  Advance(200 * Ms + 16);
  for (uint8_t r : {2, 3, 9}) {
    Send({0x46, 0x04, 2, 1, r, 2, r, 0x2A, 0xFF});
    EXPECT_EQ(ReadTransfer(), written[r - 1]) << int(r);
    Results();
  }
  // 10 sectors on a track (with gaps small enough to fit a turn): refused,
  // the disc and the file kept
  Send({0x4D, 0x04, 2, 10, 0x20, 0xE5});
  for (uint8_t r = 1; r <= 10; r++) WriteTransfer({2, 1, r, 2});
  Results();
  EXPECT_THROW(EjectDisc(0), std::runtime_error);
  EXPECT_TRUE(Drives[0].Disc);
  EXPECT_EQ(ReadFile(path), file);
  CfgEMU.Sync_A = false;
  ApplyDriveOptions();
  EjectDisc(0);
}

// Only a disc whose content changed is written back.
TEST_F(DriveTest, ADiscIsWrittenBackOnlyWhenItChanged) {
  CfgEMU.Sync_A = true;
  auto img = Standard(1, 2, {PcTrack(0, 0, 9), PcTrack(0, 1, 9)});
  std::string path = WriteFile("std.dsk", img);
  InsertDisc(0, path);
  SpinUp();
  WritePort(0x1F, 2);
  Send({0x45, 0x00, 0, 0, 11, 2, 11, 0x2A, 0xFF});  // no such sector
  Advance(5 * Ms);
  EXPECT_EQ(Results()[1], 0x84);
  EjectDisc(0);
  EXPECT_EQ(ReadFile(path), img);
}

TEST_F(DriveTest, AFailedWriteBackKeepsTheDiscInItsDrive) {
  CfgEMU.Sync_A = true;
  InsertImage(0, Extended(1, 1, {PcTrack(0, 0, 9)}), "keep.dsk");
  Drives[0].Disc->FileName = ProgramDir + "gone/keep.dsk";  // its folder no longer exists
  Drives[0].Disc->Modified = true;
  try {
    EjectDisc(0);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("gone/keep.dsk"), std::string::npos) << e.what();
  }
  ASSERT_TRUE(Drives[0].Disc);
  // a power-on writes changed discs back before it touches the machine: it
  // fails and the disc stays
  EXPECT_THROW(PowerOn(), std::runtime_error);
  ASSERT_TRUE(Drives[0].Disc);
  std::filesystem::create_directory(ProgramDir + "gone");
  EjectDisc(0);
  EXPECT_FALSE(Drives[0].Disc);
  EXPECT_TRUE(Load(ReadFile(ProgramDir + "gone/keep.dsk")));
}

TEST_F(DriveTest, ReadyTwoHundredMillisecondsAfterTheMotorStarts) {
  InsertImage(1, Extended(1, 1, {PcTrack(0, 0, 9)}));
  SetMotor(true);
  Advance(3200000 - 8);
  EXPECT_FALSE(Drives[1].Ready);
  EXPECT_FALSE(Drives[0].Ready);
  Advance(16);  // the due time is rounded to 4 T-states, the drive number added
  EXPECT_TRUE(Drives[1].Ready);
  EXPECT_FALSE(Drives[0].Ready);  // no disc
  SetMotor(false);
  EXPECT_FALSE(Drives[1].Ready);
  EXPECT_TRUE(Drives[1].WasReady);
}

TEST_F(DriveTest, FastLoadFollowsTheMotor) {
  CfgEMU.Fast_Floppy = true;
  SetMotor(true);
  EXPECT_TRUE(FastMode);
  SetMotor(false);
  EXPECT_FALSE(FastMode);
  CfgEMU.Fast_Floppy = false;
  SetMotor(true);
  EXPECT_FALSE(FastMode);
}

TEST_F(DriveTest, PowerOnLeavesBothDrivesEmptyAndWritesChangesBack) {
  CfgEMU.Sync_B = true;
  std::string path = WriteFile("b.dsk", Extended(1, 1, {PcTrack(0, 0, 9)}));
  InsertDisc(1, path);
  InsertImage(0, Raw(18), "a.img");
  Drives[1].Disc->Sides[0][0].Sectors.pop_back();
  Drives[1].Disc->Modified = true;
  CfgPCW.Drv_B = 0;
  PowerOn();
  EXPECT_FALSE(Drives[0].Disc);
  EXPECT_FALSE(Drives[1].Disc);
  EXPECT_FALSE(Drives[1].Present);
  EXPECT_EQ(Drives[1].Heads, 0);
  EXPECT_EQ(Load(ReadFile(path))->Sides[0][0].Sectors.size(), 8u);
}

TEST_F(DriveTest, NewDiscAndSnapshotDiscs) {
  CfgEMU.Sync_A = true;
  CfgEMU.Prot_A = true;
  std::string path = ProgramDir + "fresh.dsk";
  NewDisc(0, path);
  EXPECT_EQ(ReadFile(path), NewDiscImage());
  ASSERT_TRUE(Drives[0].Disc);
  EXPECT_TRUE(Drives[0].Disc->Sides.empty());
  EXPECT_TRUE(Drives[0].Disc->WriteBack);
  EXPECT_TRUE(Drives[0].Protected);
  // a disc from a snapshot has no file and is never written back
  PlaceDisc(0, Load(Raw(9)));
  EXPECT_TRUE(Drives[0].Disc->FileName.empty());
  EXPECT_FALSE(Drives[0].Disc->WriteBack);
  Drives[0].Disc->Modified = true;
  ApplyDriveOptions();
  EXPECT_FALSE(Drives[0].Disc->WriteBack);
  EXPECT_NO_THROW(EjectDisc(0));
  EXPECT_THROW(InsertDisc(4, path), std::runtime_error);
}

// The disc controller's writes survive eject and reinsertion with "Dump" on
// and are lost with it off.
TEST_F(DriveTest, WrittenSectorsSurviveReinsertionOnlyWithDump) {
  auto img = Raw(18);
  for (bool dump : {true, false}) {
    CfgEMU.Sync_A = dump;
    std::string path = WriteFile(dump ? "dump.img" : "nodump.img", img);
    InsertDisc(0, path);
    SpinUp();  // also 500 kbit/s
    auto data = Pattern(512, 0xC3);
    Send({0x45, 0x00, 0, 0, 7, 2, 7, 0x1B, 0xFF});
    WriteTransfer(data);
    ASSERT_EQ(Results()[0], 0x00);
    EjectDisc(0);
    InsertDisc(0, path);
    Advance(200 * Ms + 16);
    Send({0x46, 0x00, 0, 0, 7, 2, 7, 0x1B, 0xFF});
    auto back = ReadTransfer();
    Results();
    EXPECT_EQ(back == data, dump);
    EXPECT_EQ(ReadFile(path).size(), img.size());  // still a raw image
    EjectDisc(0);
  }
}

// ---------------------------------------------------------------- two p16s, one file

// Another p16 holding a file: a lock taken through an open file description
// of its own (a lock of this process on another description conflicts as
// another process's would).
struct TOtherHolder {
  int Fd = -1;
  explicit TOtherHolder(const std::string& file) {
    Fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(Fd, 0) << file;
    EXPECT_EQ(::flock(Fd, LOCK_EX | LOCK_NB), 0) << file;
  }
  ~TOtherHolder() { ::close(Fd); }
};

// Whether some other description can lock the file now.
bool Lockable(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// A disc to be written back has its file locked while it is in the drive,
// across its own write-backs (the file is replaced, the lock moves with it);
// a disc that is not to be written back leaves the file free.
TEST_F(DriveTest, ADiscToBeWrittenBackKeepsItsFileLocked) {
  auto img = Extended(1, 1, {PcTrack(0, 0, 9)});
  std::string path = WriteFile("locked.dsk", img);
  InsertDisc(0, path);
  EXPECT_TRUE(Lockable(path));  // Dump off
  CfgEMU.Sync_A = true;
  ApplyDriveOptions();
  EXPECT_FALSE(Lockable(path));
  Drives[0].Disc->Sides[0][0].Sectors[0].Data.assign(512, 0x5A);
  Drives[0].Disc->Modified = true;
  WriteBackDiscs();  // written back, still in the drive
  EXPECT_EQ(Load(ReadFile(path))->Sides[0][0].Sectors[0].Data[0], 0x5A);
  EXPECT_FALSE(Lockable(path));
  CfgEMU.Sync_A = false;
  ApplyDriveOptions();
  EXPECT_TRUE(Lockable(path));
  CfgEMU.Sync_A = true;
  ApplyDriveOptions();
  EjectDisc(0);
  EXPECT_TRUE(Lockable(path));
}

// A second p16 that would write back a disc the first one writes back gets
// it write-protected, is told which process holds it, and never writes it.
TEST_F(DriveTest, ADiscAnotherProcessWritesBackGoesInWriteProtected) {
  TMessagesGUI gui;
  SetGUI(&gui);
  CfgEMU.Sync_A = true;
  auto img = Extended(1, 1, {PcTrack(0, 0, 9)});
  std::string path = WriteFile("shared.dsk", img);
  {
    TOtherHolder other(path);
    InsertDisc(0, path);
    ASSERT_TRUE(Drives[0].Disc);
    EXPECT_TRUE(Drives[0].Protected);
    EXPECT_FALSE(Drives[0].Disc->WriteBack);
    ASSERT_EQ(gui.Warnings.size(), 1u);
    EXPECT_NE(gui.Warnings[0].find(path), std::string::npos) << gui.Warnings[0];
    EXPECT_NE(gui.Warnings[0].find("process " + std::to_string(::getpid())), std::string::npos) << gui.Warnings[0];
    // the machine's writes are refused, and nothing reaches the file
    SpinUp();
    WritePort(0x1F, 0);
    Send({0x45, 0x00, 0, 0, 1, 2, 1, 0x2A, 0xFF});
    EXPECT_EQ(Results()[1], 0x02);
    Drives[0].Disc->Modified = true;
    ApplyDriveOptions();  // no second message while nothing changed
    EXPECT_EQ(gui.Warnings.size(), 1u);
    EjectDisc(0);
    EXPECT_EQ(ReadFile(path), img);
    // New... does not replace it either
    EXPECT_THROW(NewDisc(0, path), std::runtime_error);
    EXPECT_EQ(ReadFile(path), img);
  }
  // once the other has let it go, the disc is this one's to write back
  InsertDisc(0, path);
  EXPECT_FALSE(Drives[0].Protected);
  EXPECT_TRUE(Drives[0].Disc->WriteBack);
  SetGUI(nullptr);
  EjectDisc(0);
}

// Write-back replaces the image file (safely: a new file renamed over it),
// so another name of the file (a hard link) keeps the old content: the user
// is told when that happens.
TEST_F(DriveTest, AWriteBackTellsWhenOtherNamesKeepTheOldContent) {
  TMessagesGUI gui;
  SetGUI(&gui);
  CfgEMU.Sync_A = true;
  auto img = Extended(1, 1, {PcTrack(0, 0, 9)});
  std::string path = WriteFile("linked.dsk", img);
  std::filesystem::create_hard_link(path, ProgramDir + "other-name.dsk");
  InsertDisc(0, path);
  Drives[0].Disc->Sides[0][0].Sectors[0].Data.assign(512, 0x42);
  Drives[0].Disc->Modified = true;
  EjectDisc(0);
  SetGUI(nullptr);
  EXPECT_EQ(Load(ReadFile(path))->Sides[0][0].Sectors[0].Data[0], 0x42);
  EXPECT_EQ(ReadFile(ProgramDir + "other-name.dsk"), img);
  ASSERT_EQ(gui.Warnings.size(), 1u);
  EXPECT_NE(gui.Warnings[0].find("hard links"), std::string::npos) << gui.Warnings[0];
  EXPECT_NE(gui.Warnings[0].find(path), std::string::npos) << gui.Warnings[0];
}

// The hard disc's image is never a floppy too (nor the other way round):
// the floppy's write-back would undo what the hard disc wrote.
TEST_F(DriveTest, TheHardDiscImageIsNoFloppy) {
  std::string hd = WriteFile("hd.img", Raw(18));  // a raw floppy image is a raw hard-disc image too
  HardDiscOpen(hd);
  for (std::string name : {hd, ProgramDir + "./hd.img"}) {
    try {
      InsertDisc(0, name);
      ADD_FAILURE() << name;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("hard-disc image"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Drives[0].Disc);
    EXPECT_THROW(NewDisc(1, name), std::runtime_error);
  }
  HardDiscClose();
  std::string floppy = WriteFile("floppy.img", Raw(9));
  InsertDisc(1, floppy);
  try {
    IdePrepare(floppy);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("drive B"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(HardDiscIsOpen());
  EjectDisc(1);
}

}  // namespace
