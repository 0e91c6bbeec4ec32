/*
 * Builds the manual window, a single QTextBrowser window that renders the Markdown pages of the
 * user manual. ManualFolder finds the folder holding README.md, and ManualIndex picks the
 * language's index page in it. ShowIndex loads that page and brings the window up. The global
 * Manual points at the live window: the constructor sets it and the destructor clears it, so
 * ShowManual makes a new window only when none exists.
 */
#include "ui/F_Manual.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

#include "U_Producto.h"
#include "ui/M_Imagenes.h"
#include "ui/U_Traducir.h"

TManual* Manual = nullptr;

namespace {
constexpr int PicManual = 20;
}

QString ManualFolder() {
  const QString installed = QDir(QCoreApplication::applicationDirPath()).filePath(P16ManualInstalled);
  // The installed folder beside the executable is tried before the source folder; a folder counts
  // only when its README.md exists.
  for (const QString& folder : {installed, QString::fromUtf8(P16ManualSource)})
    if (QFileInfo::exists(QDir(folder).filePath("README.md"))) return QDir::cleanPath(folder);
  return QString();
}

QString ManualIndex(const QString& folder, const QString& language) {
  const QDir dir(folder);
  // The code is lowered, so "ES" looks for README.es.md; a missing translation or an empty code
  // falls back to README.md.
  const QString own = "README." + language.toLower() + ".md";
  if (!language.isEmpty() && QFileInfo::exists(dir.filePath(own))) return dir.filePath(own);
  return dir.filePath("README.md");
}

TManual::TManual(QWidget* parent) : QMainWindow(parent, Qt::Window) {
  // Registers itself before anything else, so ShowManual can reach the window right after
  // constructing it.
  Manual = this;
  setObjectName("Manual");
  setWindowTitle("Manual");
  // p16 ends when its main window closes, whether the manual is open or not
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowIcon(DataModule1().Picture(PicManual));
  Folder = ManualFolder();

  Texto = new QTextBrowser(this);
  Texto->setObjectName("Texto");
  Texto->setOpenExternalLinks(true);  // web and mail addresses go to the desktop
  setCentralWidget(Texto);

  BarraManual = addToolBar(QString());
  BarraManual->setObjectName("BarraManual");
  BarraManual->setMovable(false);
  BarraManual->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto action = [this](const char* name, const QString& caption, const QKeySequence& keys) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setShortcut(keys);
    BarraManual->addAction(a);
    return a;
  };
  ABack = action("ABack", "Back", QKeySequence::Back);
  AForward = action("AForward", "Forward", QKeySequence::Forward);
  AContents = action("AContents", "Contents", Qt::ALT | Qt::Key_Home);
  ACerrar = new QAction("Close", this);  // a key only, not on the tool bar
  ACerrar->setObjectName("ACerrar");
  ACerrar->setShortcuts({QKeySequence::Close, Qt::Key_Escape});
  addAction(ACerrar);
  connect(ACerrar, &QAction::triggered, this, &QWidget::close);
  ABack->setEnabled(false);
  AForward->setEnabled(false);
  connect(ABack, &QAction::triggered, Texto, &QTextBrowser::backward);
  connect(AForward, &QAction::triggered, Texto, &QTextBrowser::forward);
  // The browser's history signals drive Back and Forward, which start disabled because the history
  // is empty.
  connect(Texto, &QTextBrowser::backwardAvailable, ABack, &QAction::setEnabled);
  connect(Texto, &QTextBrowser::forwardAvailable, AForward, &QAction::setEnabled);
  connect(AContents, &QAction::triggered, this, [this] {
    const auto& list = LanguageList();
    ShowIndex(list.empty() ? QString() : list[CurrentLanguage()]->Language);
  });
  resize(820, 640);
}

TManual::~TManual() {
  if (Manual == this) Manual = nullptr;
}

void TManual::ShowIndex(const QString& language) {
  if (Folder.isEmpty()) {
    Texto->setPlainText("The manual is not installed: no folder holds its pages (" +
                        QDir(QCoreApplication::applicationDirPath()).filePath(P16ManualInstalled) + ").");
  } else {
    // The search path lets relative links and images in the pages resolve against the manual
    // folder.
    Texto->setSearchPaths({Folder});
    Texto->setSource(QUrl::fromLocalFile(ManualIndex(Folder, language)), QTextDocument::MarkdownResource);
  }
  // Only a hidden window is centred on the primary screen, so a window the user has moved keeps
  // its place when the index is shown again.
  if (!isVisible()) {
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
      QRect r = frameGeometry();
      r.moveCenter(s->availableGeometry().center());
      move(r.topLeft());
    }
  }
  show();
  raise();
  activateWindow();
}

void ShowManual() {
  // A window made here deletes itself on close; its destructor then clears Manual, so the next
  // call builds a fresh one.
  if (!Manual) (new TManual)->setAttribute(Qt::WA_DeleteOnClose);  // the program makes it at start
  const auto& list = LanguageList();
  Manual->ShowIndex(list.empty() ? QString() : list[CurrentLanguage()]->Language.toLower());
}
