// The desktop window (GetDesktopWindow) and the screen's measures
// (GetSystemMetrics). The desktop is a handle without a widget whose rectangle
// is the primary screen's, or the one the tests stand in for it.
//
// Not supported: more than one screen (the primary one only), the work area
// (SystemParametersInfo), and metrics other than the screen's size and the
// icon's (32 by 32): any other index answers 0.
#include "platform/WinUser.h"

#include "platform/detail/RectConversion.h"
#include "platform/detail/WindowQt.h"
#include "platform/detail/WindowTesting.h"

#include <QGuiApplication>
#include <QScreen>

#include <optional>

namespace platform::detail {

namespace {

WindowHandle& Desktop()
{
    static WindowHandle desktop;
    return desktop;
}

std::optional<QRect>& DesktopOverride()
{
    static std::optional<QRect> rect;
    return rect;
}

} // namespace

QRect DesktopRect()
{
    if (DesktopOverride())
        return *DesktopOverride();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

void SetDesktopRect(const RECT* rect)
{
    if (rect)
        DesktopOverride() = ToQRect(*rect);
    else
        DesktopOverride().reset();
}

} // namespace platform::detail

using namespace platform::detail;

HWND GetDesktopWindow()
{
    return &Desktop();
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
        return DesktopRect().width();
    case SM_CYSCREEN:
        return DesktopRect().height();
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    default:
        return 0;
    }
}
