/*
 * Keeps the language list and applies a chosen language to every window, to the message table and
 * to the dialog strings. English is read back from the live windows by walking each object tree,
 * and stored languages come from Qt resources. KindOf sorts each object into one kind of text,
 * which Values reads and SetValues writes. Capture and FindChildNamed skip the same objects, so a
 * path that Capture writes is a path FindComponent finds again. The list, the current index and
 * the dialog strings are shared with a translator installed in the application. LoadLanguages must
 * fill the list before Tr_PonLng does anything.
 */
#include "ui/U_Traducir.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>
#include <string>

#include "core/U_Mensajes.h"
#include "core/U_Cfg.h"

// The resources of a static library are registered by hand.
static void InitLanguageResources() { Q_INIT_RESOURCE(languages); }

// A resource that cannot be opened gives an empty array, which decodes to empty text; Tr_PonLng
// treats that text as unreadable and changes nothing.
std::function<QByteArray(const QString& name)> ReadLanguageResource = [](const QString& name) {
  InitLanguageResources();
  QFile file(":/languages/" + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
};

namespace {

// List owns the entries, with the captured English always at 0 once LoadLanguages has run; Current
// indexes it; Dialog holds the captions in use, English until a language replaces them.
std::vector<std::unique_ptr<TMiLocal>> List;
int Current = 0;
QStringList Dialog = EnglishDialogStrings();

// ---------------------------------------------------------------- Qt's own texts

// Answers Qt's requests for the texts of the standard dialog buttons (which
// Qt asks for in the context of its platform theme) and for the three
// message-box titles, with the current dialog strings.
class TTraductor : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // The translator loads no file, so it reports content of its own instead of relying on a loaded
  // catalogue.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    // While the captions are English, a null answer lets Qt keep its own text, and no lookup is
    // done.
    if (!source || Dialog == EnglishDialogStrings()) return QString();
    // Mnemonic ampersands are ignored on both sides: "N&o to All" and "No to All" both compare as
    // "No to All".
    const QString text = QString::fromUtf8(source).remove('&');
    const QStringList& english = EnglishDialogStrings();
    for (int i = 0; i < DlgCount; i++) {
      if (QString(english[i]).remove('&') != text) continue;
      // The three titles (entries 0 to 2) are answered in any context. A button caption such as
      // "OK" is answered only in a button context, so the same word elsewhere in Qt keeps its
      // text.
      if (i <= DlgConfirm || IsButtonContext(context)) return Dialog[i];
    }
    return QString();
  }

 private:
  static bool IsButtonContext(const char* context) {
    const QByteArray c(context ? context : "");
    return c == "QPlatformTheme" || c == "QGnomeTheme" || c == "QKdeTheme" || c == "QDialogButtonBox" ||
           c == "QMessageBox";
  }
};

// The static pointer lets the translator be installed only once. Before the application object
// exists nothing happens, and a later call installs it; the application owns it.
void InstallTranslator() {
  static TTraductor* translator = nullptr;
  if (translator || !qApp) return;
  translator = new TTraductor(qApp);
  QCoreApplication::installTranslator(translator);
}

// Starts from English and overlays each non-empty text. A list of 5 texts changes entries 0 to 4
// and keeps English for the other 8; texts beyond 13 are dropped, and an empty list restores all
// of English.
void SetDialogStrings(const QStringList& texts) {
  QStringList strings = EnglishDialogStrings();
  for (int i = 0; i < DlgCount && i < texts.size(); i++)
    if (!texts[i].isEmpty()) strings[i] = texts[i];
  Dialog = strings;
}

// Every window is told that the language has changed: dialogs that exist
// already take the new texts of their standard buttons, and a window that
// builds some texts itself builds them again.
void TellWindows() {
  // The event is sent synchronously, one window after another, and only to top-level widgets; each
  // window passes the change on in its own way.
  QEvent change(QEvent::LanguageChange);
  for (QWidget* w : QApplication::topLevelWidgets()) QCoreApplication::sendEvent(w, &change);
}

// ---------------------------------------------------------------- components

bool Transparent(const QString& name) { return name.isEmpty() || name.startsWith(QLatin1String("qt_")); }

// One of the windows a language text names: its components are not the
// components of the window that happens to own it.
bool IsNamedWindow(const QObject* o) {
  // Only a top-level widget counts, so a child widget that happens to share one of these names is
  // still walked as a component.
  return o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow() &&
         WindowNames().contains(o->objectName());
}

// A file dialog: it gives its filter, and what it owns is Qt's.
bool IsFileDialog(const QObject* o) { return o->metaObject()->indexOfProperty("Filter") >= 0; }

// A component fixed by its underscore or by NoTranslate gives no line and takes none, but its
// children are still walked.
bool Fixed(const QObject* o) {
  return o->objectName().startsWith('_') || o->property("NoTranslate").toBool();
}

// A file dialog's title: the pattern of its title when it has one (the
// property Title: "Insert disc in drive %1"), else its window's caption.
QString FileDialogTitle(const QObject* o) {
  // An existing property Title, even an empty one, is taken over the window caption;
  // SetFileDialogTitle makes the same choice, so a title is written back where it was read.
  const QVariant pattern = o->property("Title");
  if (pattern.isValid()) return pattern.toString();
  return o->isWidgetType() ? static_cast<const QWidget*>(o)->windowTitle() : QString();
}

void SetFileDialogTitle(QObject* o, const QString& title) {
  if (o->property("Title").isValid())
    o->setProperty("Title", title);
  else if (o->isWidgetType())
    static_cast<QWidget*>(o)->setWindowTitle(title);
}

// Each kind names the single text (or list of texts) that Values reads and SetValues writes for an
// object.
enum class TKind {
  None,
  Filter,
  Action,
  Menu,
  List,
  Columns,
  TabPage,
  Group,
  Button,
  ToolTip,
  Label,
  Window
};

// A tab page's parent is the QStackedWidget inside a QTabWidget; indexOf confirms the widget
// really is one of its tabs and not some other child of that stack.
QTabWidget* TabsOf(const QObject* page) {
  auto* stack = qobject_cast<QStackedWidget*>(page->parent());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parent()) : nullptr;
  return tabs && tabs->indexOf(const_cast<QWidget*>(static_cast<const QWidget*>(page))) >= 0 ? tabs : nullptr;
}

QHeaderView* ColumnHeader(const QObject* o) {
  // A table gives only its horizontal header, so row captions are never captured.
  if (auto* tree = qobject_cast<const QTreeView*>(o)) return tree->header();
  if (auto* table = qobject_cast<const QTableView*>(o)) return table->horizontalHeader();
  return nullptr;
}

// Order matters: a file dialog is caught before its widget kinds, a menu before the window test it
// would also pass, and a tool button before the general button test that every tool button passes.
TKind KindOf(const QObject* o) {
  if (IsFileDialog(o)) return TKind::Filter;
  if (qobject_cast<const QAction*>(o)) return TKind::Action;
  if (!o->isWidgetType()) return TKind::None;
  if (qobject_cast<const QMenu*>(o)) return TKind::Menu;
  if (qobject_cast<const QComboBox*>(o)) return TKind::List;
  // A list whose header is hidden has nothing visible to translate, so it has no kind and gives no
  // line.
  if (QHeaderView* header = ColumnHeader(o)) return header->isHidden() ? TKind::None : TKind::Columns;
  if (TabsOf(o)) return TKind::TabPage;
  if (qobject_cast<const QGroupBox*>(o)) return TKind::Group;
  if (auto* tool = qobject_cast<const QToolButton*>(o)) {
    if (tool->defaultAction()) return TKind::None;  // it shows its action's caption
    return tool->text().isEmpty() ? TKind::ToolTip : TKind::Button;
  }
  if (qobject_cast<const QAbstractButton*>(o)) return TKind::Button;
  if (qobject_cast<const QLabel*>(o)) return TKind::Label;
  if (qobject_cast<const QDockWidget*>(o) || static_cast<const QWidget*>(o)->isWindow()) return TKind::Window;
  return TKind::None;
}

// The values of a component's line (empty when it has none).
QStringList Values(const QObject* o) {
  switch (KindOf(o)) {
    case TKind::Filter: {
      // the filter, and the title when the dialog has one
      const QString title = FileDialogTitle(o);
      // Without a title the line carries the filter alone, so a one-value line sets only the
      // filter.
      if (title.isEmpty()) return {o->property("Filter").toString()};
      return {o->property("Filter").toString(), title};
    }
    case TKind::Action:
      return {static_cast<const QAction*>(o)->text()};
    case TKind::Menu:
      return {static_cast<const QMenu*>(o)->title()};
    // Items "A", "B" and "" join as "A\tB\t", trim to "A\tB" and give two values; a list of only
    // empty items gives none, and so no line.
    case TKind::List: {
      auto* combo = static_cast<const QComboBox*>(o);
      QStringList items;
      for (int i = 0; i < combo->count(); i++) items << combo->itemText(i);
      // trailing separators and spaces go
      QString joined = items.join('\t');
      while (!joined.isEmpty() && (joined.back() == '\t' || joined.back() == ' ')) joined.chop(1);
      return joined.isEmpty() ? QStringList() : joined.split('\t');
    }
    case TKind::Columns: {
      // A view without a model gives no captions.
      const QAbstractItemModel* model = static_cast<const QAbstractItemView*>(o)->model();
      QStringList captions;
      for (int i = 0; model && i < model->columnCount(); i++)
        captions << model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
      return captions;
    }
    case TKind::TabPage: {
      auto* page = static_cast<QWidget*>(const_cast<QObject*>(o));
      QTabWidget* tabs = TabsOf(page);
      return {tabs->tabText(tabs->indexOf(page))};
    }
    case TKind::Group:
      return {static_cast<const QGroupBox*>(o)->title()};
    case TKind::Button:
      return {static_cast<const QAbstractButton*>(o)->text()};
    case TKind::ToolTip:
      return {static_cast<const QWidget*>(o)->toolTip()};
    case TKind::Label:
      return {static_cast<const QLabel*>(o)->text()};
    case TKind::Window:
      return {static_cast<const QWidget*>(o)->windowTitle()};
    case TKind::None:
      break;
  }
  return {};
}

// An empty list changes nothing. A line read by ApplyLanguageText always splits into at least one
// value.
void SetValues(QObject* o, const QStringList& values) {
  if (values.isEmpty()) return;
  // A single caption is the rest of the line (a caption may hold a tab).
  const QString caption = values.join('\t');
  switch (KindOf(o)) {
    case TKind::Filter:
      o->setProperty("Filter", values[0]);
      if (values.size() > 1) SetFileDialogTitle(o, values[1]);
      break;
    case TKind::Action:
      static_cast<QAction*>(o)->setText(caption);
      break;
    case TKind::Menu:
      static_cast<QMenu*>(o)->setTitle(caption);
      break;
    case TKind::List: {
      // The items are replaced, the selected one stays selected.
      auto* combo = static_cast<QComboBox*>(o);
      // Signals are blocked while items are renamed, removed or added, so no selection handler
      // runs mid-change.
      const QSignalBlocker quiet(combo);
      const int selected = combo->currentIndex();
      const int n = static_cast<int>(values.size());
      while (combo->count() > n) combo->removeItem(combo->count() - 1);
      for (int i = 0; i < n; i++) {
        if (i < combo->count())
          combo->setItemText(i, values[i]);
        else
          combo->addItem(values[i]);
      }
      // With 5 items and item 4 selected, 3 values remove two items and select item 2; no
      // selection (-1) stays none.
      combo->setCurrentIndex(std::min(selected, n - 1));
      break;
    }
    case TKind::Columns: {
      QAbstractItemModel* model = static_cast<QAbstractItemView*>(o)->model();
      // Values beyond the model's columns are ignored, and columns beyond the values keep their
      // captions.
      for (int i = 0; model && i < model->columnCount() && i < values.size(); i++)
        model->setHeaderData(i, Qt::Horizontal, values[i], Qt::DisplayRole);
      break;
    }
    case TKind::TabPage: {
      auto* page = static_cast<QWidget*>(o);
      QTabWidget* tabs = TabsOf(page);
      tabs->setTabText(tabs->indexOf(page), caption);
      break;
    }
    case TKind::Group:
      static_cast<QGroupBox*>(o)->setTitle(caption);
      break;
    case TKind::Button:
      static_cast<QAbstractButton*>(o)->setText(caption);
      break;
    case TKind::ToolTip:
      static_cast<QWidget*>(o)->setToolTip(caption);
      break;
    case TKind::Label:
      static_cast<QLabel*>(o)->setText(caption);
      break;
    case TKind::Window:
      static_cast<QWidget*>(o)->setWindowTitle(caption);
      break;
    case TKind::None:
      break;
  }
}

// Children without their own name, or named qt_, add no level to the path, but their children are
// still walked. File dialogs are never entered, and named windows are left to their own capture.
void Capture(const QObject* owner, const QString& path, QStringList& lines) {
  for (const QObject* child : owner->children()) {
    if (IsNamedWindow(child)) continue;
    const QString name = child->objectName();
    if (Transparent(name)) {
      if (!IsFileDialog(child)) Capture(child, path, lines);
      continue;
    }
    const QString childPath = path + '.' + name;
    if (!Fixed(child)) {
      const QStringList values = Values(child);
      const QString joined = values.join('\t');
      // A value that joins to nothing, or to "-" alone, gives no line.
      if (!joined.isEmpty() && joined != "-") lines << childPath + '\t' + joined;
    }
    if (!IsFileDialog(child)) Capture(child, childPath, lines);
  }
}

// Walks the same levels Capture does. A named child that is not the one sought is not entered,
// since a path must name every named level; among equal names, the first in child order wins.
QObject* FindChildNamed(const QObject* owner, const QString& name) {
  for (QObject* child : owner->children()) {
    if (IsNamedWindow(child)) continue;
    const QString n = child->objectName();
    if (n == name) return child;
    if (Transparent(n) && !IsFileDialog(child))
      if (QObject* found = FindChildNamed(child, name)) return found;
  }
  return nullptr;
}

// ---------------------------------------------------------------- stored languages

bool IsCode(const QString& code) {
  // Exactly four letters A to Z: "ESES" passes, "eses" and "ES-ES" do not.
  return code.size() == 4 &&
         std::all_of(code.begin(), code.end(), [](QChar c) { return c >= 'A' && c <= 'Z'; });
}

// The stored languages: one entry per valid code of the DIR resource (in its
// order, each once), with its text (empty when it cannot be read).
std::vector<std::unique_ptr<TMiLocal>> StoredLanguages() {
  std::vector<std::unique_ptr<TMiLocal>> stored;
  const QStringList codes = TextLines(DecodeLanguageText(ReadLanguageResource("DIR")));
  for (const QString& line : codes) {
    // Lines are trimmed and upper-cased, so " eses " is read as ESES.
    const QString code = line.trimmed().toUpper();
    // ENUS is skipped because the captured English always takes entry 0; a code listed twice keeps
    // its first entry only.
    if (!IsCode(code) || code == "ENUS") continue;
    if (std::any_of(stored.begin(), stored.end(), [&](const auto& l) { return l->Code == code; })) continue;
    // An unreadable resource still gives an entry, with empty text, so it can appear in the menu.
    stored.push_back(std::make_unique<TMiLocal>(code, DecodeLanguageText(ReadLanguageResource(code))));
  }
  return stored;
}

// With ENUS, ESES and PTBR: "esmx" finds no code, matches language ES at 1; "--BR" matches country
// BR at 2; "FRFR" matches nothing and gives 0. The country test is made only for codes of four
// characters or more.
int Match(const std::vector<std::unique_ptr<TMiLocal>>& list, const QString& wanted) {
  const QString code = wanted.toUpper();
  const int n = static_cast<int>(list.size());
  for (int i = 0; i < n; i++)
    if (list[i]->Code == code) return i;
  for (int i = 0; i < n; i++)
    if (list[i]->Language == code.left(2)) return i;
  for (int i = 0; i < n; i++)
    if (code.size() >= 4 && list[i]->Country == code.mid(2, 2)) return i;
  return 0;
}

// The sections after the component lines: the message table and the dialog
// strings.
void ApplyTables(const QStringList& lines, int from) {
  // Message lines run to the next empty line, and those beyond MsgCount are dropped. After the
  // empty line, at most 13 dialog lines are taken. A text that ends early gives shorter tables,
  // and missing dialog captions stay English.
  int i = from;
  std::vector<std::string> messages;
  for (; i < lines.size() && !lines[i].isEmpty(); i++)
    if (static_cast<int>(messages.size()) < MsgCount) messages.push_back(lines[i].toStdString());
  i++;  // the empty line
  QStringList dialog;
  for (; i < lines.size() && dialog.size() < DlgCount; i++) dialog << lines[i];
  SetMessageTable(messages);
  SetDialogStrings(dialog);
}

// The index of the first empty line, or the line count when there is none; a text that starts with
// an empty line has no component lines.
int EndOfComponents(const QStringList& lines) {
  int i = 0;
  while (i < lines.size() && !lines[i].isEmpty()) i++;
  return i;
}

}  // namespace

// ---------------------------------------------------------------- the list

TMiLocal::TMiLocal(const QString& code, const QString& text)
    : Text(text), Code(code), Language(code.left(2)), Country(code.mid(2, 2)) {}

const QStringList& WindowNames() {
  static const QStringList names = {"Fondo",    "Debug",   "Acerca", "Hardware",
                                    "Opciones", "Diag_BP", "Busca",  "Manual"};
  return names;
}

// A top-level widget whose name is not in WindowNames is never found, whatever its name.
QWidget* FindWindow(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && WindowNames().contains(name)) return w;
  return nullptr;
}

const std::vector<std::unique_ptr<TMiLocal>>& LanguageList() { return List; }
int CurrentLanguage() { return Current; }

const QStringList& EnglishDialogStrings() {
  static const QStringList strings = {"Warning",    "Information", "Confirm", "&Yes",    "OK",
                                      "Cancel",     "&Abort",      "&Retry",  "&Ignore", "&All",
                                      "N&o to All", "Yes to &All", "&Close"};
  return strings;
}

// Out of range, including negative, gives an empty string.
QString DialogString(int n) { return n >= 0 && n < Dialog.size() ? Dialog[n] : QString(); }

QString DecodeLanguageText(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

// "a\r\nb\r\n" becomes "a\nb\n" and splits into "a", "b" and a trailing "", which is dropped. Only
// one is dropped: "a\n\n" keeps the empty line that ends a section.
QStringList TextLines(const QString& text) {
  QString t = text;
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  QStringList lines = t.split('\n');
  // the line break of the last line does not start another
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

// Windows follow WindowNames' order, and windows that do not exist yet add no lines.
QString CaptureComponentLines() {
  QString text;
  for (const QString& name : WindowNames())
    if (QWidget* window = FindWindow(name))
      for (const QString& line : CaptureWindow(window)) text += line + '\n';
  return text;
}

QStringList CaptureWindow(QWidget* window) {
  QStringList lines;
  const QString path = window->objectName();
  // The window's own line comes first, and only when it has a caption to translate.
  if (!Fixed(window) && !window->windowTitle().isEmpty()) lines << path + '\t' + window->windowTitle();
  Capture(window, path, lines);
  return lines;
}

// A path of just a window name gives the window itself; an empty part, as in "Fondo..Open", gives
// nullptr.
QObject* FindComponent(const QString& path) {
  const QStringList parts = path.split('.');
  if (parts.isEmpty() || !WindowNames().contains(parts[0])) return nullptr;
  QObject* o = FindWindow(parts[0]);
  for (int i = 1; o && i < parts.size(); i++) o = parts[i].isEmpty() ? nullptr : FindChildNamed(o, parts[i]);
  return o;
}

int ApplyLanguageText(const QString& text) {
  const QStringList lines = TextLines(text);
  const int end = EndOfComponents(lines);
  int skipped = 0;
  for (int i = 0; i < end; i++) {
    const int tab = static_cast<int>(lines[i].indexOf('\t'));
    // A line with no tab, or one that starts with a tab, names no component.
    QObject* o = tab > 0 ? FindComponent(lines[i].left(tab)) : nullptr;
    // Fixed components and those with no kind are counted as skipped too, not only paths that name
    // nothing.
    if (!o || Fixed(o) || KindOf(o) == TKind::None) {
      skipped++;
      continue;
    }
    SetValues(o, lines[i].mid(tab + 1).split('\t'));
  }
  // end + 1 steps over the empty line that closes the component lines.
  ApplyTables(lines, end + 1);
  TellWindows();
  return skipped;
}

QString HostLanguageCode() {
  // QLocale::system() follows LC_ALL, then LC_MESSAGES, then LANG.
  return LanguageCodeOf(QLocale::system());
}

QString LanguageCodeOf(const QLocale& host) {
  auto letters = [](const QString& s) {
    return s.size() == 2 && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isLetter(); });
  };
  // es_MX gives "ES" and "MX". A language with no two-letter code gives no code of two letters,
  // which the letters test then rejects.
  QString language = QLocale::languageToCode(host.language(), QLocale::ISO639Part1).toUpper();
  QString country = QLocale::territoryToCode(host.territory()).toUpper();
  // Only when neither half can be named is the result English; one valid half keeps "--" for the
  // other.
  if (!letters(language) && !letters(country)) return "ENUS";
  // A language without a two-letter code (Asturian) still has its country.
  if (!letters(language)) language = "--";
  if (!letters(country)) country = "--";
  return language + country;
}

int MatchLanguage(const QString& code) { return Match(List, code); }

void LoadLanguages() {
  InstallTranslator();
  // English is what the windows show now, with the built-in messages.
  SetMessageTable({});
  if (Dialog != EnglishDialogStrings()) {
    SetDialogStrings({});
    TellWindows();
  }
  Current = 0;
  List.clear();
  QStringList messages;
  for (const std::string& m : EnglishMessages()) messages << QString::fromStdString(m);
  // The captured text takes the same three sections as a stored one: the component lines already
  // end with a break, so the added '\n' gives the empty line, and "\n\n" gives the second one.
  const QString english =
      CaptureComponentLines() + '\n' + messages.join('\n') + '\n' + '\n' + EnglishDialogStrings().join('\n');
  List.push_back(std::make_unique<TMiLocal>("ENUS", english));
  for (auto& stored : StoredLanguages()) List.push_back(std::move(stored));
}

void Tr_PonLng(const QString& code) {
  if (List.empty()) return;
  const QString wanted = code.isEmpty() ? HostLanguageCode() : code.toUpper();
  // Compared before matching, so asking again for the current code does no work.
  if (wanted == List[Current]->Code) return;
  const int found = MatchLanguage(wanted);
  // A code that matches back to the current entry, as ESAR falling to language ES while ESES is
  // current, also changes nothing.
  if (found == Current || List[found]->Text.isEmpty()) return;  // an unreadable text changes nothing
  Current = found;
  ApplyLanguageText(List[found]->Text);
}

void PrepareLanguage() {
  InstallTranslator();
  // A list of its own is built, so LanguageList stays empty until LoadLanguages. Only the tables
  // are applied, since no window exists yet to take component lines.
  std::vector<std::unique_ptr<TMiLocal>> list;
  list.push_back(std::make_unique<TMiLocal>("ENUS"));
  for (auto& stored : StoredLanguages()) list.push_back(std::move(stored));
  const QString code = CfgEMU.Locale.empty() ? HostLanguageCode() : QString::fromStdString(CfgEMU.Locale);
  const int found = Match(list, code);
  if (found == 0 || list[found]->Text.isEmpty()) return;
  const QStringList lines = TextLines(list[found]->Text);
  ApplyTables(lines, EndOfComponents(lines) + 1);
}

void ChooseLanguage(int tag) {
  // A tag past the list is ignored; any negative tag means Automatic and clears Locale.
  if (tag >= static_cast<int>(List.size())) return;
  CfgEMU.Locale = tag < 0 ? std::string() : List[tag]->Code.toStdString();
  Tr_PonLng(QString::fromStdString(CfgEMU.Locale));
}

void BuildLanguagesMenu(QMenu* menu, QActionGroup* group, QAction* automatic) {
  QAction* remembered = automatic;
  automatic->setEnabled(true);
  QObject::connect(automatic, &QAction::triggered, menu, [] { ChooseLanguage(-1); });
  for (int i = 0; i < static_cast<int>(List.size()); i++) {
    const TMiLocal& l = *List[i];
    // ESES is shown as "es-ES".
    auto* item = new QAction(l.Language.toLower() + '-' + l.Country, menu);
    item->setCheckable(true);
    item->setProperty("Tag", i);
    group->addAction(item);
    menu->addAction(item);
    QObject::connect(item, &QAction::triggered, menu, [i] { ChooseLanguage(i); });
    // When Locale names no listed code, Automatic stays the one chosen.
    if (l.Code.toStdString() == CfgEMU.Locale) remembered = item;
  }
  menu->menuAction()->setEnabled(true);
  // Triggering the item runs its connection, which calls ChooseLanguage and so applies the
  // language; when Automatic is chosen, Locale is cleared.
  remembered->trigger();
}
