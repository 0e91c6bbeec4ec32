// The about box: the application's icon, its title and version, the maker's
// web and contact addresses as links, and the rights notice.
//
// Components: Image1 (the icon), _Version ("p16 1.0.0", never translated),
// Label1 ("Web") with the link _Web, Label2 ("eMail") with the link _EMail,
// and _Derechos (the rights notice). A link whose address is empty is not
// shown, nor is its label.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>

class QWidget;

// "p16 1.2.3" for the version number 0x0123 (major x 256 + minor x 16 +
// release).
QString VersionCaption(const QString& title, int version);
// "© 2026-2027 the p16 developers": the first year, a hyphen, the year given.
QString RightsNotice(int firstYear, int currentYear);

// A link: in the theme's link colour (blue) with a hand pointer, underlined
// while the pointer is over it; a click opens its address with the desktop's
// default program.
class TEnlace : public QLabel {
  Q_OBJECT
 public:
  TEnlace(const QString& name, const QString& text, const QString& address, QWidget* parent);
  QString Address;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetUnderline(bool on);
};

class TAcerca : public QDialog {
  Q_OBJECT
 public:
  // With the addresses the program was built with.
  explicit TAcerca(QWidget* parent = nullptr);
  // With other addresses (an empty one is not shown).
  TAcerca(QWidget* parent, const QString& web, const QString& mail);
  ~TAcerca() override;

  QLabel *Image1, *_Version, *Label1, *Label2, *_Derechos;
  TEnlace *_Web, *_EMail;

  // Shows the box modally, centred on the main window.
  void Execute();
};

// The one about box of the program (nullptr before it exists).
extern TAcerca* Acerca;
