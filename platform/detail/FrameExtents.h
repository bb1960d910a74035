#pragma once
// The frame a window manager puts around a top-level window.
#include <QMargins>

class QWidget;

namespace platform::detail {

// Left, top, right and bottom thickness of the frame around the top-level
// widget's client area. On X11 these are the window manager's
// _NET_FRAME_EXTENTS, asked for before the window is first mapped; with no
// window manager there is no frame. Elsewhere they are Qt's frame margins.
QMargins FrameExtents(QWidget* topLevel);

} // namespace platform::detail
