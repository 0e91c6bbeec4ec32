// The Hardware dialog on Qt's offscreen platform: its components, how it
// edits a machine configuration, and the hard reset of "Hardware..." that
// applies it.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "DialogTest.h"
#include "FirmwareMachine.h"
#include "core/U_Emulacion.h"
#include "persist/U_Config.h"
#include "cpu/U_Z80.h"
#include "devices/U_Ide.h"
#include "machine/U_GA.h"
#include "machine/U_MemIO.h"

namespace {

// Fixture for the Hardware dialog, opened either through the main window's "Hardware..." action or
// directly with Execute on a record; the helpers below keep each test's setup to a line or two.
class HardwareTest : public DialogTest {
 protected:
  // "Hardware..." with act done on the dialog while it is shown.
  void HardwareCommand(std::function<void()> act) {
    // The act is registered before the trigger because triggering the action is what opens the
    // dialog; ProcessEvents afterwards lets queued work from the closed dialog run before the test
    // checks the machine.
    WhileShown(H, std::move(act));
    F->AHard->trigger();
    ProcessEvents();
  }
  // The accept button is the dialog's default button, as the first test checks.
  void Accept() { H->B_Ac->click(); }

  // A raw hard-disc image of 64 sectors.
  std::string RawImage(const std::string& name) {
    const std::string file = ProgramDir + name;
    // 64 sectors of 512 bytes makes 32768 bytes, all set to one filler value, so the image is a
    // valid raw disc with no header to parse.
    std::vector<uint8_t> sectors(64 * 512, 0xE5);
    WriteFileAtomic(file, sectors.data(), sectors.size());
    // The full path is returned so tests can compare it directly with the field's Path() and with
    // CfgPCW.File_IDE.
    return file;
  }
  // A read of 0xFF from this port is taken to mean no drive answers; any other value means the
  // image was fitted at the last hard reset.
  static bool HardDiscFitted() { return IdeReadPort(0x0F) != 0xFF; }
};

// Collects the item texts in index order, so a whole combo box can be compared with one list in a
// single expectation.
QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); i++) items << box->itemText(i);
  return items;
}

TEST_F(HardwareTest, ComponentsNamesAndWhatIsNotOffered) {
  EXPECT_EQ(H->objectName(), "Hardware");
  EXPECT_EQ(H->windowTitle(), "Hardware");
  EXPECT_EQ(H->parent(), F.get());
  for (const char* name : {"CMem", "CFla", "C_A", "C_B"}) EXPECT_NE(H->findChild<QComboBox*>(name), nullptr);
  for (const char* name : {"C_DK", "C_LL"}) EXPECT_NE(H->findChild<QCheckBox*>(name), nullptr);
  for (const char* name : {"B_Ac", "B_Ca"}) EXPECT_NE(H->findChild<QPushButton*>(name), nullptr);
  EXPECT_NE(H->findChild<TEditRuta*>("Edit1"), nullptr);
  EXPECT_NE(H->findChild<QToolButton*>("_SpeedButton1"), nullptr);
  EXPECT_EQ(Items(H->CMem), QStringList({"1024", "2048"}));
  EXPECT_EQ(Items(H->CFla), QStringList({"1024", "2048"}));
  EXPECT_EQ(Items(H->C_A), QStringList({"None", "MF2HD"}));
  EXPECT_EQ(Items(H->C_B), QStringList({"None", "MF2HD"}));
  EXPECT_EQ(H->PageControl1->tabText(0), "PcW16");
  EXPECT_EQ(H->PageControl1->tabText(1), "Extras");
  EXPECT_EQ(H->C_DK->text(), "Sonabox (sound+joystick)");
  EXPECT_EQ(H->_SpeedButton1->text(), "...");
  EXPECT_TRUE(H->Edit1->isReadOnly());
  EXPECT_TRUE(H->B_Ac->isDefault());
  // Pairs of description and patterns, separated by bars; a pattern list separates its extensions
  // with semicolons.
  EXPECT_EQ(H->AbreImg->Filter(), "All images|*.hdf;*.raw;*.img|HDF images|*.hdf|Raw images|*.raw;*.img");
  EXPECT_EQ(H->AbreImg->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(H->AbreImg->windowTitle(), "Choose the hard-disc image");

  // Shown: LocoLink is not offered; the dialog cannot be resized.
  HardwareCommand([this] {
    EXPECT_FALSE(H->C_DK->isHidden());
    EXPECT_TRUE(H->C_LL->isHidden());
    // Equal minimum and maximum sizes are how a fixed, non-resizable dialog shows on the offscreen
    // platform.
    EXPECT_EQ(H->minimumSize(), H->maximumSize());
    EXPECT_GE(H->width(), 305);
    EXPECT_GE(H->height(), 169);
  });
  EXPECT_TRUE(F->AHard->isEnabled());
}

// Each case pairs a record with the combo indices it should select: 1048576 selects item 0
// ("1024"), 2097152 item 1, and 3145728 matches no item, so the index is -1. Extra 1 checks the
// sound box and Extra 2 the LocoLink box.
TEST_F(HardwareTest, ControlsShowTheRecordAndCancelLeavesItUntouched) {
  const std::string image = RawImage("disc.raw");
  struct Case {
    int32_t memory, flash;
    uint8_t drvA, drvB, extra;
    int memItem, flaItem;
    bool dk, ll;
  } cases[] = {
      {1048576, 2097152, 1, 0, 0, 0, 1, false, false},
      {2097152, 1048576, 0, 1, 1, 1, 0, true, false},
      {3145728, 0, 1, 1, 2, -1, -1, false, true},  // sizes outside the model: no selection
  };
  for (const Case& c : cases) {
    TCfgPCW record;
    record.Memory = c.memory;
    record.Flash = c.flash;
    record.Drv_A = c.drvA;
    record.Drv_B = c.drvB;
    record.Extra = c.extra;
    record.File_IDE = image;
    // Kept so the record can be compared field by field after the cancel.
    const TCfgPCW before = record;
    WhileShown(H, [&] {
      EXPECT_EQ(H->CMem->currentIndex(), c.memItem);
      EXPECT_EQ(H->CFla->currentIndex(), c.flaItem);
      EXPECT_EQ(H->C_A->currentIndex(), c.drvA);
      EXPECT_EQ(H->C_B->currentIndex(), c.drvB);
      EXPECT_EQ(H->C_DK->isChecked(), c.dk);
      EXPECT_EQ(H->C_LL->isChecked(), c.ll);
      EXPECT_EQ(H->Edit1->Path().toStdString(), image);
      // every change reaches the working copy, none the record
      H->CMem->setCurrentIndex(c.memItem == 1 ? 0 : 1);
      H->C_A->setCurrentIndex(1 - c.drvA);
      H->C_DK->setChecked(!c.dk);
      // Delete in the read-only path field clears the image, shown next by an empty File_IDE in
      // the working copy.
      QTest::keyClick(H->Edit1, Qt::Key_Delete);
      EXPECT_NE(H->Working().Memory, before.Memory);
      EXPECT_TRUE(H->Working().File_IDE.empty());
      H->B_Ca->click();
    });
    // Execute shows the dialog modally, so the act registered above runs inside this call, and it
    // returns false because the act cancelled.
    EXPECT_FALSE(H->Execute(record));
    EXPECT_EQ(record.Memory, before.Memory);
    EXPECT_EQ(record.Flash, before.Flash);
    EXPECT_EQ(record.Drv_A, before.Drv_A);
    EXPECT_EQ(record.Extra, before.Extra);
    EXPECT_EQ(record.File_IDE, before.File_IDE);
  }

  // Closed by its window's close button: not accepted either.
  TCfgPCW record;
  // A default-constructed record is used; the 1048576 checked below is the memory the record held
  // before the dialog, unchanged by selecting item 1.
  WhileShown(H, [this] {
    H->CMem->setCurrentIndex(1);
    H->close();
  });
  EXPECT_FALSE(H->Execute(record));
  EXPECT_EQ(record.Memory, 1048576);
}

TEST_F(HardwareTest, AcceptWithoutAChangeStillHardResets) {
  const TCfgPCW before = CfgPCW;
  // Marks in RAM and the program counter that only a fresh power-on clears, so the test can tell a
  // hard reset happened even with nothing changed.
  RAM[0x1234] = 0xAA;
  Z80.PC = 0x4321;
  HardwareCommand([this] { Accept(); });
  EXPECT_EQ(RAM[0x1234], 0) << "the machine was not powered on afresh";
  EXPECT_EQ(Z80.PC, 0);
  EXPECT_EQ(CfgPCW.Memory, before.Memory);
  EXPECT_EQ(CfgPCW.Drv_A, before.Drv_A);
  EXPECT_FALSE(F->ANMI->isEnabled());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();

  // Cancel: nothing happens at all.
  RAM[0x1234] = 0xAA;
  // Cancel must not reset: the mark written just before survives.
  HardwareCommand([this] { H->B_Ca->click(); });
  EXPECT_EQ(RAM[0x1234], 0xAA);
}

TEST_F(HardwareTest, NewSizesAndDrivesMakeTheNewMachine) {
  HardwareCommand([this] {
    H->CMem->setCurrentIndex(1);
    EXPECT_EQ(H->Working().Memory, 2097152);
    H->CFla->setCurrentIndex(1);
    // Item 0 is "None", so drive A is removed from the machine.
    H->C_A->setCurrentIndex(0);
    H->C_B->setCurrentIndex(1);
    Accept();
  });
  EXPECT_EQ(CfgPCW.Memory, 2097152);
  EXPECT_EQ(CfgPCW.Flash, 2097152);
  EXPECT_EQ(RAM.size(), 2097152u);
  EXPECT_EQ(FlashMemory.size(), 2097152u);
  EXPECT_EQ(CfgPCW.Drv_A, 0);
  EXPECT_EQ(CfgPCW.Drv_B, 1);
  // The drive menus follow the fitted drives; the caption says drive A is not there.
  EXPECT_FALSE(F->DriveA1->menuAction()->isEnabled());
  EXPECT_TRUE(F->DriveB1->menuAction()->isEnabled());
  // The caption ends with this marker when drive A is not fitted.
  EXPECT_TRUE(F->windowTitle().endsWith("[ - ]"));

  // And back.
  HardwareCommand([this] {
    H->CMem->setCurrentIndex(0);
    H->C_A->setCurrentIndex(1);
    Accept();
  });
  EXPECT_EQ(RAM.size(), 1048576u);
  EXPECT_TRUE(F->DriveA1->menuAction()->isEnabled());
}

TEST_F(HardwareTest, TheExpansionsExcludeEachOther) {
  TCfgPCW record;
  WhileShown(H, [this] {
    EXPECT_TRUE(H->C_DK->isEnabled());
    EXPECT_TRUE(H->C_LL->isEnabled());
    // Each click toggles the box; checking the sound box disables LocoLink, and unchecking it
    // enables LocoLink again. The third click leaves the box checked, so Extra is 1 when accepted.
    H->C_DK->click();
    EXPECT_EQ(H->Working().Extra, 1);
    EXPECT_TRUE(H->C_DK->isEnabled());
    EXPECT_FALSE(H->C_LL->isEnabled());
    H->C_DK->click();
    EXPECT_EQ(H->Working().Extra, 0);
    EXPECT_TRUE(H->C_LL->isEnabled());
    H->C_DK->click();
    Accept();
  });
  ASSERT_TRUE(H->Execute(record));
  EXPECT_EQ(record.Extra, 1);

  // LocoLink set in the file: the sound expansion cannot be chosen beside it.
  record.Extra = 2;
  WhileShown(H, [this] {
    EXPECT_FALSE(H->C_DK->isEnabled());
    EXPECT_TRUE(H->C_LL->isChecked());
  });
  EXPECT_FALSE(H->Execute(record));
}

TEST_F(HardwareTest, TheHardDiscIsChosenShownShortAndRemovedWithBackspace) {
  const std::string first = RawImage("first.raw");
  const std::string second =
      RawImage("a-hard-disc-image-with-a-name-far-too-long-for-the-field-of-the-dialog.img");
  // The first image is fitted through a hard reset, so the chooser later starts from a real
  // current image.
  CfgPCW.File_IDE = first;
  HardwareCommand([this] { Accept(); });
  ASSERT_TRUE(HardDiscFitted());

  QStringList chooserStart;
  // Replaces running the file dialog: records the selection it was given, which must be the
  // current image, and answers with the long name.
  H->ChooseFile = [&](TDialogoFichero& dialog) {
    EXPECT_EQ(dialog.objectName(), "AbreImg");
    chooserStart = dialog.selectedFiles();
    return QString::fromStdString(second);
  };
  HardwareCommand([&] {
    H->_SpeedButton1->click();
    EXPECT_EQ(H->Working().File_IDE, second);
    // The field shows the path shortened in the middle, the whole of it in its tip.
    EXPECT_EQ(H->Edit1->Path().toStdString(), second);
    EXPECT_EQ(H->Edit1->toolTip().toStdString(), second);
    EXPECT_NE(H->Edit1->text().toStdString(), second);
    // U+2026 is the ellipsis that shortens the path in the middle, while the extension at its end
    // stays visible.
    EXPECT_TRUE(H->Edit1->text().contains(QChar(0x2026)));
    EXPECT_TRUE(H->Edit1->text().endsWith(".img"));
    EXPECT_LE(H->Edit1->fontMetrics().horizontalAdvance(H->Edit1->text()), H->Edit1->width());
    Accept();
  });
  EXPECT_EQ(chooserStart, QStringList({QString::fromStdString(first)}));
  EXPECT_EQ(CfgPCW.File_IDE, second);
  EXPECT_TRUE(HardDiscFitted());

  // A cancelled chooser changes nothing.
  H->ChooseFile = [](TDialogoFichero&) { return QString(); };
  HardwareCommand([this] {
    H->_SpeedButton1->click();
    EXPECT_EQ(H->Working().File_IDE, CfgPCW.File_IDE);
    H->B_Ca->click();
  });

  // Backspace in the field: no hard disc at the hard reset.
  HardwareCommand([this] {
    // The key goes to the field with focus, so focus is set before Backspace.
    H->Edit1->setFocus();
    QTest::keyClick(H->Edit1, Qt::Key_Backspace);
    EXPECT_TRUE(H->Edit1->text().isEmpty());
    EXPECT_TRUE(H->Working().File_IDE.empty());
    Accept();
  });
  EXPECT_TRUE(CfgPCW.File_IDE.empty());
  EXPECT_FALSE(HardDiscFitted());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(HardwareTest, AHardResetThatFailsLeavesTheConfigurationAsItWas) {
  // An HDF image whose header is cut short cannot be used.
  const std::string broken = ProgramDir + "broken.hdf";
  // Only the first bytes of a header are written, so opening the image fails at the hard reset.
  std::ofstream(broken) << "RS-IDE";
  const std::string good = RawImage("good.raw");
  CfgPCW.File_IDE = good;
  HardwareCommand([this] { Accept(); });
  ASSERT_TRUE(HardDiscFitted());

  // The machine is not powered on afresh: its RAM keeps what it held.
  RAM[0x1234] = 0xA5;
  H->ChooseFile = [&](TDialogoFichero&) { return QString::fromStdString(broken); };
  HardwareCommand([this] {
    // Memory is changed in the same accept, so the checks below show the whole configuration
    // rolled back, not just the image.
    H->CMem->setCurrentIndex(1);
    H->_SpeedButton1->click();
    Accept();
  });
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains(QString::fromStdString(broken))) << Errors[0].toStdString();
  EXPECT_EQ(CfgPCW.File_IDE, good);
  EXPECT_EQ(CfgPCW.Memory, 1048576);
  EXPECT_EQ(RAM.size(), 1048576u);
  EXPECT_TRUE(HardDiscFitted());
  // The mark written before the failed reset survives, so the machine was not powered on afresh.
  EXPECT_EQ(RAM[0x1234], 0xA5);

  // Config.ini at exit holds the configuration of before.
  SaveConfig();
  std::ifstream in(ProgramDir + "Config.ini");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Memory=1048576"), std::string::npos);
  EXPECT_NE(text.find("File_IDE=" + good), std::string::npos);
  EXPECT_EQ(text.find("broken.hdf"), std::string::npos);
}

TEST_F(HardwareTest, ClosingTheWindowDuringADialogCancelsItAndEndsP16) {
  // The first pass closes the window during the Hardware dialog and the second during the
  // Emulation options; the window is recreated for the second pass because the first pass closed
  // it.
  for (bool hardware : {true, false}) {
    SCOPED_TRACE(hardware ? "Hardware" : "Emulation");
    if (!hardware) {
      F.reset();
      Create();
    }
    F->APlay->trigger();
    ASSERT_TRUE(Running);
    // The flash file is deleted first, so its presence afterwards proves that closing p16 saved
    // the flash.
    const std::string flash = FlashFileName(FlashMemory.size());
    std::filesystem::remove(flash);
    // The cast gives both branches of the conditional one type.
    QDialog* dialog = hardware ? static_cast<QDialog*>(H) : O;
    WhileShown(dialog, [this, dialog] {
      // A change in the working copy that must not reach the configuration, as checked below.
      H->CMem->setCurrentIndex(1);
      F->close();  // as Exit or the end of the session would
      EXPECT_FALSE(dialog->isVisible());
    });
    (hardware ? F->AHard : F->AOpc)->trigger();
    ProcessEvents();
    EXPECT_FALSE(F->isVisible());
    EXPECT_FALSE(Running);
    EXPECT_FALSE(EmulationActive());
    EXPECT_TRUE(FileExists(flash));
    EXPECT_EQ(CfgPCW.Memory, 1048576);
    EXPECT_EQ(RAM.size(), 1048576u);
    // Nothing starts the machine after the end.
    F->AHard->trigger();
    F->APlay->trigger();
    EXPECT_FALSE(Running);
  }
}

// End to end: the built-in firmware reports the RAM chosen in the dialog.
class HardwareFirmwareTest : public HardwareTest {
 protected:
  void SetUp() override {
    HardwareTest::SetUp();
    // The host time is fixed for the firmware test, and TearDown clears it again by passing
    // nullptr to SetFixedHostTime after the base teardown.
    FixTestClock();
  }
  void TearDown() override {
    HardwareTest::TearDown();
    SetFixedHostTime(nullptr);
  }
};

TEST_F(HardwareFirmwareTest, TheFirmwareReportsTheNewRam) {
  HardwareCommand([this] {
    H->CMem->setCurrentIndex(1);
    Accept();
  });
  // Runs the built-in firmware for at most this many frames; on failure the screen text is printed
  // to show where it stopped.
  ASSERT_TRUE(RunToPrompt(Fw::FramesPerSecond)) << ScreenText();
  // Only memory was changed, so flash stays at 1024 KB while RAM shows the chosen 2048 KB.
  EXPECT_EQ(ScreenRow(2), "RAM 2048 KB, flash 1024 KB");
}

}  // namespace
