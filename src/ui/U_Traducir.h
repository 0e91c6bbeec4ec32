// Languages: every visible text of the windows can be shown in another
// language.
//
// A language is one text (the language text):
//
//   1. component lines, up to the first empty line: a path, a tab and one or
//      more values separated by tabs. The path is the window's name (Fondo,
//      Debug, Acerca, Hardware, Opciones, Diag_BP, Busca, Manual) and then,
//      after a dot each, the names of the components down to the one meant
//      (Fondo.File1.Snapshot1). Components without a name (and Qt's own
//      inner parts, named qt_...) are not levels of a path. The values: a
//      window's caption; all items of a drop-down list; the column captions
//      of a list with a header; the filter of a file dialog ("Text|*.a;*.b")
//      and its title (a second value; the dialog's property Title, when it
//      has one, is the pattern of a title the program completes);
//      the caption of anything else (a tab page's is its tab's text; a tool
//      button without a caption or an action has its tool tip);
//   2. an empty line, then the 19 texts of the message table (U_Mensajes);
//   3. an empty line, then the 13 captions of the standard message boxes
//      and dialog buttons.
//
// English is built in: it is captured from the windows themselves at the
// main window's first show. Further languages are stored as Qt resources:
// ":/languages/DIR" lists their codes, one a line, and ":/languages/<code>"
// holds each text (UTF-8 with a byte-order mark, CR LF line ends).
//
// Components whose name begins with an underscore keep their text in every
// language (fixed texts such as "...", addresses, the version); so does a
// component with the property NoTranslate set to true (a caption the
// program builds itself, such as the main window's). Lines whose path names
// nothing, and message or dialog-string lines beyond the table, are skipped.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QLocale;
class QMenu;
class QObject;
class QWidget;

// One language.
struct TMiLocal {
  QString Text;      // the whole language text
  QString Code;      // four upper-case letters: ENUS, ESES
  QString Language;  // the first two letters of the code
  QString Country;   // the third and fourth letters
  explicit TMiLocal(const QString& code, const QString& text = QString());
};

// The windows a language text names, in their order of creation.
const QStringList& WindowNames();
// The window of that name (nullptr when it does not exist).
QWidget* FindWindow(const QString& name);

// The language list: entry 0 is ENUS (the built-in English), then one entry
// per stored language in the order of the DIR resource. Empty before
// LoadLanguages.
const std::vector<std::unique_ptr<TMiLocal>>& LanguageList();
// The index of the current language (0 at start).
int CurrentLanguage();

// Reads a stored language resource by its name ("DIR", "ESES"): its bytes,
// empty when it does not exist. Tests replace it.
extern std::function<QByteArray(const QString& name)> ReadLanguageResource;

// At the main window's first show: builds the language list (English
// captured from the windows that exist now, then the stored languages) and
// makes English current.
void LoadLanguages();

// Chooses and applies a language. The code is TCfgEMU.Locale: empty for
// "Automatic", which takes the host's locale (HostLanguageCode). The list is
// searched for the same code, then the same language, then the same country;
// failing all, English. Nothing happens when the language found is the
// current one, or when its text could not be read.
void Tr_PonLng(const QString& code);

// The host's locale for messages (LC_ALL, LC_MESSAGES, LANG) as a code of
// language and country in upper case ("ESMX"); ENUS when it cannot be named.
QString HostLanguageCode();
// The code of a locale: es_MX gives ESMX; a language without a two-letter
// code keeps its country (ast_ES gives --ES); C, or no locale, gives ENUS.
QString LanguageCodeOf(const QLocale& locale);
// The index of the language chosen for a code by the matching rules above.
int MatchLanguage(const QString& code);

// The English component lines of every window, each ending with a line
// break, in the order of the windows and of their components.
QString CaptureComponentLines();
// The component lines of one window and what it owns.
QStringList CaptureWindow(QWidget* window);
// Applies a language text to the windows, the message table and the dialog
// strings, then sends every window a QEvent::LanguageChange: a window that
// builds some of its texts itself (from the message table, or a header that
// depends on the number base) builds them again there. Returns the number of
// component lines skipped (their path names nothing).
int ApplyLanguageText(const QString& text);
// The component a path names (nullptr when there is none).
QObject* FindComponent(const QString& path);

// The 13 captions of the standard message boxes and dialog buttons.
enum TDialogString : int {
  DlgWarning,
  DlgInformation,
  DlgConfirm,
  DlgYes,
  DlgOK,
  DlgCancel,
  DlgAbort,
  DlgRetry,
  DlgIgnore,
  DlgAll,
  DlgNoToAll,
  DlgYesToAll,
  DlgClose,
  DlgCount
};
// The built-in English captions, in that order.
const QStringList& EnglishDialogStrings();
// A caption in the current language. Qt's message boxes and dialog buttons
// show these too (a translator installed in the application answers for
// Qt's own texts of those buttons and for the three titles).
QString DialogString(int n);

// Before any window exists: the message table and the dialog strings of the
// language that the configuration (or the host) chooses, so that an error at
// start-up (the sound device) is reported in the user's language.
void PrepareLanguage();

// The Languages menu, at the first show: one radio item per language
// ("en-US", "es-ES") after "Automatic" in the group; the item of
// TCfgEMU.Locale (or "Automatic" when none matches) is then chosen, which
// applies its language.
void BuildLanguagesMenu(QMenu* menu, QActionGroup* group, QAction* automatic);
// A choice of the Languages menu: tag < 0 "Automatic" (Locale cleared),
// else language number tag (Locale = its code); then the language applied.
void ChooseLanguage(int tag);

// The language text of the stored resources, or of the captured English
// (UTF-8 text with its byte-order mark stripped) split into lines.
QStringList TextLines(const QString& text);
QString DecodeLanguageText(const QByteArray& bytes);
