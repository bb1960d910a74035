#pragma once
// The toolkit's rectangles (right and bottom exclusive) and Qt's.
#include "platform/WinTypes.h"

#include <QRect>

namespace platform::detail {

inline RECT ToRect(const QRect& rect)
{
    return RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

inline QRect ToQRect(const RECT& rect)
{
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

} // namespace platform::detail
