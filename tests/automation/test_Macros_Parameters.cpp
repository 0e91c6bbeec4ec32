// The command language's parameters: a missing one is named, a drive that
// is not fitted is refused, and files that cannot be read say why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "automation/U_Macros.h"
#include "core/U_Emulacion.h"
#include "core/U_GUI.h"
#include "core/U_PCW.h"
#include "core/U_Utilidades.h"
#include "cpu/U_Z80.h"
#include "devices/U_Unidad.h"
#include "machine/U_GA.h"
#include "core/U_Cfg.h"
#include "support/TestMachine.h"
#include "support/Watchdog.h"

namespace {

class MacroParameters : public MachineTest {
 protected:
  bool Check(const std::string& text) { return M.Check("p16 " + text); }
  bool Run(const std::string& text) { return M.EjecutaInt("p16 " + text, true); }
  TMacros M;
};

TEST_F(MacroParameters, AMissingParameterIsNamedAfterTheWordBeforeIt) {
  const struct {
    const char* text;
    const char* after;
  } cases[] = {
      {"EXEC", "EXEC"},
      {"EXEC 100", "100"},  // the four bank bytes
      {"EXEC 100 80 81 82", "82"},
      {"POKE", "POKE"},
      {"POKE 0", "0"},
      {"BINLOAD", "BINLOAD"},
      {"BINLOAD 0 \"\"", "0"},
      {"BINSAVE 0", "0"},
      {"BINSAVE 0 1 \"\"", "1"},
      {"DISKA \"\"", "DISKA"},
      {"DISK B \"\"", "B"},
      {"SNAPLOAD \"\"", "SNAPLOAD"},
      {"-u \"\"", "-u"},
      {"MAP \"\"", "MAP"},
      {"RESET \"\"", "RESET"},
      {"EXTERNAL \"\"", "EXTERNAL"},
      {"BINSAVE 0 1", "1"},
      {"WAIT", "WAIT"},
      {"TYPE", "TYPE"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Check(c.text)) << c.text;
    EXPECT_EQ(M.LastError(), std::string("Missing parameter after \"") + c.after + "\"") << c.text;
  }
  // A WAIT's time is checked with the text.
  EXPECT_FALSE(Check("WAIT soon"));
  EXPECT_EQ(M.LastError(), "WAIT time: \"soon\" is not a number of milliseconds");
}

TEST_F(MacroParameters, ExecWithoutItsBanksChangesNothing) {
  Z80.PC = 0x1234;
  const uint8_t bank0 = GA.Reg[0];
  EXPECT_FALSE(Run("EXEC 100"));
  EXPECT_EQ(Z80.PC, 0x1234);
  EXPECT_EQ(GA.Reg[0], bank0);
}

TEST_F(MacroParameters, ADiscForADriveThatIsNotFittedIsRefused) {
  const std::string image = ProgramDir + "blank.img";
  std::vector<uint8_t> blank(737280, 0xE5);
  WriteFileAtomic(image, blank.data(), blank.size());
  ASSERT_FALSE(Drives[1].Present);
  EXPECT_FALSE(Run("DISKB " + image));
  EXPECT_EQ(M.LastError(), "Drive B is not fitted");
  EXPECT_FALSE(Drives[1].Disc);
  EXPECT_TRUE(Run("DISKB ."));  // nothing to eject: nothing to refuse
  EXPECT_TRUE(Run("DISK A " + image));
  EXPECT_TRUE(Drives[0].Disc);
}

// A folder, a FIFO or a device where a command reads a file: the message
// says so, and nothing waits for a FIFO's writer.
TEST_F(MacroParameters, AFileThatIsNotARegularFileIsRefused) {
  const std::string fifo = ProgramDir + "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& file : {ProgramDir, fifo, std::string("/dev/null")}) {
    for (const char* command : {"DISKA ", "BINLOAD 0 ", "SNAPLOAD ", "RESET "}) {
      EXPECT_FALSE(Check(command + file)) << command << file;
      EXPECT_EQ(M.LastError(), "\"" + file + "\" is not a regular file") << command << file;
    }
  }
  TWatchdog guard;  // a read that waits for the FIFO's writer ends the program
  try {
    ReadFileTo(fifo);
    ADD_FAILURE() << "a FIFO was read";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read \"" + fifo + "\": not a regular file");
  }
}

// A folder no file can be made in (the machine's tests may run as root,
// whom permissions do not stop: then a folder of the kernel's).
std::string ReadOnlyFolder() {
  const std::string dir = MakeTempDir() + "ro/";
  mkdir(dir.c_str(), 0555);
  return access(dir.c_str(), W_OK) == 0 ? std::string("/sys/") : dir;
}

TEST_F(MacroParameters, AFileThatCannotBeWrittenNamesWhatStoodInTheWay) {
  // a folder the user may not write: the folder is named, not the file
  const std::string ro = ReadOnlyFolder();
  EXPECT_FALSE(Run("BINSAVE 0 1 " + ro + "out.bin"));
  EXPECT_EQ(M.LastError().rfind("Cannot create a file in the folder \"" + ro + "\" for \"" + ro + "out.bin\": ", 0), 0u)
      << M.LastError();

  // a disc that no image can hold: the snapshot and the drive are named
  auto disc = std::make_unique<TDisco>();
  TSector huge;
  huge.Data.resize(70000);  // more than any image's sector holds
  disc->Sides.resize(1);
  disc->Sides[0].resize(1);
  disc->Sides[0][0].Sectors.push_back(huge);
  PlaceDisc(0, std::move(disc));
  const std::string snapshot = ProgramDir + "s.p16";
  EXPECT_FALSE(Run("SNAPSAVE " + snapshot));
  EXPECT_EQ(M.LastError().rfind("Cannot save the snapshot \"" + snapshot + "\": the disc in drive A: ", 0), 0u)
      << M.LastError();
  EXPECT_FALSE(FileExists(snapshot));
}

}  // namespace
