// The command language: words, codes, numbers, parameters and their checks.
#include <gtest/gtest.h>

#include <fstream>

#include "automation/U_Macros.h"
#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"

namespace {

// Records the window commands the interpreter asks for.
struct TRecordingGUI : TGUI {
  std::vector<std::string> Calls;
  void StartStopCommand() override { Calls.push_back(Running ? "stop" : "start"); }
  void SetFullScreen(int on) override { Calls.push_back("full " + std::to_string(on)); }
  void DebuggerCommand() override { Calls.push_back("debug"); }
  void PostClose() override { Calls.push_back("close"); }
  void FastModeCommand(bool on) override { Calls.push_back(on ? "fast on" : "fast off"); }
};

// Fixture for running and checking command texts: SetUp puts the recording window in place and
// writes a ten-byte file that the BINLOAD, SNAPLOAD and DISK cases name as an existing file.
class MacrosTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    SetGUI(&Gui);
    Existing = ProgramDir + "exists.bin";
    // Ten bytes, so BINLOAD from FFFF6 ends at 0xFFFF6 + 0xA = 0x100000, the last byte of the 1 MB
    // RAM, while FFFF7 goes one byte past it.
    std::ofstream(Existing) << "0123456789";
  }
  // Gui is a member that dies with the fixture, so the interpreter's window pointer is cleared
  // first.
  void TearDown() override { SetGUI(nullptr); }
  // Both prefix "p16 " as the first word; Check only validates the text, and Run executes it
  // through EjecutaInt.
  bool Check(const std::string& text) { return M.Check("p16 " + text); }
  bool Run(const std::string& text) { return M.EjecutaInt("p16 " + text, true); }
  TMacros M;
  TRecordingGUI Gui;
  std::string Existing;
};

// Each text is checked on its own; a refused one must leave exactly the given message in
// LastError, which covers the refused word, the parameter's name and its range.
TEST_F(MacrosTest, CheckModeAcceptsAndRefuses) {
  struct Case {
    std::string text;
    bool ok;
    std::string error;  // the message when refused
  } cases[] = {
      {"", true, ""},
      {"-O /o o O TURN", true, ""},
      {"TURN on", false, "Command expected \"on\""},
      {"turn", false, "Command expected \"turn\""},
      {"DISKA", true, ""},
      {"DISKA .", true, ""},
      {"DISKA x", false, "Missing parameter after \"x\""},  // DISKA, then the command X
      {"DISKA missing.dsk", false, "Missing file/folder \"missing.dsk\""},
      {"DISK C", false, "Incorrect parameter after \"DISK\""},
      {"POKE 1FFFFF 12", false, "POKE address: Number out of range \"1FFFFF\" (0 to FFFFF)"},
      {"POKE FFFFF 12", true, ""},
      {"POKE 0 100", false, "POKE byte: Number out of range \"100\" (0 to FF)"},
      {"POKE FFFFFFFF 1", false, "POKE address: Number out of range \"FFFFFFFF\" (0 to FFFFF)"},
      {"POKE", false, "Missing parameter after \"POKE\""},
      {"POKE 0 ZZ", false, "POKE byte: \"ZZ\" is not a hexadecimal number"},
      {"-p ZZ 1", false, "-p address: \"ZZ\" is not a hexadecimal number"},
      {"BINSAVE 0 FFFFFFFFF x", false, "BINSAVE length: Number out of range \"FFFFFFFFF\" (0 to 100000)"},
      {"WAIT -5", false, "WAIT time: Number out of range \"-5\" (0 to 2147483647 milliseconds)"},
      {"WAIT 99999999999", false, "WAIT time: Number out of range \"99999999999\" (0 to 2147483647 milliseconds)"},
      {"EXEC 12345 0 1 82 83", false, "EXEC address: Number out of range \"12345\" (0 to FFFF)"},
      {"EXEC 0 1FF 0 0 0", false, "EXEC bank 0: Number out of range \"1FF\" (0 to FF)"},
      {"EXEC 0 0 0 0 100", false, "EXEC bank 3: Number out of range \"100\" (0 to FF)"},
      {"TYPE #1G", true, ""},  // the character 01, then G
      {"\"\"", false, "Command expected \"\"\"\": an empty word where a command was expected"},
      {"SNAPLOAD", false, "Missing parameter after \"SNAPLOAD\""},
      {"-s", false, "Missing parameter after \"-s\""},
      {"SNAPSAVE", false, "Missing parameter after \"SNAPSAVE\""},
      {"TYPE A#41B##C", true, ""},
      {"TYPE A#", false, "TYPE text: \"#\": \"#\" wants the character's code, one or two hexadecimal digits"},
      {"TYPE #ZZ", false, "TYPE text: \"#ZZ\": \"#\" wants the character's code, one or two hexadecimal digits"},
      {"TYPE \"hello world\" EXIT", true, ""},
      {"TYPE \"hello", false, "String unclosed \"\"hello\""},
      {"\"", false, "String unclosed \"\"\""},
      {"EXIT TURN", true, ""},  // EXIT does not end a check
      {"WAIT 500", true, ""},
      {"BINSAVE 0 100000 out.bin", true, ""},
      {"BINSAVE 0 100001 out.bin", false, "BINSAVE length: Number out of range \"100001\" (0 to 100000)"},
      {"BINSAVE 0 10 b", true, ""},  // a parameter's place takes the next word: the file b
      {"BINSAVE 0 10", false, "Missing parameter after \"10\""},
      {"EXTERNAL", false, "Missing parameter after \"EXTERNAL\""},
      {"EXTERNAL /no/such/program x", false, "Missing file/folder \"/no/such/program\""},
      {"MAP /no/such/folder", false, "Missing file/folder \"/no/such/folder/\""},
      {"MAP .", true, ""},
      {"RESET . RESET * RESET", true, ""},
      {"RESET nofile.ini", false, "Missing file/folder \"nofile.ini\""},
      {"EXEC 100 0 81 82 83", true, ""},
      {"EXEC 100000 0 0 0 0", false, "EXEC address: Number out of range \"100000\" (0 to FFFF)"},
      {"frobnicate", false, "Command expected \"frobnicate\""},
      {"-$", false, "Command expected \"-$\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check(c.text), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(M.LastError(), c.error) << c.text;
    }
  }
  // Not one case, accepted or refused, may reach the window: checking runs no command.
  EXPECT_TRUE(Gui.Calls.empty());  // a check changes nothing
}

TEST_F(MacrosTest, FilesNamedInCommandsMustExist) {
  EXPECT_TRUE(Check("BINLOAD 0 \"" + Existing + "\""));
  EXPECT_TRUE(Check("SNAPLOAD " + Existing));
  EXPECT_TRUE(Check("DISKB " + Existing + " DISK B ."));
  EXPECT_TRUE(Check("MAP " + ProgramDir));
  EXPECT_TRUE(Check("EXTERNAL /bin/true \"a b\""));
  // a program without parameters, at the end or with ""; a one-letter parameter
  EXPECT_TRUE(Check("EXTERNAL /bin/true"));
  // An empty quoted word stands for "no parameters", and the check goes on to TURN ON after it.
  EXPECT_TRUE(Check("EXTERNAL /bin/true \"\" TURN ON"));
  EXPECT_TRUE(Check("EXTERNAL /bin/true 2"));
  // the file must fit into RAM from its address
  EXPECT_TRUE(Check("BINLOAD FFFF6 " + Existing));
  EXPECT_FALSE(Check("BINLOAD FFFF7 " + Existing));
  EXPECT_EQ(M.LastError(), "BINLOAD file: \"" + Existing + "\" is 10 bytes long: from FFFF7 it does not fit into the RAM (100000 bytes)");
}

// The POKE range follows the RAM size: after PowerOn with 2 MB, 1FFFFF is the last valid address.
TEST_F(MacrosTest, PokeRespectsTheRamSize) {
  CfgPCW.Memory = 2097152;
  PowerOn();
  EXPECT_TRUE(Run("POKE 1FFFFF 12"));
  EXPECT_EQ(RAM[0x1FFFFF], 0x12);
}

// With the configuration saying 2 MB before any PowerOn, the checks must follow the RAM that
// exists, so 100000 is already out of range and nothing is written.
TEST_F(MacrosTest, MemoryCommandsCheckTheRamThatExists) {
  CfgPCW.Memory = 2097152;  // says 2 MB, while the machine has 1 MB
  std::string out = ProgramDir + "past.bin";
  EXPECT_FALSE(Run("BINSAVE 100000 100000 " + out));
  EXPECT_EQ(M.LastError(), "BINSAVE address: Number out of range \"100000\" (0 to FFFFF)");
  EXPECT_FALSE(FileExists(out));
  EXPECT_FALSE(Run("POKE 1FFFFF 12"));
  EXPECT_FALSE(Run("BINLOAD FFFFF " + Existing));
  // The 1 MB setting is put back so the following tests start from the usual machine.
  CfgPCW.Memory = 1048576;
}

TEST_F(MacrosTest, MemoryCommandsWriteAndReadRam) {
  std::string out = ProgramDir + "dump.bin";
  // The two POKEs fill 0x10 and 0x11, so BINSAVE 10 2 writes exactly those two bytes.
  EXPECT_TRUE(Run("POKE 10 41 POKE 11 42 BINSAVE 10 2 " + out));
  EXPECT_EQ(ReadFileTo(out), (std::vector<uint8_t>{0x41, 0x42}));
  // The file's text "0123456789" lands from 0x200 on, so 0x200 holds '0' and 0x209 holds '9'.
  EXPECT_TRUE(Run("BINLOAD 200 " + Existing));
  EXPECT_EQ(RAM[0x200], '0');
  EXPECT_EQ(RAM[0x209], '9');
}

// EXEC also leaves HALT (the firmware idles there), so the program runs.
// A doubled quote inside a quoted word is one quote of the word: a name
// with a quote in it, a parameter string with quoted arguments.
TEST_F(MacrosTest, ADoubledQuoteInAQuotedWordIsAQuote) {
  // Inside the quotes each "" becomes one quote, so the name saved is: a "b".bin.
  EXPECT_TRUE(Run("BINSAVE 0 1 \"" + ProgramDir + "a \"\"b\"\".bin\" POKE 0 1"));
  EXPECT_TRUE(FileExists(ProgramDir + "a \"b\".bin"));
  EXPECT_TRUE(Check("EXTERNAL /bin/true \"-c \"\"a b\"\"\" EXIT"));
  // The "" after a is a quote inside the word, so the closing quote is missing and the check
  // fails.
  EXPECT_FALSE(Check("TYPE \"a\"\""));  // the quote closes nothing
}

TEST_F(MacrosTest, ExecSetsTheProcessorAndTheBanks) {
  Z80.IFF1 = true;
  Z80.Halt = true;
  EXPECT_TRUE(Run("EXEC 1234 80 81 82 83"));
  EXPECT_EQ(Z80.PC, 0x1234);
  EXPECT_FALSE(Z80.IFF1);
  EXPECT_FALSE(Z80.Halt);
  EXPECT_EQ(GA.Reg[3], 0x83);
  // Bank register 1 set to 0x81 shows RAM page 1, so the view read at Z80 address 0x4000 lands on
  // RAM offset 0x4000.
  EXPECT_EQ(SlotMap[1].ReadView + 0x4000, RAM.data() + 0x4000);
}

TEST_F(MacrosTest, WindowCommandsAndOnOff) {
  FastMode = false;
  // FULL with no value asks for -1, a number asks for itself and OFF for 0; SPEED with no value
  // turns fast mode on, since it was off, and SPEED 0 turns it off.
  EXPECT_TRUE(Run("FULL FULL 1 FULL OFF SPEED SPEED 0 DEBUG"));
  EXPECT_EQ(Gui.Calls, (std::vector<std::string>{"full -1", "full 1", "full 0", "fast on", "fast off", "debug"}));
  Gui.Calls.clear();
  EXPECT_TRUE(Run("TURN OFF"));  // stopped already: nothing
  EXPECT_TRUE(Gui.Calls.empty());
  EXPECT_TRUE(Run("EXIT POKE 0 1"));  // EXIT ends the run at once
  EXPECT_EQ(Gui.Calls, (std::vector<std::string>{"close"}));
  // RAM[0] still 0 shows that the POKE after EXIT never ran.
  EXPECT_EQ(RAM[0], 0);
}

TEST_F(MacrosTest, MapSetsTheMountedFolder) {
  std::string dir = MakeTempDir();
  // MAP must add the missing delimiter itself, as Mount_Dir is expected with a trailing slash.
  dir.pop_back();  // without its trailing delimiter
  EXPECT_TRUE(Run("MAP " + dir));
  EXPECT_TRUE(CfgEMU.Mount);
  EXPECT_EQ(CfgEMU.Mount_Dir, dir + "/");
  // MAP with no folder turns mounting off.
  EXPECT_TRUE(Run("MAP"));
  EXPECT_FALSE(CfgEMU.Mount);
}

TEST_F(MacrosTest, ResetWithAConfigurationFile) {
  std::string ini = ProgramDir + "two.ini";
  std::ofstream(ini) << "Memory=2097152\r\n";
  // RESET applies the file's Memory value and rebuilds the RAM, so the size check covers both the
  // setting and the array.
  EXPECT_TRUE(Run("RESET " + ini));
  EXPECT_EQ(CfgPCW.Memory, 2097152);
  EXPECT_EQ(RAM.size(), 2097152u);
}

TEST_F(MacrosTest, ResetRefusesAFileThatIsNotAMachineConfiguration) {
  std::string image = ProgramDir + "disc.dsk";
  // The file opens like a disc image, not an ini, and RAM[0x4000] is marked so that any reset or
  // partial change shows in the comparison.
  std::ofstream(image, std::ios::binary) << "EXTENDED CPC DSK File\r\nDisk-Info\r\n" << std::string(512, '\0');
  RAM[0x4000] = 0x11;
  TMachineState before = TMachineState::Now();
  EXPECT_FALSE(Run("RESET " + image));
  EXPECT_NE(M.LastError().find("disc.dsk"), std::string::npos) << M.LastError();
  ExpectUnchanged(before, "RESET with a disc image");
}

TEST_F(MacrosTest, SnapshotsSaveAndLoad) {
  std::string file = ProgramDir + "s.p16";
  RAM[0x500] = 0x77;
  EXPECT_TRUE(Run("SNAPSAVE \"" + file + "\""));
  RAM[0x500] = 0;
  // -s loads the snapshot as SNAPLOAD does; the byte cleared after the save comes back as 0x77.
  EXPECT_TRUE(Run("-s " + file));
  EXPECT_EQ(RAM[0x500], 0x77);
}

TEST(TypeText, DecodingAndKeys) {
  // Decoding: A, then #41 gives A, then B; ## gives 0xFFFF, a character no key types; then C.
  EXPECT_EQ(DecodeTypeText("A#41B##C"), std::u16string(u"AAB\xFFFF" u"C"));
  EXPECT_EQ(DecodeTypeText("#1G#d"), std::u16string(u"\x01G\x0D"));  // one digit is a code too
  // Read left to right: ## gives 0xFFFF, and the #41 after it gives A.
  EXPECT_EQ(DecodeTypeText("###41"), std::u16string(u"\xFFFF" u"A"));
  EXPECT_EQ(DecodeTypeText("#23#0D"), std::u16string(u"#\r"));  // a decoded '#' is not decoded again
  EXPECT_THROW(DecodeTypeText("x#"), std::runtime_error);
  EXPECT_THROW(DecodeTypeText("#G1"), std::runtime_error);
  // 300000 '#' make 150000 pairs, each one 0xFFFF.
  EXPECT_EQ(DecodeTypeText(std::string(300000, '#')).size(), 150000u);  // one pass, however long
  uint8_t code;
  bool shift;
  // Each character maps to a key code and to whether shift is held: 'A' is key 0x1E with shift,
  // '?' is 0x35 with shift, and carriage return is 0x1C.
  ASSERT_TRUE(KeyForChar(u'A', code, shift));
  EXPECT_EQ(code, 0x1E);
  EXPECT_TRUE(shift);
  ASSERT_TRUE(KeyForChar(u'?', code, shift));
  EXPECT_EQ(code, 0x35);
  EXPECT_TRUE(shift);
  ASSERT_TRUE(KeyForChar(u'\r', code, shift));
  EXPECT_EQ(code, 0x1C);
  // 0xFFFF and é have no key, so KeyForChar refuses them.
  EXPECT_FALSE(KeyForChar(u'\xFFFF', code, shift));
  EXPECT_FALSE(KeyForChar(u'\xE9', code, shift));
}

TEST(TypeText, OneKeyChangePerFrameShiftFirst) {
  TypeFeederClear();
  TypeText(u"aB");
  std::vector<std::vector<int>> frames;
  // The feeder only presses and releases keys in this array, so it must keep its content between
  // calls for releases to mean anything.
  uint8_t keys[256] = {};  // kept from frame to frame, as the machine's key state is
  while (!TypeFeederIdle()) {
    TypeFeederFrame(keys);
    std::vector<int> down;
    for (int i = 0; i < 256; i++)
      if (keys[i]) down.push_back(i);
    frames.push_back(down);
  }
  // 'a' is pressed, then released; for 'B', shift goes down first, then B joins it, B is let go,
  // and shift is let go last: one change per frame, six frames in all.
  EXPECT_EQ(frames, (std::vector<std::vector<int>>{{0x1E}, {}, {0x2A}, {0x2A, 0x30}, {0x2A}, {}}));
}

}  // namespace
