// The manual window: the pages of docs/, their links, the index of the
// current language; and every link between the pages leads to a page.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "WindowsTest.h"

namespace {

class ManualTest : public WindowsTest {};

TEST_F(ManualTest, TheManualIsFoundWithItsIndex) {
  Create();
  ASSERT_FALSE(Help->Folder.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(QDir(Help->Folder).filePath("README.md")));
  EXPECT_EQ(QFileInfo(ManualIndex(Help->Folder, "es")).fileName(), "README.es.md");
  EXPECT_EQ(QFileInfo(ManualIndex(Help->Folder, "de")).fileName(), "README.md");
  EXPECT_EQ(QFileInfo(ManualIndex(Help->Folder, "")).fileName(), "README.md");
}

TEST_F(ManualTest, HelpManualShowsTheIndexAndFollowsItsLinks) {
  Create();
  F->AAyuda->trigger();
  ASSERT_TRUE(Help->isVisible());
  EXPECT_EQ(QFileInfo(Help->Texto->source().toLocalFile()).fileName(), "README.md");
  // Markdown shown as text, not as its marks
  const QString index = Help->Texto->toPlainText();
  EXPECT_TRUE(index.startsWith("p16 manual")) << index.left(40).toStdString();
  EXPECT_FALSE(Help->ABack->isEnabled());

  // a click on the link to the page of the main window
  const QTextCursor link = Help->Texto->document()->find("The main window");
  ASSERT_FALSE(link.isNull());
  QTextCursor inside(link);
  inside.setPosition(link.selectionStart() + 2);
  QTest::mouseClick(Help->Texto->viewport(), Qt::LeftButton, {}, Help->Texto->cursorRect(inside).center());
  EXPECT_EQ(QFileInfo(Help->Texto->source().toLocalFile()).fileName(), "window.md");
  EXPECT_TRUE(Help->Texto->toPlainText().startsWith("The main window"));
  EXPECT_TRUE(Help->ABack->isEnabled());
  Help->ABack->trigger();
  EXPECT_EQ(QFileInfo(Help->Texto->source().toLocalFile()).fileName(), "README.md");
  EXPECT_TRUE(Help->AForward->isEnabled());

  // in Spanish, the Spanish index
  Tr_PonLng("ESES");
  Help->AContents->trigger();
  EXPECT_EQ(QFileInfo(Help->Texto->source().toLocalFile()).fileName(), "README.es.md");
  EXPECT_EQ(Help->ABack->text(), "Atrás");
}

TEST_F(ManualTest, ClosingTheMainWindowEndsP16WithTheManualOpen) {
  Create();
  F->AAyuda->trigger();
  ASSERT_TRUE(Help->isVisible());
  bool ended = true;
  QTimer::singleShot(0, F.get(), [this] { F->close(); });
  // a guard against a window that does not close, gone with the test
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&ended] {
    ended = false;
    QCoreApplication::quit();
  });
  guard.start(10000);
  QApplication::exec();
  EXPECT_TRUE(ended);
  // Control+W (or Escape) closes the manual alone
  Help->show();
  Help->ACerrar->trigger();
  EXPECT_FALSE(Help->isVisible());
}

TEST(Manual, EveryLinkBetweenPagesLeadsToAPage) {
  App();
  const QString folder = ManualFolder();
  ASSERT_FALSE(folder.isEmpty());
  const QRegularExpression link(R"(\]\(([^)\s#]+)(#[^)]*)?\))");
  int links = 0;
  for (const QFileInfo& page : QDir(folder).entryInfoList({"*.md"}, QDir::Files)) {
    QFile file(page.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (auto m = link.globalMatch(text); m.hasNext();) {
      const QString target = m.next().captured(1);
      if (target.contains(':')) continue;  // web and mail addresses
      links++;
      EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(target)))
          << page.fileName().toStdString() << " links to " << target.toStdString();
    }
  }
  EXPECT_GT(links, 10);
}

TEST(Manual, WithoutItsFolderTheWindowSaysSo) {
  App();
  TManual manual;
  manual.Folder.clear();
  manual.ShowIndex("en");
  EXPECT_TRUE(manual.Texto->toPlainText().startsWith("The manual is not installed"));
}

}  // namespace
