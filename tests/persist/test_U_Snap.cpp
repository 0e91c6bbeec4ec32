// Snapshots: the container, the version rule and the refusal of bad files.
#include <gtest/gtest.h>

#include <functional>

#include "core/U_Emulacion.h"
#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "devices/U_Unidad.h"
#include "machine/U_MemIO.h"
#include "persist/U_Config.h"
#include "persist/U_Lista.h"
#include "persist/U_Snap.h"
#include "persist/U_Zip.h"
#include "support/TestMachine.h"

namespace {

class SnapTest : public MachineTest {
 protected:
  std::string File(const char* name) { return ProgramDir + name; }

  // The members of a snapshot file, to be changed and written back.
  TMembers Members(const std::string& file) {
    TZipReader zip(ReadFileTo(file), file);
    TMembers m;
    for (const char* n : {"Config.ini", "Memory.bin", "Flash.bin", "Internal.ini", "External.ini"})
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

TEST_F(SnapTest, BadFilesAreRefusedAndTheMachineIsUntouched) {
  std::string good = File("good.p16");
  SaveSnapshot(good, false);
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
  };
  // the machine as it stands before each attempt
  RAM[0x4000] = 0x11;
  for (int i = 0; i < 7; i++) MachineStep();
  int32_t t = TStates;
  int queued = EventQueue.Count;
  for (const auto& c : cases) {
    TMembers m = Members(good);
    c.change(m);
    std::string bad = File("bad.p16");
    WriteArchive(bad, m);
    CfgPCW.Memory = 1048576;
    try {
      LoadSnapshot(bad);
      ADD_FAILURE() << c.what;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("bad.p16"), std::string::npos) << e.what();
    }
    EXPECT_EQ(RAM[0x4000], 0x11) << c.what;
    EXPECT_EQ(TStates, t) << c.what;
    EXPECT_EQ(EventQueue.Count, queued) << c.what;
  }
  // not an archive at all, and no file
  std::string junk = File("junk.p16");
  WriteFileAtomic(junk, "PK\3\4 not really", 16);
  EXPECT_THROW(LoadSnapshot(junk), std::runtime_error);
  EXPECT_THROW(LoadSnapshot(File("absent.p16")), std::runtime_error);
  EXPECT_EQ(RAM[0x4000], 0x11);
}

TEST_F(SnapTest, AFailedSaveKeepsTheOldFile) {
  std::string file = File("keep.p16");
  SaveSnapshot(file, false);
  auto before = ReadFileTo(file);
  EXPECT_THROW(SaveSnapshot(ProgramDir + "missing/dir/x.p16", false), std::runtime_error);
  EXPECT_EQ(ReadFileTo(file), before);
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
