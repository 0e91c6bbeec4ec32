// The Emulation dialog on Qt's offscreen platform: its components, how it
// edits the emulator preferences, what "Emulation..." applies at once, and
// every setting of both dialogs kept in Config.ini across a restart.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "DialogTest.h"
#include "devices/U_Dktronics.h"
#include "machine/U_GA.h"
#include "persist/U_Config.h"
#include "machine/U_MemIO.h"

namespace {

// Each helper hands act to WhileShown before triggering the command, so it is in place when the
// command shows the dialog (O for "Emulation...", H for the hardware dialog). ProcessEvents
// afterwards lets what the command applies reach the main window before the test checks it.
class OptionsTest : public DialogTest {
 protected:
  // "Emulation..." with act done on the dialog while it is shown.
  void OptionsCommand(std::function<void()> act) {
    WhileShown(O, std::move(act));
    F->AOpc->trigger();
    ProcessEvents();
  }
  void HardwareCommand(std::function<void()> act) {
    WhileShown(H, std::move(act));
    F->AHard->trigger();
    ProcessEvents();
  }
};

// Reads the whole file into one string. A missing file gives an empty string, so each later search
// fails on its own line instead of stopping the test. The extra parentheses around the first
// iterator keep the declaration from parsing as a function.
std::string ReadText(const std::string& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Checks the components before the dialog is ever shown, and then only what the command changes
// once it shows it.
TEST_F(OptionsTest, ComponentsNamesAndWhatIsNotOffered) {
  EXPECT_EQ(O->objectName(), "Opciones");
  EXPECT_EQ(O->windowTitle(), "Emulation");
  struct {
    const char* name;
    QStringList items;
  } lists[] = {{"ComboBox1", {"Color", "Green -> Luma"}},
               {"ComboBox5", {"Light", "Dark", "System"}},
               {"ComboBox6", {"Normal", "Linear"}},
               {"ComboBox8", {"Motor", "Execution"}},
               {"Joys", {}}};
  // Joys has an empty list here, so only its presence and that it is not editable are checked; its
  // entries are checked by the tests below.
  for (auto& l : lists) {
    auto* box = O->findChild<QComboBox*>(l.name);
    ASSERT_NE(box, nullptr) << l.name;
    EXPECT_FALSE(box->isEditable());
    if (l.items.isEmpty()) continue;
    QStringList items;
    for (int i = 0; i < box->count(); i++) items << box->itemText(i);
    EXPECT_EQ(items, l.items) << l.name;
  }
  struct {
    const char* name;
    const char* caption;
  } checks[] = {{"CheckBox4", "Border"},          {"CheckBox3", "CRT effect"}, {"CheckBox6", "Fixed aspect"},
                {"CheckBox5", "Quality"},         {"COcRa", "Auto hide"},      {"CheckBox7", "Drives"},
                {"CheckBox1", "Low-pass filter"}, {"CFast", "Fast load"},      {"CFast2", "Fast boot"},
                {"CheckBox2", "Enabled"}};
  for (auto& c : checks) {
    auto* box = O->findChild<QCheckBox*>(c.name);
    ASSERT_NE(box, nullptr) << c.name;
    EXPECT_EQ(box->text(), c.caption);
  }
  EXPECT_NE(O->findChild<QSlider*>("TrackBar1"), nullptr);
  // The slider's value is the Mouse field itself: Mouse=3 shows as 3, and setting 0 writes Mouse
  // 0.
  EXPECT_EQ(O->TrackBar1->minimum(), 0);
  EXPECT_EQ(O->TrackBar1->maximum(), 4);
  EXPECT_EQ(O->TrackBar1->pageStep(), 1);
  EXPECT_NE(O->findChild<TEditRuta*>("Edit1"), nullptr);
  EXPECT_NE(O->findChild<QToolButton*>("SpeedButton1"), nullptr);
  EXPECT_TRUE(O->Button1->isDefault());
  EXPECT_EQ(O->Button2->text(), "Cancel");
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(O->PageControl1->tabText(i), QStringList({"Video", "Others", "Mapping"})[i]);

  // Not offered: "Quality" and the Mapping page; "Drives" is never enabled.
  OptionsCommand([this] {
    // Checked on the dialog as the command shows it, because that is where these are hidden or
    // disabled, along with the dialog's minimum size of 281 by 257.
    EXPECT_TRUE(O->CheckBox5->isHidden());
    EXPECT_FALSE(O->PageControl1->isTabVisible(2));
    EXPECT_TRUE(O->PageControl1->isTabVisible(1));
    EXPECT_FALSE(O->CheckBox7->isEnabled());
    EXPECT_GE(O->width(), 281);
    EXPECT_GE(O->height(), 257);
  });
  EXPECT_TRUE(F->AOpc->isEnabled());
}

// Each field of the record maps to one control. For example, VMono true selects ComboBox1 index 1
// ("Green -> Luma"), Dark 1 selects "Dark", Scans 1 checks "CRT effect", Border 0 leaves "Border"
// unchecked, and Snd_FDs checks "Drives".
TEST_F(OptionsTest, ControlsShowTheRecordAndWriteTheWorkingCopy) {
  TCfgEMU record;
  record.VMono = true;
  record.Indicator = 1;
  record.Scans = 1;
  record.Border = 0;
  record.Scaling = 1;
  record.Aspect = true;
  record.Dark = 1;
  record.Snd_FDs = true;
  record.Filter = false;
  record.AY = 0;
  record.Mouse = 3;
  record.Hide = false;
  record.Fast_Floppy = false;
  record.Fast_Boot = false;
  record.Mount = true;
  record.Mount_Dir = ProgramDir;
  // In Joys, index 0 is "None" and PadB is index 2, which the first check below expects.
  TextToGUID(PadB, record.Joy_ID);
  // Armed before Execute, which shows the dialog on a working copy of the record and returns true
  // only when Button1 accepts it.
  WhileShown(O, [this] {
    EXPECT_EQ(O->ComboBox1->currentIndex(), 1);
    EXPECT_EQ(O->ComboBox8->currentIndex(), 1);
    EXPECT_TRUE(O->CheckBox3->isChecked());
    EXPECT_FALSE(O->CheckBox4->isChecked());
    EXPECT_TRUE(O->CheckBox5->isChecked());
    EXPECT_TRUE(O->CheckBox6->isChecked());
    EXPECT_EQ(O->ComboBox5->currentIndex(), 1);
    EXPECT_TRUE(O->CheckBox7->isChecked());
    EXPECT_FALSE(O->CheckBox1->isChecked());
    EXPECT_EQ(O->ComboBox6->currentIndex(), 0);
    EXPECT_EQ(O->TrackBar1->value(), 3);
    EXPECT_EQ(O->Joys->currentIndex(), 2);
    EXPECT_EQ(O->Joys->itemText(0), "None");
    EXPECT_FALSE(O->COcRa->isChecked());
    EXPECT_FALSE(O->CFast->isChecked());
    EXPECT_FALSE(O->CFast2->isChecked());
    EXPECT_TRUE(O->CheckBox2->isChecked());
    EXPECT_EQ(O->Edit1->Path().toStdString(), ProgramDir);

    // Each control writes its field at once.
    O->ComboBox1->setCurrentIndex(0);
    // Each setting below is read back from Working() before any button is pressed. ComboBox5 index
    // 2 gives Dark 2, the slider at 0 gives Mouse 0, and Joys index 0 gives a null Joy_ID.
    O->ComboBox8->setCurrentIndex(0);
    O->CheckBox3->click();
    O->CheckBox4->click();
    O->CheckBox6->click();
    O->ComboBox5->setCurrentIndex(2);
    O->CheckBox1->click();
    O->ComboBox6->setCurrentIndex(1);
    O->TrackBar1->setValue(0);
    O->Joys->setCurrentIndex(0);
    O->COcRa->click();
    O->CFast->click();
    O->CFast2->click();
    const TCfgEMU& w = O->Working();
    EXPECT_FALSE(w.VMono);
    EXPECT_EQ(w.Indicator, 0);
    EXPECT_EQ(w.Scans, 0);
    EXPECT_EQ(w.Border, 1);
    EXPECT_FALSE(w.Aspect);
    EXPECT_EQ(w.Dark, 2u);
    EXPECT_TRUE(w.Filter);
    EXPECT_EQ(w.AY, 1);
    EXPECT_EQ(w.Mouse, 0u);
    EXPECT_TRUE(w.Joy_ID.IsNull());
    EXPECT_TRUE(w.Hide);
    EXPECT_TRUE(w.Fast_Floppy);
    EXPECT_TRUE(w.Fast_Boot);
    O->Button1->click();
  });
  // On accept the record takes the working copy's values. Fields whose controls were left alone,
  // such as Snd_FDs and Scaling, keep their values.
  ASSERT_TRUE(O->Execute(record));
  EXPECT_FALSE(record.VMono);
  EXPECT_EQ(record.Border, 1);
  EXPECT_TRUE(record.Joy_ID.IsNull());
  EXPECT_TRUE(record.Snd_FDs);  // untouched fields stay
  EXPECT_EQ(record.Scaling, 1);
}

TEST_F(OptionsTest, AnUnpluggedControllerIsKeptAndAnotherCanBeChosen) {
  const std::string gone = "{03000000-0000-0000-0000-0000000000FF}";
  TCfgEMU record;
  TextToGUID(gone, record.Joy_ID);
  WhileShown(O, [this] {
    // Joys lists "None", PadA and PadB. A GUID that matches none of them leaves the current index
    // at -1, and accepting without a choice keeps that GUID in the record.
    EXPECT_EQ(O->Joys->count(), 3);
    EXPECT_EQ(O->Joys->currentIndex(), -1);
    O->Button1->click();
  });
  ASSERT_TRUE(O->Execute(record));
  EXPECT_EQ(GUIDToText(record.Joy_ID), gone);

  // The command edits CfgEMU, not the local record, so the unplugged GUID is not involved here.
  OptionsCommand([this] {
    EXPECT_EQ(O->Joys->currentIndex(), 0);  // "None"
    O->Joys->setCurrentIndex(1);
    O->Button1->click();
  });
  // Index 1 is PadA. The next command shows it selected, and choosing "None" clears the GUID.
  EXPECT_EQ(GUIDToText(CfgEMU.Joy_ID), PadA);
  OptionsCommand([this] {
    EXPECT_EQ(O->Joys->currentIndex(), 1);
    O->Joys->setCurrentIndex(0);
    O->Button1->click();
  });
  EXPECT_TRUE(CfgEMU.Joy_ID.IsNull());
}

// Border in the working copy goes from 1 to 0. After Cancel, CfgEMU still holds 1, and
// PictureWidth shows that nothing was applied to the picture.
TEST_F(OptionsTest, CancelChangesNothing) {
  const int width = PictureWidth;
  OptionsCommand([this] {
    O->CheckBox4->click();
    O->ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(O->Working().Border, 0);
    O->Button2->click();
  });
  EXPECT_EQ(CfgEMU.Border, 1);
  EXPECT_FALSE(CfgEMU.VMono);
  EXPECT_EQ(PictureWidth, width);

  // The window's close button: the same.
  OptionsCommand([this] {
    O->CheckBox4->click();
    O->close();
  });
  EXPECT_EQ(CfgEMU.Border, 1);
}

TEST_F(OptionsTest, AcceptedOptionsTakeEffectAtOnce) {
  // A known palette (entry i holds 2*i) is loaded first, so a monochrome change shows: entry 3
  // holds 6, so after accepting, PaletteColour[3] must equal MonoTable[6].
  for (int i = 0; i < 16; i++) GA.Palette[i] = static_cast<uint8_t>(2 * i);
  LoadColourTable();
  // A marker byte in RAM, which must survive if the machine is not reset.
  RAM[0x1234] = 0xAA;
  OptionsCommand([this] {
    O->ComboBox1->setCurrentIndex(1);  // "Green -> Luma"
    O->CheckBox4->click();             // no border
    O->CheckBox6->click();             // fixed aspect
    O->ComboBox6->setCurrentIndex(0);  // "Normal"
    O->ComboBox8->setCurrentIndex(1);  // the LED shows the controller
    O->Button1->click();
  });
  EXPECT_TRUE(CfgEMU.VMono);
  for (int i = 0; i < 16; i++) EXPECT_EQ(GA.PaletteColour[i], MonoTable[GA.Palette[i]]) << i;
  // With the border off the picture is 640 by 480.
  EXPECT_EQ(PictureWidth, 640);
  EXPECT_EQ(PictureHeight, 480);
  // Fixed aspect: the picture keeps its shape in a window of another one.
  const QSize extra = F->size() - F->Cliente->size();
  F->resize(1000 + extra.width(), 600 + extra.height());
  ProcessEvents();
  EXPECT_EQ(F->Imagen->height(), 600 - F->PanelArriba->height());
  EXPECT_NEAR(F->Imagen->width() * 3, F->Imagen->height() * 4, 4);
  // "Normal" selects AyLevelsNormal as the sound chip's level table.
  EXPECT_EQ(std::memcmp(Sonabox.LevelTable, AyLevelsNormal, sizeof Sonabox.LevelTable), 0);
  EXPECT_EQ(CfgEMU.Indicator, 1);
  EXPECT_EQ(RAM[0x1234], 0xAA) << "options do not reset the machine";
}

TEST_F(OptionsTest, TheFolderBrowserSetsTheMappedFolder) {
  // The folder is created first so the path the stub returns names a real folder.
  std::filesystem::create_directory(ProgramDir + "shared");
  QString title, start;
  // Replaces the folder dialog, records the title and start folder it is given, and returns the
  // shared folder.
  O->ChooseFolder = [&](const QString& t, const QString& s) {
    title = t;
    start = s;
    return QString::fromStdString(ProgramDir + "shared");
  };
  CfgEMU.Mount_Dir = ProgramDir;
  OptionsCommand([this] {
    O->SpeedButton1->click();
    O->Button1->click();
  });
  EXPECT_EQ(title, "Folder to map into M: drive");
  EXPECT_EQ(start.toStdString(), ProgramDir);
  // The chosen folder is stored with a trailing slash: ProgramDir + "shared" becomes ProgramDir +
  // "shared/".
  EXPECT_EQ(CfgEMU.Mount_Dir, ProgramDir + "shared/");
}

TEST_F(OptionsTest, EverySettingOfBothDialogsSurvivesARestart) {
  const std::string image = ProgramDir + "disc.img";
  {
    // 64 sectors of 512 bytes give a 32768-byte zeroed image for the IDE file.
    std::vector<uint8_t> sectors(64 * 512);
    WriteFileAtomic(image, sectors.data(), sectors.size());
  }
  // The file chooser opened by _SpeedButton1 returns this image without showing a dialog.
  H->ChooseFile = [&](TDialogoFichero&) { return QString::fromStdString(image); };
  HardwareCommand([this] {
    H->CMem->setCurrentIndex(1);
    H->CFla->setCurrentIndex(1);
    H->C_A->setCurrentIndex(0);
    H->C_B->setCurrentIndex(1);
    H->C_DK->click();
    H->_SpeedButton1->click();
    H->B_Ac->click();
  });
  OptionsCommand([this] {
    O->ComboBox1->setCurrentIndex(1);
    O->CheckBox4->click();
    O->CheckBox3->click();
    O->CheckBox6->click();
    O->ComboBox5->setCurrentIndex(1);
    O->TrackBar1->setValue(3);
    O->COcRa->click();
    O->ComboBox6->setCurrentIndex(0);
    O->CheckBox1->click();
    O->Joys->setCurrentIndex(2);
    O->ComboBox8->setCurrentIndex(1);
    O->CFast->click();
    O->CFast2->click();
    O->Button1->click();
  });
  // Any error collected while applying the settings would make the checks after the restart
  // meaningless.
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();

  // p16 ends (the configuration is written once the window is gone) and starts again.
  F.reset();
  SaveConfig();
  // Both records go back to their defaults, so every value checked below must come back from
  // Config.ini.
  CfgPCW = TCfgPCW{};
  CfgEMU = TCfgEMU{};
  LoadConfig();
  // The controller is read back; the new window's own look at the host's
  // controllers (none attached here) would forget it, as with any that is gone.
  EXPECT_EQ(GUIDToText(CfgEMU.Joy_ID), PadB);
  Create();

  // Each setting must appear as key=value ending in CRLF. Memory=2097152 comes from CMem index 1,
  // Mouse=3 from the slider at 3, and Border=0 from the unchecked "Border".
  const std::string text = ReadText(ProgramDir + "Config.ini");
  for (const std::string& line : std::vector<std::string>{
           "Memory=2097152", "Flash=2097152", "Drv_A=0", "Drv_B=1", "Extra=1", "File_IDE=" + image, "Mouse=3",
           "Dark=1", "Scans=1", "Border=0", "Filter=0", "AY=0", "Indicator=1", "VMono=1", "Aspect=1",
           "Fast_Floppy=0", "Fast_Boot=0", "Hide=0", "Joy_ID=" + PadB})
    EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line;

  // The restarted machine is built with the saved memory size.
  EXPECT_EQ(RAM.size(), 2097152u);
  HardwareCommand([&] {
    EXPECT_EQ(H->CMem->currentIndex(), 1);
    EXPECT_EQ(H->CFla->currentIndex(), 1);
    EXPECT_EQ(H->C_A->currentIndex(), 0);
    EXPECT_EQ(H->C_B->currentIndex(), 1);
    EXPECT_TRUE(H->C_DK->isChecked());
    EXPECT_EQ(H->Edit1->Path().toStdString(), image);
  });
  OptionsCommand([this] {
    EXPECT_EQ(O->ComboBox1->currentIndex(), 1);
    EXPECT_FALSE(O->CheckBox4->isChecked());
    EXPECT_TRUE(O->CheckBox3->isChecked());
    EXPECT_TRUE(O->CheckBox6->isChecked());
    EXPECT_EQ(O->ComboBox5->currentIndex(), 1);
    EXPECT_EQ(O->TrackBar1->value(), 3);
    EXPECT_FALSE(O->COcRa->isChecked());
    EXPECT_EQ(O->ComboBox6->currentIndex(), 0);
    EXPECT_FALSE(O->CheckBox1->isChecked());
    EXPECT_EQ(O->ComboBox8->currentIndex(), 1);
    EXPECT_FALSE(O->CFast->isChecked());
    EXPECT_FALSE(O->CFast2->isChecked());
  });
}

}  // namespace
