/*
 * Builds the interface's picture collections. Each built-in SVG is wrapped in an icon engine that
 * renders it at whatever size is asked for, while macro pictures are loaded at run time as fixed
 * bitmaps. GreyPixmap gives the disabled form of both kinds: the engine applies it on demand when
 * asked for QIcon::Disabled, and macro icons store it as a second pixmap. The constructor raises
 * an error if any built-in picture cannot be read, so Picture only has to check the number's
 * range.
 */
#include "ui/M_Imagenes.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Draws one SVG picture at any size; the disabled form is the grey one.
class TPictureEngine : public QIconEngine {
 public:
  explicit TPictureEngine(std::shared_ptr<QSvgRenderer> renderer) : Renderer(std::move(renderer)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // On a high-density screen the pixmap is rendered at device size and tagged with the ratio, so
    // drawPixmap maps it back onto rect; a 16x16 rect at ratio 2 renders 32x32 pixels.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap p = pixmap(rect.size() * dpr, mode, state);
    p.setDevicePixelRatio(dpr);
    painter->drawPixmap(rect, p);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Without the transparent fill, the parts the SVG leaves undrawn would hold uninitialised
    // pixels.
    image.fill(Qt::transparent);
    {
      // The painter must end, at the close of this block, before the image is converted.
      QPainter p(&image);
      // With no target rectangle the renderer fills the whole image, so the picture is scaled to
      // the requested size.
      Renderer->render(&p);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    return mode == QIcon::Disabled ? GreyPixmap(pixmap) : pixmap;
  }

  // An SVG can be drawn at any size, so the requested size is always available.
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  // The copy shares the renderer, so copied icons do not read the file again.
  QIconEngine* clone() const override { return new TPictureEngine(Renderer); }
  QString key() const override { return QStringLiteral("p16picture"); }

 private:
  std::shared_ptr<QSvgRenderer> Renderer;
};

}  // namespace

QPixmap GreyPixmap(const QPixmap& source) {
  // Non-premultiplied format, so that colour and alpha can be rewritten independently.
  QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); y++) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); x++) {
      const int g = qGray(line[x]);
      // The alpha is scaled by 64/255: opaque 255 becomes 64, and 128 becomes 128*64/255 = 32.
      line[x] = qRgba(g, g, g, qAlpha(line[x]) * TDataModule1::DisabledOpacity / 255);
    }
  }
  QPixmap result = QPixmap::fromImage(image);
  // Keeps the device pixel ratio, so the grey pixmap draws at the same logical size as the source.
  result.setDevicePixelRatio(source.devicePixelRatio());
  return result;
}

TDataModule1::TDataModule1(QObject* parent) : QObject(parent) {
  Q_INIT_RESOURCE(pictures);
  setObjectName("TDataModule1");
  ImgCol1.reserve(PictureCount);
  for (int n = 0; n < PictureCount; n++) {
    // Picture n is the resource ":/pictures/n.svg", for example ":/pictures/7.svg".
    const QString name = QStringLiteral(":/pictures/%1.svg").arg(n);
    auto renderer = std::make_shared<QSvgRenderer>(name);
    if (!renderer->isValid())
      throw std::runtime_error("The built-in picture " + name.toStdString() + " cannot be read");
    ImgCol1.emplace_back(new TPictureEngine(std::move(renderer)));
  }
}

QIcon TDataModule1::Picture(int n) const {
  if (n < 0 || n >= PictureCount) throw std::runtime_error("There is no picture number " + std::to_string(n));
  return ImgCol1[static_cast<std::size_t>(n)];
}

QPixmap TDataModule1::PicturePixmap(int n, int size, bool lit) const {
  return Picture(n).pixmap(QSize(size, size), lit ? QIcon::Normal : QIcon::Disabled);
}

int TDataModule1::AddMacroPicture(const QString& file) {
  QImageReader reader(file);
  QImage image = reader.read();
  // An unreadable file leaves ImgCol2 unchanged.
  if (image.isNull()) return -1;
  QPixmap pixmap = QPixmap::fromImage(image);
  QIcon icon(pixmap);
  // A bitmap icon has no engine to grey it, so its disabled form is added explicitly.
  icon.addPixmap(GreyPixmap(pixmap), QIcon::Disabled);
  ImgCol2.push_back(icon);
  // The index of the icon just appended: the first macro picture is 0.
  return static_cast<int>(ImgCol2.size()) - 1;
}

QIcon TDataModule1::MacroPicture(int n) const {
  // Unlike Picture, an out-of-range number gives an empty icon instead of an error.
  if (n < 0 || n >= MacroPictureCount()) return {};
  return ImgCol2[static_cast<std::size_t>(n)];
}

QIcon TDataModule1::ApplicationIcon() {
  Q_INIT_RESOURCE(pictures);
  auto renderer = std::make_shared<QSvgRenderer>(QStringLiteral(":/icons/p16.svg"));
  // The application icon is not checked for validity and is not kept in ImgCol1.
  return QIcon(new TPictureEngine(std::move(renderer)));
}

TDataModule1& DataModule1() {
  static TDataModule1* module = new TDataModule1;  // lives until the program ends
  return *module;
}
