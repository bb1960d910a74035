#pragma once
#include <QByteArray>

class QImageReader;

namespace platform::detail {

// "png" or "jpeg" for bytes that begin as one, else empty.
QByteArray FormatBySignature(const QByteArray& bytes);

// Tells the reader the format of bytes that plainly are a PNG or a JPEG.
// Left to find it, Qt's reader asks every image plug-in first, loading each.
void SetFormatBySignature(QImageReader* reader, const QByteArray& bytes);

} // namespace platform::detail
