/*
 * Builds the About dialog: the application icon with a version caption, rows linking to a web
 * address and a mail address, and a rights line. TEnlace is a plain-text label that underlines
 * itself while the pointer is over it and opens its address through the shell on a left-button
 * release inside it. TAcerca records itself in the global Acerca while it lives. Execute sizes the
 * dialog, centres it over the parent's window and runs it modally.
 */
#include "ui/F_Acerca.h"

#include <QApplication>
#include <QDate>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "U_Producto.h"
#include "core/U_Cfg.h"
#include "ui/M_Imagenes.h"
#include "ui/U_Utilidades_Qt.h"

// Points to the latest dialog built; the destructor clears it only when it still points to that
// dialog, because a later dialog overwrites it.
TAcerca* Acerca = nullptr;

namespace {
constexpr int IconSize = 32;
}

// The version packs major, minor and patch as a byte and two nibbles: 291 gives "title 1.2.3",
// since 291/256 = 1, 291/16 = 18 with 18 % 16 = 2, and 291 % 16 = 3.
QString VersionCaption(const QString& title, int version) {
  return QString::asprintf("%s %d.%d.%d", qPrintable(title), version / 256, (version / 16) % 16,
                           version % 16);
}

// Shows the range from firstYear to currentYear; when both are equal, the year appears twice.
QString RightsNotice(int firstYear, int currentYear) {
  return QString::fromUtf8("\u00A9 %1-%2 the p16 developers").arg(firstYear).arg(currentYear);
}

// ---------------------------------------------------------------- links

TEnlace::TEnlace(const QString& name, const QString& text, const QString& address, QWidget* parent)
    : QLabel(text, parent), Address(address) {
  setObjectName(name);
  setCursor(Qt::PointingHandCursor);
  // Plain text keeps an address from being read as rich text.
  setTextFormat(Qt::PlainText);
  // the theme's link colour: blue, or a light blue on dark
  setForegroundRole(QPalette::Link);
  setToolTip(address);
}

void TEnlace::SetUnderline(bool on) {
  QFont f = font();
  f.setUnderline(on);
  setFont(f);
}

void TEnlace::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  SetUnderline(true);
}

void TEnlace::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  SetUnderline(false);
}

void TEnlace::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Only a release inside the label opens the address, so pressing the button and dragging away
  // cancels it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    OpenWithShell(Address);
}

// ---------------------------------------------------------------- the box

TAcerca::TAcerca(QWidget* parent)
    : TAcerca(parent, QString::fromUtf8(P16Homepage), QString::fromUtf8(P16Contact)) {}

TAcerca::TAcerca(QWidget* parent, const QString& web, const QString& mail) : QDialog(parent) {
  Acerca = this;
  setObjectName("Acerca");
  setWindowTitle("About");
  // a single border with only a close box
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(TDataModule1::ApplicationIcon().pixmap(IconSize, IconSize));
  Image1->setFixedSize(IconSize, IconSize);

  _Version = new QLabel(VersionCaption(QApplication::applicationName(), ProgramVersion), this);
  _Version->setObjectName("_Version");
  _Version->setAlignment(Qt::AlignCenter);
  QFont big = _Version->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.2);
  _Version->setFont(big);

  auto* top = new QHBoxLayout;
  top->addWidget(Image1, 0, Qt::AlignTop);
  top->addWidget(_Version, 1);

  auto* links = new QGridLayout;
  links->setHorizontalSpacing(8);
  Label1 = new QLabel("Web", this);
  Label1->setObjectName("Label1");
  _Web = new TEnlace("_Web", web, web, this);
  Label2 = new QLabel("eMail", this);
  Label2->setObjectName("Label2");
  // The mail row shows the bare address but opens it with the mailto: scheme.
  _EMail = new TEnlace("_EMail", mail, "mailto:" + mail, this);
  links->addWidget(Label1, 0, 0);
  links->addWidget(_Web, 0, 1);
  links->addWidget(Label2, 1, 0);
  links->addWidget(_EMail, 1, 1);
  links->setColumnStretch(1, 1);
  // A row whose address is empty is hidden, label and link alike.
  for (QLabel* l : {Label1, static_cast<QLabel*>(_Web)}) l->setVisible(!web.isEmpty());
  for (QLabel* l : {Label2, static_cast<QLabel*>(_EMail)}) l->setVisible(!mail.isEmpty());

  _Derechos = new QLabel(RightsNotice(P16FirstYear, QDate::currentDate().year()), this);
  _Derechos->setObjectName("_Derechos");
  _Derechos->setAlignment(Qt::AlignCenter);

  auto* column = new QVBoxLayout(this);
  // The dialog takes the size its layout asks for and cannot be resized.
  column->setSizeConstraint(QLayout::SetFixedSize);
  column->addLayout(top);
  column->addSpacing(6);
  column->addLayout(links);
  column->addStretch(1);
  column->addWidget(_Derechos);
  setMinimumSize(177, 145);
}

TAcerca::~TAcerca() {
  if (Acerca == this) Acerca = nullptr;
}

void TAcerca::Execute() {
  adjustSize();
  // Without a parent, the dialog stays where the window system puts it. Otherwise its frame, sized
  // by adjustSize first, is centred on the parent's top-level window.
  if (QWidget* over = parentWidget() ? parentWidget()->window() : nullptr) {
    QRect r = frameGeometry();
    r.moveCenter(over->frameGeometry().center());
    move(r.topLeft());
  }
  exec();
}
