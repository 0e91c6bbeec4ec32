// The pictures of the main image list and the macro pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <stdexcept>

#include "support/TestMachine.h"
#include "ui/M_Imagenes.h"
#include "ui/QtApp.h"

namespace {

// Walks every picture from 0 to PictureCount - 1 and draws it at 16 pixels, lit and grey, then
// compares the two pixel by pixel. The grey alpha must be the lit alpha scaled by 64/255 in
// integer arithmetic, so 255 gives 64 and 128 gives 32. Red must equal green, and more than 20
// pixels must be drawn. Indices 49 and -1 must throw runtime_error.
TEST(Imagenes, EveryPictureIsDrawnAndHasItsGreyForm) {
  App();
  TDataModule1& m = DataModule1();
  for (int n = 0; n < TDataModule1::PictureCount; n++) {
    QImage lit = m.PicturePixmap(n, 16, true).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage grey = m.PicturePixmap(n, 16, false).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(lit.size(), QSize(16, 16));
    int drawn = 0;
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        const QRgb a = lit.pixel(x, y), g = grey.pixel(x, y);
        if (qAlpha(a)) drawn++;
        EXPECT_EQ(qAlpha(g), qAlpha(a) * 64 / 255);
        EXPECT_EQ(qRed(g), qGreen(g));
      }
    EXPECT_GT(drawn, 20) << "picture " << n;
  }
  EXPECT_THROW(m.Picture(49), std::runtime_error);
  EXPECT_THROW(m.Picture(-1), std::runtime_error);
  EXPECT_FALSE(TDataModule1::ApplicationIcon().pixmap(48, 48).isNull());
}

// A PNG written to a temporary directory is added, and the index returned is the count before the
// call. A missing file returns -1 and does not grow the count. The index just past the last macro
// picture gives a null picture.
TEST(Imagenes, MacroPicturesComeFromFiles) {
  App();
  TDataModule1& m = DataModule1();
  const std::string dir = MakeTempDir();
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(dir + "a.png")));
  const int before = m.MacroPictureCount();
  EXPECT_EQ(m.AddMacroPicture(QString::fromStdString(dir + "a.png")), before);
  EXPECT_EQ(m.AddMacroPicture(QString::fromStdString(dir + "missing.png")), -1);
  EXPECT_EQ(m.MacroPictureCount(), before + 1);
  EXPECT_FALSE(m.MacroPicture(before).isNull());
  EXPECT_TRUE(m.MacroPicture(before + 1).isNull());
}

}  // namespace
