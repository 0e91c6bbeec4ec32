// Snapshots: the container, the version rule and the refusal of bad files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "devices/U_ATA.h"
#include "devices/U_FDC.h"
#include "devices/U_Unidad.h"
#include "machine/U_MemIO.h"
#include "persist/U_Actions.h"
#include "persist/U_Config.h"
#include "core/U_Cfg.h"
#include "core/U_Lista.h"
#include "persist/U_Snap.h"
#include "persist/U_Zip.h"
#include "support/TestMachine.h"
#include "support/Watchdog.h"

namespace {

class SnapTest : public MachineTest {
 protected:
  std::string File(const char* name) { return ProgramDir + name; }

  // The members of a snapshot file, to be changed and written back.
  TMembers Members(const std::string& file) {
    TZipReader zip(ReadFileTo(file), file);
    TMembers m;
    for (const char* n : {"Config.ini", "Memory.bin", "Flash.bin", "Internal.ini", "External.ini", "A.dsk", "B.dsk"})
      if (zip.Has(n)) m.emplace_back(n, zip.Read(n, 1 << 24));
    return m;
  }
  static std::vector<uint8_t>& Member(TMembers& m, const std::string& name) {
    for (auto& [n, d] : m)
      if (n == name) return d;
    throw std::runtime_error("no member " + name);
  }
  static void SetKey(TMembers& m, const std::string& member, const std::string& key, const std::string& value) {
    auto& d = Member(m, member);
    TLista l;
    l.LoadFromText(std::string(d.begin(), d.end()));
    l.SetValue(key, value);
    std::string t = l.SaveToText();
    d.assign(t.begin(), t.end());
  }
  static void RemoveKey(TMembers& m, const std::string& member, const std::string& key) {
    auto& d = Member(m, member);
    TLista l;
    l.LoadFromText(std::string(d.begin(), d.end()));
    l.Remove(key);
    std::string t = l.SaveToText();
    d.assign(t.begin(), t.end());
  }
  // Gives the first entry of the stored queue named from the name to.
  static void RenameEvent(TMembers& m, const std::string& from, const std::string& to) {
    auto& d = Member(m, "Internal.ini");
    TLista l;
    l.LoadFromText(std::string(d.begin(), d.end()));
    for (int i = 0; i < ReadInt(l, "PCW_NEv"); i++)
      if (l.Value(IndexedKey("PCW_PEv_", i)) == from) {
        SetKey(m, "Internal.ini", IndexedKey("PCW_PEv_", i), to);
        return;
      }
    ADD_FAILURE() << "no event " << from;
  }
};

TEST_F(SnapTest, RoundTripRestoresMemoryCountersAndQueue) {
  for (int i = 0; i < 3; i++) MachineStep();
  RAM[0x1234] = 0x56;
  RAM.back() = 0x78;
  FlashMemory[0x20000] = 0x9A;
  std::string file = File("a.p16");
  SaveSnapshot(file, true);
  int32_t t = TStates;
  int queued = EventQueue.Count;
  PowerOn();
  ASSERT_EQ(RAM[0x1234], 0);
  LoadSnapshot(file);
  EXPECT_EQ(RAM[0x1234], 0x56);
  EXPECT_EQ(RAM.back(), 0x78);
  EXPECT_EQ(FlashMemory[0x20000], 0x9A);
  EXPECT_EQ(TStates, t);
  EXPECT_EQ(EventQueue.Count, queued);
}

TEST_F(SnapTest, ConfigMemberCarriesTheVersionAndTheMachineKeys) {
  std::string file = File("v.p16");
  SaveSnapshot(file, false);
  TMembers m = Members(file);
  auto& c = Member(m, "Config.ini");
  EXPECT_EQ(std::string(c.begin(), c.end()),
            "Version=256\r\nMemory=1048576\r\nFlash=1048576\r\nDrv_A=1\r\nDrv_B=0\r\nExtra=0\r\n");
  EXPECT_EQ(m[0].first, "Config.ini");
  EXPECT_EQ(m[1].first, "Memory.bin");
  EXPECT_EQ(m[2].first, "Flash.bin");
}

TEST_F(SnapTest, VersionRule) {
  std::string file = File("v.p16");
  SaveSnapshot(file, false);
  for (auto [version, loads] : {std::pair{"255", true}, std::pair{"256", true}, std::pair{"257", false}}) {
    TMembers m = Members(file);
    SetKey(m, "Config.ini", "Version", version);
    WriteArchive(file, m);
    if (loads) {
      EXPECT_NO_THROW(LoadSnapshot(file)) << version;
    } else {
      try {
        LoadSnapshot(file);
        FAIL() << version;
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Snapshot from a newer version"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos);
      }
    }
  }
}

TEST_F(SnapTest, TwoMegabyteSnapshotSwitchesTheMachineFirst) {
  CfgPCW.Memory = 2097152;
  PowerOn();
  RAM[0x1FFFFF] = 0xEE;
  std::string file = File("big.p16");
  SaveSnapshot(file, false);
  CfgPCW.Memory = 1048576;
  PowerOn();
  LoadSnapshot(file);
  EXPECT_EQ(CfgPCW.Memory, 2097152);
  ASSERT_EQ(RAM.size(), 2097152u);
  EXPECT_EQ(RAM[0x1FFFFF], 0xEE);
  EXPECT_EQ(RamPages, 128);
}

// Flips the stored checksum of a member, in its local header and in the
// archive's directory alike: the archive stays consistent, the data fail it.
void DamageChecksum(std::vector<uint8_t>& zip, const std::string& member) {
  auto u16 = [&zip](std::size_t at) { return static_cast<std::size_t>(zip[at] | zip[at + 1] << 8); };
  int flipped = 0;
  for (std::size_t i = 0; i + 46 < zip.size(); i++) {
    bool local = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4;
    bool central = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2;
    if (!local && !central) continue;
    std::size_t nameAt = i + (local ? 30 : 46), nameLen = u16(i + (local ? 26 : 28));
    if (nameAt + nameLen > zip.size() || std::string(zip.begin() + nameAt, zip.begin() + nameAt + nameLen) != member)
      continue;
    zip[i + (local ? 14 : 16)] ^= 0x55;
    flipped++;
  }
  ASSERT_EQ(flipped, 2) << member;
}

TEST_F(SnapTest, BadFilesAreRefusedAndTheMachineIsUntouched) {
  // The snapshot is of another machine: 2 MB of RAM, a second drive, a disc.
  TCfgPCW big = CfgPCW;
  big.Memory = 2097152;
  big.Drv_B = 1;
  PowerOn(big);
  std::vector<uint8_t> image(737280, 0x33);
  WriteFileAtomic(File("snap.img"), image.data(), image.size());
  InsertDisc(0, File("snap.img"));
  for (int i = 0; i < 3000; i++) MachineStep();
  std::string good = File("good.p16");
  SaveSnapshot(good, true);
  // The running machine: the default one with a disc of its own, changed.
  EjectDisc(0);
  PowerOn(TCfgPCW{});
  WriteFileAtomic(File("mine.img"), image.data(), image.size());
  CfgEMU.Sync_A = true;
  InsertDisc(0, File("mine.img"));
  Drives[0].Disc->Modified = true;
  RAM[0x4000] = 0x11;
  FlashMemory[0x30000] = 0x22;
  for (int i = 0; i < 7000; i++) MachineStep();
  TMachineState before = TMachineState::Now();

  struct Case {
    const char* what;
    std::function<void(TMembers&)> change;
    const char* message;  // part of the error text
  } cases[] = {
      {"missing member", [](TMembers& m) { m.erase(m.begin() + 3); }, "Internal.ini"},
      {"short memory", [](TMembers& m) { Member(m, "Memory.bin").resize(1000); }, "Memory.bin"},
      {"long flash", [](TMembers& m) { Member(m, "Flash.bin").push_back(0); }, "Flash.bin"},
      {"malformed key", [](TMembers& m) { SetKey(m, "Internal.ini", "PCW_TSt", "abc"); }, "PCW_TSt"},
      {"missing key", [](TMembers& m) { SetKey(m, "Config.ini", "Version", ""); }, "Version"},
      {"unknown event", [](TMembers& m) { SetKey(m, "Internal.ini", "PCW_PEv_00", "Ev_Nowhere"); }, "Ev_Nowhere"},
      {"long queue", [](TMembers& m) { SetKey(m, "Internal.ini", "PCW_NEv", "300"); }, "300"},
      // a clock and a queue the machine could not run on
      {"clock near its end", [](TMembers& m) { SetKey(m, "Internal.ini", "PCW_TSt", "2147483000"); }, "PCW_TSt"},
      {"clock below zero", [](TMembers& m) { SetKey(m, "Internal.ini", "PCW_TSt", "-2147483648"); }, "PCW_TSt"},
      {"empty queue", [](TMembers& m) { SetKey(m, "Internal.ini", "PCW_NEv", "0"); }, "Ev_PCW_Ni"},
      {"due near the end of the clock",
       [](TMembers& m) { SetKey(m, "Internal.ini", "PCW_TEv_00", "2147483000"); }, "2147483000"},
      {"queue without room",
       [](TMembers& m) {
         TLista l;
         auto& d = Member(m, "Internal.ini");
         l.LoadFromText(std::string(d.begin(), d.end()));
         int n = ReadInt(l, "PCW_NEv");
         for (int i = n; i < 200; i++) {
           l.SetValue(IndexedKey("PCW_PEv_", i), "Ev_PCW_Ni");
           l.SetValue(IndexedKey("PCW_TEv_", i), "280000");
         }
         l.SetValue("PCW_NEv", "200");
         std::string t = l.SaveToText();
         d.assign(t.begin(), t.end());
       },
       "200"},
      // the discs come back with the snapshot or it does not load
      {"damaged disc", [](TMembers& m) { Member(m, "A.dsk") = {'E', 'X', 'T', 'E', 'N', 'D'}; }, "A.dsk"},
      {"disc cut short",
       [](TMembers& m) {
         // an extended image of the raw disc, without its last half
         auto& d = Member(m, "A.dsk");
         auto disc = LoadDisc(d.data(), d.size());
         disc->ImageKind = ImageExtended;
         d = DiscImage(*disc);
         d.resize(d.size() / 2);
       },
       "damaged"},
  };
  auto expectRefused = [&](const std::string& what, const std::string& message) {
    std::string bad = File("bad.p16");
    try {
      LoadSnapshot(bad);
      ADD_FAILURE() << what;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("bad.p16"), std::string::npos) << e.what();
    }
    ExpectUnchanged(before, what);
  };
  for (const auto& c : cases) {
    TMembers m = Members(good);
    c.change(m);
    WriteArchive(File("bad.p16"), m);
    expectRefused(c.what, c.message);
  }
  // a member whose data do not match their checksum
  for (const char* member : {"Memory.bin", "Internal.ini", "A.dsk"}) {
    std::vector<uint8_t> zip = ReadFileTo(good);
    DamageChecksum(zip, member);
    WriteFileAtomic(File("bad.p16"), zip.data(), zip.size());
    expectRefused(std::string("checksum of ") + member, member);
  }
  // not an archive at all, and no file
  WriteFileAtomic(File("bad.p16"), "PK\3\4 not really", 16);
  expectRefused("not an archive", "archive");
  std::filesystem::remove(File("bad.p16"));
  expectRefused("no file", "bad.p16");
  // the user's disc was neither written back nor taken out
  EXPECT_EQ(ReadFileTo(File("mine.img")), image);
  EXPECT_TRUE(Drives[0].Disc && Drives[0].Disc->Modified);
  // and the good file loads
  LoadSnapshot(good);
  EXPECT_EQ(CfgPCW.Memory, 2097152);
  ASSERT_TRUE(Drives[0].Disc);
  EXPECT_EQ(Drives[0].Disc->Sides[0][0].Sectors[0].Data[0], 0x33);
  CfgEMU.Sync_A = false;
}

// Snapshots that would load but could not run, or would load other than
// they say: each is refused whole, and the running machine (its devices'
// registers too) stays exactly as it was.
TEST_F(SnapTest, SnapshotsThatCouldNotRunAreRefused) {
  for (int i = 0; i < 5000; i++) MachineStep();
  std::string good = File("good.p16");
  SaveSnapshot(good, false);
  // the running machine: the disc controller's motor off, the reset bit clear
  Fdc.DOR = 0x08;
  DriveMotor = false;
  TMachineState before = TMachineState::Now();
  struct Case {
    const char* what;
    std::function<void(TMembers&)> change;
    const char* message;
  } cases[] = {
      // the recurring events, each exactly once
      {"no clock tick", [](TMembers& m) { RenameEvent(m, "Ev_GA_Rt", "Ev_GA_Tm"); }, "Ev_GA_Rt"},
      {"no controller tick", [](TMembers& m) { RenameEvent(m, "Ev_FDC_Em", "Ev_GA_Tm"); }, "Ev_FDC_Em"},
      {"the ready poll twice", [](TMembers& m) { RenameEvent(m, "Ev_GA_Rt", "Ev_FDC_Po"); }, "Ev_FDC_Po"},
      // the processor's keys, strictly (a motor that ran, too: its trial
      // would have left the controller's reset bit set)
      {"PC beyond 16 bits",
       [](TMembers& m) {
         SetKey(m, "Internal.ini", "FDC_Motor", "1");
         SetKey(m, "Internal.ini", "Z80_PC", "10000");
       },
       "Z80_PC"},
      {"empty PC", [](TMembers& m) { SetKey(m, "Internal.ini", "Z80_PC", ""); }, "Z80_PC"},
      {"missing IR", [](TMembers& m) { RemoveKey(m, "Internal.ini", "Z80_IR"); }, "Z80_IR"},
      {"interrupt mode 255",
       [](TMembers& m) {
         SetKey(m, "Internal.ini", "FDC_Motor", "1");
         SetKey(m, "Internal.ini", "Z80_Im", "255");
       },
       "Z80_Im"},
      {"a flag of 2", [](TMembers& m) { SetKey(m, "Internal.ini", "Z80_Iff1", "2"); }, "Z80_Iff1"},
      {"a register in words", [](TMembers& m) { SetKey(m, "Internal.ini", "Z80_SP", "FFFG"); }, "Z80_SP"},
      {"frames below zero", [](TMembers& m) { SetKey(m, "Internal.ini", "PCW_Frm", "-1"); }, "PCW_Frm"},
      {"frames beyond 32 bits",
       [](TMembers& m) {
         SetKey(m, "Internal.ini", "FDC_Motor", "1");
         SetKey(m, "Internal.ini", "PCW_Frm", "4294967296");
       },
       "PCW_Frm"},
  };
  for (const auto& c : cases) {
    TMembers m = Members(good);
    c.change(m);
    WriteArchive(File("bad.p16"), m);
    try {
      LoadSnapshot(File("bad.p16"));
      ADD_FAILURE() << c.what;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    ExpectUnchanged(before, c.what);
  }
}

// The frame count is stored as the unsigned count it is, and read back
// whole, up to 2^32 - 1 frames (two and a half years of running).
TEST_F(SnapTest, TheFrameCountComesBackWhole) {
  FrameCount = 4294967295u;
  std::string file = File("frames.p16");
  SaveSnapshot(file, false);
  FrameCount = 7;
  LoadSnapshot(file);
  EXPECT_EQ(FrameCount, 4294967295u);
  FrameCount = 2147483648u;
  SaveSnapshot(file, false);
  LoadSnapshot(file);
  EXPECT_EQ(FrameCount, 2147483648u);
}

TEST_F(SnapTest, AFileLargerThanAnySnapshotIsRefusedBeforeItIsRead) {
  std::string file = File("huge.p16");
  std::ofstream(file).close();
  std::filesystem::resize_file(file, uint64_t(3) << 30);  // sparse: nothing written
  TMachineState before = TMachineState::Now();
  try {
    LoadSnapshot(file);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("larger than any snapshot"), std::string::npos) << e.what();
  }
  ExpectUnchanged(before, "huge file");
}

TEST_F(SnapTest, ALargeExtendedDiscTravelsInTheSnapshot) {
  // 80 cylinders, two sides, 29 sectors of 512 bytes: about 2.4 MB of image
  auto disc = std::make_unique<TDisco>();
  disc->Sides.assign(2, std::vector<TPista>(80));
  for (auto& side : disc->Sides)
    for (std::size_t c = 0; c < side.size(); c++) {
      side[c].DataRate = 2;
      side[c].RecordingMode = 2;
      for (uint8_t r = 1; r <= 29; r++)
        side[c].Sectors.push_back({static_cast<uint8_t>(c), 0, r, 2, 0, 0, std::vector<uint8_t>(512, r)});
    }
  PlaceDisc(0, std::move(disc));
  std::string file = File("bigdisc.p16");
  SaveSnapshot(file, true);
  {
    TZipReader zip(file);
    EXPECT_GT(zip.Size("A.dsk"), 2u << 20);
  }
  EjectDisc(0);
  LoadSnapshot(file);
  ASSERT_TRUE(Drives[0].Disc);
  EXPECT_EQ(Drives[0].Disc->Sides[1][79].Sectors[28].Data[0], 29);
}

TEST_F(SnapTest, AMachineStoppedJustPastTheFrameEndLoads) {
  while (TStates < FrameTStates) Z80Step();  // the frame end is due, not yet served
  int32_t t = TStates;
  std::string file = File("late.p16");
  SaveSnapshot(file, false);
  PowerOn();
  LoadSnapshot(file);
  EXPECT_EQ(TStates, t);
  MachineStep();
  EXPECT_LT(TStates, 1000);  // the frame end came first
}

TEST_F(SnapTest, TheSnapshotsHardDiscIsAttachedOnlyWithConsent) {
  std::vector<uint8_t> raw(512 * 64, 0);
  std::string mine = File("mine.img"), theirs = File("theirs.img");
  WriteFileAtomic(mine, raw.data(), raw.size());
  WriteFileAtomic(theirs, raw.data(), raw.size());
  TCfgPCW withTheirs = CfgPCW;
  withTheirs.File_IDE = theirs;
  PowerOn(withTheirs);
  std::string file = File("ide.p16");
  SaveSnapshot(file, false);
  TCfgPCW withMine = CfgPCW;
  withMine.File_IDE = mine;
  PowerOn(withMine);
  TMessagesGUI gui;
  SetGUI(&gui);
  LoadSnapshot(file);  // the answer is no: the configured image stays
  ASSERT_EQ(gui.Questions.size(), 1u);
  EXPECT_EQ(gui.Questions[0], theirs);
  EXPECT_EQ(CfgPCW.File_IDE, mine);
  EXPECT_EQ(HardDisc.FileName, mine);
  gui.Attach = true;
  LoadSnapshot(file);
  EXPECT_EQ(CfgPCW.File_IDE, theirs);
  EXPECT_EQ(HardDisc.FileName, theirs);
  LoadSnapshot(file);  // now it is the configured image: no question
  EXPECT_EQ(gui.Questions.size(), 2u);
  SetGUI(nullptr);
  // without a window the answer is no, with a warning on standard error
  PowerOn(withMine);
  testing::internal::CaptureStderr();
  LoadSnapshot(file);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("theirs.img"), std::string::npos) << said;
  EXPECT_EQ(HardDisc.FileName, mine);
  PowerOn(TCfgPCW{});
}

// Loading a snapshot replaces the machine's flash, and so what the flash file
// holds at the end: when the snapshot's flash differs, the window asks
// first, and Cancel changes nothing. Without a window it loads and says so.
TEST_F(SnapTest, ASnapshotWhoseFlashDiffersLoadsOnlyWhenTheUserAgrees) {
  FlashMemory[0x20000] = 0x5A;
  const std::string file = File("flash.p16"), actions = File("flash.a16");
  SaveSnapshot(file, false);
  StartRecording(actions);
  StopActions();
  FlashMemory[0x20000] = 0xA5;
  RAM[0x4000] = 0x77;
  TMessagesGUI gui;
  gui.LoadFlash = false;
  SetGUI(&gui);
  TMachineState before = TMachineState::Now();
  EXPECT_FALSE(LoadSnapshot(file));
  ExpectUnchanged(before, "cancelled");
  ASSERT_EQ(gui.FlashQuestions.size(), 1u);
  EXPECT_EQ(gui.FlashQuestions[0], file + " -> " + FlashFileName(1048576));
  StartPlayback(actions);  // an action file's snapshot likewise
  ExpectUnchanged(before, "cancelled playback");
  EXPECT_EQ(gui.FlashQuestions.size(), 2u);
  gui.LoadFlash = true;
  EXPECT_TRUE(LoadSnapshot(file));
  EXPECT_EQ(FlashMemory[0x20000], 0x5A);
  EXPECT_EQ(RAM[0x4000], 0x00);
  EXPECT_TRUE(LoadSnapshot(file));  // the same flash: nothing to ask
  EXPECT_EQ(gui.FlashQuestions.size(), 3u);
  SetGUI(nullptr);
  FlashMemory[0x20000] = 0xA5;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(LoadSnapshot(file));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(FlashFileName(1048576)), std::string::npos) << said;
  EXPECT_EQ(FlashMemory[0x20000], 0x5A);
}

TEST_F(SnapTest, AFailedSaveKeepsTheOldFile) {
  std::string file = File("keep.p16");
  SaveSnapshot(file, false);
  auto before = ReadFileTo(file);
  EXPECT_THROW(SaveSnapshot(ProgramDir + "missing/dir/x.p16", false), std::runtime_error);
  EXPECT_EQ(ReadFileTo(file), before);
}

// A snapshot (or an action file) is never written over an image the machine
// has open: the image would be replaced, and later written back over it.
TEST_F(SnapTest, ASnapshotIsNotWrittenOverAnImageInUse) {
  std::vector<uint8_t> image(737280, 0x5C);
  std::string floppy = File("disc.img"), hd = File("hd.img");
  WriteFileAtomic(floppy, image.data(), image.size());
  WriteFileAtomic(hd, image.data(), image.size());
  InsertDisc(0, floppy);
  TCfgPCW withDisc = CfgPCW;
  withDisc.File_IDE = hd;
  PowerOn(withDisc);
  InsertDisc(0, floppy);
  for (const std::string& file : {floppy, ProgramDir + "./disc.img", hd}) {
    try {
      SaveSnapshot(file, true);
      ADD_FAILURE() << file;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(file == hd ? "the hard-disc image" : "the disc image in drive A"),
                std::string::npos)
          << e.what();
    }
    EXPECT_THROW(StartRecording(file), std::runtime_error) << file;
  }
  EXPECT_EQ(ReadFileTo(floppy), image);
  EXPECT_EQ(ReadFileTo(hd), image);
  EjectDisc(0);
  PowerOn(TCfgPCW{});
}

TEST_F(SnapTest, DiscsTravelInTheSnapshotAndComeBackWithoutAFile) {
  std::string raw = File("plain.img");
  std::vector<uint8_t> image(737280, 0);
  image[5] = 0x42;
  WriteFileAtomic(raw, image.data(), image.size());
  InsertDisc(0, raw);
  ASSERT_TRUE(Drives[0].Disc);
  std::string file = File("discs.p16");
  SaveSnapshot(file, true);
  {
    TZipReader zip(ReadFileTo(file), file);
    EXPECT_TRUE(zip.Has("A.dsk"));
    EXPECT_FALSE(zip.Has("B.dsk"));  // drive B was empty
    EXPECT_EQ(zip.Size("A.dsk"), 737280u);  // a raw disc stays raw
  }
  EjectDisc(0);
  LoadSnapshot(file);
  ASSERT_TRUE(Drives[0].Disc);
  EXPECT_TRUE(Drives[0].Disc->FileName.empty());
  EXPECT_EQ(Drives[0].Disc->ImageKind, 0);
  EXPECT_FALSE(Drives[1].Disc);
  // never written back, whatever "Dump" says
  CfgEMU.Sync_A = true;
  ApplyDriveOptions();
  EXPECT_FALSE(Drives[0].Disc->WriteBack);
  EjectDisc(0);
  CfgEMU.Sync_A = false;
}

TEST_F(SnapTest, AChangedDiscIsWrittenBackBeforeTheLoad) {
  std::string raw = File("changed.img");
  std::vector<uint8_t> image(737280, 0);
  WriteFileAtomic(raw, image.data(), image.size());
  std::string file = File("empty.p16");
  SaveSnapshot(file, true);  // no disc in it
  CfgEMU.Sync_A = true;
  InsertDisc(0, raw);
  Drives[0].Disc->Sides[0][0].Sectors[0].Data[0] = 0x99;
  Drives[0].Disc->Modified = true;
  // a broken snapshot touches neither the disc nor its file
  TMembers m = Members(file);
  SetKey(m, "Internal.ini", "Z80_Iff1", "x");
  WriteArchive(File("broken.p16"), m);
  EXPECT_THROW(LoadSnapshot(File("broken.p16")), std::runtime_error);
  ASSERT_TRUE(Drives[0].Disc);
  EXPECT_EQ(ReadFileTo(raw)[0], 0x00);
  // a disc that cannot be written back stops the load before anything changes
  std::filesystem::rename(raw, File("moved.img"));
  std::filesystem::create_directory(raw);
  TMachineState before = TMachineState::Now();
  EXPECT_THROW(LoadSnapshot(file), std::runtime_error);
  ExpectUnchanged(before, "write-back");
  std::filesystem::remove(raw);
  LoadSnapshot(file);
  EXPECT_FALSE(Drives[0].Disc);
  EXPECT_EQ(ReadFileTo(raw)[0], 0x99);
  CfgEMU.Sync_A = false;
}

TEST_F(SnapTest, WithoutDiscsNoDiscMember) {
  std::string raw = File("x.img");
  std::vector<uint8_t> image(737280, 0);
  WriteFileAtomic(raw, image.data(), image.size());
  InsertDisc(0, raw);
  std::string file = File("nodisc.p16");
  SaveSnapshot(file, false);
  TZipReader zip(ReadFileTo(file), file);
  EXPECT_FALSE(zip.Has("A.dsk"));
  EjectDisc(0);
}

// A file the user names that is not a regular file (a FIFO would wait for a
// writer for ever) is refused at once, by every reader of such files.
TEST_F(SnapTest, SpecialFilesAreRefusedWithoutWaiting) {
  const std::string fifo = File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  TMachineState before = TMachineState::Now();
  const std::vector<std::pair<const char*, std::function<void()>>> readers = {
      {"snapshot", [&] { LoadSnapshot(fifo); }},
      {"action file", [&] { StartPlayback(fifo); }},
      {"disc image", [&] { InsertDisc(0, fifo); }},
      {"machine file", [&] { ReadMachineFile(fifo); }},
  };
  for (const auto& [what, read] : readers) {
    TWatchdog guard;
    try {
      read();
      ADD_FAILURE() << what;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << what << ": " << e.what();
    }
  }
  ExpectUnchanged(before, "special files");
}

// Messages about a damaged snapshot arrive whole and say what is wrong: a
// NUL in a value does not cut the message short, and a member whose size
// leads nowhere is not reported as a missing file.
TEST_F(SnapTest, MessagesAboutDamagedSnapshotsArriveWhole) {
  std::string good = File("good.p16");
  SaveSnapshot(good, false);
  TMembers m = Members(good);
  SetKey(m, "Internal.ini", "PCW_TSt", std::string("12\0ab", 5));
  WriteArchive(File("nul.p16"), m);
  try {
    LoadSnapshot(File("nul.p16"));
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("\"12\\x00ab\" for key \"PCW_TSt\""), std::string::npos) << e.what();
  }
  // "Memory.bin" declares a compressed size of 0xFFFFFFFF (the mark of a
  // size kept elsewhere, which this archive does not have)
  std::vector<uint8_t> zip = ReadFileTo(good);
  int marked = 0;
  for (std::size_t i = 0; i + 46 < zip.size(); i++) {
    const bool local = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4;
    const bool central = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2;
    const std::size_t nameAt = i + (local ? 30 : 46);
    if ((!local && !central) || zip.size() < nameAt + 10 || std::string(zip.begin() + nameAt, zip.begin() + nameAt + 10) != "Memory.bin")
      continue;
    std::fill_n(zip.begin() + i + (local ? 18 : 20), 4, 0xFF);
    marked++;
  }
  ASSERT_EQ(marked, 2);
  WriteFileAtomic(File("huge.p16"), zip.data(), zip.size());
  try {
    LoadSnapshot(File("huge.p16"));
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("huge.p16"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------- action files

uint8_t Counter = 0;
uint8_t CountingPort(uint16_t) { return Counter++; }

class ActionTest : public SnapTest {};

TEST_F(ActionTest, RecordThenPlayBackFeedsTheSameBytesAndStopsAtTheEnd) {
  std::string file = File("run.a16");
  InPorts[0x40] = CountingPort;
  Counter = 0;
  StartRecording(file);
  EXPECT_EQ(ActionMode(), 1);
  for (int i = 0; i < 20000; i++) ReadPort(0x0040);
  EXPECT_EQ(StopActions(), "");
  EXPECT_EQ(ActionMode(), 0);
  {
    TZipReader zip(ReadFileTo(file), file);
    EXPECT_EQ(zip.Size("Actions.bin"), 20000u);
    EXPECT_TRUE(zip.Has("Memory.bin"));
  }
  StartPlayback(file);  // a power-on: the port returns to its default
  InPorts[0x40] = CountingPort;
  Counter = 100;  // the live values now differ from the recorded ones
  Running = true;
  bool same = true;
  for (int i = 0; i < 20000; i++) same &= ReadPort(0x0040) == static_cast<uint8_t>(i);
  EXPECT_TRUE(same);
  EXPECT_TRUE(Running);
  EXPECT_EQ(ActionMode(), 2);
  uint8_t live = ReadPort(0x0040);  // the 20,001st read: the recording is over
  EXPECT_EQ(live, static_cast<uint8_t>(100 + 20000));
  EXPECT_FALSE(Running);
  EXPECT_EQ(ActionMode(), 0);
}

TEST_F(ActionTest, AResetEndsPlaybackWithoutStoppingTheMachine) {
  std::string file = File("r.a16");
  StartRecording(file);
  ReadPort(0x1234);
  StopActions();
  StartPlayback(file);
  Running = true;
  MachineReset();
  EXPECT_EQ(ActionMode(), 0);
  EXPECT_TRUE(Running);
  Running = false;
}

TEST_F(ActionTest, AFileWithoutActionsCannotBePlayed) {
  std::string file = File("plain.p16");
  SaveSnapshot(file, false);
  EXPECT_THROW(StartPlayback(file), std::runtime_error);
  EXPECT_EQ(ActionMode(), 0);
}

}  // namespace
