/*
 * Chooses the image decoder from the leading bytes of the data: a PNG or JPEG signature fixes the
 * reader's format, while other data leaves the reader as it was.
 */
#include "platform/detail/ImageSignature.h"

#include <QImageReader>

namespace platform::detail {

QByteArray FormatBySignature(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpeg";
    return QByteArray();
}

void SetFormatBySignature(QImageReader* reader, const QByteArray& bytes)
{
    const QByteArray format = FormatBySignature(bytes);
    if (format.isEmpty())
        return;
    reader->setFormat(format);
    reader->setAutoDetectImageFormat(false);
}

} // namespace platform::detail
