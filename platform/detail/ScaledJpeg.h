#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>

namespace platform::detail {

// A progressive JPEG decoded at a fraction of its size reads only the scans
// that size needs: its smaller transforms use the lowest coefficients alone,
// which arrive first. The pixels are those of a whole decode at that size,
// scaled as Qt's reader scales. Null when the picture is not a progressive
// colour JPEG without a colour profile, or what it reads of it is damaged or
// cut short: the caller then decodes it the usual way.
QImage DecodeProgressiveJpegAt(const QByteArray& bytes, QSize target);

// A JPEG's size from its header; invalid when its header does not read.
QSize JpegSize(const QByteArray& bytes);

} // namespace platform::detail
