// The manual window: the pages of the user manual (Markdown files, the
// folder docs/ of the sources, installed with the program) in a window of
// p16's own. Links between pages are followed in the window, links to web
// addresses open in the desktop's browser. The first page is the index of
// the current language when the manual has one (README.es.md), else the
// English index (README.md).
//
// Components: the window Manual, the tool bar BarraManual with the actions
// ABack, AForward and AContents, the action ACerrar (Control+W, Escape) and
// the page Texto.
#pragma once

#include <QMainWindow>
#include <QString>

class QAction;
class QTextBrowser;
class QToolBar;

// The folder of the manual: the installed one beside the program, else the
// one of the sources the program was built from; empty when neither has
// the index.
QString ManualFolder();
// The index page of the manual in a folder for a two-letter language code.
QString ManualIndex(const QString& folder, const QString& language);

class TManual : public QMainWindow {
  Q_OBJECT
 public:
  explicit TManual(QWidget* parent = nullptr);
  ~TManual() override;

  QToolBar* BarraManual;
  QAction *ABack, *AForward, *AContents;
  QAction* ACerrar;  // Control+W or Escape closes the window
  QTextBrowser* Texto;

  // The folder the pages are read from (ManualFolder() unless set).
  QString Folder;
  // Shows the index for a language ("es", "en") and brings the window up.
  void ShowIndex(const QString& language);
};

// The one manual window of the program (nullptr before it exists).
extern TManual* Manual;

// Help -> Manual: the manual window with the index of the current language.
void ShowManual();
