// Languages: the stored Spanish text against the windows that exist, the
// English captured at the first show, the choice of a language by code and
// by the host's locale, the Languages menu, the message table and Qt's
// standard dialog texts, and bad language texts.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <map>

#include "WindowsTest.h"
#include "host/U_Media.h"

namespace {

// A language text has three sections separated by empty lines: component lines, messages and
// dialog strings.
struct TSections {
  // Each component line is split at tabs; its first field is the path and the rest are its values.
  std::vector<std::pair<QString, QStringList>> Components;  // path, values
  QStringList Messages, Dialog;
};

// Reads the first section up to the first empty line. Each `i++` at a loop start steps over the
// blank separator. The dialog section runs to the end of the lines without stopping at empty ones.
// For example, "A\tx", "", "m0", "", "d0" gives one component A with the value [x], Messages [m0]
// and Dialog [d0]. A missing section leaves its list empty.
TSections Parse(const QString& text) {
  TSections s;
  const QStringList lines = TextLines(text);
  int i = 0;
  for (; i < lines.size() && !lines[i].isEmpty(); i++) {
    QStringList parts = lines[i].split('\t');
    const QString path = parts.takeFirst();
    s.Components.emplace_back(path, parts);
  }
  for (i++; i < lines.size() && !lines[i].isEmpty(); i++) s.Messages << lines[i];
  for (i++; i < lines.size(); i++) s.Dialog << lines[i];
  return s;
}

// The bytes the program stores for a language, decoded into text.
QString Stored(const QString& name) { return DecodeLanguageText(ReadLanguageResource(name)); }

// Entry 0 of the language list, which these tests treat as the English text.
QString EnglishText() { return LanguageList().at(0)->Text; }

// Every caption of the windows, by path.
std::map<QString, QString> Captions() {
  // If a path repeats, its later line overwrites the earlier one here, so duplicates are checked
  // against the parsed sections instead.
  std::map<QString, QString> captions;
  for (const auto& [path, values] : Parse(CaptureComponentLines()).Components)
    captions[path] = values.join('\t');
  return captions;
}

class LanguageTest : public WindowsTest {};

// ---------------------------------------------------------------- the stored texts

TEST(LanguageTexts, StoredAsUtf8WithByteOrderMarkAndCrLf) {
  App();
  for (const char* name : {"DIR", "ESES"}) {
    const QByteArray bytes = ReadLanguageResource(name);
    ASSERT_FALSE(bytes.isEmpty()) << name;
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << name;
    EXPECT_TRUE(bytes.endsWith("\r\n")) << name;
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << name;
    EXPECT_EQ(bytes.count("\r"), bytes.count("\r\n")) << name;
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)).toUtf8(), bytes.mid(3)) << name << " is not UTF-8";
  }
  // The DIR text lists the stored languages, one code per line.
  EXPECT_EQ(TextLines(Stored("DIR")), QStringList{"ESES"});
}

TEST_F(LanguageTest, TheSpanishTextHasALineForEveryTranslatableComponent) {
  Create();
  const TSections english = Parse(EnglishText());
  const TSections spanish = Parse(Stored("ESES"));

  std::map<QString, QStringList> es;
  for (const auto& [path, values] : spanish.Components) {
    // emplace returns false for a path that is already in the map, which is how duplicate Spanish
    // lines are reported.
    EXPECT_TRUE(es.emplace(path, values).second) << "two Spanish lines for " << path.toStdString();
    // A window of the list that this build does not make yet may have its
    // lines ready; a window that exists must have every line it is given.
    const QString window = path.section('.', 0, 0);
    // The first dot-separated segment of the path names the window.
    if (FindWindow(window))
      EXPECT_NE(FindComponent(path), nullptr) << "the Spanish line names nothing: " << path.toStdString();
    else
      EXPECT_TRUE(WindowNames().contains(window)) << "no such window: " << path.toStdString();
    // Every value on a Spanish line must be non-empty.
    for (const QString& v : values) EXPECT_FALSE(v.isEmpty()) << path.toStdString();
  }
  QSet<QString> seen;
  // Each English path must be unique and must have a Spanish line; a missing one is reported with
  // its English text so the line can be written from it.
  for (const auto& [path, values] : english.Components) {
    EXPECT_FALSE(seen.contains(path)) << "two components with the path " << path.toStdString();
    seen.insert(path);
    auto it = es.find(path);
    if (it == es.end()) {
      ADD_FAILURE() << "no Spanish line for " << (path + '\t' + values.join('\t')).toStdString();
      continue;
    }
    // lists and columns: as many values as in English
    if (values.size() > 1) {
      EXPECT_EQ(it->second.size(), values.size()) << path.toStdString();
    }
  }

  // The message table and the dialog strings, whole; a message keeps the
  // place of its argument.
  ASSERT_EQ(spanish.Messages.size(), MsgCount);
  // Each message must keep as many %s markers as its English form, so arguments still have
  // somewhere to go.
  for (int i = 0; i < MsgCount; i++)
    EXPECT_EQ(spanish.Messages[i].count("%s"), english.Messages[i].count("%s")) << i;
  ASSERT_EQ(spanish.Dialog.size(), DlgCount);
  EXPECT_EQ(english.Messages.size(), MsgCount);
  // The English dialog section must equal the strings the program holds for Qt's dialogs.
  EXPECT_EQ(english.Dialog, EnglishDialogStrings());
}

// ---------------------------------------------------------------- English and Spanish

TEST_F(LanguageTest, SpanishThenEnglishRestoresEveryCaption) {
  Create();
  const auto english = Captions();
  ASSERT_FALSE(english.empty());
  EXPECT_EQ(F->File1->title(), "File");

  Tr_PonLng("ESES");
  EXPECT_EQ(CurrentLanguage(), 1);
  EXPECT_EQ(F->File1->title(), "Archivo");
  EXPECT_EQ(F->AAcerca->text(), "Acerca de");
  EXPECT_EQ(About->windowTitle(), "Acerca de");
  // Filters are stored as "description|pattern" and shown to Qt as "description (pattern)".
  EXPECT_EQ(F->GrabaSnap->Filter(), "Instantáneas|*.p16");
  EXPECT_EQ(F->GrabaSnap->nameFilters(), QStringList{"Instantáneas (*.p16)"});
  EXPECT_EQ(Mensaje(MsgNone), "Ninguno");
  // The argument replaces the %s in the translated message.
  EXPECT_EQ(Mensaje(MsgMissingParameter, "X"), "Falta un parámetro tras \"X\"");
  EXPECT_EQ(DialogString(DlgCancel), "Cancelar");
  // fixed texts keep theirs; the main window's caption is its own
  EXPECT_EQ(About->_Version->text(), "p16 1.0.0");
  EXPECT_TRUE(F->windowTitle().startsWith("p16   [ "));
  const auto spanish = Captions();
  int changed = 0;
  // at() throws if the Spanish capture lacks a path, so both captures must have the same paths.
  // More than half of the captions must change.
  for (const auto& [path, caption] : english) changed += spanish.at(path) != caption;
  EXPECT_GT(changed, static_cast<int>(english.size()) / 2);

  Tr_PonLng("ENUS");
  EXPECT_EQ(CurrentLanguage(), 0);
  // Switching back must give every caption its exact English form again.
  EXPECT_EQ(Captions(), english);
  EXPECT_EQ(Mensaje(MsgNone), "None");
  EXPECT_EQ(DialogString(DlgCancel), "Cancel");
}

TEST_F(LanguageTest, EveryWindowIsCapturedAndSpeaksSpanish) {
  Create();
  // The debugger and settings windows are checked only in builds that define the matching macros.
  QStringList expected = {"Fondo", "Acerca", "Manual"};
#ifdef P16_TEST_SETTINGS_DIALOGS
  expected << "Hardware" << "Opciones";
#endif
#ifdef P16_TEST_DEBUGGER
  expected << "Debug" << "Diag_BP" << "Busca";
#endif
  std::map<QString, QStringList> english;
  for (const QString& name : expected) {
    QWidget* window = FindWindow(name);
    ASSERT_NE(window, nullptr) << name.toStdString();
    // The lines captured from each window must all appear in the English text captured at the
    // first show.
    english[name] = CaptureWindow(window);
    // the English text captured at the first show holds the window's lines
    ASSERT_FALSE(english[name].isEmpty()) << name.toStdString();
    const QStringList lines = TextLines(EnglishText());
    for (const QString& line : english[name]) EXPECT_TRUE(lines.contains(line)) << line.toStdString();
  }
  Tr_PonLng("ESES");
  for (const QString& name : expected) {
    const QStringList spanish = CaptureWindow(FindWindow(name));
    // Same number of lines in Spanish, but different content; afterwards English must reproduce
    // the first capture exactly.
    ASSERT_EQ(spanish.size(), english[name].size()) << name.toStdString();
    EXPECT_NE(spanish, english[name]) << name.toStdString() << " stays English";
  }
  Tr_PonLng("ENUS");
  for (const QString& name : expected) EXPECT_EQ(CaptureWindow(FindWindow(name)), english[name]) << name.toStdString();
}

// The video dialog's filter is the containers this FFmpeg can write: a
// language gives their descriptions, never a container that is not there.
TEST_F(LanguageTest, TheVideoDialogOffersTheContainersThereAre) {
  // VideoContainers and MediaAvailable are globals, so both are saved here and restored at the
  // end. The test uses only EXPECTs, so that restore is reached even when a check fails.
  TVideoContainer saved[VideoContainerCount];
  std::copy(std::begin(VideoContainers), std::end(VideoContainers), saved);
  const bool savedAvailable = MediaAvailable;
  // Marks only the listed container indices as available and switches media on.
  auto only = [](std::initializer_list<int> which) {
    for (TVideoContainer& c : VideoContainers) c.Available = false;
    for (int i : which) VideoContainers[i].Available = true;
    MediaAvailable = true;
  };
  only({0, 1, 2, 3});
  Create();
  Tr_PonLng("ESES");
  // With containers 0 to 3 available the filter has four entries, and entry 1 is the MP4 one.
  EXPECT_EQ(F->GrabaVideo->nameFilters().at(1), "Vídeo MPEG-4 (*.mp4)");
  EXPECT_EQ(F->GrabaVideo->nameFilters().size(), 4);
  Tr_PonLng("ENUS");
  EXPECT_EQ(F->GrabaVideo->nameFilters().at(1), "MPEG-4 video (*.mp4)");

  // VideoStateChanged is called after the availability change so the dialog's filter is rebuilt
  // from the new set.
  only({1});  // the others' encoders are gone
  F->VideoStateChanged();
  Tr_PonLng("ESES");
  // With only container 1, the test expects the English description even after Spanish is chosen,
  // while the dialog's title is Spanish.
  EXPECT_EQ(F->GrabaVideo->nameFilters(), QStringList{"MPEG-4 video (*.mp4)"});
  EXPECT_EQ(F->GrabaVideo->windowTitle(), "Grabar vídeo");

  std::copy(std::begin(saved), std::end(saved), VideoContainers);
  MediaAvailable = savedAvailable;
}

TEST_F(LanguageTest, ACodeChoosesByCodeThenLanguageThenCountry) {
  Create();
  ASSERT_EQ(LanguageList().size(), 2u);
  EXPECT_EQ(LanguageList()[1]->Code, "ESES");
  EXPECT_EQ(LanguageList()[1]->Language, "ES");
  EXPECT_EQ(LanguageList()[1]->Country, "ES");
  // "ESMX" and "esar" match Spanish by the language part, regardless of case. "CAES" and "--ES"
  // match by the country part ES. "DEDE", "XX" and the empty code fall back to entry 0. "ENGB"
  // reaches entry 0 through its language part EN.
  const std::map<QString, int> table = {{"ENUS", 0}, {"ESES", 1}, {"ESMX", 1}, {"esar", 1}, {"CAES", 1},
                                        {"--ES", 1}, {"DEDE", 0}, {"ENGB", 0}, {"XX", 0},   {"", 0}};
  for (const auto& [code, index] : table) EXPECT_EQ(MatchLanguage(code), index) << code.toStdString();

  Tr_PonLng("ESMX");
  EXPECT_EQ(F->File1->title(), "Archivo");
  Tr_PonLng("DEDE");
  EXPECT_EQ(F->File1->title(), "File");
}

TEST(LanguageCodes, ALocaleGivesLanguageAndCountry) {
  // LanguageCodeOf joins the language and country in capitals. A three-letter language such as ast
  // gives "--", and the C locale gives ENUS.
  const std::map<QString, QString> table = {{"es_ES", "ESES"}, {"es_MX", "ESMX"}, {"de_DE", "DEDE"},
                                            {"en_US", "ENUS"}, {"ca_ES", "CAES"}, {"ast_ES", "--ES"},
                                            {"C", "ENUS"}};
  for (const auto& [name, code] : table) EXPECT_EQ(LanguageCodeOf(QLocale(name)), code) << name.toStdString();
}

// Run by HostLocale in a process of its own, with the environment it is
// given: tells what "Automatic" chose.
TEST_F(LanguageTest, HostLocaleChild) {
  // This test does nothing unless the parent test started it with P16_LOCALE_CHILD set.
  if (!qEnvironmentVariableIsSet("P16_LOCALE_CHILD")) return;
  Create();
  // One line on stdout that the parent searches for: the chosen code and the File menu's title.
  std::printf("code=%s menu=%s\n", qPrintable(HostLanguageCode()), qPrintable(F->File1->title()));
}

// Each case runs this same test binary again, filtered to HostLocaleChild, with its own locale
// variables. The last two cases show the precedence: LC_MESSAGES over LANG, and LC_ALL over both.
TEST(HostLocale, AutomaticFollowsTheEnvironment) {
  App();
  struct {
    std::map<QString, QString> env;
    const char* code;
    const char* menu;
  } cases[] = {
      {{{"LANG", "es_ES.UTF-8"}}, "ESES", "Archivo"},
      {{{"LANG", "es_MX.UTF-8"}}, "ESMX", "Archivo"},
      {{{"LANG", "de_DE.UTF-8"}}, "DEDE", "File"},
      {{{"LANG", "C"}}, "ENUS", "File"},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "es_AR.UTF-8"}}, "ESAR", "Archivo"},
      {{{"LANG", "es_ES.UTF-8"}, {"LC_MESSAGES", "es_ES.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}}, "ENGB", "File"},
  };
  for (auto& c : cases) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited locale variables are removed first, so only the case's own variables decide the
    // choice.
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env.remove(name);
    for (const auto& [name, value] : c.env) env.insert(name, value);
    env.insert("P16_LOCALE_CHILD", "1");
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LanguageTest.HostLocaleChild"});
    // The child may take a while to start its windows, so it is given up to 60 seconds.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QString("code=%1 menu=%2").arg(c.code, c.menu)))
        << c.code << ": " << out.toStdString() << child.readAllStandardError().toStdString();
  }
}

// ---------------------------------------------------------------- the Languages menu

TEST_F(LanguageTest, TheLanguagesMenuListsAutomaticAndEveryLanguage) {
  Create();
  QStringList items;
  for (QAction* a : F->Languages1->actions()) items << (a->isSeparator() ? "-" : a->text());
  // The menu shows "Automatic", a separator, then each language's code with a hyphen. The actions
  // at indices 2 and 3 are therefore English and Spanish.
  EXPECT_EQ(items, (QStringList{"Automatic", "-", "en-US", "es-ES"}));
  EXPECT_TRUE(F->Automatic1->isChecked());
  EXPECT_TRUE(F->LanguageGroup->isExclusive());
  QAction* spanish = F->Languages1->actions()[3];
  QAction* english = F->Languages1->actions()[2];

  spanish->trigger();
  // Choosing a language stores its code in the settings; Automatic stores the empty string.
  EXPECT_EQ(CfgEMU.Locale, "ESES");
  EXPECT_TRUE(spanish->isChecked());
  EXPECT_EQ(F->Languages1->title(), "Idiomas");
  EXPECT_EQ(F->Automatic1->text(), "Automático");
  english->trigger();
  EXPECT_EQ(CfgEMU.Locale, "ENUS");
  EXPECT_EQ(F->Languages1->title(), "Languages");
  F->Automatic1->trigger();  // the test's host speaks English
  EXPECT_EQ(CfgEMU.Locale, "");
  EXPECT_TRUE(F->Automatic1->isChecked());
}

TEST_F(LanguageTest, TheFirstShowAppliesTheLanguageOfTheSettings) {
  CfgEMU.Locale = "ESES";
  Create();
  EXPECT_TRUE(F->Languages1->actions()[3]->isChecked());
  EXPECT_EQ(F->Options1->title(), "Opciones");
  // TearDown and SetUp are called by hand so that the second half starts again from fresh windows.
  TearDown();
  SetUp();

  // a code that names no item: "Automatic"
  CfgEMU.Locale = "FRFR";
  Create();
  EXPECT_TRUE(F->Automatic1->isChecked());
  // An unknown stored code is cleared, not kept.
  EXPECT_EQ(CfgEMU.Locale, "");
  EXPECT_EQ(F->Options1->title(), "Options");
}

TEST_F(LanguageTest, StartUpMessagesComeInTheLanguageOfTheSettings) {
  // Before any window: the message table and the dialog strings only.
  CfgEMU.Locale = "ESES";
  // PrepareLanguage loads the messages and dialog strings before any window exists.
  PrepareLanguage();
  EXPECT_EQ(Mensaje(MsgCannotOpenAudio), "No se puede abrir el audio");
  EXPECT_EQ(DialogString(DlgOK), "Aceptar");
  // The first show captures English all the same.
  Create();
  const TSections english = Parse(EnglishText());
  EXPECT_EQ(english.Messages[MsgCannotOpenAudio], "Cannot open audio");
  // Capturing English at the first show does not replace the Spanish messages already loaded.
  EXPECT_EQ(Mensaje(MsgCannotOpenAudio), "No se puede abrir el audio");
  CfgEMU.Locale = "ENUS";
  PrepareLanguage();  // English changes nothing
  EXPECT_EQ(Mensaje(MsgCannotOpenAudio), "No se puede abrir el audio");
}

// ---------------------------------------------------------------- Qt's dialogs

// A window that builds a text itself: it hears of each change of language
// once, when the components already have their new captions.
class TListener : public QWidget {
 public:
  // Builds the text that is read when the language changes.
  std::function<QString()> Read;
  QStringList Heard;

 protected:
  void changeEvent(QEvent* event) override {
    // Records the text at each LanguageChange event before passing the event on. The recorded text
    // shows whether the captions and messages were already translated when the event came.
    if (event->type() == QEvent::LanguageChange) Heard << Read();
    QWidget::changeEvent(event);
  }
};

TEST_F(LanguageTest, EveryWindowHearsOfTheChangeAfterItsCaptions) {
  Create();
  TListener listener;
  listener.Read = [this] { return F->File1->title() + ' ' + QString::fromStdString(Mensaje(MsgNone)); };
  Tr_PonLng("ESES");
  // ESMX resolves to the same language index as ESES, so no LanguageChange event is expected. Only
  // two texts are heard in all.
  Tr_PonLng("ESMX");  // the same language: nothing happens
  Tr_PonLng("ENUS");
  EXPECT_EQ(listener.Heard, (QStringList{"Archivo Ninguno", "File None"}));
}

TEST_F(LanguageTest, MessageBoxesAndDialogButtonsShowTheDialogStrings) {
  Create();
  // None of these buttons has an object name, so their texts can only come from the dialog
  // strings.
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                           QDialogButtonBox::YesToAll | QDialogButtonBox::NoToAll | QDialogButtonBox::Abort |
                           QDialogButtonBox::Retry | QDialogButtonBox::Ignore | QDialogButtonBox::Close);
  auto text = [&](QDialogButtonBox::StandardButton b) { return buttons.button(b)->text(); };
  EXPECT_EQ(text(QDialogButtonBox::Cancel), "Cancel");

  Tr_PonLng("ESES");
  // the buttons that exist already change with the language
  const TSections spanish = Parse(Stored("ESES"));
  // Each button that already exists must take the entry of the Spanish dialog section at its Dlg
  // index.
  EXPECT_EQ(text(QDialogButtonBox::Ok), spanish.Dialog[DlgOK]);
  EXPECT_EQ(text(QDialogButtonBox::Cancel), "Cancelar");
  EXPECT_EQ(text(QDialogButtonBox::Yes), spanish.Dialog[DlgYes]);
  EXPECT_EQ(text(QDialogButtonBox::Abort), spanish.Dialog[DlgAbort]);
  EXPECT_EQ(text(QDialogButtonBox::Retry), spanish.Dialog[DlgRetry]);
  EXPECT_EQ(text(QDialogButtonBox::Ignore), spanish.Dialog[DlgIgnore]);
  EXPECT_EQ(text(QDialogButtonBox::YesToAll), spanish.Dialog[DlgYesToAll]);
  EXPECT_EQ(text(QDialogButtonBox::NoToAll), spanish.Dialog[DlgNoToAll]);
  EXPECT_EQ(text(QDialogButtonBox::Close), spanish.Dialog[DlgClose]);
  // a message box made now, and the titles the program asks for
  QMessageBox box(QMessageBox::Warning, QObject::tr("Warning"), "x", QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.windowTitle(), "Advertencia");
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), spanish.Dialog[DlgOK]);
  EXPECT_EQ(QObject::tr("Information"), "Información");
  // Translating "Cancel" outside a button leaves it unchanged.
  EXPECT_EQ(QObject::tr("Cancel"), "Cancel");  // buttons only where Qt asks for a button's text

  Tr_PonLng("ENUS");
  EXPECT_EQ(text(QDialogButtonBox::Cancel), "Cancel");
  // After English, buttons and titles return to Qt's English texts.
  EXPECT_EQ(QObject::tr("Warning"), "Warning");
}

TEST_F(LanguageTest, DamagedTextsNeverHarmTheWindows) {
  // Texts made from the Spanish one by a fixed sequence of damage: lines
  // dropped, doubled or cut, tabs and dots moved, bytes changed. Whatever
  // they hold, English comes back whole afterwards.
  Create();
  const auto english = Captions();
  const QStringList lines = TextLines(Stored("ESES"));
  // The fixed seed makes the 60 rounds of damage the same on every run.
  uint32_t seed = 24;
  auto random = [&seed](int n) {
    // A linear congruential step that wraps modulo 2^32. The low 8 bits are dropped before
    // reducing modulo n.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 60; round++) {
    QStringList damaged = lines;
    // Each round applies 1 to 6 kinds of damage, chosen from seven, to a fresh copy of the Spanish
    // lines.
    for (int k = 0, n = 1 + random(6); k < n; k++) {
      const int at = random(static_cast<int>(damaged.size()));
      QString& line = damaged[at];
      switch (random(7)) {
        case 0:
          damaged.removeAt(at);
          break;
        case 1:
          damaged.insert(at, line);
          break;
        case 2:
          line.truncate(random(static_cast<int>(line.size()) + 1));
          break;
        case 3:
          line.replace('\t', '.');
          break;
        case 4:
          line.replace('.', '\t');
          break;
        case 5:
          line += QString("\tx").repeated(random(40));
          break;
        case 6:
          // The replacement character can be any code point below 0x3000, control characters
          // included.
          if (!line.isEmpty()) line[random(static_cast<int>(line.size()))] = QChar(random(0x3000));
          break;
      }
    }
    // Each damaged text is joined with CRLF, as the stored texts are, and applied.
    ApplyLanguageText(damaged.join("\r\n"));
  }
  // Reapplying the English text must restore every caption and message.
  ApplyLanguageText(EnglishText());
  EXPECT_EQ(Captions(), english);
  EXPECT_EQ(Mensaje(MsgNoMatches), "No matches");
}

// ---------------------------------------------------------------- the rules, on a window of tests

// A dialog with one component of every kind, named as the Hardware dialog.
class TestDialog : public QDialog {
 public:
  // The members are public so the tests can read back what a language applied.
  QTabWidget* Pages;
  QWidget *Page1, *Page2;
  QComboBox* Combo;
  QLabel* Label;
  QToolButton *Fixed, *IconOnly;
  QTreeWidget* Columns;
  QGroupBox* Group;
  TDialogoFichero* Files;

  // The object names become the path segments, so the paths begin with "Hardware" like the real
  // dialog's.
  explicit TestDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("Hardware");
    setWindowTitle("Hardware");
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName("PageControl1");
    layout->addWidget(Pages);
    // Both pages are created without a parent; addTab makes them children of the tab widget.
    Page1 = new QWidget;
    Page1->setObjectName("TabSheet1");
    Page2 = new QWidget;
    Page2->setObjectName("TabSheet2");
    Pages->addTab(Page1, "Machine");
    Pages->addTab(Page2, "Extras");
    auto* inner = new QVBoxLayout(Page1);
    Combo = new QComboBox;
    Combo->setObjectName("ComboBox1");
    Combo->addItems({"One", "Two"});
    Combo->setCurrentIndex(1);
    Label = new QLabel("Memory");
    Label->setObjectName("Label1");
    Fixed = new QToolButton;
    // A leading underscore and the text "..." mark this button; the expected capture below has no
    // line for it, and its text stays unchanged.
    Fixed->setObjectName("_SpeedButton1");
    Fixed->setText("...");
    IconOnly = new QToolButton;
    // This button has only a tooltip, and the tooltip is what is captured and translated.
    IconOnly->setObjectName("SpeedButton2");
    IconOnly->setToolTip("Choose");
    Columns = new QTreeWidget;
    Columns->setObjectName("ListView1");
    Columns->setHeaderLabels({"Name", "Size"});
    Group = new QGroupBox("Drives");
    Group->setObjectName("GroupBox1");
    auto* check = new QCheckBox("Fast", Group);
    check->setObjectName("CheckBox1");
    for (QWidget* w : std::initializer_list<QWidget*>{Combo, Label, Fixed, IconOnly, Columns, Group})
      inner->addWidget(w);
    // A file dialog named AbreX with a filter and its own title. Both are captured on one line.
    Files = new TDialogoFichero("AbreX", false, "Discs|*.dsk", "dsk", this);
    Files->setWindowTitle("Open a disc");
    // The button box has no object name, so it has no component line.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
  }
};

class LanguageRulesTest : public LanguageTest {
 protected:
  // D is parented to the main window, F.
  std::unique_ptr<TestDialog> D;
  std::map<QString, QByteArray> Resources;
  // The original resource reader, kept so TearDown can put it back.
  std::function<QByteArray(const QString&)> Saved;

  void SetUp() override {
    LanguageTest::SetUp();
    Saved = ReadLanguageResource;
    // Resources are read from the Resources map instead; a name with no entry gives empty bytes,
    // as an unreadable resource would.
    ReadLanguageResource = [this](const QString& name) {
      auto it = Resources.find(name);
      return it == Resources.end() ? QByteArray() : it->second;
    };
  }
  void TearDown() override {
    // D must be deleted before the base TearDown. Otherwise F, its parent, would delete it first
    // and the unique_ptr would delete it again.
    D.reset();
    LanguageTest::TearDown();
    // The reader is restored only after the windows are gone.
    ReadLanguageResource = Saved;
  }
  // DIR is set first so the language list is built from it when the windows are created.
  void Make(const QByteArray& dir) {
    Resources["DIR"] = dir;
    Create(false);
    // the test dialog stands in for the Hardware dialog
    if (QWidget* real = FindWindow("Hardware")) real->setObjectName("HardwareAside");
    D = std::make_unique<TestDialog>(F.get());
    // The first show, which is when the English text is captured, happens only once the test
    // dialog exists.
    F->show();
    ProcessEvents();
  }
};

TEST_F(LanguageRulesTest, EveryKindOfComponentIsCapturedAndApplied) {
  QStringList messages, dialog;
  // 25 messages and 20 dialog strings, each named by its index, so every entry can be traced.
  for (int i = 0; i < 25; i++) messages << QString("m%1").arg(i);
  for (int i = 0; i < 20; i++) dialog << QString("d%1").arg(i);
  // Besides one line for each kind of component, the text has lines whose paths match no
  // component, a line without a tab, and a line with an empty path.
  Resources["XXYY"] =
      ("\xEF\xBB\xBF"
       "Hardware\tEquipo\r\n"
       "Hardware.PageControl1.TabSheet1\tMáquina\r\n"
       "Hardware.PageControl1.TabSheet1.ComboBox1\tUno\tDos\tTres\r\n"
       "Hardware.PageControl1.TabSheet1._SpeedButton1\tX\r\n"
       "Hardware.PageControl1.TabSheet1.SpeedButton2\tElegir\r\n"
       "Hardware.PageControl1.TabSheet1.ListView1\tNombre\tTamaño\tDe más\r\n"
       "Hardware.PageControl1.TabSheet1.GroupBox1.CheckBox1\tRápido\r\n"
       "Hardware.AbreX\tDiscos|*.dsk;*.img\r\n"
       "Hardware.Nothing.Here\tx\r\n"
       "Hardware..ComboBox1\tx\r\n"
       "Hardware.PageControl1\tx\r\n"
       "Hardware.ComboBox1\tx\r\n"
       "Without a tab\r\n"
       "\tx\r\n"
       "Nowhere.Label1\tx\r\n"
       "File1\tx\r\n"
       "\r\n" +
       messages.join("\r\n").toUtf8() + "\r\n\r\n" + dialog.join("\r\n").toUtf8() + "\r\n");
  Make("\xEF\xBB\xBFxxyy\r\nENUS\r\nBAD!\r\nTOOLONG\r\nXXYY\r\n\r\n");
  ASSERT_EQ(LanguageList().size(), 2u);  // codes that are not four letters, and repeats, are skipped
  EXPECT_EQ(LanguageList()[1]->Code, "XXYY");

  // English, as captured
  const QStringList lines = CaptureWindow(D.get());
  // TabSheet2 comes before TabSheet1. _SpeedButton1 and the unnamed button box have no line. The
  // file dialog's line holds its filter, then its title.
  const QStringList expected = {
      "Hardware\tHardware",
      "Hardware.PageControl1.TabSheet2\tExtras",  // the order of Qt's tab pages
      "Hardware.PageControl1.TabSheet1\tMachine",
      "Hardware.PageControl1.TabSheet1.ComboBox1\tOne\tTwo",
      "Hardware.PageControl1.TabSheet1.Label1\tMemory",
      "Hardware.PageControl1.TabSheet1.SpeedButton2\tChoose",
      "Hardware.PageControl1.TabSheet1.ListView1\tName\tSize",
      "Hardware.PageControl1.TabSheet1.GroupBox1\tDrives",
      "Hardware.PageControl1.TabSheet1.GroupBox1.CheckBox1\tFast",
      "Hardware.AbreX\tDiscs|*.dsk\tOpen a disc",
  };
  EXPECT_EQ(lines.join('\n').toStdString(), expected.join('\n').toStdString());
  EXPECT_TRUE(EnglishText().contains(expected.join('\n')));

  Tr_PonLng("XXYY");
  EXPECT_EQ(D->windowTitle(), "Equipo");
  EXPECT_EQ(D->Pages->tabText(0), "Máquina");
  // The combo box takes as many items as values, but keeps its selected index.
  ASSERT_EQ(D->Combo->count(), 3);  // three values, three items
  EXPECT_EQ(D->Combo->itemText(2), "Tres");
  EXPECT_EQ(D->Combo->currentIndex(), 1);
  EXPECT_EQ(D->Fixed->text(), "...");
  EXPECT_EQ(D->IconOnly->toolTip(), "Elegir");
  // The third header value is ignored, and the column count stays 2.
  EXPECT_EQ(D->Columns->headerItem()->text(1), "Tamaño");
  EXPECT_EQ(D->Columns->columnCount(), 2);
  EXPECT_EQ(D->Group->findChild<QCheckBox*>("CheckBox1")->text(), "Rápido");
  EXPECT_EQ(D->Files->Filter(), "Discos|*.dsk;*.img");
  // Label1 has no line in the text, so its caption is left as it was.
  EXPECT_EQ(D->Label->text(), "Memory");  // no line: as it was
  // The top-level File1 line does not reach the main window's menu.
  EXPECT_EQ(F->File1->title(), "File");
  EXPECT_EQ(Mensaje(0), "m0");
  EXPECT_EQ(Mensaje(18), "m18");
  // The dialog section is read by index, so DlgClose takes the entry written at its place.
  EXPECT_EQ(DialogString(DlgClose), "d12");
  EXPECT_EQ(ApplyLanguageText(LanguageList()[1]->Text), 9);  // the lines that name nothing

  // back to English: the list has its two items again, the second selected
  Tr_PonLng("ENUS");
  // Switching back to English must restore the full English capture, with the list back to two
  // items.
  EXPECT_EQ(CaptureWindow(D.get()).join('\n').toStdString(), expected.join('\n').toStdString());
  EXPECT_EQ(D->Combo->currentIndex(), 1);
  EXPECT_EQ(Mensaje(18), "No matches");
  EXPECT_EQ(DialogString(DlgClose), "&Close");
}

TEST_F(LanguageRulesTest, AShortTextLeavesTheRestEnglish) {
  // Component lines only; a second language with two messages.
  Resources["XXYY"] = "Hardware\tEquipo\n";
  // ZZYY has two messages and one dialog string; the rest fall back to English.
  Resources["ZZYY"] = "Hardware\tZ\n\nuno\ndos\n\nSí\n";
  Make("XXYY\nZZYY\n");
  Tr_PonLng("ZZYY");
  EXPECT_EQ(Mensaje(1), "dos");
  // The single dialog line is expected as DlgWarning.
  EXPECT_EQ(DialogString(DlgWarning), "Sí");
  // Switching to a text without messages restores English messages and dialog strings, not the
  // previous language's.
  Tr_PonLng("XXYY");
  EXPECT_EQ(D->windowTitle(), "Equipo");
  EXPECT_EQ(Mensaje(1), "Snapshot from a newer version");
  EXPECT_EQ(DialogString(DlgWarning), "Warning");
}

TEST_F(LanguageRulesTest, ALanguageThatCannotBeReadLeavesTheCurrentOne) {
  Resources["XXYY"] = "Hardware\tEquipo\n";
  // ZZZZ is listed but its resource is empty; it still takes a place in the list.
  Make("XXYY\nZZZZ\n");  // no text for ZZZZ
  ASSERT_EQ(LanguageList().size(), 3u);
  Tr_PonLng("XXYY");
  // Choosing the unreadable language leaves language 1 and its captions in place.
  Tr_PonLng("ZZZZ");
  EXPECT_EQ(CurrentLanguage(), 1);
  EXPECT_EQ(D->windowTitle(), "Equipo");
}

TEST_F(LanguageRulesTest, NoStoredLanguagesLeavesEnglishAlone) {
  // With an empty DIR only English exists. A request for ESES keeps language 0, and the menu lists
  // only en-US.
  Make(QByteArray());
  ASSERT_EQ(LanguageList().size(), 1u);
  Tr_PonLng("ESES");
  EXPECT_EQ(CurrentLanguage(), 0);
  QStringList items;
  for (QAction* a : F->Languages1->actions()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items, (QStringList{"Automatic", "-", "en-US"}));
}

}  // namespace
