#pragma once
// What the controls' window classes share: how they take the focus and their
// texts as Qt's.
#include "platform/detail/WindowQt.h"

#include <QString>
#include <string>

namespace platform::detail {

inline Qt::FocusPolicy FocusPolicyOf(HWND window)
{
    // Controls take the focus when clicked; WS_TABSTOP adds the Tab key.
    return (window->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}

inline QString ToQString(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

} // namespace platform::detail
