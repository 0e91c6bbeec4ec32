// The about box: title and version, the links and the rights notice, and
// Help -> About on the main window.
#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include "WindowsTest.h"
#include "core/U_Emulacion.h"

namespace {

// Takes the addresses the desktop is asked to open.
class TOpened : public QObject {
  Q_OBJECT
 public:
  QStringList Urls;
 public slots:
  void Open(const QUrl& url) { Urls << url.toString(); }
};

TEST(About, TheVersionAndTheRightsNotice) {
  EXPECT_EQ(VersionCaption("p16", 0x0123), "p16 1.2.3");
  EXPECT_EQ(VersionCaption("p16", 256), "p16 1.0.0");
  EXPECT_EQ(VersionCaption("p16", 0x0FFF), "p16 15.15.15");
  EXPECT_EQ(RightsNotice(2026, 2031), QString::fromUtf8("\u00A9 2026-2031 the p16 developers"));
}

// Uses WindowsTest's setup and teardown: a prepared machine and a cleared locale before each test,
// and English again afterwards.
class AboutTest : public WindowsTest {};

TEST_F(AboutTest, TheBoxShowsTheProgramAndItsLinks) {
  App();
  const int saved = ProgramVersion;
  // The version text is fixed when the box is built, so the global is set only around construction
  // and restored at once; later tests see the usual value, and the caption still reads 1.2.3.
  ProgramVersion = 0x0123;
  TAcerca box(nullptr, "https://example.org/p16", "p16@example.org");
  ProgramVersion = saved;
  EXPECT_EQ(box.objectName(), "Acerca");
  EXPECT_EQ(box.windowTitle(), "About");
  EXPECT_EQ(box._Version->text(), "p16 1.2.3");
  EXPECT_FALSE(box.Image1->pixmap().isNull());
  EXPECT_EQ(box.Label1->text(), "Web");
  EXPECT_EQ(box._Web->text(), "https://example.org/p16");
  EXPECT_EQ(box.Label2->text(), "eMail");
  EXPECT_EQ(box._EMail->text(), "p16@example.org");
  // The shown text is the bare address, while the target the click hands to the desktop carries
  // the mailto: scheme.
  EXPECT_EQ(box._EMail->Address, "mailto:p16@example.org");
  EXPECT_TRUE(box._Derechos->text().startsWith(QString::fromUtf8("\u00A9 2026-")));
  EXPECT_EQ(box._Web->cursor().shape(), Qt::PointingHandCursor);
  box.show();
  EXPECT_TRUE(box._Web->isVisible());

  // the pointer over a link underlines it, leaving takes the line away
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  // sendEvent delivers the event synchronously, so the font change can be checked on the very next
  // line.
  QCoreApplication::sendEvent(box._Web, &enter);
  EXPECT_TRUE(box._Web->font().underline());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(box._Web, &leave);
  EXPECT_FALSE(box._Web->font().underline());

  // a click opens the address with the desktop
  TOpened opened;
  // While these handlers are set, QDesktopServices passes https and mailto addresses to
  // opened.Open instead of the desktop. They are removed after the clicks so later code gets the
  // normal handling again.
  QDesktopServices::setUrlHandler("https", &opened, "Open");
  QDesktopServices::setUrlHandler("mailto", &opened, "Open");
  for (TEnlace* link : {box._Web, box._EMail}) {
    const QPointF at(2, 2);
    // The press carries LeftButton in its buttons and the release carries NoButton. A press
    // followed by a release at the same point is expected to open the link exactly once.
    QMouseEvent press(QEvent::MouseButtonPress, at, link->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, link->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(link, &press);
    QCoreApplication::sendEvent(link, &release);
  }
  QDesktopServices::unsetUrlHandler("https");
  QDesktopServices::unsetUrlHandler("mailto");
  EXPECT_EQ(opened.Urls, (QStringList{"https://example.org/p16", "mailto:p16@example.org"}));
}

TEST_F(AboutTest, ALinkWithoutAnAddressIsNotShown) {
  App();
  // An empty web address hides both the link and its label. The e-mail link still shows.
  TAcerca box(nullptr, "", "p16@example.org");
  box.show();
  EXPECT_FALSE(box.Label1->isVisible());
  EXPECT_FALSE(box._Web->isVisible());
  EXPECT_TRUE(box._EMail->isVisible());
  // With both addresses empty, the e-mail link and its label are hidden as well.
  TAcerca none(nullptr, "", "");
  none.show();
  EXPECT_FALSE(none._EMail->isVisible());
  EXPECT_FALSE(none.Label2->isVisible());
}

TEST_F(AboutTest, HelpAboutShowsTheBoxOverTheMainWindow) {
  Create();
  bool shown = false;
  // The zero timer fires inside the modal loop that trigger enters to show the box. It records
  // whether the box is up and modal, then rejects it so that trigger can return.
  QTimer::singleShot(0, [&] {
    shown = About->isVisible() && About->isModal();
    About->reject();
  });
  F->AAcerca->trigger();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(About->isVisible());
  EXPECT_FALSE(Running);  // a stopped machine stays stopped
}

}  // namespace

#include "test_F_Acerca.moc"
