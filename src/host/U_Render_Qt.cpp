/*
 * Wraps the composed picture in Qt images for painting and capture, and writes an image to disc as
 * PNG.
 */
#include "host/U_Render_Qt.h"

#include <QBuffer>
#include <QByteArray>
#include <mutex>
#include <stdexcept>

#include "core/U_Utilidades.h"
#include "host/U_Render.h"

QImage PresentImage() {
  // The stride is PictureWidth x 4 because PresentBits rows have no padding.
  return QImage(reinterpret_cast<const uchar*>(PresentBits), PictureWidth, PictureHeight, PictureWidth * 4,
                QImage::Format_RGB32);
}

QImage CaptureImage() {
  std::lock_guard<std::mutex> g(PresentLock);
  // The copy is taken while the lock is held, so the returned image no longer depends on
  // PresentBits.
  return PresentImage().copy();
}

void SavePNG(const QImage& image, const std::string& file) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG"))
    throw std::runtime_error("Cannot encode the picture \"" + file + "\" as PNG");
  // The PNG is encoded fully in memory first, so a failed encoding never touches the existing
  // file.
  WriteFileAtomic(file, data.constData(), static_cast<std::size_t>(data.size()));
}
