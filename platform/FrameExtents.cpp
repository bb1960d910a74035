/*
 * Measures the frame a window manager puts around a top-level window. On X11 it reads the window's
 * frame property and, when that is not set yet, asks the window manager for it and polls for the
 * answer; on other platforms it compares Qt's frame and client rectangles. Zero margins are the
 * answer whenever nothing can be learned.
 */
#include "platform/detail/FrameExtents.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

namespace platform::detail {
namespace {

// The xcb library allocates replies with malloc, so they must go back through free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// Waits for the server's answer. The 0 passed to xcb_intern_atom has the atom created if it does
// not exist yet.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<QMargins> ReadExtents(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t extents)
{
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    // Four 32-bit values make 16 bytes; a property that is not set fails this test, which is how
    // the callers learn that there is no answer yet.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    // The property's order: left, right, top, bottom.
    const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // QMargins takes left, top, right, bottom, so the middle two change places: 1, 2, 30, 4 in the
    // property becomes left 1, top 30, right 2, bottom 4.
    return QMargins(static_cast<int>(value[0]), static_cast<int>(value[2]), static_cast<int>(value[1]),
                    static_cast<int>(value[3]));
}

// A window manager that follows the desktop conventions names its check
// window on the root window.
bool WindowManagerRuns(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    return reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4;
}

QMargins X11FrameExtents(QWidget* widget)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return QMargins();
    // winId creates the native window if there is none yet, so a widget that was never shown can
    // be measured too.
    const auto window = static_cast<xcb_window_t>(widget->winId());
    const ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    // Without a window manager nobody would answer the request below, and the wait would last its
    // full second.
    if (!tree || !WindowManagerRuns(connection, tree->root))
        return QMargins();
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    if (const std::optional<QMargins> known = ReadExtents(connection, window, extents))
        return *known;

    // Not framed yet: the window manager tells what the frame will be.
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    // Sent to the root window with these masks because that is where a window manager listens for
    // requests.
    xcb_send_event(connection, 0, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
    // The calling thread is blocked meanwhile, for about a second at most, and handles no Qt
    // events.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const std::optional<QMargins> answered = ReadExtents(connection, window, extents))
            return *answered;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return QMargins();
}

} // namespace

QMargins FrameExtents(QWidget* topLevel)
{
    if (!topLevel || !topLevel->isWindow())
        return QMargins();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return X11FrameExtents(topLevel);
    const QRect frame = topLevel->frameGeometry();
    const QRect client = topLevel->geometry();
    // QRect's right and bottom are the last pixel inside, in both rectangles alike, so the plain
    // difference is exact: 109 less 105 is a border of 4.
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

} // namespace platform::detail
