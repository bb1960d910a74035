// The window classes of the dialogs' controls, each on a Qt widget: "button"
// (push buttons, owner-drawn buttons, check boxes), "edit", "static" and the
// trackbar ("msctls_trackbar32").
//
// Not supported; a message of a class's own range that is not handled here is
// reported in debug builds:
// - buttons: radio buttons, three-state boxes, group boxes, BS_BITMAP pictures
//   (owner-drawn buttons draw their own), BM_SETSTYLE, BM_GETSTATE and
//   BM_SETSTATE, notifications other than BN_CLICKED;
// - edit boxes: every EM_ message, multi-line boxes and EN_ notifications; the
//   text goes through WM_SETTEXT and WM_GETTEXT;
// - statics: STM_ messages and types other than text and icons (an icon
//   static's icon is named by its text, "#id"), STN_ notifications;
// - trackbars: vertical ones, tick marks, selection ranges, buddies, tips and
//   the line and page size messages.
#include "platform/Controls.h"

#include "platform/detail/DeviceContextQt.h"
#include "platform/detail/WindowQt.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace platform::detail {
namespace {

// The message ranges of the classes that have no message handled here.
constexpr UINT kEditMessagesFirst = 0x00B0;
constexpr UINT kEditMessagesLast = 0x00DA;
constexpr UINT kStaticMessagesFirst = 0x0170;
constexpr UINT kStaticMessagesLast = 0x0173;

Qt::FocusPolicy FocusPolicyOf(HWND window)
{
    // Controls take the focus when clicked; WS_TABSTOP adds the Tab key.
    return (window->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}

QString ToQString(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// Buttons.

bool IsCheckBox(DWORD style)
{
    const DWORD type = style & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
}

bool IsOwnerDraw(DWORD style)
{
    return (style & BS_TYPEMASK) == BS_OWNERDRAW;
}

class PushButtonWidget : public MessageWidget<QPushButton> {
public:
    using MessageWidget::MessageWidget;
    void ShowText() override { setText(ToQString(m_window->text)); }

protected:
    bool OwnerPaints() const override { return m_window && IsOwnerDraw(m_window->style); }
};

class CheckBoxWidget : public MessageWidget<QCheckBox> {
public:
    using MessageWidget::MessageWidget;
    void ShowText() override { setText(ToQString(m_window->text)); }

protected:
    bool OwnerPaints() const override { return false; }
};

QWidget* CreateButton(HWND window, QWidget* parent)
{
    QAbstractButton* button = nullptr;
    if (IsCheckBox(window->style)) {
        button = new CheckBoxWidget(window, parent);
    } else {
        auto* push = new PushButtonWidget(window, parent);
        // Repainted as the pointer comes and goes, for owner-drawn hot tracking.
        push->setAttribute(Qt::WA_Hover);
        push->setAutoDefault(false);
        push->setDefault((window->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        button = push;
    }
    button->setFocusPolicy(FocusPolicyOf(window));
    QObject::connect(button, &QAbstractButton::clicked, button, [window] { NotifyParent(window, BN_CLICKED); });
    return button;
}

// An owner-draw button's WM_PAINT: the parent draws it (WM_DRAWITEM).
void DrawOwnerButton(HWND window)
{
    WindowHandle* handle = LiveWindow(window);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const auto* button = static_cast<const QAbstractButton*>(handle->widget.data());
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(handle->id);
    item.itemAction = ODA_DRAWENTIRE;
    // The toolkit leaves pointer tracking to the button's owner (mouse moves and
    // leave notifications); here the button reports it as ODS_HOTLIGHT instead.
    item.itemState = (button->isDown() ? ODS_SELECTED : 0) | (button->hasFocus() ? ODS_FOCUS : 0) |
                     (button->isEnabled() ? 0 : ODS_DISABLED) | (button->underMouse() ? ODS_HOTLIGHT : 0);
    item.hwndItem = window;
    item.hDC = dc;
    const QRect client = ClientRectInWidget(window);
    item.rcItem = RECT{0, 0, client.width(), client.height()};
    if (handle->parent)
        SendMessageW(handle->parent, WM_DRAWITEM, static_cast<WPARAM>(handle->id), reinterpret_cast<LPARAM>(&item));
    EndPaint(window, &paint);
}

QAbstractButton* ButtonOf(HWND window)
{
    return static_cast<QAbstractButton*>(window->widget.data());
}

LRESULT OnGetCheck(HWND window, WPARAM, LPARAM)
{
    return IsCheckBox(window->style) && ButtonOf(window)->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

// A two-state box shows any non-zero state as checked.
LRESULT OnSetCheck(HWND window, WPARAM wParam, LPARAM)
{
    if (IsCheckBox(window->style))
        ButtonOf(window)->setChecked(wParam != 0);
    return 0;
}

LRESULT OnClick(HWND window, WPARAM, LPARAM)
{
    ButtonOf(window)->click();
    return 0;
}

// Buttons paint their whole face.
LRESULT OnEraseButton(HWND, WPARAM, LPARAM)
{
    return 1;
}

LRESULT OnPaintButton(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (!IsOwnerDraw(window->style))
        return CommonWindowProc(window, WM_PAINT, wParam, lParam);
    DrawOwnerButton(window);
    return 0;
}

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!LiveWindow(window) || !window->widget)
        return 0;
    switch (message) {
    case BM_GETCHECK: return OnGetCheck(window, wParam, lParam);
    case BM_SETCHECK: return OnSetCheck(window, wParam, lParam);
    case BM_CLICK: return OnClick(window, wParam, lParam);
    case WM_ERASEBKGND: return OnEraseButton(window, wParam, lParam);
    case WM_PAINT: return OnPaintButton(window, wParam, lParam);
    default: return UnhandledMessage(window, message, wParam, lParam, BM_GETCHECK, BM_GETCHECK + 0x0F);
    }
}

// Edit boxes.

class EditWidget : public MessageWidget<QLineEdit> {
public:
    using MessageWidget::MessageWidget;
    void ShowText() override { setText(ToQString(m_window->text)); }
    bool ReadText(QString* text) const override
    {
        *text = this->text();
        return true;
    }

protected:
    bool OwnerPaints() const override { return false; }
};

QWidget* CreateEdit(HWND window, QWidget* parent)
{
    auto* edit = new EditWidget(window, parent);
    edit->setFocusPolicy(FocusPolicyOf(window));
    if (window->style & ES_PASSWORD)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Every EM_ message is unsupported: the text goes through WM_SETTEXT and WM_GETTEXT.
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return UnhandledMessage(window, message, wParam, lParam, kEditMessagesFirst, kEditMessagesLast);
}

// Static controls.

// A static's text: '&' marks the next character as a mnemonic (shown plain
// here) unless SS_NOPREFIX; "&&" is an ampersand.
QString DisplayText(const std::u16string& text, DWORD style)
{
    if (style & SS_NOPREFIX)
        return ToQString(text);
    std::u16string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown.push_back(text[i]);
    }
    return ToQString(shown);
}

class StaticWidget : public MessageWidget<QLabel> {
public:
    using MessageWidget::MessageWidget;
    void ShowText() override
    {
        WindowHandle* handle = m_window;
        if ((handle->style & SS_TYPEMASK) != SS_ICON) {
            setText(DisplayText(handle->text, handle->style));
            return;
        }
        // An icon static's text names its icon resource, "#id"; the control
        // takes the icon's size.
        if (handle->text.size() < 2 || handle->text[0] != u'#')
            return;
        const int id = ToQString(handle->text.substr(1)).toInt();
        HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id));
        if (!icon)
            return;
        if (handle->ownIcon)
            DestroyIcon(handle->ownIcon);
        handle->ownIcon = icon;
        const QImage image = IconImage(icon);
        setPixmap(QPixmap::fromImage(image));
        resize(image.size());
    }

protected:
    bool OwnerPaints() const override { return false; }
};

QWidget* CreateStatic(HWND window, QWidget* parent)
{
    auto* label = new StaticWidget(window, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap((window->style & SS_TYPEMASK) == SS_LEFT);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

// Every STM_ message is unsupported: an icon static's icon comes from its text.
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return UnhandledMessage(window, message, wParam, lParam, kStaticMessagesFirst, kStaticMessagesLast);
}

// Trackbars.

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

void RegisterControlClasses()
{
    RegisterWindowClass({u"button", &CreateButton, &ButtonProc});
    RegisterWindowClass({u"edit", &CreateEdit, &EditProc});
    RegisterWindowClass({u"static", &CreateStatic, &StaticProc});
    RegisterWindowClass({u"msctls_trackbar32", &CreateTrackbar, &TrackbarProc});
}

} // namespace platform::detail

int CButton::GetCheck() const
{
    return static_cast<int>(::SendMessageW(m_hWnd, BM_GETCHECK, 0, 0));
}

void CButton::SetCheck(int check)
{
    ::SendMessageW(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_DRAWITEM)
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
}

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

using platform::detail::LiveWindow;

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD)
{
    m_created = parent && IsWindow(parent->m_hWnd);
    return m_created;
}

BOOL CToolTipCtrl::AddTool(CWnd* tool, LPCWSTR text)
{
    const WindowHandle* handle = tool ? LiveWindow(tool->m_hWnd) : nullptr;
    if (!m_created || !handle || !handle->widget || !text)
        return FALSE;
    const QString tip = QString::fromStdU16String(text);
    handle->widget->setToolTip(tip);
    if (QString::fromStdU16String(handle->text).trimmed().isEmpty())
        handle->widget->setAccessibleName(tip);
    return TRUE;
}

BOOL SetAccessibleLabel(CWnd& control, CWnd& label)
{
    const WindowHandle* controlHandle = LiveWindow(control.m_hWnd);
    const WindowHandle* labelHandle = LiveWindow(label.m_hWnd);
    auto* labelWidget = labelHandle ? qobject_cast<QLabel*>(labelHandle->widget.data()) : nullptr;
    if (!controlHandle || !controlHandle->widget || !labelWidget)
        return FALSE;
    // Qt names a control by the label whose buddy it is, and tells readers so.
    labelWidget->setBuddy(controlHandle->widget);
    return TRUE;
}
