// The trackbar window class ("msctls_trackbar32") on a horizontal QSlider,
// with the toolkit's keys and a page of a fifth of the range. Every move of the
// thumb by the user sends WM_HSCROLL with its TB_ code to the parent, and
// TB_ENDTRACK when the key or button is let go; moves made with the TBM_
// messages notify nobody.
//
// Not supported; a TBM_ message that is not handled here is reported in debug
// builds:
// - vertical trackbars, tick marks (beyond TBS_NOTICKS and TBS_BOTH),
//   selection ranges, buddies and tool tips;
// - the line and page size messages, TBM_SETRANGE and the tick messages.
#include "platform/Controls.h"

#include "platform/detail/ControlWidgets.h"
#include "platform/detail/WindowQt.h"

#include <QKeyEvent>
#include <QSlider>

#include <algorithm>

namespace platform::detail {
namespace {

UINT NotifyCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return TB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd:
        return TB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return TB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return TB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum:
        return TB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return TB_BOTTOM;
    default:
        return TB_THUMBTRACK;
    }
}

class TrackbarWidget : public MessageWidget<QSlider> {
public:
    TrackbarWidget(HWND window, QWidget* parent) : MessageWidget(window, parent)
    {
        setOrientation(Qt::Horizontal);
        setTracking(true);
        setRange(0, 100);
        UpdatePageStep();
        if (window->style & TBS_NOTICKS)
            setTickPosition(QSlider::NoTicks);
        else
            setTickPosition((window->style & TBS_BOTH) ? QSlider::TicksBothSides : QSlider::TicksBelow);
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { m_action = action; });
        connect(this, &QAbstractSlider::valueChanged, this, [this](int) { ValueChanged(); });
        connect(this, &QAbstractSlider::sliderReleased, this, [this] { Notify(TB_THUMBPOSITION); });
    }

    // Changes made through the trackbar's messages notify nobody.
    template <class Change>
    void Quietly(Change change)
    {
        m_quiet = true;
        change();
        m_quiet = false;
        UpdatePageStep();
    }

protected:
    bool OwnerPaints() const override { return false; }

    void keyPressEvent(QKeyEvent* event) override
    {
        // The toolkit's keys: left and up lower the position, right and down
        // raise it, Page Up lowers by a page, Page Down raises, Home and End go
        // to the ends.
        SliderAction action = SliderNoAction;
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            action = SliderSingleStepSub;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            action = SliderSingleStepAdd;
            break;
        case Qt::Key_PageUp:
            action = SliderPageStepSub;
            break;
        case Qt::Key_PageDown:
            action = SliderPageStepAdd;
            break;
        case Qt::Key_Home:
            action = SliderToMinimum;
            break;
        case Qt::Key_End:
            action = SliderToMaximum;
            break;
        default:
            QSlider::keyPressEvent(event);
            return;
        }
        m_notified = false;
        triggerAction(action);
        // At an end the position stays, and the toolkit reports the key all the same.
        if (!m_notified)
            Notify(NotifyCode(action));
        event->accept();
    }

    void keyReleaseEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            if (!event->isAutoRepeat())
                Notify(TB_ENDTRACK);
            event->accept();
            return;
        default:
            QSlider::keyReleaseEvent(event);
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QSlider::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton)
            Notify(TB_ENDTRACK);
    }

private:
    void ValueChanged()
    {
        if (m_quiet)
            return;
        m_notified = true;
        const UINT code = NotifyCode(m_action);
        m_action = SliderNoAction;
        Notify(code);
    }

    void Notify(UINT code)
    {
        const WindowHandle* handle = LiveWindow(m_window);
        if (!handle || !handle->parent)
            return;
        const bool withPosition = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
        SendMessageW(handle->parent, WM_HSCROLL,
                     MAKEWPARAM(code, withPosition ? static_cast<unsigned>(sliderPosition()) : 0u),
                     reinterpret_cast<LPARAM>(m_window));
    }

    // The toolkit's page is a fifth of the range.
    void UpdatePageStep() { setPageStep(std::max(1, (maximum() - minimum()) / 5)); }

    int m_action = SliderNoAction;
    bool m_quiet = false;
    bool m_notified = false;
};

QWidget* CreateTrackbar(HWND window, QWidget* parent)
{
    auto* trackbar = new TrackbarWidget(window, parent);
    trackbar->setFocusPolicy(FocusPolicyOf(window));
    return trackbar;
}

TrackbarWidget* TrackbarOf(HWND window)
{
    return static_cast<TrackbarWidget*>(window->widget.data());
}

LRESULT OnGetPos(HWND window, WPARAM, LPARAM)
{
    return TrackbarOf(window)->value();
}

LRESULT OnGetRangeMin(HWND window, WPARAM, LPARAM)
{
    return TrackbarOf(window)->minimum();
}

LRESULT OnGetRangeMax(HWND window, WPARAM, LPARAM)
{
    return TrackbarOf(window)->maximum();
}

LRESULT OnSetPos(HWND window, WPARAM, LPARAM lParam)
{
    TrackbarWidget* trackbar = TrackbarOf(window);
    trackbar->Quietly([&] { trackbar->setValue(static_cast<int>(lParam)); });
    return 0;
}

LRESULT OnSetRangeMin(HWND window, WPARAM, LPARAM lParam)
{
    TrackbarWidget* trackbar = TrackbarOf(window);
    trackbar->Quietly([&] { trackbar->setMinimum(static_cast<int>(lParam)); });
    return 0;
}

LRESULT OnSetRangeMax(HWND window, WPARAM, LPARAM lParam)
{
    TrackbarWidget* trackbar = TrackbarOf(window);
    trackbar->Quietly([&] { trackbar->setMaximum(static_cast<int>(lParam)); });
    return 0;
}

LRESULT TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!LiveWindow(window) || !window->widget)
        return 0;
    switch (message) {
    case TBM_GETPOS: return OnGetPos(window, wParam, lParam);
    case TBM_GETRANGEMIN: return OnGetRangeMin(window, wParam, lParam);
    case TBM_GETRANGEMAX: return OnGetRangeMax(window, wParam, lParam);
    case TBM_SETPOS: return OnSetPos(window, wParam, lParam);
    case TBM_SETRANGEMIN: return OnSetRangeMin(window, wParam, lParam);
    case TBM_SETRANGEMAX: return OnSetRangeMax(window, wParam, lParam);
    default: return UnhandledMessage(window, message, wParam, lParam, TBM_GETPOS, TBM_GETPOS + 0x3F);
    }
}

} // namespace

void RegisterTrackbarClass()
{
    RegisterWindowClass({u"msctls_trackbar32", &CreateTrackbar, &TrackbarProc});
}

} // namespace platform::detail

void CSliderCtrl::SetRangeMin(int minimum, BOOL redraw)
{
    ::SendMessageW(m_hWnd, TBM_SETRANGEMIN, static_cast<WPARAM>(redraw), minimum);
}

void CSliderCtrl::SetRangeMax(int maximum, BOOL redraw)
{
    ::SendMessageW(m_hWnd, TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), maximum);
}

void CSliderCtrl::SetPos(int position)
{
    ::SendMessageW(m_hWnd, TBM_SETPOS, TRUE, position);
}

int CSliderCtrl::GetPos() const
{
    return static_cast<int>(::SendMessageW(m_hWnd, TBM_GETPOS, 0, 0));
}
