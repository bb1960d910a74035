/*
 * Cuts wide bitmaps into same-sized images and paints them one by one through a device context's
 * QPainter. The mask colour is turned into zero alpha once, while adding, so drawing needs no mask
 * and only blends the stored image. The list is a heap object that lives until it is destroyed,
 * and an image's index is its place in the order of adding.
 */
#include "platform/ImageList.h"

#include "platform/detail/DeviceContextQt.h"

#include <QPainter>

#include <vector>

struct ImageListHandle {
    int width;
    int height;
    bool masked;
    std::vector<QImage> images;
};

HIMAGELIST ImageList_Create(int width, int height, UINT flags, int /*initial*/, int /*grow*/)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    return new ImageListHandle{width, height, (flags & ILC_MASK) != 0, {}};
}

BOOL ImageList_Destroy(HIMAGELIST list)
{
    if (!list)
        return FALSE;
    delete list;
    return TRUE;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF maskColor)
{
    const QImage* source = platform::detail::BitmapImage(bitmap);
    if (!list || !source || source->height() < list->height || source->width() < list->width)
        return -1;
    const QImage pixels = source->convertToFormat(QImage::Format_ARGB32);
    // qRgb sets the alpha to 255, so pixels are compared with their own alpha bits forced on.
    const QRgb key = qRgb(GetRValue(maskColor), GetGValue(maskColor), GetBValue(maskColor));
    const int first = static_cast<int>(list->images.size());
    // Only whole images are cut: a strip 50 pixels wide in a list of width 16 gives three, and the
    // last 2 columns are dropped. Rows below the list's height are left out too.
    for (int left = 0; left + list->width <= pixels.width(); left += list->width) {
        QImage image = pixels.copy(left, 0, list->width, list->height);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // The image part is opaque; the mask colour is see-through.
                line[x] = list->masked && (line[x] | 0xFF000000u) == key ? 0u : (line[x] | 0xFF000000u);
            }
        }
        list->images.push_back(std::move(image));
    }
    return first;
}

int ImageList_GetImageCount(HIMAGELIST list)
{
    return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height)
{
    if (!list || !width || !height)
        return FALSE;
    *width = list->width;
    *height = list->height;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT /*style*/)
{
    if (!list || !dc || index < 0 || index >= static_cast<int>(list->images.size()))
        return FALSE;
    dc->painter->drawImage(QPoint(x, y), list->images[static_cast<std::size_t>(index)]);
    return TRUE;
}
