// Painting (BeginPaint, EndPaint, InvalidateRect, CPaintDC): Qt's paint event
// on a window's widget draws the border and then becomes WM_PAINT, with a
// device context on the widget's painter clipped to the client area;
// BeginPaint sends WM_ERASEBKGND when the update asks for erasing.
//
// Not supported:
// - update regions: an invalidated rectangle becomes Qt's update, and the
//   rectangle to paint is the one Qt asks for; ValidateRect, GetUpdateRect
//   and UpdateWindow;
// - drawing outside WM_PAINT: BeginPaint then draws on a scratch surface that
//   reaches no screen (there is no GetDC);
// - WM_NCPAINT: the border is drawn here, before WM_PAINT.
#include "platform/CWnd.h"

#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/RectConversion.h"
#include "platform/detail/WindowQt.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <map>

namespace platform::detail {

struct PaintContext {
    QPainter* painter;
    QRect update; // client coordinates
    bool erase;
    bool begun = false;
    HDC dc = nullptr;
};

namespace {

// BeginPaint outside a paint of the window: drawing goes to a scratch surface.
struct ScratchSurface {
    QImage image;
    QPainter painter;
};
std::map<HDC, std::unique_ptr<ScratchSurface>>& ScratchSurfaces()
{
    static std::map<HDC, std::unique_ptr<ScratchSurface>> surfaces;
    return surfaces;
}

} // namespace

void DeliverPaint(HWND window, QWidget* widget, QPaintEvent* event)
{
    WindowHandle* handle = LiveWindow(window);
    if (!handle)
        return;
    const bool erase = handle->invalidatedWithErase || !handle->invalidatedWithoutErase;
    handle->invalidatedWithErase = false;
    handle->invalidatedWithoutErase = false;

    QPainter painter(widget);
    DrawNonClient(painter, handle, widget->rect());
    const QRect client = ClientRectInWidget(window);
    painter.setClipRect(client);
    painter.translate(client.topLeft());
    PaintContext context{&painter, event->rect().translated(-client.topLeft()).intersected(QRect(QPoint(), client.size())),
                         erase};
    PaintContext* outer = handle->paint;
    handle->paint = &context;
    SendMessageW(window, WM_PAINT, 0, 0);
    if ((handle = LiveWindow(window)))
        handle->paint = outer;
    if (context.dc)
        ReleasePainterDC(context.dc);
}

} // namespace platform::detail

using namespace platform::detail;

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    WindowHandle* handle = LiveWindow(window);
    if (!handle || !paint)
        return nullptr;
    *paint = PAINTSTRUCT{};
    PaintContext* context = handle->paint;
    if (context && !context->begun) {
        context->begun = true;
        context->dc = CreatePainterDC(context->painter);
        paint->hdc = context->dc;
        paint->rcPaint = ToRect(context->update);
        paint->fErase = TRUE;
        if (context->erase)
            paint->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(context->dc), 0) ? FALSE : TRUE;
        return paint->hdc;
    }
    // Nothing waits to be painted: the drawing reaches no screen.
    const QSize size = handle->widget ? ClientRectInWidget(window).size().expandedTo(QSize(1, 1)) : QSize(1, 1);
    auto surface = std::make_unique<ScratchSurface>();
    surface->image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    surface->painter.begin(&surface->image);
    paint->hdc = CreatePainterDC(&surface->painter);
    ScratchSurfaces()[paint->hdc] = std::move(surface);
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return FALSE;
    const auto scratch = ScratchSurfaces().find(paint->hdc);
    if (scratch != ScratchSurfaces().end()) {
        ReleasePainterDC(paint->hdc);
        ScratchSurfaces().erase(scratch);
        return TRUE;
    }
    // The window's own painting: its device context lives until the paint ends.
    static_cast<void>(window);
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
    WindowHandle* handle = LiveWindow(window);
    if (!handle || !handle->widget)
        return FALSE;
    if (erase)
        handle->invalidatedWithErase = true;
    else
        handle->invalidatedWithoutErase = true;
    if (rect)
        handle->widget->update(ToQRect(*rect).translated(handle->nonClient.left(), handle->nonClient.top()));
    else
        handle->widget->update();
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr)
{
    Attach(BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    EndPaint(m_hWnd, &m_ps);
    Detach();
}
