// The picture collections of the interface.
//
// ImgCol1 holds the 49 pictures of the main image list, numbered 0-48; the
// menus, actions, tool buttons, LEDs and dialog tabs use them by number. A
// disabled control shows its picture in grey at opacity 64 of 255. ImgCol2
// receives the pictures of the macro buttons at run time.
//
// What each picture shows (pictures 0-48):
//   0 start            1 pause            2 reset            3 open folder
//   4 floppy disc      5 step into        6 step over        7 run to here
//   8 chip             9 breakpoint      10 breakpoint off  11 memory
//  12 drive A         13 loudspeaker     14 exit            15 search
//  16 about           17 options         18 debugger        19 drive B
//  20 manual          21 camera          22 mouse           23 fast forward
//  24 keyboard        25 monitor         26 printer         27 serial port
//  28 joystick        29 sound wave      30 clock           31 push button
//  32 step out        33 registers       34 code            35 save to file
//  36 load from file  37 hard disc       38 languages       39 theme
//  40 video camera    41 hard reset      42-45 persistence levels 0-3
//  46 power on        47 power off       48 stop
#pragma once

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <vector>

class TDataModule1 : public QObject {
  Q_OBJECT
 public:
  static constexpr int PictureCount = 49;
  static constexpr int DisabledOpacity = 64;  // of 255

  explicit TDataModule1(QObject* parent = nullptr);

  // Picture n of the main image list (0-48) as an icon whose disabled form
  // is the grey picture at opacity 64. Raises an error for another number.
  QIcon Picture(int n) const;
  // Picture n drawn at size x size device pixels, lit (as drawn) or unlit
  // (grey at opacity 64).
  QPixmap PicturePixmap(int n, int size, bool lit) const;

  // The macro pictures: adds the picture file to ImgCol2 and returns its
  // number, or -1 when the file cannot be read as a picture.
  int AddMacroPicture(const QString& file);
  QIcon MacroPicture(int n) const;
  int MacroPictureCount() const { return static_cast<int>(ImgCol2.size()); }

  // The application's icon.
  static QIcon ApplicationIcon();

 private:
  std::vector<QIcon> ImgCol1;
  std::vector<QIcon> ImgCol2;
};

// The one data module of the program, made on first use.
TDataModule1& DataModule1();

// The grey form of a pixmap at opacity 64 (disabled pictures, unlit LEDs).
QPixmap GreyPixmap(const QPixmap& source);
