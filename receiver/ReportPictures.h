// Pictures of the reports: JPEG encoding at a quality, a PNG read into a bitmap that keeps its
// alpha, and the bilinear resize of the player preview.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace receiver {

// A JPEG of the picture at the quality (0..100); empty when the picture is null.
QByteArray EncodeJpeg(const QImage& picture, int quality);

// Reads a PNG file: a 32-bit picture with its alpha when the file has one, the file's own format
// otherwise. Null when the file cannot be read whole.
QImage BMPdePNG(const QString& fileName);

// Bilinear resize to newWidth × newHeight in 24-bit colour; the picture is left unchanged when it
// is narrower or lower than 2 pixels or a new size is 0.
void SmoothResize(QImage& picture, int newWidth, int newHeight);

}  // namespace receiver
