// The composed picture as Qt images: the capture, and the image the window
// paints.
#pragma once

#include <QImage>
#include <string>

// A new image holding a copy of the composed picture (takes PresentLock).
QImage CaptureImage();
// The composed picture as an image over PresentBits, without a copy. Valid
// until the next RenderLayout; hold PresentLock while painting it.
QImage PresentImage();
// Writes the image as a PNG file, replacing the file safely. Raises an error
// naming the file and the reason when it cannot.
void SavePNG(const QImage& image, const std::string& file);
